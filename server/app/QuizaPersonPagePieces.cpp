#include "server/app/QuizaPersonPagePieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaWebServApp.h"

namespace {

std::atomic<std::size_t> PieceActs{500};

constexpr int Places = 2;
std::atomic<int> PlacesTaken{0};

std::mutex HookLock;
std::function<void()>& Hook() {
  static std::function<void()> Kept;
  return Kept;
}
std::function<void()>& ReadHook() {
  static std::function<void()> Kept;
  return Kept;
}

// A mark no stored value can hold: 128 random bits, in hex (which the serialiser leaves as is).
std::string NewMark() {
  std::random_device Random;
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Mark = "qz";
  for (int i = 0; i < 32; ++i) {
    Mark += Digits[Random() % 16];
  }
  return Mark;
}

}  // namespace

std::size_t QuizaPersonPagePieceActs() {
  return PieceActs;
}

void QuizaSetPersonPagePieceActs(std::size_t Acts) {
  PieceActs = Acts == 0 ? 1 : Acts;
}

void QuizaSetPersonPagePieceHook(std::function<void()> NewHook) {
  const std::lock_guard<std::mutex> Guard(HookLock);
  Hook() = std::move(NewHook);
}

void QuizaSetPersonPageReadHook(std::function<void()> NewHook) {
  const std::lock_guard<std::mutex> Guard(HookLock);
  ReadHook() = std::move(NewHook);
}

void QuizaCallPersonPageReadHook() {
  std::function<void()> Called;
  {
    const std::lock_guard<std::mutex> Guard(HookLock);
    Called = ReadHook();
  }
  if (Called) {
    Called();
  }
}

std::unique_ptr<QuizaPersonPagePiecesClass> QuizaPersonPagePiecesClass::Begin(
    platform::XmlDocument Frame, QuizaPersonActsReaderClass Acts,
    std::shared_ptr<const platform::XslStylesheet> Sheet, std::string PersonId,
    std::string PersonAuthCode) {
  int Taken = PlacesTaken.load();
  do {
    if (Taken >= Places) {
      return nullptr;
    }
  } while (!PlacesTaken.compare_exchange_weak(Taken, Taken + 1));
  // The place is given back by the page's destructor, or here if it cannot be made.
  try {
    return std::unique_ptr<QuizaPersonPagePiecesClass>(
        new QuizaPersonPagePiecesClass(std::move(Frame), std::move(Acts), std::move(Sheet),
                                       std::move(PersonId), std::move(PersonAuthCode)));
  } catch (...) {
    --PlacesTaken;
    throw;
  }
}

bool QuizaPersonPagePiecesClass::PlaceFree() {
  return PlacesTaken.load() < Places;
}

QuizaPersonPagePiecesClass::~QuizaPersonPagePiecesClass() {
  --PlacesTaken;
}

QuizaPersonPagePiecesClass::QuizaPersonPagePiecesClass(
    platform::XmlDocument Frame, QuizaPersonActsReaderClass Reader,
    std::shared_ptr<const platform::XslStylesheet> Sheet, std::string PersonId,
    std::string PersonAuthCode)
    : Frame_(std::move(Frame)),
      Reader_(std::move(Reader)),
      Sheet_(std::move(Sheet)),
      PersonId_(std::move(PersonId)),
      PersonAuthCode_(std::move(PersonAuthCode)),
      Mark_(NewMark()) {}

QuizaPersonActsReaderClass::StepType QuizaPersonPagePiecesClass::ReadActs() {
  using StepType = QuizaPersonActsReaderClass::StepType;
  if (Read_) {
    return StepType::Done;
  }
  const StepType Step = Reader_.Next(QuizaPersonPagePieceActs());
  if (Step != StepType::Done) {
    return Step;
  }
  Acts_ = Reader_.Take();
  Read_ = true;
  return StepType::Done;
}

// Each piece goes into the page's encoding as it comes, so that the page is held once. The META
// tag is looked for in the pieces in the page's order: its first occurrence is told, as in a
// page converted whole (it cannot begin in one piece and end in the next: the pieces are cut at
// the mark, between elements).
void QuizaPersonPagePiecesClass::Append(std::string& Page, const std::string& Utf8) {
  const std::size_t Begin = Page.size();
  Page += platform::Utf8ToCp1251(Utf8, platform::Unmappable::CharRef);
  if (MetaTold_) {
    return;
  }
  const std::size_t At = Page.find(QuizaXsltMetaTag, Begin);
  if (At != std::string::npos) {
    Page.replace(At, std::strlen(QuizaXsltMetaTag), QuizaServMetaTag);
    MetaTold_ = true;
  }
}

