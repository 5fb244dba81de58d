/*
 * Tests of three XML readers. ReadTestResult reads a posted run, ReadTestRuleSteps reads a test's
 * scoring rules, and ReadTestViewRatings reads its scales with their thresholds and verdict texts.
 * Each reader returns false when a required attribute is missing or a number does not fit 32 bits.
 * The tests pre-fill the outputs with stale data to show that a failure clears them, and
 * ReadTestResult must also zero the duration and empty the ids. The success cases pin document
 * order, the keeping of repeats without merging, and stable sorting of thresholds.
 */
#include "engine/QuizaTestRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace {

using engine_test::Parse;

struct ResultCase {
  const char* name;
  const char* xml;
  bool ok;
  // The duration expected after the call; every failing case expects 0.
  std::int32_t duration;
};

class ReadTestResultCases : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ReadTestResultCases, ReadsRootAttributesOrFailsCleared) {
  const ResultCase& c = GetParam();
  const platform::XmlDocument doc = Parse(c.xml);
  // Stale outputs: one rating, one default step, duration 77 and non-empty ids. A failure must
  // reset all of them.
  QuizaTestCalcRatingResultArrayClass ratings{{"stale", 1}};
  QuizaTestPassStepExtArrayClass steps(1);
  std::int32_t duration = 77;
  std::string testId = "stale";
  std::string contentVer = "stale";
  EXPECT_EQ(ReadTestResult(ratings, steps, duration, testId, contentVer, doc), c.ok);
  EXPECT_EQ(duration, c.duration);
  if (c.ok) {
    EXPECT_EQ(testId, "T1");
    EXPECT_EQ(contentVer, "V1");
  } else {
    EXPECT_EQ(testId, "");
    EXPECT_EQ(contentVer, "");
    EXPECT_TRUE(ratings.empty());
    EXPECT_TRUE(steps.empty());
  }
}

// The root's name is not checked. Duration takes a leading signed integer after a blank and stops
// at a unit, so "15s" gives 15. Empty or 2147483648 fails, while -2147483648 is accepted. A
// missing attribute on the root, a step or an answer fails, as does a non-numeric rating value.
INSTANTIATE_TEST_SUITE_P(
    Engine, ReadTestResultCases,
    ::testing::Values(
        ResultCase{"AnyRootName", R"(<Whatever TestId="T1" TestContentVer="V1" Duration="5"/>)",
                   true, 5},
        ResultCase{"DurationWithUnit", R"(<R TestId="T1" TestContentVer="V1" Duration="15s"/>)",
                   true, 15},
        ResultCase{"NegativeAfterBlank", R"(<R TestId="T1" TestContentVer="V1" Duration=" -3"/>)",
                   true, -3},
        ResultCase{"EmptyDuration", R"(<R TestId="T1" TestContentVer="V1" Duration=""/>)", false,
                   0},
        ResultCase{"DurationBeyond32Bits",
                   R"(<R TestId="T1" TestContentVer="V1" Duration="2147483648"/>)", false, 0},
        ResultCase{"SmallestDuration",
                   R"(<R TestId="T1" TestContentVer="V1" Duration="-2147483648"/>)", true,
                   INT32_MIN},
        ResultCase{"NoTestId", R"(<R TestContentVer="V1" Duration="1"/>)", false, 0},
        ResultCase{"NoContentVer", R"(<R TestId="T1" Duration="1"/>)", false, 0},
        ResultCase{"StepWithoutDuration",
                   R"(<R TestId="T1" TestContentVer="V1" Duration="1">
                        <StepsResults><StepResult StepId="1"/></StepsResults></R>)",
                   false, 0},
        ResultCase{"AnswerWithoutId",
                   R"(<R TestId="T1" TestContentVer="V1" Duration="1">
                        <StepsResults><StepResult StepId="1" Duration="1">
                          <StepResultAnswer/></StepResult></StepsResults></R>)",
                   false, 0},
        ResultCase{"RatingValueNotANumber",
                   R"(<R TestId="T1" TestContentVer="V1" Duration="1">
                        <RatingsResults><RatingResult RatingId="1" Value="x"/></RatingsResults></R>)",
                   false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Only StepResult elements inside StepsResults are read, so the one at the root is skipped. The
