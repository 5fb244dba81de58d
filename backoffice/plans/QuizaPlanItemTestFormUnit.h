#pragma once

#include "backoffice/plans/QuizaPlanChooserFormUnit.h"
#include "backoffice/results/QuizaSelectTestDataFrameUnit.h"

// The plan card's chooser of the plan's tests.
class TQuizaPlanItemTestForm : public TQuizaPlanChooserForm {
 public:
  explicit TQuizaPlanItemTestForm(QWidget* Owner = nullptr);

  TQuizaSelectTestDataFrame* SelectTestDataFrame;
};
