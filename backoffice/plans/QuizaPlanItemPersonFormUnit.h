#pragma once

#include <QDialog>
#include <QPushButton>

#include "backoffice/results/QuizaSelectPersonDataFrameUnit.h"

// The plan card's chooser of the plan's employees.
class TQuizaPlanItemPersonForm : public QDialog {
 public:
  explicit TQuizaPlanItemPersonForm(QWidget* Owner = nullptr);
  ~TQuizaPlanItemPersonForm() override;

  TQuizaSelectPersonDataFrame* SelectPersonDataFrame;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
};
