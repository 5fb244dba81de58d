#include "backoffice/plans/QuizaPlanItemTestFormUnit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TQuizaPlanItemTestForm::TQuizaPlanItemTestForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("План: добавление / удаление тестов");
  resize(760, 480);
  auto* Layout = new QVBoxLayout(this);
  SelectTestDataFrame = new TQuizaSelectTestDataFrame(this);
  Layout->addWidget(SelectTestDataFrame, 1);
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  OkButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Отмена", this);
  Buttons->addWidget(OkButton);
  Buttons->addWidget(CancelButton);
  Layout->addLayout(Buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  SelectTestDataFrame->LoadSourceTests();
}
