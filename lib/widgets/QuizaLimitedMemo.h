#pragma once

#include <QPlainTextEdit>

// A memo whose character limit holds back what the user types, pastes or drops, as an edit's
// limit does (TQuizaEditLimit): it counts characters, never splits one, and checks every key that
// puts text in. A text that the program puts in is never cut: a longer text stays whole until a
// check reports it, and may be edited as any other within its own length until it is within the
// limit. Each text the program puts in sets the limit anew, so that the next element shown never
// inherits the length of the one before. Tab and Shift+Tab move the focus on, as in the window's
// other fields (a tab is no character of these texts), and a paste is an undo step of its own.
class TQuizaLimitedMemo : public QPlainTextEdit {
 public:
  TQuizaLimitedMemo(int MaxLength, QWidget* Owner);

  int MaxLength() const { return Limit; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void insertFromMimeData(const QMimeData* Source) override;

 private:
  // How many characters a user's insertion may add in place of the selection.
  qsizetype Room() const;
  // How many characters an input method's commit replaces besides the selection.
  qsizetype Replaced(const QInputMethodEvent* Event) const;
  // Follows each change of the text: a text of the program's sets the limit anew.
  void TextChange();

  int Limit;
  // The most characters the memo takes from the user now: the limit, or a longer text's length
  // while the text is over the limit.
  qsizetype Ceiling;
  // The most characters the memo holds at all: the limit, or the length of the longer text the
  // program last put in (an undo never goes past it).
  qsizetype Shown;
};
