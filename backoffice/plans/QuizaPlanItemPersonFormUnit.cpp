/*
 * The employee chooser dialog: it places a person selection frame and opens its source tables.
 * Each time it is shown, the frame adjusts its size, and a close with any result closes the tables
 * before the dialog finishes.
 */
#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"

TQuizaPlanItemPersonForm::TQuizaPlanItemPersonForm(QWidget* Owner)
    : TQuizaPlanChooserForm(Owner, "План: добавление / удаление сотрудников", 560) {
  SelectPersonDataFrame = new TQuizaSelectPersonDataFrame(this);
  PlaceFrame(SelectPersonDataFrame);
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
