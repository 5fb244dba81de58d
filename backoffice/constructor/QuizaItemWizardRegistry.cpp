/*
 * Looks up, registers and removes open constructor windows in the two global registries, which
 * start empty. RegisterItemWizardForm never stores a null window, so a nullptr from
 * FindItemWizardForm means the key has no entry made through these functions.
 */
#include "backoffice/constructor/QuizaItemWizardRegistry.h"

TQuizaItemWizardFormMapListClass EditRegistry;
TQuizaItemWizardFormMapListClass ViewRegistry;

TQuizaItemWizardForm* FindItemWizardForm(const TQuizaItemWizardFormMapListClass& Registry,
                                         const std::string& Key) {
  const auto Found = Registry.find(Key);
  return Found == Registry.end() ? nullptr : Found->second;
}

void RegisterItemWizardForm(TQuizaItemWizardFormMapListClass& Registry, const std::string& Key,
                            TQuizaItemWizardForm* Form) {
  if (Form != nullptr) {
    Registry[Key] = Form;
  }
}

void UnregisterItemWizardForm(TQuizaItemWizardFormMapListClass& Registry, const std::string& Key) {
  Registry.erase(Key);
}
