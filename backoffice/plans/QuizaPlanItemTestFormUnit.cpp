/*
 * Builds the test chooser: a test selection frame, placed in the dialog and loaded with its source
 * tests.
 */
#include "backoffice/plans/QuizaPlanItemTestFormUnit.h"

TQuizaPlanItemTestForm::TQuizaPlanItemTestForm(QWidget* Owner)
    : TQuizaPlanChooserForm(Owner, "План: добавление / удаление тестов", 480) {
  SelectTestDataFrame = new TQuizaSelectTestDataFrame(this);
  PlaceFrame(SelectTestDataFrame);
  SelectTestDataFrame->LoadSourceTests();
}
