/*
 * Tests of the rating arithmetic. CalcRatings pairs each rule step with the posted pass step that
 * has the same StepId and sums values per scale, in the order scales are first met: a chosen
 * answer adds its AnswerOn values and an unchosen one adds its AnswerOff values. Answer and Rule
 * build rule steps, and Pass from the shared support builds posted steps. Unknown, repeated or
 * empty step ids and 32-bit overflow make CalcRatings return false with an empty result. The
 * helpers AddRatingValue, FindStepIndex, SortSteps, CountDoneSteps and the find functions are
 * checked on edge values.
 */
#include "engine/QuizaTestCalc.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace {

// The on changes apply when the answer is chosen and the off changes when it is not; off defaults
// to no changes.
QuizaTestRuleStepAnswerClass Answer(std::string id, QuizaTestRuleStepAnswerRatingArrayClass on,
                                    QuizaTestRuleStepAnswerRatingArrayClass off = {}) {
  QuizaTestRuleStepAnswerClass a;
  a.AnswerId = std::move(id);
  a.AnswerOn = std::move(on);
  a.AnswerOff = std::move(off);
  return a;
}

QuizaTestRuleStepClass Rule(std::string id, QuizaTestRuleStepAnswerArrayClass answers) {
  QuizaTestRuleStepClass r;
  r.StepId = std::move(id);
  r.Answers = std::move(answers);
  return r;
}

using engine_test::Pass;

using Result = QuizaTestCalcRatingResultArrayClass;

// One question: A1 chosen adds 2 to S; A2 not chosen takes 1 from S and adds 5 to T.
const QuizaTestRuleStepArrayClass kOneStep{
    Rule("1", {Answer("A1", {{"S", 2}}), Answer("A2", {}, {{"S", -1}, {"T", 5}})})};

// Trace: A1 is chosen, so S gets +2; A2 is not chosen, so S gets -1 and T gets +5, giving S=1 and
// T=5. S comes first because it is met first. The "stale" entry is gone, which shows that the
// result is replaced, not appended to.
TEST(CalcRatings, SumsPerScaleInFirstMetOrder) {
  Result result{{"stale", 1}};
  ASSERT_TRUE(CalcRatings(result, kOneStep, {Pass("1", {"A1"})}));
  EXPECT_EQ(result, (Result{{"S", 1}, {"T", 5}}));
}

// Step 1's chosen answer adds 1 to S. Step 2 has nothing chosen and its only answer has no off
// changes, so both posting orders give S=1. This shows that steps are paired by id.
TEST(CalcRatings, PairsStepsByStepIdNotByPosition) {
  const QuizaTestRuleStepArrayClass rules{Rule("1", {Answer("1", {{"S", 1}})}),
                                          Rule("2", {Answer("1", {{"S", 10}})})};
  Result inOrder, reversed;
  ASSERT_TRUE(CalcRatings(inOrder, rules, {Pass("1", {"1"}), Pass("2", {})}));
  ASSERT_TRUE(CalcRatings(reversed, rules, {Pass("2", {}), Pass("1", {"1"})}));
  EXPECT_EQ(inOrder, (Result{{"S", 1}}));
  EXPECT_EQ(reversed, inOrder);
}

// Step 2 is not posted, so it counts as nothing chosen. Its empty-id answer is unchosen and adds
// 100 to S, and answer "1" is unchosen and adds -7 to T. With step 1's +1 this gives S=101 and
// T=-7.
TEST(CalcRatings, AQuestionLeftOutCountsAsAnsweredWithNoChoice) {
  const QuizaTestRuleStepArrayClass rules{
      Rule("1", {Answer("1", {{"S", 1}})}),
      Rule("2", {Answer("", {}, {{"S", 100}}), Answer("1", {{"T", 1}}, {{"T", -7}})})};
  Result result;
  ASSERT_TRUE(CalcRatings(result, rules, {Pass("1", {"1"})}));
  EXPECT_EQ(result, (Result{{"S", 101}, {"T", -7}}));
}

// The three lists fail for these reasons: step 3 is not among the rules, step 1 is posted twice,
// and the empty step id matches no rule. Each failure must empty the pre-filled result. A posted
// step with no rules fails. Rules with nothing posted succeed, and since every answer has only on
// changes, the result is empty.
TEST(CalcRatings, RefusesUnknownOrRepeatedStepIds) {
  const QuizaTestRuleStepArrayClass rules{Rule("1", {Answer("1", {{"S", 1}})}),
                                          Rule("2", {Answer("1", {{"S", 1}})})};
  const std::vector<QuizaTestPassStepExtArrayClass> bad{
      {Pass("1", {"1"}), Pass("3", {"1"})},
      {Pass("1", {"1"}), Pass("1", {})},
      {Pass("", {})},
  };
  for (const auto& steps : bad) {
    Result result{{"stale", 1}};
    EXPECT_FALSE(CalcRatings(result, rules, steps));
    EXPECT_TRUE(result.empty());
  }
  Result result;
  EXPECT_FALSE(CalcRatings(result, {}, {Pass("1", {})}));
  EXPECT_TRUE(CalcRatings(result, rules, {}));
  EXPECT_TRUE(result.empty());
}

// A1 listed twice still adds 2 only once, and "zz" matches no answer, so the result equals the
// single-choice case.
TEST(CalcRatings, AnswerChosenTwiceCountsOnceAndUnknownAnswerIdsAreIgnored) {
  Result result;
  ASSERT_TRUE(CalcRatings(result, kOneStep, {Pass("1", {"A1", "A1", "zz"})}));
  EXPECT_EQ(result, (Result{{"S", 1}, {"T", 5}}));
}

