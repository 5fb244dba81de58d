/*
 * Calling either one before it is assigned throws std::bad_function_call.
 */
#include "backoffice/results/QuizaActResultWindowSwitch.h"

std::function<void()> QuizaShowActResultGridForm;
std::function<void()> QuizaShowActResultListForm;
