#pragma once

// The entry point of the test constructor window.
//
// PLACEHOLDER until the constructor window exists: OpenTestWizard only reports that the
// constructor is not available and opens nothing. The constructor replaces this file pair.

#include <memory>
#include <string>

#include "backoffice/QuizaItemWizardRegistry.h"
#include "core/QuizaXMLTest.h"

class TQuizaItemWizardForm;

// Opens a constructor window (an MDI child, not modal) on the document in the given mode and
// file path; the window takes the document. Returns the window, or nullptr when none was opened
// (the caller then registers nothing).
TQuizaItemWizardForm* OpenTestWizard(std::unique_ptr<QuizaXMLTestClass> TestPtr, WizardMode Mode,
                                     const std::string& TestFileName);

// Brings an open constructor window to the front.
void ShowItemWizardForm(TQuizaItemWizardForm* Form);