bool QuizaPersonPagePiecesClass::Whole(std::string& Page) {
  platform::XmlNode Acts = Frame_.DocumentElement().FirstChildElement("PersonTestActs");
  if (Acts.IsNull()) {
    return false;
  }
  WritePersonTestActs(Frame_, Acts, Acts_, 1, Acts_.RecordCount());
  const std::optional<std::string> Text = Sheet_->TransformToText(Frame_);
  if (!Text) {
    return false;
  }
  Page.clear();
  MetaTold_ = false;
  Append(Page, *Text);
  return true;
}

bool QuizaPersonPagePiecesClass::Rows(std::size_t From, std::size_t Count, std::string& Text) {
  // The rows are made from the employee, the piece's acts and the page's parameters alone.
  platform::XmlDocument Piece = platform::XmlDocument::Create();
  platform::XmlNode Root = Piece.CreateElement("PersonInfo");
  Piece.SetDocumentElement(Root);
  const platform::XmlNode Person = Frame_.DocumentElement().FirstChildElement("Person");
  if (!Person.IsNull()) {
    Root.AppendCopy(Person);
  }
  platform::XmlNode Acts = Piece.CreateElement("PersonTestActs");
  Root.AppendChild(Acts);
  WritePersonTestActs(Piece, Acts, Acts_, From, Count);
  AddXslParam(Piece, "PersonId", PersonId_);
  AddXslParam(Piece, "PersonAuthCode", PersonAuthCode_);
  const platform::XslParams Params{{"qz-piece", "rows"}, {"qz-mark", Mark_}};
  std::optional<std::string> Output = Sheet_->TransformToText(Piece, nullptr, nullptr, &Params);
  if (!Output) {
    return false;
  }
  const std::size_t First = Output->find(Mark_);
  const std::size_t Last = Output->rfind(Mark_);
  if (First == std::string::npos || Last == First) {
    return false;
  }
  Text.assign(*Output, First + Mark_.size(), Last - First - Mark_.size());
  return true;
}

QuizaPersonPagePiecesClass::OutcomeType QuizaPersonPagePiecesClass::Make(
    std::string& Page, const std::function<bool()>& StopRequested) {
  const OutcomeType Outcome = MakePieces(Page, StopRequested);
  // What the page was made from goes before it is sent.
  Acts_ = platform::db::Dataset();
  Frame_.Reset();
  return Outcome;
}

QuizaPersonPagePiecesClass::OutcomeType QuizaPersonPagePiecesClass::MakePieces(
    std::string& Page, const std::function<bool()>& StopRequested) {
  Page.clear();
  MetaTold_ = false;
  if (!Sheet_ || Frame_.IsNull() || !Read_) {
    return OutcomeType::Failed;
  }
  // His acts in the page's order, and the first of them in the frame, so that it reads as one
  // with acts: here, with no lock.
  platform::db::Dataset Ordered = QuizaOrderPersonActs(Acts_);
  Acts_ = std::move(Ordered);
  platform::XmlNode Acts = Frame_.DocumentElement().FirstChildElement("PersonTestActs");
  if (!Acts.IsNull() && Acts_.RecordCount() > 0) {
    WritePersonTestActs(Frame_, Acts, Acts_, 0, 1);
  }
  const platform::XslParams Params{{"qz-piece", "frame"}, {"qz-mark", Mark_}};
  std::optional<std::string> Frame = Sheet_->TransformToText(Frame_, nullptr, nullptr, &Params);
  if (!Frame) {
    return OutcomeType::Failed;
  }
  const std::size_t At = Frame->find(Mark_);
  if (At == std::string::npos || Frame->find(Mark_, At + 1) != std::string::npos) {
    return Whole(Page) ? OutcomeType::Made : OutcomeType::Failed;
  }
  Append(Page, Frame->substr(0, At));
  const std::string Tail = Frame->substr(At + Mark_.size());
  Frame.reset();
  const std::size_t Count = Acts_.RecordCount();
  const std::size_t Step = QuizaPersonPagePieceActs();
  std::string Text;
  for (std::size_t From = 0; From < Count; From += Step) {
    if (StopRequested && StopRequested()) {
      Page.clear();
      return OutcomeType::Stopping;
    }
    if (!Rows(From, Step, Text)) {
      return Whole(Page) ? OutcomeType::Made : OutcomeType::Failed;
    }
    const std::size_t Before = Page.size();
    Append(Page, Text);
    if (From == 0) {
      // The rows of the first piece tell the size of the rest: the page is held once.
      const double PerAct =
          static_cast<double>(Page.size() - Before) / static_cast<double>(std::min(Step, Count));
      Page.reserve(Page.size() + Tail.size() +
                   static_cast<std::size_t>(PerAct * 1.05 * static_cast<double>(Count - From)));
    }
    std::function<void()> Called;
    {
      const std::lock_guard<std::mutex> Guard(HookLock);
      Called = Hook();
    }
    if (Called) {
      Called();
    }
  }
  std::string().swap(Text);
  Append(Page, Tail);
  return OutcomeType::Made;
}
