#pragma once

#include <QString>
#include <QStringView>
#include <QValidator>

class QLineEdit;

// Characters of a text as a limit counts them: a character outside the basic plane (two UTF-16
// units) is one character.
qsizetype CharacterCount(QStringView Text);

// The longest start of Text within Room characters that ends where the user sees a character
// end: a character of two UTF-16 units, or a letter with its combining marks, is left out whole
// when it does not fit whole.
QString WholeCharactersLeft(const QString& Text, qsizetype Room);

// An edit's character limit: it holds back what the user types, pastes or drops, while a text that
// the program shows is never cut. The limit counts characters, and a cut never splits one. A text
// shown longer than the limit may be edited as any other (typed into, shortened, undone) within
// its own length, until it is within the limit: from then on the limit applies. Each text the
// program shows sets the limit anew, so that the next element shown never inherits the length of
// the one before. The edit's own maximum length (which counts UTF-16 units and would cut between
// the two halves of a character) is kept out of the way: set only when the program shows a text,
// since setting it makes the edit take its whole text anew and forget its undo steps.
class TQuizaEditLimit : public QValidator {
 public:
  TQuizaEditLimit(int Limit, QLineEdit* Edit);

  // Shows a text of the program's in the edit, whole.
  void Show(const QString& Text) const;
  // The same for any edit: through its limit when it has one.
  static void ShowWhole(QLineEdit* Edit, const QString& Text);
  // The limit of an edit in characters; 0 when it has none.
  static int LimitOf(const QLineEdit* Edit);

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
  // The most characters the edit takes now: the limit, or a longer text's length while the text
  // is over the limit.
  mutable qsizetype Ceiling;
  // The text the edit last took: what an insertion refused as too long is told apart from.
  QString Taken;
  // The part of a refused insertion that fits, waiting to be put in once the edit is done with
  // the refusal: where (Start, replacing Replaced UTF-16 units) in the text Over.
  mutable QString Pending;
  mutable QString Over;
  mutable qsizetype Start = 0;
  mutable qsizetype Replaced = 0;
};
