// Hand-made runs: the engine refuses what the test does not allow and names the fault.
#include "engine/QuizaTestRunCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/QuizaTestResult.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using engine_test::Parse;
using engine_test::Replace;
using engine_test::Text;

const std::string kExam = engine_test::kExamTest;
const std::string& kCalc = engine_test::kCalcTest;

// Question 1 of the test with its "Choices" element given a SelectLimit.
std::string WithLimit(const char* limit) {
  // Puts a SelectLimit attribute on the Choices element of question 1 in the shared exam test.
  return Replace(kExam, R"(<Step StepId="1"><Choices>)",
                 std::string(R"(<Step StepId="1"><Choices SelectLimit=")") + limit + "\">");
}

std::string Answers(std::initializer_list<std::string> ids) {
  std::string text;
  for (const std::string& id : ids) {
    text += "<StepResultAnswer AnswerId=\"" + id + "\"/>";
  }
  return text;
}

// Every posted step has Duration 3.
std::string Step(const std::string& stepId, const std::string& answers) {
  return "<StepResult StepId=\"" + stepId + "\" Duration=\"3\">" + answers + "</StepResult>";
}

std::string ExamRun(const std::string& steps) {
  return R"(<TestResult TestId="T1" TestContentVer="V1" Duration="60"><StepsResults>)" + steps +
         "</StepsResults></TestResult>";
}

std::string CalcRun(const std::string& values) {
  return R"(<TestResult TestId="T1" TestContentVer="V1" Duration="60"><RatingsResults>)" + values +
         "</RatingsResults></TestResult>";
}

// Gives ids X0, X1 and so on, none of which belong to any question.
std::string MadeUpIds(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "<StepResultAnswer AnswerId=\"X" + std::to_string(i) + "\"/>";
  }
  return text;
}

struct RunCase {
  const char* name;
  std::string test;
  std::string run;
  std::string fault;  // empty: the run is scored
};

class HandMadeRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(HandMadeRuns, AreJudgedBeforeScoring) {
  const RunCase& c = GetParam();
  const char* kUntouched = "<Untouched/>";
  platform::XmlDocument out = Parse(kUntouched);
  // The fault text is pre-set so that a scored run has to reset it to empty.
  std::string fault = "stale";
  const bool scored =
      ProcessTestResult(out, Parse(c.run), Parse(c.test), "", "T1", "V1", false, fault);
  EXPECT_EQ(scored, c.fault.empty()) << fault;
  EXPECT_EQ(fault, c.fault);
  if (!scored) {
    EXPECT_EQ(Text(out), Text(Parse(kUntouched)));
  }
}

// An empty AnswerId means nothing chosen, even beside a real choice. A missing SelectLimit or a
// limit of 0 allows one answer, 2 allows two, and a negative limit allows any number. Answers from
// another question, repeats, more answers than the question has, unknown or repeated questions,
// and a scale value posted twice each give a fault. The 20000-id case runs with no limit and is
// refused by count against the question's 2 answers. Long ids are cut to 40 characters plus "...".
INSTANTIATE_TEST_SUITE_P(
    Engine, HandMadeRuns,
    ::testing::Values(
        RunCase{"OneAnswerPerQuestion", kExam,
                ExamRun(Step("1", Answers({"2"})) + Step("2", Answers({"1"})) +
                        Step("3", Answers({"1"}))),
                ""},
        // A skipped question and one whose time ran out, as the test page posts them.
        RunCase{
            "EmptyAnswerIdIsNothingChosen", kExam,
            ExamRun(Step("1", Answers({""})) + Step("2", Answers({""})) + Step("3", Answers({""}))),
            ""},
        RunCase{"EmptyIdBesideAChoice", kExam, ExamRun(Step("1", Answers({"", "1"}))), ""},
        RunCase{"QuestionWithoutAnswerElements", kExam, ExamRun(Step("3", "")), ""},
        RunCase{"UnknownAnswerId", kExam, ExamRun(Step("1", Answers({"7"}))),
                "вопрос «1»: ответа «7» в вопросе нет"},
        RunCase{"AnswerIdOfAnotherQuestion", kExam, ExamRun(Step("3", Answers({"2"}))),
                "вопрос «3»: ответа «2» в вопросе нет"},
        RunCase{"TwoAnswersToASingleChoice", kExam, ExamRun(Step("1", Answers({"1", "2"}))),
                "вопрос «1»: выбрано ответов 2, а допускается не более 1"},
        RunCase{"LimitZeroIsASingleChoice", WithLimit("0"), ExamRun(Step("1", Answers({"1", "2"}))),
                "вопрос «1»: выбрано ответов 2, а допускается не более 1"},
        RunCase{"LimitOfTwo", WithLimit("2"), ExamRun(Step("1", Answers({"1", "2"}))), ""},
        RunCase{"NegativeLimitIsAnyNumber", WithLimit("-1"),
                ExamRun(Step("1", Answers({"1", "2"}))), ""},
        RunCase{"AnswerGivenTwice", WithLimit("2"), ExamRun(Step("1", Answers({"1", "1"}))),
                "вопрос «1»: ответ «1» передан дважды"},
        RunCase{"MoreAnswersThanTheQuestionHas", kExam, ExamRun(Step("3", Answers({"1", "1"}))),
                "вопрос «3»: передано ответов 2, а в вопросе их 1"},
        RunCase{"TwentyThousandMadeUpIds", WithLimit("-1"), ExamRun(Step("1", MadeUpIds(20000))),
                "вопрос «1»: передано ответов 20000, а в вопросе их 2"},
        RunCase{"UnknownQuestion", kExam, ExamRun(Step("7", Answers({"1"}))),
                "вопрос «7» в тесте не найден"},
        RunCase{"QuestionTwice", kExam,
                ExamRun(Step("1", Answers({"1"})) + Step("1", Answers({"2"}))),
                "вопрос «1» передан дважды"},
        RunCase{"LongIdIsShortenedInTheFault", kExam,
                ExamRun(Step("1", Answers({std::string(100, 'Z')}))),
                "вопрос «1»: ответа «" + std::string(40, 'Z') + "...» в вопросе нет"},
        RunCase{"CalcValues", kCalc,
                CalcRun(R"(<RatingResult RatingId="1" Value="3"/><RatingResult RatingId="2" )"
                        R"(Value="4"/>)"),
                ""},
        RunCase{"CalcScalePostedTwice", kCalc,
                CalcRun(R"(<RatingResult RatingId="2" Value="4"/><RatingResult RatingId="1" )"
                        R"(Value="3"/><RatingResult RatingId="2" Value="9"/>)"),
                "значение шкалы «2» передано дважды"}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent limit, 0, 1 and a non-number all give 1, and any negative gives -1, meaning any
// number; a positive limit is kept.
TEST(SelectLimitChoices, AbsentZeroAndOneAreOneNegativeIsAny) {
  EXPECT_EQ(QuizaSelectLimitChoices(std::nullopt), 1);
  EXPECT_EQ(QuizaSelectLimitChoices("0"), 1);
  EXPECT_EQ(QuizaSelectLimitChoices("1"), 1);
  EXPECT_EQ(QuizaSelectLimitChoices("3"), 3);
  EXPECT_EQ(QuizaSelectLimitChoices("-2147483648"), -1);
  EXPECT_EQ(QuizaSelectLimitChoices("many"), 1);
}

}  // namespace
