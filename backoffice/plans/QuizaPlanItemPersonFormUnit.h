/*
 * Declares the dialog the plan card uses to change the plan's employees. The card reaches the
 * selection through the public frame pointer.
 */
#pragma once

#include "backoffice/plans/QuizaPlanChooserFormUnit.h"
#include "backoffice/results/QuizaSelectPersonDataFrameUnit.h"

// The plan card's chooser of the plan's employees.
class TQuizaPlanItemPersonForm : public TQuizaPlanChooserForm {
 public:
  explicit TQuizaPlanItemPersonForm(QWidget* Owner = nullptr);
  ~TQuizaPlanItemPersonForm() override;

  TQuizaSelectPersonDataFrame* SelectPersonDataFrame;

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
};
