#pragma once

#include <string>

#include "platform/ui/QtStartup.h"

// Judges the command line as the user typed it, before the application object exists (Qt would
// take its own options out of it, or end the process on a platform it cannot start). On a
// refusal the usage text is shown, in a message box on a desktop and on standard error
// otherwise, and false is returned: the program then ends with exit code 1.
bool AcceptCommandLine(int argc, char** argv, const std::string& KindText, const std::string& Title,
                       platform::DisplayKind Display);
