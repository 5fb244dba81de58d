/*
 * Tests CheckTest, which validates a QuizaXMLTestClass and reports the first fault as a numeric
 * code plus three positions, and CheckErrorText, which turns a code into a message. Each check
 * starts from MakeValidTest and changes one thing, so the code and positions can be traced to that
 * change. A position is a zero-based index and is -1 where it does not apply: the first is the
 * scale or question, the second is the threshold or answer, and the third is the item in a change
 * list. The tests also show what is left unchecked, that scales are checked before questions, and
 * that scale ranges are read last.
 */
#include "QuizaEditLib/QuizaTestCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds one scale change, where RatingId names a scale and Value is the amount as text.
QuizaXMLCalcClass MakeCalc(const std::string& ratingId, const std::string& value) {
  QuizaXMLCalcClass calc;
  calc.RatingId = ratingId;
  calc.Value = value;
  return calc;
}

// Both change lists are present, so they are always validated. AnswerOn has two items, which lets
// cases aim at position 0 or position 1. AnswerOff has one item, so "same off RatingId" must push
// a second item before it can be a duplicate at position 1.
QuizaXMLAnswerClass MakeAnswer(const std::string& id, const std::string& text) {
  QuizaXMLAnswerClass answer;
  answer.AnswerId = id;
  answer.AnswerText.Text = text;
  answer.AnswerText.TextFormat = "Text";
  answer.AnswerOnAbsent = false;
  answer.AnswerOn.Items = {MakeCalc("1", "2"), MakeCalc("2", "-1")};
  answer.AnswerOffAbsent = false;
  answer.AnswerOff.Items = {MakeCalc("1", "0")};
  return answer;
}

// A valid test with two scales of two thresholds and two questions of two answers; every
// optional part is present.
QuizaXMLTestClass MakeValidTest() {
  QuizaXMLTestClass test;
  test.FormatVer = "1.0";
  // Both identifiers are 16 characters, well under the length that the 33-character cases exceed
  // (codes 4 and 6).
  test.TestId = "5F3A2B1C0A0B0C0D";
  test.TestContentVer = "5F3A2B1C0A0B0C0D";
  test.TestDesc = "Тест внимательности";
  test.TestModel = "Calc";
  test.HeaderAbsent = false;
  test.Header.Author = "Иванов И.И.";
  test.Header.Source = "Сборник тестов";
  test.Header.HeaderTextAbsent = false;
  test.Header.HeaderText.Text = "<p>Описание</p>";
  test.Header.HeaderText.TextFormat = "HTML";
  // Two scales with ids "1" and "2" give a second scale, so a duplicate id can be made at position
  // 1. The range "0" to "10" reads as 32-bit integers, so code 54 stays quiet.
  for (const char* id : {"1", "2"}) {
    QuizaXMLRatingClass rating;
    rating.RatingId = id;
    rating.RatingDesc = "Шкала";
    rating.RatingMinValue = "0";
    rating.RatingMaxValue = "10";
    for (const char* value : {"0", "5"}) {
      QuizaXMLRatingStepClass step;
      step.Value = value;
      step.ValueDesc = "Оценка";
      step.RatingStepTextAbsent = false;
      step.RatingStepText.Text = "Описание оценки";
      step.RatingStepText.TextFormat = "Text";
      rating.RatingSteps.push_back(step);
    }
    test.Result.Items.push_back(rating);
  }
  // AllowSkip is "Off" and TimeLimit keeps its default, so answer 0 (id "1", text "Да") is an
  // ordinary answer. Cases that set AllowSkip to "On" or give a TimeLimit turn it into a skip
  // option, and then its id or text is the fault.
  for (const char* id : {"1", "2"}) {
    QuizaXMLStepClass step;
    step.StepId = id;
    step.AllowSkip = "Off";
    step.StepText.Text = "Вопрос";
    step.StepText.TextFormat = "Text";
    step.Choices.Items = {MakeAnswer("1", "Да"), MakeAnswer("2", "Нет")};
    test.Steps.Items.push_back(step);
  }
  return test;
}

// A skip option: no id, no text.
QuizaXMLAnswerClass MakeSkipAnswer() {
  // A default-constructed answer. SkipOptionMayBeEmptyAndCarryChanges shows that it passes as the
  // first answer of a timed question.
  QuizaXMLAnswerClass answer;
  return answer;
}

