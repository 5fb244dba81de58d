/*
 * Defines the global mail data module pointer; the destructor clears it only when it still points
 * to the instance being destroyed.
 */
#include "backoffice/QuizaMailDataModuleUnit.h"

TQuizaMailDataModule* QuizaMailDataModule = nullptr;

TQuizaMailDataModule::TQuizaMailDataModule(QObject* Owner) : QObject(Owner) {}

TQuizaMailDataModule::~TQuizaMailDataModule() {
  if (QuizaMailDataModule == this) {
    QuizaMailDataModule = nullptr;
  }
}
