#pragma once

#include "backoffice/staff/QuizaPersonCodeGridFormUnit.h"

// The work position register's list window (an MDI child, one at most) and its card.
class TQuizaPersonWPosGridForm : public TQuizaPersonCodeGridForm {
 public:
  explicit TQuizaPersonWPosGridForm(QWidget* Owner = nullptr);
  ~TQuizaPersonWPosGridForm() override;
};

class TQuizaPersonWPosItemForm : public TQuizaPersonCodeItemForm {
 public:
  explicit TQuizaPersonWPosItemForm(TQuizaPersonWPosGridForm* Owner)
      : TQuizaPersonCodeItemForm(Owner) {}
};

extern TQuizaPersonWPosGridForm* QuizaPersonWPosGridForm;
