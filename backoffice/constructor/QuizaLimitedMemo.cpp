#include "backoffice/constructor/QuizaLimitedMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <algorithm>

#include "backoffice/constructor/QuizaLimitedEdit.h"

TQuizaLimitedMemo::TQuizaLimitedMemo(int MaxLength, QWidget* Owner)
    : QPlainTextEdit(Owner), Limit(MaxLength), Ceiling(MaxLength) {
  setTabChangesFocus(true);
  // A text the program puts in, or an undo brings back, over the limit may be edited as before.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    const qsizetype Length = toPlainText().size();
    Ceiling = Length <= Limit ? Limit : std::max(Ceiling, Length);
  });
}

qsizetype TQuizaLimitedMemo::Room() const {
  const qsizetype Length = toPlainText().size() - textCursor().selectedText().size();
  return std::max<qsizetype>(0, Ceiling - Length);
}

void TQuizaLimitedMemo::keyPressEvent(QKeyEvent* Event) {
  const QString Text = Event->text();
  const bool Inserts = !Text.isEmpty() && (Text.front().isPrint() || Text == "\r");
  const bool Command = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  if (Inserts && !Command && !isReadOnly() && Text.size() > Room()) {
    Event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

void TQuizaLimitedMemo::inputMethodEvent(QInputMethodEvent* Event) {
  const QString Commit = Event->commitString();
  if (!Commit.isEmpty() && Commit.size() > Room()) {
    QInputMethodEvent Cut(Event->preeditString(), Event->attributes());
    Cut.setCommitString(WholeCharactersLeft(Commit, Room()), Event->replacementStart(),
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
