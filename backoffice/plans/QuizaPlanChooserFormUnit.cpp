/*
 * Builds the shared chooser dialog: the constructor only sets the title and size, and PlaceFrame
 * stacks the given frame, stretched to take all spare height, above a right-aligned OK/Cancel row
 * wired to accept and reject.
 */
#include "backoffice/plans/QuizaPlanChooserFormUnit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TQuizaPlanChooserForm::TQuizaPlanChooserForm(QWidget* Owner, const char* Title, int Height)
    : QDialog(Owner) {
  setWindowTitle(Title);
  resize(760, Height);
}

void TQuizaPlanChooserForm::PlaceFrame(QWidget* Frame) {
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Frame, 1);
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch(1);
  OkButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Отмена", this);
  Buttons->addWidget(OkButton);
  Buttons->addWidget(CancelButton);
  Layout->addLayout(Buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}
