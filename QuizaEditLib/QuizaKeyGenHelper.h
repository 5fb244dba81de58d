#pragma once

// Numbers for new questions, answers and rating scales inside one test: one more than the
// greatest id of the list that reads as a non-negative whole number, 1 when none does. When the
// greatest is the greatest 32-bit value, the smallest positive number not in use: the number is
// never one the list holds.

#include <cstdint>

#include "core/QuizaXMLTest.h"

// The number for a new question of the test.
int32_t NextFreeId(const QuizaXMLStepsClass* StepsPtr);
// The number for a new answer of one question.
int32_t NextFreeId(const QuizaXMLChoicesClass* StepAnswersPtr);
// The number for a new rating scale of the test.
int32_t NextFreeId(const QuizaXMLResultClass* RatingsPtr);
