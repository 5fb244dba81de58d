#pragma once

#include <cstdint>
#include <map>
#include <string>

// The registries of open constructor windows: one editor per test, one viewer per file. Keeping
// them apart from the window itself lets the test library decide about blocking folder changes
// without knowing the window.

class TQuizaItemWizardForm;

// The mode a constructor window is opened in. EditMode and NewMode behave alike inside the
// window; only the registries tell them apart (new tests are not registered).
enum WizardMode : std::uint8_t { ViewMode = 0, EditMode = 1, NewMode = 2 };

// Open windows by a text key, ordered byte-wise (keys are case-sensitive). Holds only windows
// that are open; a window removes its own entry when it closes.
class TQuizaItemWizardFormMapListClass : public std::map<std::string, TQuizaItemWizardForm*> {};

// Windows opened by Edit and Clone, keyed by the document's TestId.
extern TQuizaItemWizardFormMapListClass EditRegistry;
// Windows opened by View, keyed by the full path of the file shown.
extern TQuizaItemWizardFormMapListClass ViewRegistry;

// The window registered under the key, or nullptr; adds no entry.
TQuizaItemWizardForm* FindItemWizardForm(const TQuizaItemWizardFormMapListClass& Registry,
                                         const std::string& Key);
// When a window is given, the key now leads to it (an earlier entry is replaced).
void RegisterItemWizardForm(TQuizaItemWizardFormMapListClass& Registry, const std::string& Key,
                            TQuizaItemWizardForm* Form);
// Removes the key's entry when there is one.
void UnregisterItemWizardForm(TQuizaItemWizardFormMapListClass& Registry, const std::string& Key);
