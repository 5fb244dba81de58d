#pragma once

#include "backoffice/staff/QuizaPersonCodeGridFormUnit.h"

// The department register's list window (an MDI child, one at most) and its card.
class TQuizaPersonDepGridForm : public TQuizaPersonCodeGridForm {
 public:
  explicit TQuizaPersonDepGridForm(QWidget* Owner = nullptr);
  ~TQuizaPersonDepGridForm() override;
};

class TQuizaPersonDepItemForm : public TQuizaPersonCodeItemForm {
 public:
  explicit TQuizaPersonDepItemForm(TQuizaPersonDepGridForm* Owner)
      : TQuizaPersonCodeItemForm(Owner) {}
};

extern TQuizaPersonDepGridForm* QuizaPersonDepGridForm;
