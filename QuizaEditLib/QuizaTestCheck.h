#pragma once

// Validation of a test document before it is saved: the first problem found is reported as a
// code from 1 to 54 with up to three list positions (scale or question, threshold or answer,
// scale change), -1 where a position does not apply.

#include <cstdint>
#include <string>

#include "core/QuizaXMLTest.h"

// True when the document passes every check; the code is then left as it was. Otherwise false
// with the code and the positions of the first problem.
bool CheckTest(const QuizaXMLTestClass& Test, uint8_t& ErrorCode, int32_t& Pos1, int32_t& Pos2,
               int32_t& Pos3);

// The message of a validation code; 0 is success, anything outside 0..54 is unknown.
std::string CheckErrorText(int8_t ErrorCode);
