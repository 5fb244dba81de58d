/*
 * Checks the rating-range helpers against hand-built question steps. MakeAnswer and MakeStep turn
 * short value pairs into answers under scale "A". CalcQuestionRange and CollectAnswerDeltas are
 * checked per question, FindCalcValue over calc entries, and CalcRatingRange over a whole test. As
 * the cases show, a question's base is the sum of its AnswerOff values, and each answer adds the
 * difference between its AnswerOn and AnswerOff values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backoffice/constructor/QuizaRatingRange.h"

namespace {

// An answer's two values for scale "A"; an empty string means the value is left out, not that it
// is zero.
struct Change {
  std::string On;   // AnswerOn value for scale "A", "" for none
  std::string Off;  // AnswerOff value for scale "A", "" for none
};

// An Absent flag is cleared only when its list gets an item, so a {"", ""} change yields an answer
// with neither list.
QuizaXMLAnswerClass MakeAnswer(const Change& C) {
  QuizaXMLAnswerClass Answer;
  if (!C.On.empty()) {
    Answer.AnswerOnAbsent = false;
    Answer.AnswerOn.Items.push_back({"A", C.On});
  }
  if (!C.Off.empty()) {
    Answer.AnswerOffAbsent = false;
    Answer.AnswerOff.Items.push_back({"A", C.Off});
  }
  return Answer;
}

// SelectLimit is passed through as given, including QuizaNullInt, zero and negatives, so the cases
// can probe how each of them is read.
QuizaXMLStepClass MakeStep(const std::vector<Change>& Changes, int32_t SelectLimit) {
  QuizaXMLStepClass Step;
  Step.Choices.SelectLimit = SelectLimit;
  for (const Change& C : Changes) {
    Step.Choices.Items.push_back(MakeAnswer(C));
  }
  return Step;
}

// Min and Max are compared only when Ok is true.
struct RangeCase {
  const char* Name;
  std::vector<Change> Changes;
  int32_t SelectLimit;
  bool Ok;
  int64_t Min;
  int64_t Max;
};

// Trace of "two of three": the base is 0 and the deltas are 2, 3 and -1. Up to two picks give a
// top of 2+3 = 5 and a bottom of -1, since the one lowering delta is the only one worth taking.
// With a single pick the top is just the largest delta, 3.
TEST(RatingRangeTest, QuestionRanges) {
  const RangeCase Cases[] = {
      // Base 1, changes 2, -1, 0.
      {"single choice", {{"2", ""}, {"", "1"}, {"", ""}}, QuizaNullInt, true, 0, 3},
      {"limit 1", {{"2", ""}, {"", "1"}, {"", ""}}, 1, true, 0, 3},
      {"limit 0 is single", {{"2", ""}, {"", "1"}, {"", ""}}, 0, true, 0, 3},
      {"two choices", {{"2", ""}, {"", "1"}, {"", ""}}, 2, true, 0, 3},
      // Base 0, changes 2, 3, -1: only lowering (raising) choices count, at most two.
      {"two of three", {{"2", ""}, {"3", ""}, {"-1", ""}}, 2, true, -1, 5},
      {"limit above answers", {{"2", ""}, {"3", ""}, {"-1", ""}}, 9, true, -1, 5},
      {"negative limit is any number", {{"2", ""}, {"3", ""}, {"-4", ""}}, -1, true, -4, 5},
      {"single choice picks one", {{"2", ""}, {"3", ""}, {"-1", ""}}, QuizaNullInt, true, -1, 3},
      {"no answers", {}, 2, true, 0, 0},
      {"empty answer counts as 0", {{"", ""}, {"4", ""}}, QuizaNullInt, true, 0, 4},
      {"trailing text ignored", {{"7 points", ""}, {"", ""}}, QuizaNullInt, true, 0, 7},
      {"leading blanks and sign", {{" +3", ""}, {" -2", ""}}, QuizaNullInt, true, -2, 3},
      {"not a number fails", {{"x", ""}, {"1", ""}}, QuizaNullInt, false, 0, 0},
      {"off value not a number fails", {{"1", ""}, {"", "abc"}}, QuizaNullInt, false, 0, 0},
  };
  for (const RangeCase& Case : Cases) {
    // Starting at 99 shows that the outputs are overwritten, not added to.
    int64_t Min = 99;
    int64_t Max = 99;
    const bool Ok =
        CalcQuestionRange(Min, Max, MakeStep(Case.Changes, Case.SelectLimit).Choices, "A");
    EXPECT_EQ(Ok, Case.Ok) << Case.Name;
    if (Case.Ok) {
      EXPECT_EQ(Min, Case.Min) << Case.Name;
      EXPECT_EQ(Max, Case.Max) << Case.Name;
    }
  }
}

TEST(RatingRangeTest, CalcEntriesMatchTheScaleExactlyAndOnlyTheFirstCounts) {
  // Lowercase "a" comes before the first "A" to show the scale name is matched case-sensitively;
  // the second "A" shows that only the first match is read.
  std::vector<QuizaXMLCalcClass> Calcs = {{"a", "100"}, {"A", "5"}, {"A", "9"}, {"B", "x"}};
  bool Found = false;
  int64_t Value = 0;
  ASSERT_TRUE(FindCalcValue(Found, Value, Calcs, "A"));
  EXPECT_TRUE(Found);
  EXPECT_EQ(Value, 5);
  // A missing scale is not a failure: the call succeeds and leaves Found false.
  ASSERT_TRUE(FindCalcValue(Found, Value, Calcs, "C"));
  EXPECT_FALSE(Found);
  EXPECT_FALSE(FindCalcValue(Found, Value, Calcs, "B"));
  // The unset value holds no number.
  Calcs = {{"A", QuizaNullString()}};
  EXPECT_FALSE(FindCalcValue(Found, Value, Calcs, "A"));
}

TEST(RatingRangeTest, TestRangeSumsItsQuestions) {
  QuizaXMLTestClass Test;
  // Starting at 1 checks that an empty test resets the range to 0..0 rather than keeping the
  // inputs.
  int64_t Min = 1;
  int64_t Max = 1;
  ASSERT_TRUE(CalcRatingRange(Min, Max, Test, "A"));
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 0);

  Test.Steps.Items.push_back(MakeStep({{"2", ""}, {"", "1"}, {"", ""}}, QuizaNullInt));  // 0..3
  Test.Steps.Items.push_back(MakeStep({{"2", ""}, {"3", ""}, {"-1", ""}}, 2));           // -1..5
  // The range is summed per question: 0 + (-1) = -1 and 3 + 5 = 8.
  ASSERT_TRUE(CalcRatingRange(Min, Max, Test, "A"));
  EXPECT_EQ(Min, -1);
  EXPECT_EQ(Max, 8);
  // Another scale is untouched by these entries.
  ASSERT_TRUE(CalcRatingRange(Min, Max, Test, "B"));
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 0);
  // One bad value anywhere fails the whole scale.
  Test.Steps.Items.push_back(MakeStep({{"x", ""}}, QuizaNullInt));
  EXPECT_FALSE(CalcRatingRange(Min, Max, Test, "A"));
}

TEST(RatingRangeTest, AnswerDeltasKeepAnswerOrder) {
  // Expected base is 0+1+3 = 4; the deltas 2-0, 0-1 and 4-3 give 2, -1 and 1, in answer order.
  const QuizaXMLStepClass Step = MakeStep({{"2", ""}, {"", "1"}, {"4", "3"}}, QuizaNullInt);
  QuizaStatMathValueInfoArrayType List;
  int64_t Base = 0;
  ASSERT_TRUE(CollectAnswerDeltas(List, Base, Step.Choices.Items, "A"));
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(Base, 4);
  EXPECT_EQ(List[0].BaseValue, 0);
  EXPECT_EQ(List[0].DeltaValue, 2);
  EXPECT_EQ(List[1].BaseValue, 1);
  EXPECT_EQ(List[1].DeltaValue, -1);
  EXPECT_EQ(List[2].BaseValue, 3);
  EXPECT_EQ(List[2].DeltaValue, 1);
}

}  // namespace
