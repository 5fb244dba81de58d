/*
 * Tests for building the act-view document and for reading a test's head, model and rule steps.
 * ActViewTest parses the exam test once per test and reads its scales and rule steps. Build then
 * passes those, with the given scale values and steps, to BuildTestActViewXml and compares the
 * serialized text. Free tests cover ReadTestActHead and DecideTestModel, and check that
 * ReadTestForAct consults the caller's fit callback before it reads the rule steps.
 */
#include "engine/QuizaTestActView.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/QuizaTestCalc.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine_test::Parse;
using engine_test::Text;

// A fixed act time, so that the ActDateTime text in the expected documents stays the same on every
// run.
const platform::db::DateTime kWhen{2009, 2, 3, 9, 5, 7};

using engine_test::Pass;

class ActViewTest : public ::testing::Test {
 protected:
  // The ASSERTs stop a test whose scales or rule steps cannot be read, so every Build below works
  // from the exam test's own scales and rules.
  void SetUp() override {
    test_ = Parse(engine_test::kExamTest);
    ASSERT_TRUE(ReadTestViewRatings(scales_, test_));
    ASSERT_TRUE(ReadTestRuleSteps(rules_, test_));
  }

  // Fixes the head values: act 4, time limit 600, duration 120, version V1. The step count is
  // steps.size() and the done count comes from CountDoneSteps. For example, three steps of which
  // one has no answer give ActStepCount 3 and ActStepCountDone 2.
  std::string Build(const QuizaTestCalcRatingResultArrayClass& ratings,
                    const QuizaTestPassStepExtArrayClass& steps) {
    platform::XmlDocument doc;
    EXPECT_TRUE(BuildTestActViewXml(doc, "T1", "Exam test", 600, 4, kWhen, 120, "V1",
                                    static_cast<int>(steps.size()), CountDoneSteps(steps), ratings,
                                    steps, scales_, rules_));
    return Text(doc);
  }

  platform::XmlDocument test_;
  QuizaTestViewRatingArrayClass scales_;
  QuizaTestRuleStepArrayClass rules_;
};

// The values come in an odd order and include "X", a scale the test lacks. The document lists the
// test's scales in their own order and drops X. Steps 3, 1, 2 come out sorted as 1, 2, 3, and
// answers 2, 1 keep their order. Value 15 lies between thresholds 10 and 20, so both are written.
// The HTML rating text is escaped.
TEST_F(ActViewTest, GoldenDocument) {
  const std::string expected =
      R"(<?xml version="1.0" encoding="UTF-8"?>
<TestActView TestId="T1" TestDesc="Exam test" ActId="4" ActDateTime="2009-02-03 09:05:07" ActDuration="120" ActTestContentVer="V1" ActStepCount="3" ActStepCountDone="2" TestTimeLimit="600">
<TestActViewRatings>
 <TestActViewRating RatingId="1" RatingDesc="Memory" Value="15" StepBaseValue="10" StepNextValue="20">
  <TestActViewRatingText>Middle</TestActViewRatingText>
 </TestActViewRating>
 <TestActViewRating RatingId="2" RatingDesc="" Value="3" StepBaseValue="0" TextFormat="HTML">
  <TestActViewRatingText>&lt;b&gt;Any&lt;/b&gt;</TestActViewRatingText>
 </TestActViewRating>
</TestActViewRatings>
<TestActViewSteps>
 <StepResult StepId="1" Duration="30">
  <StepResultAnswer AnswerId="2"/>
  <StepResultAnswer AnswerId="1"/>
 </StepResult>
 <StepResult StepId="2" Duration="5">
 </StepResult>
 <StepResult StepId="3" Duration="10">
  <StepResultAnswer AnswerId="1"/>
 </StepResult>
</TestActViewSteps>
</TestActView>
)";
  EXPECT_EQ(Build({{"2", 3}, {"X", 5}, {"1", 15}},
                  {Pass("3", 10, {"1"}), Pass("1", 30, {"2", "1"}), Pass("2", 5, {})}),
            expected);
}