// INT_MAX+1 and INT_MIN-1 both overflow and fail. INT_MAX+INT_MIN is -1, which fits, so the edge
// run succeeds.
TEST(CalcRatings, OverflowRefusesTheRun) {
  const QuizaTestRuleStepArrayClass up{Rule("1", {Answer("1", {{"S", INT_MAX}})}),
                                       Rule("2", {Answer("1", {{"S", 1}})})};
  Result result;
  EXPECT_FALSE(CalcRatings(result, up, {Pass("1", {"1"}), Pass("2", {"1"})}));
  EXPECT_TRUE(result.empty());
  const QuizaTestRuleStepArrayClass down{Rule("1", {Answer("1", {{"S", INT_MIN}})}),
                                         Rule("2", {Answer("1", {{"S", -1}})})};
  EXPECT_FALSE(CalcRatings(result, down, {Pass("1", {"1"}), Pass("2", {"1"})}));
  const QuizaTestRuleStepArrayClass edge{Rule("1", {Answer("1", {{"S", INT_MAX}})}),
                                         Rule("2", {Answer("1", {{"S", INT_MIN}})})};
  ASSERT_TRUE(CalcRatings(result, edge, {Pass("1", {"1"}), Pass("2", {"1"})}));
  EXPECT_EQ(result, (Result{{"S", -1}}));
}

// Matching is case-sensitive, so "a" hits the second entry (2+3=5) and the new "B" goes at the
// end. Adding INT_MAX to 5 overflows, so the call returns false and the entry stays 5.
TEST(AddRatingValue, AddsToFirstMatchOrAppendsAndKeepsEntryOnOverflow) {
  Result result{{"A", 1}, {"a", 2}};
  EXPECT_TRUE(AddRatingValue(result, "a", 3));
  EXPECT_TRUE(AddRatingValue(result, "B", -4));
  EXPECT_EQ(result, (Result{{"A", 1}, {"a", 5}, {"B", -4}}));
  EXPECT_FALSE(AddRatingValue(result, "a", INT_MAX));
  EXPECT_EQ(result[1].Value, 5);
}

// The expected index is that of the last threshold not above the value, or -1 below the first
// threshold or when there are none. For {0,10,20}: 9 gives 0, 10 gives 1 and 25 gives 2. For
// {0,10,10} the value 10 lands on the later equal threshold, 2.
TEST(FindStepIndex, PlacesValuesOnThresholds) {
  // Only step values are set, in the order given.
  auto scale = [](std::vector<std::int32_t> values) {
    QuizaTestViewRatingClass s;
    for (std::int32_t v : values) {
      QuizaTestViewRatingStepClass step;
      step.Value = v;
      s.Steps.push_back(step);
    }
    return s;
  };
  struct Case {
    std::vector<std::int32_t> thresholds;
    std::int32_t value;
    int index;
  };
  const Case cases[] = {
      {{0, 10, 20}, -5, -1}, {{0, 10, 20}, 0, 0},     {{0, 10, 20}, 9, 0},
      {{0, 10, 20}, 10, 1},  {{0, 10, 20}, 25, 2},    {{0, 10, 10}, 10, 2},
      {{}, 0, -1},           {{INT_MIN}, INT_MIN, 0}, {{-5, INT_MAX}, INT_MAX, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scale(c.thresholds).FindStepIndex(c.value), c.index) << c.value;
  }
}

// 10, -1, 10, 5 sort signed to -1, 5, 10, 10. The two tens keep their input order (a before c), so
// the texts join to "bdac".
TEST(SortSteps, OrdersBySignedValueKeepingEqualOnesInOrder) {
  QuizaTestViewRatingClass s;
  const std::pair<std::int32_t, const char*> input[] = {{10, "a"}, {-1, "b"}, {10, "c"}, {5, "d"}};
  for (auto [v, t] : input) {
    QuizaTestViewRatingStepClass step;
    step.Value = v;
    step.RatingStepText = t;
    s.Steps.push_back(step);
  }
  s.SortSteps();
  std::string order;
  for (const auto& step : s.Steps) {
    order += step.RatingStepText;
  }
  EXPECT_EQ(order, "bdac");
}

TEST(CountDoneSteps, CountsStepsWithAChosenAnswer) {
  // An empty list counts zero.
  EXPECT_EQ(CountDoneSteps({}), 0);
  EXPECT_EQ(CountDoneSteps({Pass("1", {}), Pass("2", {""}), Pass("3", {"1"}), Pass("4", {"", ""})}),
            2);
}

// Each lookup returns the first exact, case-sensitive match or -1. "a" is found at index 1
// although index 2 matches too, and "A" is not found. An empty string is found when it is listed.
TEST(FindHelpers, FirstExactMatch) {
  const QuizaTestPassStepExtArrayClass steps{Pass("1", {}), Pass("a", {}), Pass("a", {"x"})};
  EXPECT_EQ(FindPassStep(steps, "a"), 1);
  EXPECT_EQ(FindPassStep(steps, "A"), -1);
  EXPECT_EQ(FindRatingResult({{"x", 1}, {"y", 2}}, "y"), 1);
  EXPECT_EQ(FindRatingResult({}, "y"), -1);
  EXPECT_TRUE(IsStrInList("", {"a", ""}));
  EXPECT_FALSE(IsStrInList("A", {"a"}));
}

}  // namespace