// two StepsResults blocks are concatenated, so step 2 appears twice. The empty answer id is kept.
// The repeated rating A stays as two entries, -4 and 6, without being summed. The unknown Extra
// attribute is ignored.
TEST(ReadTestResult, ReadsStepsAndRatingsInDocumentOrderWithoutMerging) {
  const platform::XmlDocument doc = Parse(R"(
    <TestResult TestId="T1" TestContentVer="V1" Duration="100" Extra="x">
      <StepResult StepId="ignored" Duration="1"/>
      <StepsResults>
        <StepResult StepId="2" Duration="7">
          <StepResultAnswer AnswerId="3"/><StepResultAnswer AnswerId=""/>
        </StepResult>
        <StepResult StepId="1" Duration="8"/>
      </StepsResults>
      <StepsResults><StepResult StepId="2" Duration="9"/></StepsResults>
      <RatingsResults>
        <RatingResult RatingId="A" Value="-4"/><RatingResult RatingId="A" Value="6"/>
      </RatingsResults>
    </TestResult>)");
  QuizaTestCalcRatingResultArrayClass ratings;
  QuizaTestPassStepExtArrayClass steps;
  std::int32_t duration = 0;
  std::string testId, contentVer;
  ASSERT_TRUE(ReadTestResult(ratings, steps, duration, testId, contentVer, doc));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].StepId, "2");
  EXPECT_EQ(steps[0].Duration, 7);
  EXPECT_EQ(steps[0].AnswerIds, (QuizaStrListClass{"3", ""}));
  EXPECT_EQ(steps[1].StepId, "1");
  EXPECT_TRUE(steps[1].AnswerIds.empty());
  EXPECT_EQ(steps[2].Duration, 9);
  EXPECT_EQ(ratings, (QuizaTestCalcRatingResultArrayClass{{"A", -4}, {"A", 6}}));
}

TEST(ReadTestResult, EmptyDocumentFails) {
  QuizaTestCalcRatingResultArrayClass ratings;
  QuizaTestPassStepExtArrayClass steps;
  std::int32_t duration = 0;
  std::string testId, contentVer;
  // Neither a default-constructed document nor one from Create carries the root attributes the
  // reader needs.
  EXPECT_FALSE(
      ReadTestResult(ratings, steps, duration, testId, contentVer, platform::XmlDocument()));
  EXPECT_FALSE(ReadTestResult(ratings, steps, duration, testId, contentVer,
                              platform::XmlDocument::Create()));
}

// Step 2 has no Choices and so gets no answers. An empty AnswerId is allowed. The on and off lists
// keep document order.
TEST(ReadTestRuleSteps, ReadsAnswersWithTheirOnAndOffChanges) {
  const platform::XmlDocument doc = Parse(R"(
    <Test TestId="T1" TestContentVer="V1"><Steps>
      <Step StepId="1"><Choices>
        <Answer AnswerId="1">
          <AnswerOn><Calc RatingId="S" Value="2"/><Calc RatingId="T" Value="-1"/></AnswerOn>
          <AnswerOff><Calc RatingId="S" Value="-3"/></AnswerOff>
        </Answer>
        <Answer AnswerId=""/>
      </Choices></Step>
      <Step StepId="2"/>
    </Steps></Test>)");
  QuizaTestRuleStepArrayClass rules;
  ASSERT_TRUE(ReadTestRuleSteps(rules, doc));
  ASSERT_EQ(rules.size(), 2u);
  ASSERT_EQ(rules[0].Answers.size(), 2u);
  const QuizaTestRuleStepAnswerClass& a = rules[0].Answers[0];
  ASSERT_EQ(a.AnswerOn.size(), 2u);
  EXPECT_EQ(a.AnswerOn[1].RatingId, "T");
  EXPECT_EQ(a.AnswerOn[1].Value, -1);
  ASSERT_EQ(a.AnswerOff.size(), 1u);
  EXPECT_EQ(a.AnswerOff[0].Value, -3);
  EXPECT_EQ(rules[0].Answers[1].AnswerId, "");
  EXPECT_TRUE(rules[1].Answers.empty());
}

