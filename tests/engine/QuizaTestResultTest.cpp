/*
 * Tests of the whole result pipeline. ProcessTestResult and ProcessTestResultNoStore take a posted
 * run and the test document, check both against the requested test id and content version, score
 * the run by the test's model, and write an act document into out. A parameterized table of
 * failures requires each bad input to return false and leave out exactly as it was passed in. The
 * success tests cover Exam scoring on the shared kExamTest and Calc runs that keep the posted
 * values. They also show that output does not depend on step order and is repeatable apart from
 * ActDateTime, which holds the moment of the call.
 */
#include "engine/QuizaTestResult.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/engine/EngineTestSupport.h"

namespace {

using engine_test::Parse;
using engine_test::Replace;
using engine_test::Text;

const std::string kExam = engine_test::kExamTest;
const std::string& kCalc = engine_test::kCalcTest;

// One posted question with answer 1 chosen; the id and version match the request "T1"/"V1".
const std::string kExamRun = R"(<TestResult TestId="T1" TestContentVer="V1" Duration="120">
  <StepsResults><StepResult StepId="1" Duration="30"><StepResultAnswer AnswerId="1"/></StepResult>
  </StepsResults></TestResult>)";
// Also posts a value for scale 9, which the Calc tests expect to be dropped.
const std::string kCalcRun = R"(<TestResult TestId="T1" TestContentVer="V1" Duration="50">
  <RatingsResults><RatingResult RatingId="2" Value="4"/><RatingResult RatingId="9" Value="1"/>
  <RatingResult RatingId="1" Value="20"/></RatingsResults></TestResult>)";

// After a failure the output text is compared with this marker's text to show that out was not
// touched.
const char* kUntouched = "<Untouched/>";

// The request id and version default to the matching values, so each case changes one thing.
struct FailCase {
  const char* name;
  std::string test;
  std::string run;
  std::string requestTestId = "T1";
  std::string requestContentVer = "V1";
};

class ProcessTestResultFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(ProcessTestResultFailures, FailsAndLeavesTheDocumentAsPassed) {
  const FailCase& c = GetParam();
  platform::XmlDocument out = Parse(kUntouched);
  EXPECT_FALSE(ProcessTestResultNoStore(out, Parse(c.run), Parse(c.test), c.requestTestId,
                                        c.requestContentVer));
  EXPECT_EQ(Text(out), Text(Parse(kUntouched)));
}

// The model name is matched exactly, so "EXAM", "calc" and "Quiz" fail. A Calc run must carry
// values and no steps, and an Exam run steps and no values. The request, the test file and the run
// must agree on id and version. Missing desc or duration, a non-numeric time limit, unknown or
// repeated steps, 32-bit limits on durations, calc entries and sums, and a rule or scale missing a
// required attribute also fail.
INSTANTIATE_TEST_SUITE_P(
    Engine, ProcessTestResultFailures,
    ::testing::Values(
        FailCase{"ModelInOtherCase", Replace(kExam, "\"Exam\"", "\"EXAM\""), kExamRun},
        FailCase{"ModelLowerCalc", Replace(kExam, "\"Exam\"", "\"calc\""), kExamRun},
        FailCase{"UnknownModel", Replace(kExam, "\"Exam\"", "\"Quiz\""), kExamRun},
        FailCase{"CalcRunWithSteps", kCalc,
                 Replace(kCalcRun, "</TestResult>",
                         "<StepsResults><StepResult StepId=\"1\" Duration=\"1\"/></StepsResults>"
                         "</TestResult>")},
        FailCase{"CalcRunWithoutValues", kCalc,
                 R"(<TestResult TestId="T1" TestContentVer="V1" Duration="1"/>)"},
        FailCase{"ExamRunWithValues", kExam,
                 Replace(kExamRun, "</TestResult>",
                         "<RatingsResults><RatingResult RatingId=\"1\" Value=\"1\"/>"
                         "</RatingsResults></TestResult>")},
        FailCase{"ExamRunWithoutSteps", kExam,
                 R"(<TestResult TestId="T1" TestContentVer="V1" Duration="1"/>)"},
        FailCase{"RequestTestIdDiffers", kExam, kExamRun, "T2", "V1"},
        FailCase{"RequestVersionDiffers", kExam, kExamRun, "T1", "V2"},
        FailCase{"TestFileIdDiffers", Replace(kExam, "TestId=\"T1\"", "TestId=\"T2\""), kExamRun},
        FailCase{"TestFileVersionDiffers", Replace(kExam, "\"V1\"", "\"V0\""), kExamRun},
        FailCase{"TimeLimitNotANumber", Replace(kExam, "\"600\"", "\"ten minutes\""), kExamRun},
        FailCase{"TestWithoutDesc", Replace(kExam, " TestDesc=\"Exam test\"", ""), kExamRun},
        FailCase{"RunWithoutDuration", kExam, Replace(kExamRun, " Duration=\"120\"", "")},
        FailCase{"UnknownStepId", kExam, Replace(kExamRun, "StepId=\"1\"", "StepId=\"7\"")},
        FailCase{"StepIdTwice", kExam,
                 Replace(kExamRun, "</StepsResults>",
                         "<StepResult StepId=\"1\" Duration=\"1\"/></StepsResults>")},
        FailCase{"StepDurationBeyond32Bits", kExam,
                 Replace(kExamRun, "Duration=\"30\"", "Duration=\"4294967296\"")},
        FailCase{"CalcEntryBeyond32Bits", Replace(kExam, "Value=\"12\"", "Value=\"2147483648\""),
                 kExamRun},
        FailCase{"SumBeyond32Bits", Replace(kExam, "Value=\"12\"", "Value=\"2147483647\""),
                 Replace(kExamRun, "</StepsResults>",
                         "<StepResult StepId=\"2\" Duration=\"1\"><StepResultAnswer "
                         "AnswerId=\"1\"/></StepResult></StepsResults>")},
        FailCase{"BadRule", Replace(kExam, "<Step StepId=\"3\">", "<Step>"), kExamRun},
        FailCase{"BadScale", Replace(kExam, "<RatingStep Value=\"20\">", "<RatingStep>"),
                 kExamRun}),
    [](const auto& info) { return std::string(info.param.name); });

