/*
 * Runs an edit step: a refused post cancels the employee edit, and other errors reach the
 * application handler.
 */
#include "backoffice/staff/QuizaPersonEditStep.h"

#include <exception>

#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"

void RunPersonEditStep(const std::function<void()>& Step) {
  try {
    Step();
  } catch (NovixDataSetPostCancelExpection& E) {
    E.CancelDataSetPost();
    // Skips the cancel when no data module exists.
    if (QuizaPersonDataModule != nullptr) {
      QuizaPersonDataModule->PersonCancel();
    }
  } catch (...) {
    TQuizaApplication::HandleException(std::current_exception());
  }
}
