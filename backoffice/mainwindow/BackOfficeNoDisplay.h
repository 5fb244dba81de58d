#pragma once

#include <string>
#include <vector>

#include "platform/ui/QtStartup.h"

// What the back office says when it has no display for its windows, case by case as the web
// server's log names it: each platform passed over and why, or the display lost between the
// check and the start. Ends with the way to work without windows.
std::string BackOfficeNoDisplayText(const std::vector<platform::DisplayRefusal>& Refusals);

// The display passed the check and was lost before the start: StoppedAnswering when the start
// watch cut its connection (the server froze), otherwise it went away.
std::string BackOfficeDisplayLostText(bool StoppedAnswering);
