#include "backoffice/constructor/QuizaLimitedEdit.h"

#include <QLineEdit>
#include <algorithm>

TQuizaEditLimit::TQuizaEditLimit(int Limit, QLineEdit* Edit)
    : QValidator(Edit), Edit(Edit), MaxLength(Limit), Ceiling(Limit) {
  Edit->setMaxLength(Limit);
  Edit->setValidator(this);
  // An undo may bring back a text over the limit: it may be edited as before.
  connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    const int Length = static_cast<int>(Text.size());
    Ceiling = Length <= MaxLength ? MaxLength : std::max(Ceiling, Length);
  });
}

void TQuizaEditLimit::Show(const QString& Text) const {
  const int Length = static_cast<int>(Text.size());
  Ceiling = std::max(MaxLength, Length);
  Edit->setMaxLength(Ceiling);
  Edit->setText(Text);
}

QValidator::State TQuizaEditLimit::validate(QString& Input, int&) const {
  return Input.size() <= Ceiling ? Acceptable : Invalid;
}
