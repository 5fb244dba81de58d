#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TQuizaPlanItemPersonForm::TQuizaPlanItemPersonForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("План: добавление / удаление сотрудников");
  resize(760, 560);
  auto* Layout = new QVBoxLayout(this);
  SelectPersonDataFrame = new TQuizaSelectPersonDataFrame(this);
  Layout->addWidget(SelectPersonDataFrame, 1);
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  OkButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Отмена", this);
  Buttons->addWidget(OkButton);
  Buttons->addWidget(CancelButton);
  Layout->addLayout(Buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  SelectPersonDataFrame->OpenSourceTables();
}

TQuizaPlanItemPersonForm::~TQuizaPlanItemPersonForm() = default;

void TQuizaPlanItemPersonForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  SelectPersonDataFrame->FrameResize();
}

void TQuizaPlanItemPersonForm::done(int Result) {
  SelectPersonDataFrame->CloseSourceTables();
  QDialog::done(Result);
}
