#pragma once

#include <functional>

// The results window and the result list window open each other with a button. Neither knows the
// other's unit: the main window, which opens both, sets these; empty until it does.
extern std::function<void()> QuizaShowActResultGridForm;
extern std::function<void()> QuizaShowActResultListForm;
