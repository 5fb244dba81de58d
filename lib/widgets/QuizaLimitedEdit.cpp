#include "lib/widgets/QuizaLimitedEdit.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <utility>

qsizetype CharacterCount(QStringView Text) {
  qsizetype Count = Text.size();
  for (qsizetype At = 0; At + 1 < Text.size(); ++At) {
    if (Text[At].isHighSurrogate() && Text[At + 1].isLowSurrogate()) {
      --Count;
      ++At;
    }
  }
  return Count;
}

QString WholeCharactersLeft(const QString& Text, qsizetype Room) {
  if (Room <= 0) {
    return QString();
  }
  if (Text.size() <= Room) {
    return Text;
  }
  QTextBoundaryFinder Ends(QTextBoundaryFinder::Grapheme, Text);
  qsizetype Kept = 0;
  qsizetype Counted = 0;
  for (qsizetype End = Ends.toNextBoundary(); End > 0; End = Ends.toNextBoundary()) {
    Counted += CharacterCount(QStringView(Text).mid(Kept, End - Kept));
    if (Counted > Room) {
      break;
    }
    Kept = End;
  }
  return Text.left(Kept);
}

namespace {

// The edit's own maximum length, in UTF-16 units, for a text of Units units: far enough above it
// that the edit never cuts what the user puts in before the limit has seen it whole.
int UnitsAbove(qsizetype Units) {
  return static_cast<int>(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(32767, 2 * Units + 2)));
}

}  // namespace

TQuizaEditLimit::TQuizaEditLimit(int Limit, QLineEdit* Edit)
    : QValidator(Edit), Edit(Edit), MaxLength(Limit), Ceiling(Limit) {
  Edit->setMaxLength(UnitsAbove(std::max<qsizetype>(Limit, Edit->text().size())));
  Edit->setValidator(this);
  Edit->installEventFilter(this);
  connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    const qsizetype Length = CharacterCount(Text);
    // A text put in by the program (the edit then holds no change of the user's) sets the limit
    // anew; an undo may bring back a text over the limit: it may be edited as before. (An edit
    // that hides its text says it has nothing to undo after a deletion: that is no sign.)
    const bool Shown = !this->Edit->isModified();
    Ceiling = Length <= MaxLength ? MaxLength : Shown ? Length : std::max(Ceiling, Length);
    Taken = Text;
  });
}

void TQuizaEditLimit::Show(const QString& Text) const {
  Ceiling = std::max<qsizetype>(MaxLength, CharacterCount(Text));
  if (Edit->maxLength() < UnitsAbove(Text.size())) {
    Edit->setMaxLength(UnitsAbove(Text.size()));
  }
  Pending.clear();
  Edit->setText(Text);
}

void TQuizaEditLimit::ShowWhole(QLineEdit* Edit, const QString& Text) {
  if (const auto* Limit = dynamic_cast<const TQuizaEditLimit*>(Edit->validator())) {
    Limit->Show(Text);
    return;
  }
  // QLineEdit cuts what it is given to its maximum length.
  if (Text.size() > Edit->maxLength()) {
    Edit->setMaxLength(static_cast<int>(std::min<qsizetype>(INT_MAX, Text.size())));
  }
  Edit->setText(Text);
}

int TQuizaEditLimit::LimitOf(const QLineEdit* Edit) {
  const auto* Limit = dynamic_cast<const TQuizaEditLimit*>(Edit->validator());
  return Limit != nullptr ? Limit->Limit() : 0;
}

QValidator::State TQuizaEditLimit::validate(QString& Input, int& Pos) const {
  if (CharacterCount(Input) <= Ceiling) {
    return Acceptable;
  }
  // An insertion past the limit reaches here whole (the edit's own maximum is far above it): its
  // first part that fits is put in instead, once the edit has taken back the whole, as a maximum
  // length would cut it, but by whole characters.
  const qsizetype After = Input.size() - Pos;
  if (Pos < 0 || After < 0 || After > Taken.size() ||
      QStringView(Input).right(After) != QStringView(Taken).right(After)) {
    return Invalid;
  }
  const qsizetype Most = std::min<qsizetype>(Pos, Taken.size() - After);
  qsizetype Same = 0;
  while (Same < Most && Input[Same] == Taken[Same]) {
    ++Same;
  }
  // Two characters that share their first half differ only in their second: the insertion
  // starts with the whole character.
  if (Same > 0 && Input[Same - 1].isHighSurrogate()) {
    --Same;
  }
  const qsizetype Gone = Taken.size() - After - Same;
  const qsizetype Room =
      Ceiling - (CharacterCount(Taken) - CharacterCount(QStringView(Taken).mid(Same, Gone)));
  const QString Part = WholeCharactersLeft(Input.mid(Same, Pos - Same), Room);
  if (Part.isEmpty()) {
    return Invalid;
  }
  Pending = Part;
  Over = Taken;
  Start = Same;
  Replaced = Gone;
  const QPointer<const TQuizaEditLimit> Self(this);
  QMetaObject::invokeMethod(
      Edit,
      [Self] {
        if (Self) {
          Self->PutPending();
        }
      },
      Qt::QueuedConnection);
  return Invalid;
}

void TQuizaEditLimit::PutPending() const {
  if (Pending.isEmpty()) {
    return;
  }
  const QString Part = std::exchange(Pending, QString());
  // Changed meanwhile by the program (a text shown anew): the refused insertion is no more.
  if (Edit->text() != Over) {
    return;
  }
  if (Replaced > 0) {
    Edit->setSelection(static_cast<int>(Start), static_cast<int>(Replaced));
  } else {
    Edit->setCursorPosition(static_cast<int>(Start));
  }
  Edit->insert(Part);
}

bool TQuizaEditLimit::eventFilter(QObject* Watched, QEvent* Event) {
  // The user's next key, click or drop acts on what the refused insertion left, as it would on
  // an edit that cut it itself: a key typed before the event loop turned would otherwise land
  // first and the part be put over what it changed.
  switch (Event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      PutPending();
      break;
    default:
      break;
  }
  return QValidator::eventFilter(Watched, Event);
}
