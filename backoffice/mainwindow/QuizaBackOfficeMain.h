#pragma once

#include <functional>

// The back office's entry point: creates the application, installs the message interface
// (message boxes on a desktop, standard error in a run without a display, where the settings
// dialog counts as cancelled) and runs the start-up.
// Returns the exit code: 0 after the main window closed, 1 after a refused or failed step.
int QuizaBackOfficeMain(int argc, char** argv);

// The start-up steps in their fixed order, inside the start-up's exception handlers; the
// application object must exist. Everything it creates is freed before it returns.
int RunBackOfficeStartup(int argc, char** argv);

// The start-up's exception handlers around the given steps: a post/cancel exception is cancelled
// and gives 0; any other exception is shown in the standard error box (or as "Внутрення ошибка
// приложения") and gives 1; otherwise the steps' own result.
int HandleStartupExceptions(const std::function<int()>& Steps);
