#pragma once

// The range of totals a rating scale can reach over one run of a test, computed from the answers'
// changes: a run adds each chosen answer's AnswerOn value and each other answer's AnswerOff
// value, so a question adds the sum of all AnswerOff values (the base) plus the changes
// (AnswerOn - AnswerOff) of the answers chosen. Sums are kept in 64 bits, so no test can
// overflow them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/QuizaXMLTest.h"

// One answer of the question being computed.
struct QuizaStatMathValueInfoType {
  int64_t BaseValue = 0;   // its AnswerOff value for the scale, 0 when none
  int64_t DeltaValue = 0;  // its AnswerOn value (0 when none) minus BaseValue
};
using QuizaStatMathValueInfoArrayType = std::vector<QuizaStatMathValueInfoType>;

// Every function is false when a Calc value of the scale does not begin with an integer; the
// outputs are then meaningless.

// The value of the first Calc entry naming the scale (exact, case-sensitive); Found is false
// when no entry names it. The value is read as C's "%d" reads it: blanks, a sign, digits, and
// whatever follows is ignored.
bool FindCalcValue(bool& Found, int64_t& Value, const std::vector<QuizaXMLCalcClass>& Calcs,
                   const std::string& RatingId);
// One record per answer in answer order, and the sum of the bases.
bool CollectAnswerDeltas(QuizaStatMathValueInfoArrayType& List, int64_t& BaseSum,
                         const std::vector<QuizaXMLAnswerClass>& Answers,
                         const std::string& RatingId);
// The range one question adds: at most SelectLimit answers chosen (unset means one, a negative
// limit any number), each only where it lowers (or raises) the total.
bool CalcQuestionRange(int64_t& Minimum, int64_t& Maximum, const QuizaXMLChoicesClass& Choices,
                       const std::string& RatingId);
// The range of the scale over the whole test; 0 to 0 without questions.
bool CalcRatingRange(int64_t& Minimum, int64_t& Maximum, const QuizaXMLTestClass& Test,
                     const std::string& RatingId);
