#include "backoffice/constructor/QuizaLimitedEdit.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStringView>
#include <algorithm>

TQuizaEditLimit::TQuizaEditLimit(int Limit, QLineEdit* Edit)
    : QValidator(Edit), Edit(Edit), MaxLength(Limit), Ceiling(Limit) {
  Edit->setMaxLength(Limit);
  Edit->setValidator(this);
  // An undo may bring back a text over the limit: it may be edited as before.
  connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    const int Length = static_cast<int>(Text.size());
    Ceiling = Length <= MaxLength ? MaxLength : std::max(Ceiling, Length);
    Taken = Text;
  });
}

void TQuizaEditLimit::Show(const QString& Text) const {
  const int Length = static_cast<int>(Text.size());
  Ceiling = std::max(MaxLength, Length);
  Edit->setMaxLength(Ceiling);
  Edit->setText(Text);
}

QValidator::State TQuizaEditLimit::validate(QString& Input, int& Pos) const {
  if (Input.size() <= Ceiling) {
    return Acceptable;
  }
  // The edit's maximum stays where a longer text shown raised it (setting it would drop the
  // undo steps), so an insertion past the limit reaches here whole: its first part that fits is
  // put in instead, once the edit has taken back the whole, as a maximum length would cut it.
  const qsizetype After = Input.size() - Pos;
  if (Pos < 0 || After < 0 || After > Taken.size() ||
      QStringView(Input).right(After) != QStringView(Taken).right(After)) {
    return Invalid;
  }
  const qsizetype Most = std::min<qsizetype>(Pos, Taken.size() - After);
  qsizetype Start = 0;
  while (Start < Most && Input[Start] == Taken[Start]) {
    ++Start;
  }
  const qsizetype Replaced = Taken.size() - After - Start;
  const qsizetype Room = Ceiling - (Taken.size() - Replaced);
  const QString Part = Input.mid(Start, Pos - Start).left(std::max<qsizetype>(Room, 0));
  if (!Part.isEmpty()) {
    const QPointer<QLineEdit> Target(Edit);
    QMetaObject::invokeMethod(
        Edit,
        [Target, Start, Replaced, Part] {
          if (Target) {
            if (Replaced > 0) {
              Target->setSelection(static_cast<int>(Start), static_cast<int>(Replaced));
            } else {
              Target->setCursorPosition(static_cast<int>(Start));
            }
            Target->insert(Part);
          }
        },
        Qt::QueuedConnection);
  }
  return Invalid;
}
