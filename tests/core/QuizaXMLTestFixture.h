/*
 * Builds two complete test models in code from small helpers that fill a calculation rule, an
 * answer or a rating step, so the read, write, save and check tests start from known values. Each
 * builder fills a fresh QuizaXMLTestClass field by field and returns it by value. Optional parts
 * are switched on by clearing their Absent flags, and texts that are not set keep the null value a
 * new model starts with. Nested parts are filled locally, or edited through back() after being
 * pushed, before the whole test is returned.
 */
#pragma once

// Test documents for the tests of reading, writing, saving and checking: a rich psychological
// test with every optional part present somewhere and absent somewhere else, and a timed
// knowledge test with skip options.

#include <string>

#include "core/QuizaXMLTest.h"

namespace quiza_test_fixture {

// Fills only the rating id and the value; both are strings, so a value such as "-1" stays text.
inline QuizaXMLCalcClass Calc(const std::string& ratingId, const std::string& value) {
  QuizaXMLCalcClass calc;
  calc.RatingId = ratingId;
  calc.Value = value;
  return calc;
}

// Text and format are set together; callers that want a null format overwrite it afterwards with
// QuizaNullString().
inline QuizaXMLAnswerClass Answer(const std::string& id, const std::string& text,
                                  const std::string& format) {
  QuizaXMLAnswerClass answer;
  answer.AnswerId = id;
  answer.AnswerText.Text = text;
  answer.AnswerText.TextFormat = format;
  return answer;
}

// ValueDesc may be empty, as in the second rating, and an empty description is not the same as the
// null value.
inline QuizaXMLRatingStepClass RatingStep(const std::string& value, const std::string& desc) {
  QuizaXMLRatingStepClass step;
  step.Value = value;
  step.ValueDesc = desc;
  return step;
}

// "Calc": header with an HTML description, two scales, questions with and without limits,
// skipping and multiple choice, answers with and without changes, images and files.
inline QuizaXMLTestClass MakeRichCalcTest() {
  QuizaXMLTestClass test;
  test.FormatVer = "1.0";
  test.TestId = "6578A1B2C3D4E5F6";
  // The description mixes guillemets, an ampersand and angle brackets, which writing has to
  // escape.
  test.TestDesc = "Опросник «Темперамент» & <тип>";
  test.TestModel = "Calc";
  test.TestContentVer = "6578A1B2C3D4E5F7";
  test.HeaderAbsent = false;
  // The author and source strings hold double quotes, commas, an at sign and digits, all of which
  // go into attributes.
  test.Header.Author = "Иванов И.И., ООО \"Ромашка\", ivanov@example.ru";
  test.Header.Source = "Сборник психологических тестов, 2001";
  test.Header.HeaderTextAbsent = false;
  // HTML markup, an ampersand and Ё inside the header text exercise escaping of element text.
  test.Header.HeaderText.Text = "<p>Ответьте на <b>все</b> вопросы.</p> Ёжик & «ёлка»";
  test.Header.HeaderText.TextFormat = "HTML";

  QuizaXMLRatingClass extraversion;
  extraversion.RatingId = "1";
  extraversion.RatingDesc = "Экстраверсия";
  extraversion.RatingMinValue = "0";
  extraversion.RatingMaxValue = "24";
  extraversion.RatingSteps.push_back(RatingStep("0", "Интроверт"));
  // push_back stored the returned step in the vector, so its text is set through back() on the
  // stored element.
  extraversion.RatingSteps.back().RatingStepTextAbsent = false;
  extraversion.RatingSteps.back().RatingStepText.Text = "Сдержан, спокоен.";
  extraversion.RatingSteps.back().RatingStepText.TextFormat = "Text";
  extraversion.RatingSteps.push_back(RatingStep("12", "Амбиверт"));
  extraversion.RatingSteps.push_back(RatingStep("18", "Экстраверт"));
  extraversion.RatingSteps.back().RatingStepTextAbsent = false;
  extraversion.RatingSteps.back().RatingStepText.Text = "<i>Общителен</i>";
  extraversion.RatingSteps.back().RatingStepText.TextFormat = "HTML";
  // The rating is copied into the list here, after all its steps are set.
  test.Result.Items.push_back(extraversion);

  QuizaXMLRatingClass neuroticism;
  neuroticism.RatingId = "2";
  // The second rating leaves RatingDesc null and has a negative range, and its only step has an
  // empty description.
  neuroticism.RatingMinValue = "-10";
  neuroticism.RatingMaxValue = "10";
  neuroticism.RatingSteps.push_back(RatingStep("-10", ""));
  test.Result.Items.push_back(neuroticism);

  // Zero is stored as a real overall limit, distinct from the null value a new model starts with.
  test.Steps.TimeLimit = 0;

  QuizaXMLStepClass first;
  first.StepId = "1";
  // The first question has a limit of 30 and an explicit "Off"; of its answers, the first has both
  // AnswerOn and AnswerOff lists and the second only AnswerOff.
  first.TimeLimit = 30;
  first.AllowSkip = "Off";
  first.StepText.Text = "Любите ли вы шумные компании?";
  first.StepText.TextFormat = "Text";
  first.Choices.Items.push_back(Answer("1", "Да", "Text"));
  first.Choices.Items.back().AnswerOnAbsent = false;
  first.Choices.Items.back().AnswerOn.Items = {Calc("1", "2"), Calc("2", "-1")};
  first.Choices.Items.back().AnswerOffAbsent = false;
  first.Choices.Items.back().AnswerOff.Items = {Calc("1", "0")};
  first.Choices.Items.push_back(Answer("2", "Нет", "Text"));
  first.Choices.Items.back().AnswerOffAbsent = false;
  first.Choices.Items.back().AnswerOff.Items = {Calc("2", "1")};
  test.Steps.Items.push_back(first);

  QuizaXMLStepClass second;
  second.StepId = "2";
  second.AllowSkip = "On";
  second.StepText.Text = "<p>Что из этого вам <img src=\"TestData/images/a.jpg\"> ближе?</p>";
  second.StepText.TextFormat = "HTML";
  // A selection limit of 2 is set only on this question.
  second.Choices.SelectLimit = 2;
  // The first answer has an empty id and empty text, and its format is then reset to null so that
  // it differs from an empty string; the fourth answer also gets a null format.
  second.Choices.Items.push_back(Answer("", "", "Text"));
  second.Choices.Items.back().AnswerText.TextFormat = QuizaNullString();
  second.Choices.Items.push_back(Answer("1", "Книги", "Text"));
  second.Choices.Items.back().AnswerOnAbsent = false;
  second.Choices.Items.back().AnswerOn.Items = {Calc("1", "-2")};
  second.Choices.Items.push_back(Answer("2", "<b>Театр</b>", "HTML"));
  second.Choices.Items.push_back(Answer("3", "Походы", QuizaNullString()));
  test.Steps.Items.push_back(second);

  QuizaXMLStepClass third;
  third.StepId = "3";
  // -1 is an ordinary limit value, distinct from the null marker; this question sets neither
  // AllowSkip nor a text format.
  third.TimeLimit = -1;
  third.StepText.Text = "Третий вопрос";
  third.Choices.Items.push_back(Answer("1", "Вариант", "Text"));
  test.Steps.Items.push_back(third);

  test.ImagesAbsent = false;
  QuizaXMLImageClass image;
  image.FileName = "Схема.JPG";
  // The length argument is needed because the bytes contain zeros, which would end a plain C
  // string early; the content is kept as the hex text BytesToHexContent makes.
  image.Content = BytesToHexContent(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12));
  test.Images.Items.push_back(image);
  image.FileName = "icon.ico";
  image.Content = BytesToHexContent(std::string("\x00\x00\x01\x00", 4));
  test.Images.Items.push_back(image);

