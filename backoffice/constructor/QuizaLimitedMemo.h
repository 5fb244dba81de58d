#pragma once

#include <QPlainTextEdit>

// A memo whose character limit holds back what the user types or pastes, as an edit's maximum
// length does, while text that the program puts in is never cut: a longer text stays whole
// until the test's check reports it, and may be edited as any other within its own length until
// it is within the limit. Tab and Shift+Tab move the focus on, as in the window's other fields
// (a tab is no character of a test's texts), and a paste is an undo step of its own.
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

  int Limit;
  // The longest text the memo takes now: the limit, or a longer text's length while the text is
  // over the limit.
  qsizetype Ceiling;
};