// The act document without its date-time, which is the moment of the call.
std::string WithoutDateTime(std::string text) {
  // Only the characters between the quotes are erased, so ActDateTime="" stays. If the attribute
  // is absent the text comes back unchanged.
  const std::string name = "ActDateTime=\"";
  const auto start = text.find(name);
  if (start != std::string::npos) {
    const auto end = text.find('"', start + name.size());
    text.erase(start + name.size(), end - start - name.size());
  }
  return text;
}

// The value of ActDateTime has the stored form 'YYYY-MM-DD HH:MM:SS'.
bool HasDateTimeForm(const std::string& text) {
  const std::string name = "ActDateTime=\"";
  const auto start = text.find(name);
  if (start == std::string::npos) {
    return false;
  }
  // The 20 characters are the 19 of the date-time plus the closing quote; 'd' in the form means
  // any digit.
  const std::string value = text.substr(start + name.size(), 20);
  const std::string form = "dddd-dd-dd dd:dd:dd\"";
  for (std::size_t i = 0; i < form.size(); ++i) {
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(value[i]))
                       : value[i] != form[i]) {
      return false;
    }
  }
  return true;
}

TEST(ProcessTestResult, ExamScoresByTheTestsRulesWithoutStoring) {
  platform::XmlDocument out = platform::XmlDocument::Create();
  // Question 1: answer 1 chosen (+12 to scale 1), answer 2 not (+1 to scale 2); questions 2 and 3
  // are not in the run: nothing chosen, so question 3 adds 1 to scale 1.
  ASSERT_TRUE(ProcessTestResult(out, Parse(kExamRun), Parse(kExam), "P1", "T1", "V1", false));
  // Scale 1 reaches 13 (12+1), and its StepBaseValue 10 is the highest threshold reached. Scale 1
  // must be written before scale 2. ActStepCount is 1, matching the single posted step.
  const std::string text = Text(out);
  EXPECT_NE(text.find(R"(ActId="1")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(ActStepCount="1" ActStepCountDone="1" TestTimeLimit="600")"),
            std::string::npos)
      << text;
  const auto one = text.find(R"(RatingId="1" RatingDesc="Memory" Value="13" StepBaseValue="10")");
  const auto two = text.find(R"(RatingId="2" RatingDesc="" Value="1" StepBaseValue="0")");
  EXPECT_NE(one, std::string::npos) << text;
  EXPECT_NE(two, std::string::npos) << text;
  EXPECT_LT(one, two);
  EXPECT_NE(text.find(R"(<StepResult StepId="1" Duration="30">)"), std::string::npos) << text;
}

