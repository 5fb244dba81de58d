#include "lib/widgets/QuizaLimitedMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "lib/widgets/QuizaLimitedEdit.h"

namespace {

// The text a key puts into a plain text edit, empty when it puts in none: the edit's own rule
// (line breaks, format characters, printable text not typed with Ctrl alone).
QString KeyText(const QKeyEvent* Event) {
  if (Event->matches(QKeySequence::InsertParagraphSeparator) ||
      Event->matches(QKeySequence::InsertLineSeparator)) {
    return QStringLiteral("\n");
  }
  const QString Text = Event->text();
  if (Text.isEmpty()) {
    return QString();
  }
  const QChar First = Text.front();
  if (First.category() == QChar::Other_Format) {
    return Text;
  }
  const Qt::KeyboardModifiers Modifiers = Event->modifiers();
  if (Modifiers == Qt::ControlModifier || Modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return QString();
  }
  // Whatever else is no control character may be put in (a character of two units, one of
  // private use): counted, it is held back at the limit.
  return First.category() == QChar::Other_Control ? QString() : Text;
}

}  // namespace

TQuizaLimitedMemo::TQuizaLimitedMemo(int MaxLength, QWidget* Owner)
    : QPlainTextEdit(Owner), Limit(MaxLength), Ceiling(MaxLength), Shown(MaxLength) {
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { TextChange(); });
}

void TQuizaLimitedMemo::TextChange() {
  const qsizetype Length = CharacterCount(toPlainText());
  const QTextDocument* Document = document();
  // A text the program puts in leaves the memo no steps to undo or redo.
  if (Document->availableUndoSteps() == 0 && Document->availableRedoSteps() == 0) {
    Shown = std::max<qsizetype>(Limit, Length);
    Ceiling = Shown;
    return;
  }
  // An undo brings back a text over the limit: it may be edited as before. It never brings back
  // more than the program last put in.
  Ceiling = Length <= Limit ? Limit : std::max(Ceiling, std::min(Length, Shown));
}

qsizetype TQuizaLimitedMemo::Room() const {
  const qsizetype Length =
      CharacterCount(toPlainText()) - CharacterCount(textCursor().selectedText());
  return std::max<qsizetype>(0, Ceiling - Length);
}

void TQuizaLimitedMemo::keyPressEvent(QKeyEvent* Event) {
  const QString Text = KeyText(Event);
  if (!Text.isEmpty() && !isReadOnly() && CharacterCount(Text) > Room()) {
    Event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

qsizetype TQuizaLimitedMemo::Replaced(const QInputMethodEvent* Event) const {
  if (Event->replacementLength() <= 0) {
    return 0;
  }
  // The memo takes the selection away first, then replaces the range around the cursor.
  const QTextCursor Cursor = textCursor();
  QString Text = toPlainText();
  Text.remove(Cursor.selectionStart(), Cursor.selectionEnd() - Cursor.selectionStart());
  const qsizetype From =
      std::clamp<qsizetype>(Cursor.selectionStart() + Event->replacementStart(), 0, Text.size());
  const qsizetype To = std::clamp<qsizetype>(From + Event->replacementLength(), From, Text.size());
  return CharacterCount(QStringView(Text).mid(From, To - From));
}

void TQuizaLimitedMemo::inputMethodEvent(QInputMethodEvent* Event) {
  const QString Commit = Event->commitString();
  // The characters an input method replaces (a correction, a composed syllable) make room for
  // what it commits in their place.
  const qsizetype Fits = Commit.isEmpty() ? 0 : Room() + Replaced(Event);
  if (!Commit.isEmpty() && CharacterCount(Commit) > Fits) {
    QInputMethodEvent Cut(Event->preeditString(), Event->attributes());
    Cut.setCommitString(WholeCharactersLeft(Commit, Fits), Event->replacementStart(),
                        Event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&Cut);
    return;
  }
  QPlainTextEdit::inputMethodEvent(Event);
}

void TQuizaLimitedMemo::insertFromMimeData(const QMimeData* Source) {
  if (Source == nullptr || !Source->hasText()) {
    return;
  }
  QString Text = Source->text();
  // A pasted line break counts as one character, as it does in the memo.
  Text.replace("\r\n", "\n");
  // An edit block of its own keeps the paste apart from the typing before it in the undo steps.
  QTextCursor Cursor = textCursor();
  Cursor.beginEditBlock();
  Cursor.insertText(WholeCharactersLeft(Text, Room()));
  Cursor.endEditBlock();
  setTextCursor(Cursor);
  ensureCursorVisible();
}
