#pragma once

#include <functional>

// Runs an edit step of the register: a refused post cancels the edit silently (or with its
// message when asked), any other error goes to the application's error box. The list window and
// the card both edit through it.
void RunPersonEditStep(const std::function<void()>& Step);
