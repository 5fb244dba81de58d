/*
 * Computes the lowest and highest total a rating scale can reach. CalcRatingRange adds up the
 * range of each step's question, and CalcQuestionRange gets one question's range from the
 * per-answer records of CollectAnswerDeltas. Those records come from each answer's Calc values,
 * read through FindCalcValue and ScanInt. A false result from the innermost parse passes straight
 * out through every level and leaves the outputs partly filled.
 */
#include "backoffice/constructor/QuizaRatingRange.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// C's "%d": leading blanks, an optional sign, at least one digit; the rest is ignored. Values
// beyond 32 bits are clamped instead of being undefined.
bool ScanInt(const std::string& Text, int64_t& Value) {
  std::size_t Pos = 0;
  while (Pos < Text.size() && std::isspace(static_cast<unsigned char>(Text[Pos])) != 0) {
    ++Pos;
  }
  bool Negative = false;
  if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
    Negative = Text[Pos] == '-';
    ++Pos;
  }
  const std::size_t First = Pos;
  int64_t Result = 0;
  while (Pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos])) != 0) {
    // The magnitude is capped at one above the largest int, so long digit runs cannot overflow 64
    // bits. With that cap, "-2147483648" negates to exactly the smallest int, while "+2147483648"
    // is clamped to 2147483647.
    Result = std::min<int64_t>(Result * 10 + (Text[Pos] - '0'),
                               int64_t{std::numeric_limits<int32_t>::max()} + 1);
    ++Pos;
  }
  if (Pos == First) {
    return false;
  }
  Result = Negative ? -Result : Result;
  Value = std::clamp<int64_t>(Result, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
  return true;
}

}  // namespace

bool FindCalcValue(bool& Found, int64_t& Value, const std::vector<QuizaXMLCalcClass>& Calcs,
                   const std::string& RatingId) {
  Found = false;
  for (const QuizaXMLCalcClass& Calc : Calcs) {
    if (Calc.RatingId == RatingId) {
      // Only the first entry naming the scale counts: when its value does not parse, the search
      // stops with false and tries no later entry.
      if (!ScanInt(Calc.Value, Value)) {
        return false;
      }
      Found = true;
      return true;
    }
  }
  return true;
}

bool CollectAnswerDeltas(QuizaStatMathValueInfoArrayType& List, int64_t& BaseSum,
                         const std::vector<QuizaXMLAnswerClass>& Answers,
                         const std::string& RatingId) {
  List.clear();
  BaseSum = 0;
  for (const QuizaXMLAnswerClass& Answer : Answers) {
    int64_t On = 0;
    int64_t Off = 0;
    bool Found = false;
    int64_t Value = 0;
    // An absent AnswerOn or AnswerOff, or one that does not name the scale, adds 0; Found is reset
    // by each FindCalcValue call, so one side's result never leaks into the other.
    if (!Answer.AnswerOnAbsent) {
      if (!FindCalcValue(Found, Value, Answer.AnswerOn.Items, RatingId)) {
        return false;
      }
      if (Found) {
        On = Value;
      }
    }
    if (!Answer.AnswerOffAbsent) {
      if (!FindCalcValue(Found, Value, Answer.AnswerOff.Items, RatingId)) {
        return false;
      }
      if (Found) {
        Off = Value;
        BaseSum += Value;
      }
    }
    // Every answer gets a record, even one with neither value, so an answer with a change of 0 can
    // still be the single choice of a one-choice question.
    List.push_back({Off, On - Off});
  }
  return true;
}

bool CalcQuestionRange(int64_t& Minimum, int64_t& Maximum, const QuizaXMLChoicesClass& Choices,
                       const std::string& RatingId) {
  Minimum = 0;
  Maximum = 0;
  // A negative SelectLimit converts to a huge unsigned count, so Count below becomes the number of
  // answers; a limit of 0 takes the one-choice branch, as 1 does.
  const uint32_t Limit =
      IsNullInt(Choices.SelectLimit) ? 1u : static_cast<uint32_t>(Choices.SelectLimit);
  QuizaStatMathValueInfoArrayType List;
  int64_t BaseSum = 0;
  if (!CollectAnswerDeltas(List, BaseSum, Choices.Items, RatingId)) {
    return false;
  }
  if (List.empty()) {
    return true;
  }
  std::sort(List.begin(), List.end(),
            [](const auto& A, const auto& B) { return A.DeltaValue < B.DeltaValue; });
  // Exactly one answer is chosen here, so the smallest and largest change are taken even when both
  // have the same sign: changes -3, -1, 2, 5 over a base of 4 give 1 to 9.
  if (Limit <= 1) {
    Minimum = BaseSum + List.front().DeltaValue;
    Maximum = BaseSum + List.back().DeltaValue;
    return true;
  }
  // With several choices allowed, only changes that lower (or raise) the total are taken, at most
  // Count of them, and choosing none is possible: the same changes with limit 2 give 4-3-1 = 0 to
  // 4+5+2 = 11.
  const std::size_t Count = std::min<std::size_t>(List.size(), Limit);
  Minimum = BaseSum;
  for (std::size_t i = 0; i < Count && List[i].DeltaValue < 0; ++i) {
    Minimum += List[i].DeltaValue;
  }
  Maximum = BaseSum;
  for (std::size_t i = 0; i < Count && List[List.size() - 1 - i].DeltaValue > 0; ++i) {
    Maximum += List[List.size() - 1 - i].DeltaValue;
  }
  return true;
}

bool CalcRatingRange(int64_t& Minimum, int64_t& Maximum, const QuizaXMLTestClass& Test,
                     const std::string& RatingId) {
  Minimum = 0;
  Maximum = 0;
  for (const QuizaXMLStepClass& Step : Test.Steps.Items) {
    int64_t StepMin = 0;
    int64_t StepMax = 0;
    if (!CalcQuestionRange(StepMin, StepMax, Step.Choices, RatingId)) {
      return false;
    }
    Minimum += StepMin;
    Maximum += StepMax;
  }
  return true;
}
