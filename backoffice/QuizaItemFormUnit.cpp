#include "backoffice/QuizaItemFormUnit.h"

#include "backoffice/QuizaApplication.h"
#include "platform/base/Messages.h"

// PLACEHOLDER: no constructor window yet, so nothing is opened and nothing can be registered.

TQuizaItemWizardForm* OpenTestWizard(std::unique_ptr<QuizaXMLTestClass> /*TestPtr*/,
                                     WizardMode /*Mode*/, const std::string& /*TestFileName*/) {
  platform::ShowMessage(ApplicationTitle(), "Конструктор тестов недоступен",
                        platform::MessageKind::Warning, platform::MessageButtons::Ok);
  return nullptr;
}

void ShowItemWizardForm(TQuizaItemWizardForm* /*Form*/) {}
