#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// The first Room UTF-16 units of Text, one fewer where the last would be the first half of a
// character of two: a limit leaves such a character out whole.
QString WholeCharactersLeft(const QString& Text, qsizetype Room);

// An edit's character limit: it holds back what the user types or pastes, while a text that the
// program shows is never cut. A text shown longer than the limit may be edited as any other
// (typed into, shortened, undone) within its own length, until it is within the limit: from then
// on the limit applies. The edit's maximum length is set only when the program shows a text,
// since setting it makes the edit take its whole text anew and forget its undo steps.
class TQuizaEditLimit : public QValidator {
 public:
  TQuizaEditLimit(int Limit, QLineEdit* Edit);

  // Shows a text of the program's in the edit, whole.
  void Show(const QString& Text) const;

  State validate(QString& Input, int& Pos) const override;

  int Limit() const { return MaxLength; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Puts in the part of a refused insertion that fits, if the edit still holds the text it was
  // refused over.
  void PutPending() const;

  QLineEdit* Edit;
  int MaxLength;
  // The longest text the edit takes now: the limit, or a longer text's length while the text is
  // over the limit.
  mutable int Ceiling;
  // The text the edit last took: what an insertion refused as too long is told apart from.
  QString Taken;
  // The part of a refused insertion that fits, waiting to be put in once the edit is done with
  // the refusal: where (Start, replacing Replaced characters) in the text Over.
  mutable QString Pending;
  mutable QString Over;
  mutable qsizetype Start = 0;
  mutable qsizetype Replaced = 0;
};