// Change edits a fresh valid test, and Code with Pos1 to Pos3 are the expected outputs. Name is
// streamed into every failed expectation so the failing row can be identified.
struct CheckCase {
  const char* Name;
  std::function<void(QuizaXMLTestClass&)> Change;
  int Code;
  int32_t Pos1, Pos2, Pos3;
};

// Counts pieces, not bytes: Repeat("Ж", 101) is 101 characters but 202 bytes in UTF-8, which is
// how the Cyrillic cases reach a character limit.
std::string Repeat(const char* piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

TEST(QuizaTestCheck, ValidTestPassesAndKeepsTheCode) {
  QuizaXMLTestClass test = MakeValidTest();
  // Starting values 77 and 5 are sentinels. After a pass the code is left as it was and every
  // position is reset to -1.
  uint8_t code = 77;
  int32_t p1 = 5, p2 = 5, p3 = 5;
  EXPECT_TRUE(CheckTest(test, code, p1, p2, p3));
  EXPECT_EQ(code, 77);
  EXPECT_EQ(p1, -1);
  EXPECT_EQ(p2, -1);
  EXPECT_EQ(p3, -1);

  // What is not validated: the model, threshold values, limits, images, and whether a change
  // names an existing scale.
  test.TestModel = "Другая";
  test.Result.Items[0].RatingSteps[0].Value = "x";
  test.Steps.TimeLimit = -5;
  test.Steps.Items[0].Choices.SelectLimit = -3;
  // "99" names no scale, yet the test still passes.
  test.Steps.Items[0].Choices.Items[0].AnswerOn.Items[0].RatingId = "99";
  test.ImagesAbsent = false;
  test.Images.Items.resize(1);
  // Optional parts that are absent are not looked into, whatever their objects hold.
  test.Header.HeaderText.TextFormat = "html";
  test.Header.HeaderTextAbsent = true;
  test.Steps.Items[1].Choices.Items[1].AnswerOnAbsent = true;
  test.Steps.Items[1].Choices.Items[1].AnswerOn.Items.clear();
  // Limits count characters: 100 Cyrillic letters are 200 bytes and still fit.
  test.TestDesc = Repeat("Ж", 100);
  // An empty TestId passes. By contrast, an empty TestContentVer gives code 5, and the null value
  // gives code 3.
  test.TestId = "";
  EXPECT_TRUE(CheckTest(test, code, p1, p2, p3));

  // With HeaderAbsent set, nothing in the header is read. A 500-character Author (101 already
  // fails with code 9) and a now-present HeaderText no longer matter.
  test.HeaderAbsent = true;
  test.Header.HeaderTextAbsent = false;
  test.Header.Author = Repeat("a", 500);
  EXPECT_TRUE(CheckTest(test, code, p1, p2, p3));
}

TEST(QuizaTestCheck, EachProblemGivesItsCodeAndPositions) {
  using T = QuizaXMLTestClass;
  // Returns a reference to answer a of question s, so cases can edit it in place.
  auto answer = [](T& t, int s, int a) -> QuizaXMLAnswerClass& {
    return t.Steps.Items[s].Choices.Items[a];
  };
  // The cases call this value null. It is reported like a missing value, for example code 1 for
  // FormatVer, the same as an empty string.
  const std::string null = "\x01";
  // Rows are in code order. When AllowSkip is "On", answer 0 of question 1 is a skip option that
  // still has id "1", which gives code 33 at (1, 0). With TimeLimit 60, every question's first
  // answer is a skip option, and question 0 is met first, so the positions are (0, 0).
  const CheckCase cases[] = {
      {"no FormatVer", [&](T& t) { t.FormatVer = null; }, 1, -1, -1, -1},
      {"empty FormatVer", [](T& t) { t.FormatVer = ""; }, 1, -1, -1, -1},
      {"long FormatVer", [](T& t) { t.FormatVer = "12345678901"; }, 2, -1, -1, -1},
      {"null TestId", [&](T& t) { t.TestId = null; }, 3, -1, -1, -1},
      {"long TestId", [](T& t) { t.TestId = Repeat("A", 33); }, 4, -1, -1, -1},
      {"no TestContentVer", [](T& t) { t.TestContentVer = ""; }, 5, -1, -1, -1},
      {"long TestContentVer", [](T& t) { t.TestContentVer = Repeat("A", 33); }, 6, -1, -1, -1},
      {"no TestDesc", [&](T& t) { t.TestDesc = null; }, 7, -1, -1, -1},
      {"long TestDesc", [](T& t) { t.TestDesc = Repeat("Ж", 101); }, 8, -1, -1, -1},
      {"long Author", [](T& t) { t.Header.Author = Repeat("Ж", 101); }, 9, -1, -1, -1},
      {"long Source", [](T& t) { t.Header.Source = Repeat("a", 201); }, 10, -1, -1, -1},
      {"long HeaderText", [](T& t) { t.Header.HeaderText.Text = Repeat("a", 8001); }, 11, -1, -1,
       -1},
      {"lower-case html", [](T& t) { t.Header.HeaderText.TextFormat = "html"; }, 12, -1, -1, -1},
      {"empty TextFormat", [](T& t) { t.Header.HeaderText.TextFormat = ""; }, 12, -1, -1, -1},
      {"no scales", [](T& t) { t.Result.Items.clear(); }, 13, -1, -1, -1},
      {"no RatingId", [](T& t) { t.Result.Items[1].RatingId = ""; }, 14, 1, -1, -1},
      {"long RatingId", [](T& t) { t.Result.Items[1].RatingId = "12345678901"; }, 15, 1, -1, -1},
      {"same RatingId", [](T& t) { t.Result.Items[1].RatingId = "1"; }, 16, 1, -1, -1},
      {"long RatingDesc", [](T& t) { t.Result.Items[0].RatingDesc = Repeat("a", 101); }, 17, 0, -1,
       -1},
      {"no thresholds", [](T& t) { t.Result.Items[1].RatingSteps.clear(); }, 18, 1, -1, -1},
      {"no threshold value", [](T& t) { t.Result.Items[1].RatingSteps[1].Value = ""; }, 19, 1, 1,
       -1},
      {"long threshold value", [](T& t) { t.Result.Items[0].RatingSteps[1].Value = "12345678901"; },
       20, 0, 1, -1},
      {"long ValueDesc", [](T& t) { t.Result.Items[1].RatingSteps[0].ValueDesc = Repeat("Ж", 51); },
       21, 1, 0, -1},
      {"long verdict",
       [](T& t) { t.Result.Items[1].RatingSteps[0].RatingStepText.Text = Repeat("a", 8001); }, 22,
       1, 0, -1},
      {"bad verdict format",
       [](T& t) { t.Result.Items[0].RatingSteps[1].RatingStepText.TextFormat = "RTF"; }, 23, 0, 1,
       -1},
      {"no questions", [](T& t) { t.Steps.Items.clear(); }, 24, -1, -1, -1},
      {"no StepId", [&](T& t) { t.Steps.Items[1].StepId = null; }, 25, 1, -1, -1},
      {"long StepId", [](T& t) { t.Steps.Items[1].StepId = "12345678901"; }, 26, 1, -1, -1},
      {"same StepId", [](T& t) { t.Steps.Items[1].StepId = "1"; }, 27, 1, -1, -1},
      {"lower-case on", [](T& t) { t.Steps.Items[1].AllowSkip = "on"; }, 28, 1, -1, -1},
      {"no question text", [](T& t) { t.Steps.Items[0].StepText.Text = ""; }, 29, 0, -1, -1},
      {"long question text", [](T& t) { t.Steps.Items[0].StepText.Text = Repeat("a", 8001); }, 30,
       0, -1, -1},
      {"lower-case HTML question", [](T& t) { t.Steps.Items[1].StepText.TextFormat = "html"; }, 31,
       1, -1, -1},
      {"no answers", [](T& t) { t.Steps.Items[1].Choices.Items.clear(); }, 32, 1, -1, -1},
      {"skip option with id", [](T& t) { t.Steps.Items[1].AllowSkip = "On"; }, 33, 1, 0, -1},
      {"timed test: first answer has id", [](T& t) { t.Steps.TimeLimit = 60; }, 33, 0, 0, -1},
      {"skip option with text",
       [&](T& t) {
         // Clearing the id gets past code 33. The skip option still has text "Да", so code 34 is
         // reported at question 1, answer 0.
         t.Steps.Items[1].AllowSkip = "On";
         answer(t, 1, 0).AnswerId = "";
       },
       34, 1, 0, -1},
      {"no answer id", [&](T& t) { answer(t, 1, 1).AnswerId = null; }, 35, 1, 1, -1},
      {"untimed, no skip: first answer needs an id",
       [&](T& t) {
         // With no time limit and no skipping, answer 0 is ordinary, so its empty id is code 35
         // rather than being allowed.
         t.Steps.TimeLimit = 0;
         answer(t, 0, 0).AnswerId = "";
       },
       35, 0, 0, -1},
      {"long answer id", [&](T& t) { answer(t, 0, 1).AnswerId = "12345678901"; }, 36, 0, 1, -1},
      {"same answer id", [&](T& t) { answer(t, 1, 1).AnswerId = "1"; }, 37, 1, 1, -1},
      {"no answer text", [&](T& t) { answer(t, 0, 1).AnswerText.Text = null; }, 38, 0, 1, -1},
      {"bad answer format", [&](T& t) { answer(t, 0, 1).AnswerText.TextFormat = "text"; }, 39, 0, 1,
       -1},
      {"empty AnswerOn", [&](T& t) { answer(t, 1, 0).AnswerOn.Items.clear(); }, 40, 1, 0, -1},
      {"null Calc RatingId", [&](T& t) { answer(t, 1, 0).AnswerOn.Items[1].RatingId = null; }, 41,
       1, 0, 1},
      {"long Calc RatingId",
       [&](T& t) { answer(t, 1, 0).AnswerOn.Items[0].RatingId = "12345678901"; }, 42, 1, 0, 0},
      {"same Calc RatingId", [&](T& t) { answer(t, 0, 1).AnswerOn.Items[1].RatingId = "1"; }, 43, 0,
       1, 1},
      {"no Calc value", [&](T& t) { answer(t, 0, 1).AnswerOn.Items[1].Value = ""; }, 44, 0, 1, 1},
      {"long Calc value", [&](T& t) { answer(t, 0, 1).AnswerOn.Items[1].Value = "12345678901"; },
       45, 0, 1, 1},
      {"fraction Calc value", [&](T& t) { answer(t, 0, 1).AnswerOn.Items[1].Value = "1.5"; }, 46, 0,
       1, 1},
      {"empty AnswerOff", [&](T& t) { answer(t, 1, 1).AnswerOff.Items.clear(); }, 47, 1, 1, -1},
      {"null off RatingId", [&](T& t) { answer(t, 1, 1).AnswerOff.Items[0].RatingId = null; }, 48,
       1, 1, 0},
      {"long off RatingId",
       [&](T& t) { answer(t, 1, 1).AnswerOff.Items[0].RatingId = "12345678901"; }, 49, 1, 1, 0},
      {"same off RatingId",
       [&](T& t) { answer(t, 1, 1).AnswerOff.Items.push_back(MakeCalc("1", "3")); }, 50, 1, 1, 1},
      {"no off value", [&](T& t) { answer(t, 1, 1).AnswerOff.Items[0].Value = null; }, 51, 1, 1, 0},
      {"long off value", [&](T& t) { answer(t, 1, 1).AnswerOff.Items[0].Value = "12345678901"; },
       52, 1, 1, 0},
      {"fraction off value", [&](T& t) { answer(t, 1, 1).AnswerOff.Items[0].Value = "0,5"; }, 53, 1,
       1, 0},
      // A scale's range must read as a 32-bit integer, as the test library reads it; it is
      // checked after everything else.
      {"range beyond 32 bits", [](T& t) { t.Result.Items[1].RatingMinValue = "4000000000"; }, 54,
       1, -1, -1},
      {"range no number", [](T& t) { t.Result.Items[0].RatingMaxValue = "abc"; }, 54, 0, -1, -1},
      {"unset range", [&](T& t) { t.Result.Items[0].RatingMinValue = null; }, 54, 0, -1, -1},
      {"range after questions",
       [&](T& t) {
         // -2147483649 is one below the 32-bit minimum and would give code 54 on its own. Code 53
         // is reported instead, because the ranges are read after the questions.
         t.Result.Items[0].RatingMinValue = "-2147483649";
         answer(t, 1, 1).AnswerOff.Items[0].Value = "0,5";
       },
       53, 1, 1, 0},
      // Scales are all validated before any question.
      {"scale fault before question fault",
       [](T& t) {
         // This test has both no questions (code 24) and a scale with no thresholds (code 18).
         // Code 18 at scale 1 is reported.
         t.Steps.Items.clear();
         t.Result.Items[1].RatingSteps.clear();
       },
       18, 1, -1, -1},
  };
  for (const CheckCase& c : cases) {
    // A fresh test for each row, so no change leaks into the next case.
    QuizaXMLTestClass test = MakeValidTest();
    c.Change(test);
    // Outputs start at 0, so an expected -1 proves that CheckTest wrote that position.
    uint8_t code = 0;
    int32_t p1 = 0, p2 = 0, p3 = 0;
    EXPECT_FALSE(CheckTest(test, code, p1, p2, p3)) << c.Name;
    EXPECT_EQ(code, c.Code) << c.Name;
    EXPECT_EQ(p1, c.Pos1) << c.Name;
    EXPECT_EQ(p2, c.Pos2) << c.Name;
    EXPECT_EQ(p3, c.Pos3) << c.Name;
  }
}

TEST(QuizaTestCheck, SkipOptionMayBeEmptyAndCarryChanges) {
  QuizaXMLTestClass test = MakeValidTest();
  // Any TimeLimit above zero makes each question's first answer a skip option. Inserting the empty
  // answer at the front shifts "Да" and "Нет" to positions 1 and 2. Its empty id and text, and
  // even the format "whatever", pass, whereas "text" on an ordinary answer gives code 39.
  test.Steps.TimeLimit = 120;
  for (QuizaXMLStepClass& step : test.Steps.Items) {
    QuizaXMLAnswerClass skip = MakeSkipAnswer();
    skip.AnswerText.TextFormat = "whatever";
    step.Choices.Items.insert(step.Choices.Items.begin(), skip);
  }
  uint8_t code = 0;
  int32_t p1 = 0, p2 = 0, p3 = 0;
  EXPECT_TRUE(CheckTest(test, code, p1, p2, p3));

  // Its change lists are validated like any answer's.
  QuizaXMLAnswerClass& skip = test.Steps.Items[1].Choices.Items[0];
  skip.AnswerOffAbsent = false;
  // "x" is not an integer, so the fault is code 53 at question 1, answer 0 (the skip option),
  // change 0.
  skip.AnswerOff.Items = {MakeCalc("1", "x")};
  EXPECT_FALSE(CheckTest(test, code, p1, p2, p3));
  EXPECT_EQ(code, 53);
  EXPECT_EQ(p1, 1);
  EXPECT_EQ(p2, 0);
  EXPECT_EQ(p3, 0);
}

TEST(QuizaTestCheck, ErrorTexts) {
  // Several codes share one message: 8 and 11 share a length message, and 15, 42 and 49 share the
  // scale-id length message. Codes outside 0 to 54, including negative ones, get the unknown-error
  // text.
  EXPECT_EQ(CheckErrorText(0), "Успешно (ошибок нет)");
  EXPECT_EQ(CheckErrorText(1), "Отсутствует версия");
  EXPECT_EQ(CheckErrorText(8), "Неверная длина описания теста (А1024+)");
  EXPECT_EQ(CheckErrorText(11), CheckErrorText(8));
  EXPECT_EQ(CheckErrorText(15), "Неверная длина идентификатора шкалы (А10)");
  EXPECT_EQ(CheckErrorText(42), CheckErrorText(15));
  EXPECT_EQ(CheckErrorText(49), CheckErrorText(15));
  EXPECT_EQ(CheckErrorText(28), "Неизвестный формат режима прохождения теста (On/Off)");
  EXPECT_EQ(CheckErrorText(52),
            "Неверная длина изменения шкалы при выборе ответа (А10{Целое/Десятичное})");
  EXPECT_EQ(CheckErrorText(53), "Неверный формат изменения шкалы при не выборе ответа");
  EXPECT_EQ(CheckErrorText(54),
            "Диапазон значений шкалы вне пределов целого числа (от -2147483648 до 2147483647)");
  EXPECT_EQ(CheckErrorText(55), "Неизвестная ошибка");
  EXPECT_EQ(CheckErrorText(127), "Неизвестная ошибка");
  EXPECT_EQ(CheckErrorText(-1), "Неизвестная ошибка");
  EXPECT_EQ(CheckErrorText(-128), "Неизвестная ошибка");
  // The notes in brackets carry a Cyrillic letter А, not a Latin A.
  EXPECT_NE(CheckErrorText(2).find("(\xD0\x90"), std::string::npos);
  // Every code that CheckTest can report, 1 to 54, has a message of its own.
  for (int code = 1; code <= 54; ++code) {
    EXPECT_NE(CheckErrorText(static_cast<int8_t>(code)), "Неизвестная ошибка") << code;
  }
}

}  // namespace