// The bad documents lack, in turn: TestId on the root, StepId, AnswerId, a calc's Value, and a
// calc's RatingId. A test with no Steps succeeds, and even then the pre-filled list comes back
// empty.
TEST(ReadTestRuleSteps, FailuresClearTheList) {
  const char* bad[] = {
      R"(<Test TestContentVer="V1"><Steps><Step StepId="1"/></Steps></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Steps><Step/></Steps></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Steps><Step StepId="1"><Choices>
           <Answer/></Choices></Step></Steps></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Steps><Step StepId="1"><Choices>
           <Answer AnswerId="1"><AnswerOff><Calc RatingId="S"/></AnswerOff></Answer>
           </Choices></Step></Steps></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Steps><Step StepId="1"><Choices>
           <Answer AnswerId="1"><AnswerOn><Calc Value="1"/></AnswerOn></Answer>
           </Choices></Step></Steps></Test>)",
  };
  for (const char* xml : bad) {
    QuizaTestRuleStepArrayClass rules(2);
    EXPECT_FALSE(ReadTestRuleSteps(rules, Parse(xml))) << xml;
    EXPECT_TRUE(rules.empty()) << xml;
  }
  QuizaTestRuleStepArrayClass rules(2);
  EXPECT_TRUE(ReadTestRuleSteps(rules, Parse(R"(<Test TestId="T1" TestContentVer="V1"/>)")));
  EXPECT_TRUE(rules.empty());
}

// Thresholds 10, 0, 10, 5 sort to 0, 5, 10, 10, and the two tens keep document order. TextFormat
// "HTML" sets IsHTML but "html" does not. The HTML text is read without its inner tags ("first
// ten"). A step with no text and a rating with no desc both give empty strings.
TEST(ReadTestViewRatings, SortsThresholdsStablyAndReadsVerdicts) {
  const platform::XmlDocument doc = Parse(R"(
    <Test TestId="T1" TestContentVer="V1"><Result>
      <Rating RatingId="1" RatingDesc="Scale">
        <RatingStep Value="10"><RatingStepText TextFormat="HTML">first <b>ten</b></RatingStepText></RatingStep>
        <RatingStep Value="0"><RatingStepText TextFormat="html">zero</RatingStepText></RatingStep>
        <RatingStep Value="10"><RatingStepText>second ten</RatingStepText></RatingStep>
        <RatingStep Value="5"/>
      </Rating>
      <Rating RatingId="2"/>
    </Result></Test>)");
  QuizaTestViewRatingArrayClass scales;
  ASSERT_TRUE(ReadTestViewRatings(scales, doc));
  ASSERT_EQ(scales.size(), 2u);
  const auto& steps = scales[0].Steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].Value, 0);
  EXPECT_FALSE(steps[0].IsHTML);
  EXPECT_EQ(steps[1].Value, 5);
  EXPECT_EQ(steps[1].RatingStepText, "");
  EXPECT_EQ(steps[2].RatingStepText, "first ten");
  EXPECT_TRUE(steps[2].IsHTML);
  EXPECT_EQ(steps[3].RatingStepText, "second ten");
  EXPECT_EQ(scales[1].RatingDesc, "");
  EXPECT_TRUE(scales[1].Steps.empty());
}

// These fail on: a root without TestContentVer, a Rating without RatingId, a RatingStep without
// Value, and a Value beyond 32 bits.
TEST(ReadTestViewRatings, FailuresClearTheList) {
  const char* bad[] = {
      R"(<Test TestId="T1"/>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Result><Rating/></Result></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Result><Rating RatingId="1">
           <RatingStep Value="1"/><RatingStep/></Rating></Result></Test>)",
      R"(<Test TestId="T1" TestContentVer="V1"><Result><Rating RatingId="1">
           <RatingStep Value="99999999999"/></Rating></Result></Test>)",
  };
  for (const char* xml : bad) {
    QuizaTestViewRatingArrayClass scales(1);
    EXPECT_FALSE(ReadTestViewRatings(scales, Parse(xml))) << xml;
    EXPECT_TRUE(scales.empty()) << xml;
  }
}

}  // namespace
