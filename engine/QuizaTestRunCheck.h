#pragma once

// The server is the judge of a posted run: a browser can be driven by hand to post anything.
// These checks run before a run is scored or stored; each gives the empty text for a sound run,
// else the fault in the system's words (for the error page's reason).

#include <optional>
#include <string>

#include "engine/QuizaTestRules.h"
#include "platform/xml/XmlDocument.h"

// An "Exam" run against its test: every answered question is a question of the test, given once;
// it names only answers of that question, each once, and no more of them than the question has
// or than its "SelectLimit" allows (one when the limit is absent, 0 or 1; any number when it is
// negative). An empty answer id is a question skipped or out of time: nothing chosen.
std::string CheckExamRun(const platform::XmlDocument& testDoc,
                         const QuizaTestRuleStepArrayClass& rules,
                         const QuizaTestPassStepExtArrayClass& steps);

// A "Calc" run: every scale's value is posted once. A second value for one scale is refused
// rather than guessed at, before anything is written.
std::string CheckCalcRun(const QuizaTestCalcRatingResultArrayClass& posted);

// How many answers a question with this "SelectLimit" text (nullopt: absent) lets an employee
// choose; -1 for any number.
long QuizaSelectLimitChoices(const std::optional<std::string>& selectLimit);
