#pragma once

// The arithmetic of scoring: scale values of an "Exam" run from the chosen answers and the test's
// rules, the number of answered steps that count as done, and the look-ups they use. Placing a
// value on its scale's thresholds is QuizaTestViewRatingClass::FindStepIndex.

#include <cstdint>
#include <string>

#include "engine/QuizaTestRules.h"

// Fills result with one entry per scale, in the order the scales are first met, each the sum of
// the Calc values met for it. The run's steps are paired with the rule steps by StepId: for every
// rule step, each answer contributes its AnswerOn changes when the run chose it, its AnswerOff
// changes otherwise; a question the run does not contain counts as answered with no choice.
// Nothing is scored when the run has no step.
// False (result emptied) when the run names a StepId the test does not have, names one twice, or
// a sum leaves the 32-bit range.
bool CalcRatings(QuizaTestCalcRatingResultArrayClass& result,
                 const QuizaTestRuleStepArrayClass& rules,
                 const QuizaTestPassStepExtArrayClass& steps);
// True when every StepId of the run is a step of the rules and none is given twice.
bool CheckPassSteps(const QuizaTestRuleStepArrayClass& rules,
                    const QuizaTestPassStepExtArrayClass& steps);
// Adds value to the first entry with that RatingId, or appends {RatingId, value}. False, with
// result unchanged, when the sum would leave the 32-bit range.
bool AddRatingValue(QuizaTestCalcRatingResultArrayClass& result, const std::string& RatingId,
                    std::int32_t value);
// True when text equals an entry of the list exactly.
bool IsStrInList(const std::string& text, const QuizaStrListClass& list);
// Answered steps with two or more answer ids, or with one that is not empty.
int CountDoneSteps(const QuizaTestPassStepExtArrayClass& steps);
// Positions of the first entry with that id, or -1.
int FindRatingResult(const QuizaTestCalcRatingResultArrayClass& result,
                     const std::string& RatingId);
int FindPassStep(const QuizaTestPassStepExtArrayClass& steps, const std::string& StepId);
