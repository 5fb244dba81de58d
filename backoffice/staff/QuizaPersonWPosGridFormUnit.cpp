/*
 * Keeps the one open work position list window in a global; its destructor clears it only while it
 * still points here.
 */
#include "backoffice/staff/QuizaPersonWPosGridFormUnit.h"

TQuizaPersonWPosGridForm* QuizaPersonWPosGridForm = nullptr;

TQuizaPersonWPosGridForm::TQuizaPersonWPosGridForm(QWidget* Owner)
    : TQuizaPersonCodeGridForm(QuizaPersonWPosRegister, Owner) {}

TQuizaPersonWPosGridForm::~TQuizaPersonWPosGridForm() {
  if (QuizaPersonWPosGridForm == this) {
    QuizaPersonWPosGridForm = nullptr;
  }
}
