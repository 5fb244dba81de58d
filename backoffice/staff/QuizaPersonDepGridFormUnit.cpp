/*
 * Department list window built on the shared code grid, tracked by one global pointer.
 */
#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"

TQuizaPersonDepGridForm* QuizaPersonDepGridForm = nullptr;

TQuizaPersonDepGridForm::TQuizaPersonDepGridForm(QWidget* Owner)
    : TQuizaPersonCodeGridForm(QuizaPersonDepRegister, Owner) {}

TQuizaPersonDepGridForm::~TQuizaPersonDepGridForm() {
  // Clears it only while it still names this window.
  if (QuizaPersonDepGridForm == this) {
    QuizaPersonDepGridForm = nullptr;
  }
}
