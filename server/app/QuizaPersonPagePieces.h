#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/db/Dataset.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslStylesheet.h"
#include "server/app/QuizaPersonActsReader.h"

// An employee's own page of many acts, made in pieces: the page with a mark where the rows of the
// acts go, then the rows of a few acts at a time, each piece a small transform whose document and
// result go before the next begins. A page of tens of thousands of acts thus never holds its
// whole document or result tree, only its own text, and needs neither the database nor the
// application lock: it is made on its connection's thread while the other pages go on. The pieces
// joined are the bytes the whole transform gives; a stylesheet that does not make its page in
// pieces (no mark where it is asked for) is given the whole document.
class QuizaPersonPagePiecesClass {
 public:
  enum class OutcomeType { Made, Failed, Stopping };

  // Frame: the employee's document with no act yet and the page's parameters; Acts: his acts,
  // begun (their bounds read), read in pieces by ReadActs; Sheet: the page's compiled
  // stylesheet. Such pages hold their acts and a few times their text while they are made, so
  // only a few are made at once (two), and each holds a place until it goes (its owner lets it
  // go once made, before the page is sent): null when every place is taken.
  static std::unique_ptr<QuizaPersonPagePiecesClass> Begin(
      platform::XmlDocument Frame, QuizaPersonActsReaderClass Acts,
      std::shared_ptr<const platform::XslStylesheet> Sheet, std::string PersonId,
      std::string PersonAuthCode);
  ~QuizaPersonPagePiecesClass();
  // Whether a place is free now (one may be taken before Begin).
  static bool PlaceFree();
  QuizaPersonPagePiecesClass(const QuizaPersonPagePiecesClass&) = delete;
  QuizaPersonPagePiecesClass& operator=(const QuizaPersonPagePiecesClass&) = delete;

  // Under the lock, again until it is no longer More: reads a piece of his acts.
  QuizaPersonActsReaderClass::StepType ReadActs();

  // Once his acts are read: the page as it is sent (windows-1251, its META tag telling so).
  // Failed when a transform fails; Stopping when StopRequested (asked between pieces) turns true.
  OutcomeType Make(std::string& Page, const std::function<bool()>& StopRequested);

 private:
  QuizaPersonPagePiecesClass(platform::XmlDocument Frame, QuizaPersonActsReaderClass Reader,
                             std::shared_ptr<const platform::XslStylesheet> Sheet,
                             std::string PersonId, std::string PersonAuthCode);
  OutcomeType MakePieces(std::string& Page, const std::function<bool()>& StopRequested);
  bool Whole(std::string& Page);
  // The rows of the acts from From, at most Count, between the marks; false when they are not.
  bool Rows(std::size_t From, std::size_t Count, std::string& Text);
  void Append(std::string& Page, const std::string& Utf8);

  platform::XmlDocument Frame_;
  QuizaPersonActsReaderClass Reader_;
  bool Read_ = false;
  platform::db::Dataset Acts_;
  std::shared_ptr<const platform::XslStylesheet> Sheet_;
  std::string PersonId_;
  std::string PersonAuthCode_;
  std::string Mark_;
  bool MetaTold_ = false;
};

// The acts a page holds before it is made in pieces, and the acts of a piece, read or made (500).
std::size_t QuizaPersonPagePieceActs();
void QuizaSetPersonPagePieceActs(std::size_t Acts);
// Called after each piece of rows (tests: to hold a page while it is being made); none by default.
void QuizaSetPersonPagePieceHook(std::function<void()> Hook);
// Called outside the lock after each piece of acts read but the last (tests: to store acts or ask
// for other pages while his acts are read); none by default.
void QuizaSetPersonPageReadHook(std::function<void()> Hook);
void QuizaCallPersonPageReadHook();