  test.FilesAbsent = false;
  QuizaXMLFileClass file;
  // A non-ASCII file name and contents ending in CR LF, so the line break travels as bytes inside
  // the hex.
  file.FileName = "ключ.txt";
  file.Content = BytesToHexContent("Ключ к тесту\r\n");
  test.Files.Items.push_back(file);
  return test;
}

// "Exam": timed, so every question starts with its skip option; a header without description,
// an empty image list and no files.
inline QuizaXMLTestClass MakeTimedExamTest() {
  QuizaXMLTestClass test;
  test.FormatVer = "1.0";
  test.TestId = "6578A1B2C3D4E5F8";
  test.TestDesc = "Экзамен по охране труда";
  test.TestModel = "Exam";
  test.TestContentVer = "6578A1B2C3D4E5F9";
  test.HeaderAbsent = false;
  // The header holds only an author, so HeaderTextAbsent stays set and Source stays null.
  test.Header.Author = "Отдел кадров";

  QuizaXMLRatingClass score;
  score.RatingId = "1";
  score.RatingDesc = "Правильные ответы";
  score.RatingMinValue = "0";
  score.RatingMaxValue = "2";
  score.RatingSteps.push_back(RatingStep("0", "Не сдал"));
  score.RatingSteps.push_back(RatingStep("2", "Сдал"));
  test.Result.Items.push_back(score);

  // 600 limits the whole step list, while each step keeps its own limit null.
  test.Steps.TimeLimit = 600;
  for (const char* id : {"1", "2"}) {
    QuizaXMLStepClass step;
    step.StepId = id;
    step.StepText.Text = std::string("Вопрос ") + id;
    step.StepText.TextFormat = "Text";
    // A default-constructed answer, with null text and both AnswerOn and AnswerOff absent, comes
    // first in each question.
    step.Choices.Items.push_back(QuizaXMLAnswerClass());
    step.Choices.Items.push_back(Answer("1", "Верно", "Text"));
    step.Choices.Items.back().AnswerOnAbsent = false;
    step.Choices.Items.back().AnswerOn.Items = {Calc("1", "1")};
    step.Choices.Items.push_back(Answer("2", "Неверно", "Text"));
    test.Steps.Items.push_back(step);
  }
  // Images is marked present with no entries, unlike Files, which stays absent.
  test.ImagesAbsent = false;
  return test;
}

}  // namespace quiza_test_fixture
