#pragma once

#include <QDialog>
#include <QPushButton>

#include "backoffice/results/QuizaSelectTestDataFrameUnit.h"

// The plan card's chooser of the plan's tests.
class TQuizaPlanItemTestForm : public QDialog {
 public:
  explicit TQuizaPlanItemTestForm(QWidget* Owner = nullptr);

  TQuizaSelectTestDataFrame* SelectTestDataFrame;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};