// The two runs differ only in step order, so their texts must be equal once the date-time is
// removed.
TEST(ProcessTestResult, QuestionsPostedInAnotherOrderScoreTheSame) {
  const std::string run = R"(<R TestId="T1" TestContentVer="V1" Duration="9"><StepsResults>
    <StepResult StepId="3" Duration="1"><StepResultAnswer AnswerId="1"/></StepResult>
    <StepResult StepId="2" Duration="1"><StepResultAnswer AnswerId=""/></StepResult>
    <StepResult StepId="1" Duration="1"><StepResultAnswer AnswerId="2"/></StepResult>
    </StepsResults></R>)";
  const std::string inOrder = R"(<R TestId="T1" TestContentVer="V1" Duration="9"><StepsResults>
    <StepResult StepId="1" Duration="1"><StepResultAnswer AnswerId="2"/></StepResult>
    <StepResult StepId="2" Duration="1"><StepResultAnswer AnswerId=""/></StepResult>
    <StepResult StepId="3" Duration="1"><StepResultAnswer AnswerId="1"/></StepResult>
    </StepsResults></R>)";
  platform::XmlDocument a, b;
  ASSERT_TRUE(ProcessTestResultNoStore(a, Parse(run), Parse(kExam), "T1", "V1"));
  ASSERT_TRUE(ProcessTestResultNoStore(b, Parse(inOrder), Parse(kExam), "T1", "V1"));
  EXPECT_EQ(WithoutDateTime(Text(a)), WithoutDateTime(Text(b)));
  // Answer 2 of question 1 gives 3 to scale 1; the skipped question is not done.
  EXPECT_NE(Text(a).find(R"(Value="3" StepBaseValue="0" StepNextValue="10")"), std::string::npos);
  EXPECT_NE(Text(a).find(R"(ActStepCount="3" ActStepCountDone="2")"), std::string::npos);
}

// A calc entry for scale 9, which the test's Result does not define, is left out instead of
// failing the run.
TEST(ProcessTestResult, CalcEntriesOfUnknownScalesAreLeftOut) {
  const std::string test =
      Replace(kExam, R"(<Calc RatingId="1" Value="12"/>)",
              R"(<Calc RatingId="1" Value="12"/><Calc RatingId="9" Value="1"/>)");
  platform::XmlDocument out;
  ASSERT_TRUE(ProcessTestResultNoStore(out, Parse(kExamRun), Parse(test), "T1", "V1"));
  EXPECT_EQ(Text(out).find(R"(RatingId="9")"), std::string::npos);
}

// The only answer changes no scale, so no ratings element is written. The missing time limit is
// shown as 0, and the steps element is still written.
TEST(ProcessTestResult, ExamRunTouchingNoScaleHasNoRatingsElement) {
  const std::string test = R"(<Test TestId="T1" TestContentVer="V1" TestDesc="D" TestModel="Exam">
    <Result><Rating RatingId="1"><RatingStep Value="0"/></Rating></Result>
    <Steps><Step StepId="1"><Choices><Answer AnswerId="1"/></Choices></Step></Steps></Test>)";
  platform::XmlDocument out;
  ASSERT_TRUE(ProcessTestResultNoStore(out, Parse(kExamRun), Parse(test), "T1", "V1"));
  const std::string text = Text(out);
  EXPECT_EQ(text.find("TestActViewRatings"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(TestTimeLimit="0")"), std::string::npos) << text;
  EXPECT_NE(text.find("<TestActViewSteps>"), std::string::npos) << text;
}

// kCalc, a model of "Calc" and an empty model all keep the posted values. Scale 1 takes the posted
// 20, with base 20. Scale 9 is not in the test and is dropped. No steps element is written and
// both counts are 0.
TEST(ProcessTestResult, CalcKeepsThePostedValues) {
  for (const std::string& test :
       {kCalc, Replace(kExam, "\"Exam\"", "\"Calc\""), Replace(kExam, "\"Exam\"", "\"\"")}) {
    platform::XmlDocument out;
    ASSERT_TRUE(ProcessTestResultNoStore(out, Parse(kCalcRun), Parse(test), "T1", "V1"));
    const std::string text = Text(out);
    EXPECT_NE(text.find(R"(ActDuration="50")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(ActStepCount="0" ActStepCountDone="0")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(RatingId="1" RatingDesc="Memory" Value="20" StepBaseValue="20">)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(RatingId="2" RatingDesc="" Value="4")"), std::string::npos) << text;
    EXPECT_EQ(text.find(R"(RatingId="9")"), std::string::npos) << text;
    EXPECT_EQ(text.find("TestActViewSteps"), std::string::npos) << text;
  }
}

// Apart from ActDateTime the output is deterministic, and ActDateTime must have the stored
// 'YYYY-MM-DD HH:MM:SS' form.
TEST(ProcessTestResult, TwoRunsWithoutStoreGiveTheSameDocument) {
  platform::XmlDocument a, b;
  ASSERT_TRUE(ProcessTestResultNoStore(a, Parse(kExamRun), Parse(kExam), "T1", "V1"));
  ASSERT_TRUE(ProcessTestResultNoStore(b, Parse(kExamRun), Parse(kExam), "T1", "V1"));
  EXPECT_EQ(WithoutDateTime(Text(a)), WithoutDateTime(Text(b)));
  EXPECT_TRUE(HasDateTimeForm(Text(a))) << Text(a);
}

}  // namespace