// Worked thresholds for scale 1 (0, 10, 20): 15 gives base 10 and next 20. 25 is past the last
// threshold, so it has no next. 0 gives base 0 and next 10. -1 is below the first threshold, so
// the scale is not shown.
TEST_F(ActViewTest, ThresholdsAndValuesThatShowNothing) {
  struct Case {
    std::int32_t value;
    const char* rating;  // the expected TestActViewRating start tag of scale "1", or "" for none
  };
  const Case cases[] = {
      {15,
       R"(<TestActViewRating RatingId="1" RatingDesc="Memory" Value="15" StepBaseValue="10" StepNextValue="20">)"},
      {25, R"(<TestActViewRating RatingId="1" RatingDesc="Memory" Value="25" StepBaseValue="20">)"},
      {0,
       R"(<TestActViewRating RatingId="1" RatingDesc="Memory" Value="0" StepBaseValue="0" StepNextValue="10">)"},
      {-1, ""},
  };
  for (const Case& c : cases) {
    const std::string text = Build({{"1", c.value}}, {});
    const bool shown = text.find("<TestActViewRating ") != std::string::npos;
    // An empty expected tag marks the case in which scale 1 must not be shown.
    if (*c.rating == '\0') {
      EXPECT_FALSE(shown) << text;
      // The list element stays, as the run has a value; it just shows no scale.
      EXPECT_NE(text.find("<TestActViewRatings>\n</TestActViewRatings>"), std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find(c.rating), std::string::npos) << text;
    }
  }
}

// With no values the TestActViewRatings element is absent, and with no steps TestActViewSteps is
// absent. Both counts are then 0.
TEST_F(ActViewTest, NoValuesAndNoStepsGiveNeitherList) {
  EXPECT_EQ(Build({}, {}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TestActView TestId=\"T1\" "
            "TestDesc=\"Exam test\" ActId=\"4\" ActDateTime=\"2009-02-03 09:05:07\" "
            "ActDuration=\"120\" ActTestContentVer=\"V1\" ActStepCount=\"0\" "
            "ActStepCountDone=\"0\" TestTimeLimit=\"600\">\n</TestActView>\n");
  // A scale the run has no value for is left out even when 0 would reach its first step.
  const std::string text = Build({{"2", 0}}, {});
  EXPECT_EQ(text.find("RatingId=\"1\""), std::string::npos);
  EXPECT_NE(text.find("RatingId=\"2\""), std::string::npos);
}

// The first threshold holds kTestActViewNoValue itself. Value -5 falls below the next threshold of
// 0, so its base is that first threshold and no StepBaseValue attribute is written; only
// StepNextValue="0" is.
TEST_F(ActViewTest, TheMarkerNumberIsLeftOutAsAbsent) {
  // -9999 marks an absent threshold inside the builder, so a real threshold of -9999 is not
  // written either.
  QuizaTestViewRatingClass scale;
  scale.RatingId = "M";
  scale.Steps.resize(2);
  scale.Steps[0].Value = kTestActViewNoValue;
  scale.Steps[1].Value = 0;
  platform::XmlDocument doc;
  BuildTestActViewXml(doc, "T1", "", 0, 1, kWhen, 0, "V1", 0, 0, {{"M", -5}}, {}, {scale}, {});
  const std::string text = Text(doc);
  EXPECT_NE(
      text.find(R"(<TestActViewRating RatingId="M" RatingDesc="" Value="-5" StepNextValue="0">)"),
      std::string::npos)
      << text;
}

// After the append, the copy shows 3 steps and 4 rating steps. Resetting the source document
// afterwards shows that the appended Test element does not share nodes with it.
TEST_F(ActViewTest, AppendTestCopiesTheWholeTestElement) {
  platform::XmlDocument doc;
  BuildTestActViewXml(doc, "T1", "Exam test", 600, 1, kWhen, 1, "V1", 0, 0, {}, {}, scales_,
                      rules_);
  ASSERT_TRUE(AppendTestToActView(doc.DocumentElement(), test_.DocumentElement()));
  const platform::XmlNode root = doc.DocumentElement();
  EXPECT_EQ(root.SelectNodes("Test/Steps/Step").size(), 3u);
  EXPECT_EQ(root.SelectNodes("Test/Result/Rating/RatingStep").size(), 4u);
  test_.Reset();  // the copy does not depend on the source document
  EXPECT_EQ(root.SelectNodes("Test").size(), 1u);
  EXPECT_NE(Text(doc).find("<Test FormatVer=\"1\" TestId=\"T1\""), std::string::npos);
}

TEST(ReadTestActHead, TimeLimitAndModel) {
  struct Case {
    const char* xml;
    bool ok;
    std::int32_t limit;
    const char* model;
  };
  // Absent TestDesc or TestContentVer fails. A TimeLimit that is not a number fails. An absent
  // TimeLimit reads as 0 and an absent model as "".
  const Case cases[] = {
      {R"(<Test TestId="T" TestContentVer="V" TestDesc="D"/>)", true, 0, ""},
      {R"(<Test TestId="T" TestContentVer="V" TestDesc="D" TestModel="Exam"><Steps/></Test>)", true,
       0, "Exam"},
      {R"(<Test TestId="T" TestContentVer="V" TestDesc="D"><Steps TimeLimit="90"/></Test>)", true,
       90, ""},
      {R"(<Test TestId="T" TestContentVer="V" TestDesc="D"><Steps TimeLimit="soon"/></Test>)",
       false, 0, ""},
      {R"(<Test TestId="T" TestContentVer="V"/>)", false, 0, ""},
      {R"(<Test TestId="T" TestDesc="D"/>)", false, 0, ""},
  };
  for (const Case& c : cases) {
    QuizaTestActHeadType head;
    EXPECT_EQ(ReadTestActHead(head, Parse(c.xml)), c.ok) << c.xml;
    if (c.ok) {
      EXPECT_EQ(head.TimeLimit, c.limit) << c.xml;
      EXPECT_EQ(head.TestModel, c.model) << c.xml;
    }
  }
  // An empty model name decides Calc. Matching is case-sensitive, so "calc" and "EXAM" are
  // refused.
  QuizaTestModelType model;
  EXPECT_TRUE(DecideTestModel(model, ""));
  EXPECT_EQ(model, QuizaTestModelType::Calc);
  EXPECT_TRUE(DecideTestModel(model, "Calc"));
  EXPECT_TRUE(DecideTestModel(model, "Exam"));
  EXPECT_EQ(model, QuizaTestModelType::Exam);
  EXPECT_FALSE(DecideTestModel(model, "calc"));
  EXPECT_FALSE(DecideTestModel(model, "EXAM"));
}

// The scoring of a run and the review of an act read the rule steps, the bulk of a test, only
// for a head and model that fit the run or act: a refused one costs no more than the head.
TEST(ReadTestForAct, TheRuleStepsAreReadOnlyForAHeadThatFits) {
  const std::string badStep =
      engine_test::Replace(engine_test::kExamTest, R"(<Step StepId="1")", "<Step");
  const std::string badModel =
      engine_test::Replace(engine_test::kExamTest, R"(TestModel="Exam")", R"(TestModel="exam")");
  const std::string badScale =
      engine_test::Replace(engine_test::kExamTest, R"(<Rating RatingId="1")", "<Rating");
  struct Case {
    std::string xml;
    bool fits;
    bool ok;
    int asked;  // times Fits is asked
    bool rulesRead;
  };
  // badModel and badScale fail without asking Fits, so the model and scales are checked before the
  // callback. badStep is asked once and then fails while reading rule steps. A false Fits answer
  // means the rule steps are not read.
  const Case cases[] = {
      {engine_test::kExamTest, true, true, 1, true},
      {engine_test::kExamTest, false, false, 1, false},
      {badStep, true, false, 1, false},
      {badStep, false, false, 1, false},
      {badModel, true, false, 0, false},
      {badScale, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.substr(0, 200));
    QuizaTestViewRatingArrayClass scales;
    QuizaTestActHeadType head;
    QuizaTestModelType model = QuizaTestModelType::Calc;
    // Starts with one entry, so the check below shows that the rules are left empty whenever they
    // are not read.
    QuizaTestRuleStepArrayClass rules(1);  // what a caller may hold from before
    int asked = 0;
    const bool ok = ReadTestForAct(Parse(c.xml), scales, head, model, rules,
                                   [&](const QuizaTestActHeadType& read, QuizaTestModelType m) {
                                     ++asked;
                                     EXPECT_EQ(read.TestId, "T1");
                                     EXPECT_EQ(read.TestContentVer, "V1");
                                     EXPECT_EQ(m, QuizaTestModelType::Exam);
                                     return c.fits;
                                   });
    EXPECT_EQ(ok, c.ok);
    // Counts the fit checks, so a failure before the callback (asked 0) differs from a refusal by
    // the callback (asked 1).
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(!rules.empty(), c.rulesRead);
  }
}

}  // namespace
