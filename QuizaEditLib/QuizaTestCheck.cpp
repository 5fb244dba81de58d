/*
 * Validates a loaded test document in a fixed order and stops at the first problem: the test's own
 * fields and optional header, the rating scales with their thresholds, the questions with their
 * answers and scale changes, and finally the scale ranges. Each check returns an empty optional on
 * success, or a CheckFailure with the code and up to three zero-based list indices. CheckTest
 * copies that failure into its reference parameters. Lengths are counted in UTF-8 characters, and
 * ids are kept unique within one list by searching the ids already seen. CheckErrorText maps a
 * code to its Russian message through a table indexed by the code.
 */
#include "QuizaEditLib/QuizaTestCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/TextConvert.h"

namespace {

// Russian messages of the validation codes; index = code.
constexpr std::array<std::string_view, 55> kCheckErrorTexts = {
    "Успешно (ошибок нет)",                                                              // 0
    "Отсутствует версия",                                                                // 1
    "Неверная длина версии теста (А10)",                                                 // 2
    "Отсутствует идентификатор теста",                                                   // 3
    "Неверная длина идентификатора теста (А32)",                                         // 4
    "Отсутствует идентификатор версии теста",                                            // 5
    "Неверная длина идентификатора версии теста (А32)",                                  // 6
    "Отсутствует описание теста",                                                        // 7
    "Неверная длина описания теста (А1024+)",                                            // 8
    "Неверная длина реквизитов автора (А100)",                                           // 9
    "Неверная длина источника теста (А200)",                                             // 10
    "Неверная длина описания теста (А1024+)",                                            // 11
    "Неизвестный формат описания теста (Text/HTML)",                                     // 12
    "Отсутствуют шкалы результатов",                                                     // 13
    "Отсутствует идентификатор шкалы",                                                   // 14
    "Неверная длина идентификатора шкалы (А10)",                                         // 15
    "Дублирование идентификатора шкалы",                                                 // 16
    "Неверная длина названия шкалы (А100)",                                              // 17
    "Отсутствуют пороги для шкалы результатов",                                          // 18
    "Отсутствует значение порога для шкалы результатов",                                 // 19
    "Неверная длина значения порога (А10{Целое/Десятичное})",                            // 20
    "Неверная длина описания оценки (А50)",                                              // 21
    "Неверная длина описания оценки (А1024+)",                                           // 22
    "Неизвестный формат описания оценки (Text/HTML)",                                    // 23
    "Отсутствуют вопросы",                                                               // 24
    "Отсутствует идентификатор вопроса",                                                 // 25
    "Неверная длина идентификатора вопроса (А10)",                                       // 26
    "Дублирование идентификатора вопроса",                                               // 27
    "Неизвестный формат режима прохождения теста (On/Off)",                              // 28
    "Отсутствует текст вопроса",                                                         // 29
    "Неверная длина текста вопроса (А1024+)",                                            // 30
    "Неизвестный формат текста вопроса (Text/HTML)",                                     // 31
    "Отсутствуют варианты ответа на вопрос",                                             // 32
    "Присутствует идентификатор варианта для пропуска ответа на вопрос",                 // 33
    "Присутствует текст варианта для пропуска ответа на вопрос",                         // 34
    "Отсутствует идентификатор варианта ответа на вопрос",                               // 35
    "Неверная длина идентификатора варианта ответа на вопрос (А10)",                     // 36
    "Дублирование идентификатора варианта ответа на вопрос",                             // 37
    "Отсутствует текст варианта ответа на вопрос",                                       // 38
    "Неизвестный формат текста варианта ответа на вопрос (Text/HTML)",                   // 39
    "Отсутствует изменение шкалы при выборе ответа",                                     // 40
    "Отсутствует идентификатор шкалы при выборе ответа",                                 // 41
    "Неверная длина идентификатора шкалы (А10)",                                         // 42
    "Дублирование идентификатора шкалы",                                                 // 43
    "Отсутствует изменение шкалы при выборе ответа",                                     // 44
    "Неверная длина изменения шкалы при выборе ответа (А10{Целое/Десятичное})",          // 45
    "Неверный формат изменения шкалы при выборе ответа",                                 // 46
    "Отсутствует изменение шкалы при не выборе ответа",                                  // 47
    "Отсутствует идентификатор шкалы при не выборе ответа",                              // 48
    "Неверная длина идентификатора шкалы (А10)",                                         // 49
    "Дублирование идентификатора шкалы",                                                 // 50
    "Отсутствует изменение шкалы при не выборе ответа",                                  // 51
    "Неверная длина изменения шкалы при выборе ответа (А10{Целое/Десятичное})",          // 52
    "Неверный формат изменения шкалы при не выборе ответа",                              // 53
    "Диапазон значений шкалы вне пределов целого числа (от -2147483648 до 2147483647)",  // 54
};

// The outcome of one check: the code and positions of the first problem, or success.
struct CheckFailure {
  // Every Fail call in this file passes a code from 1 to 54, so the default 0 only stands for
  // success in the message table.
  uint8_t Code = 0;
  // Positions are zero-based indices, outermost list first, and -1 fills the levels a code does
  // not use: code 13 uses none, while code 19 uses the scale and the threshold.
  int32_t Pos1 = -1;
  int32_t Pos2 = -1;
  int32_t Pos3 = -1;
};

using CheckResult = std::optional<CheckFailure>;

// For example, Fail(45, 2, 0, 1) means that the second scale change of the first answer of the
// third question has a value longer than 10 characters.
CheckResult Fail(uint8_t code, int32_t pos1 = -1, int32_t pos2 = -1, int32_t pos3 = -1) {
  return CheckFailure{code, pos1, pos2, pos3};
}

// Null or empty.
bool IsMissing(const std::string& text) {
  // Fields checked with this helper fail on both the null marker and an empty string, while fields
  // checked with IsNullString alone fail only on the marker.
  return text.empty() || IsNullString(text);
}

// Limits count characters, not bytes.
bool IsLongerThan(const std::string& text, size_t limit) {
  // A ten-letter Cyrillic id takes 20 bytes in UTF-8, yet it still passes a limit of 10 because
  // code points are counted.
  return platform::Utf8Length(text) > limit;
}

// An absent text format passes; a present one must be one of the two keywords exactly.
bool IsBadTextFormat(const std::string& format) {
  // The comparison is exact, so "html" or "Text " fails; the caller reports this as code 12, 23,
  // 31 or 39.
  return !IsNullString(format) && format != "HTML" && format != "Text";
}

// Adds an id to the ids met so far; false when it was met already.
bool AddUniqueId(std::vector<std::string>& seen, const std::string& id) {
  // Each caller keeps its own vector for one list, so the same id in two different lists is not a
  // duplicate.
  if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
    return false;
  }
  seen.push_back(id);
  return true;
}

CheckResult CheckTestFields(const QuizaXMLTestClass& test) {
  // The checks follow the order of the codes, so a missing version hides every later problem in
  // the document.
  if (IsMissing(test.FormatVer)) {
    return Fail(1);
  }
  if (IsLongerThan(test.FormatVer, 10)) {
    return Fail(2);
  }
  if (IsNullString(test.TestId)) {
    return Fail(3);
  }
  if (IsLongerThan(test.TestId, 32)) {
    return Fail(4);
  }
  if (IsMissing(test.TestContentVer)) {
    return Fail(5);
  }
  if (IsLongerThan(test.TestContentVer, 32)) {
    return Fail(6);
  }
  if (IsMissing(test.TestDesc)) {
    return Fail(7);
  }
  if (IsLongerThan(test.TestDesc, 100)) {
    return Fail(8);
  }
  // When the header block is absent, the author, the source and the header text are not checked at
  // all.
  if (!test.HeaderAbsent) {
    const QuizaXMLHeaderClass& header = test.Header;
    // Author and source may be null; only a present value is measured against its limit.
    if (!IsNullString(header.Author) && IsLongerThan(header.Author, 100)) {
      return Fail(9);
    }
    if (!IsNullString(header.Source) && IsLongerThan(header.Source, 200)) {
      return Fail(10);
    }
    // The header text is optional as well: only a present text has its length and format checked.
    if (!header.HeaderTextAbsent) {
      if (IsLongerThan(header.HeaderText.Text, 8000)) {
        return Fail(11);
      }
      if (IsBadTextFormat(header.HeaderText.TextFormat)) {
        return Fail(12);
      }
    }
  }
  return std::nullopt;
}

CheckResult CheckRatingSteps(const QuizaXMLRatingClass& rating, int32_t ratingIndex) {
  // Codes 18 to 23 put the scale's index in Pos1 and the threshold's index in Pos2.
  if (rating.RatingSteps.empty()) {
    return Fail(18, ratingIndex);
  }
  int32_t index = 0;
  for (const QuizaXMLRatingStepClass& step : rating.RatingSteps) {
    if (IsMissing(step.Value)) {
      return Fail(19, ratingIndex, index);
    }
    if (IsLongerThan(step.Value, 10)) {
      return Fail(20, ratingIndex, index);
    }
    if (IsLongerThan(step.ValueDesc, 50)) {
      return Fail(21, ratingIndex, index);
    }
    if (!step.RatingStepTextAbsent) {
      if (IsLongerThan(step.RatingStepText.Text, 8000)) {
        return Fail(22, ratingIndex, index);
      }
      if (IsBadTextFormat(step.RatingStepText.TextFormat)) {
        return Fail(23, ratingIndex, index);
      }
    }
    ++index;
  }
  return std::nullopt;
}

CheckResult CheckRatings(const QuizaXMLResultClass& result) {
  if (result.Items.empty()) {
    return Fail(13);
  }
  std::vector<std::string> ids;
  int32_t index = 0;
  for (const QuizaXMLRatingClass& rating : result.Items) {
    // A scale is checked only after the scales before it have passed completely, thresholds
    // included: a bad threshold in scale 0 is reported before a duplicate id in scale 1.
    if (IsMissing(rating.RatingId)) {
      return Fail(14, index);
    }
    if (IsLongerThan(rating.RatingId, 10)) {
      return Fail(15, index);
    }
    // An id is recorded only once its length has passed, so a too-long id stops the check before
    // it reaches the list.
    if (!AddUniqueId(ids, rating.RatingId)) {
      return Fail(16, index);
    }
    if (!IsNullString(rating.RatingDesc) && IsLongerThan(rating.RatingDesc, 100)) {
      return Fail(17, index);
    }
    // The scale's own index is passed down, so the threshold codes carry it as Pos1.
    if (CheckResult failure = CheckRatingSteps(rating, index)) {
      return failure;
    }
    ++index;
  }
  return std::nullopt;
}

// The codes of one scale-change list; the lists of a chosen and of a not chosen answer differ
// only in them.
struct CalcCodes {
  // The fields are listed in the order the checks below use them; the two constants that follow
  // differ by exactly 7 in each field.
  uint8_t Empty, IdAbsent, IdLength, IdDuplicate, ValueMissing, ValueLength, ValueFormat;
};

constexpr CalcCodes kAnswerOnCodes{40, 41, 42, 43, 44, 45, 46};
constexpr CalcCodes kAnswerOffCodes{47, 48, 49, 50, 51, 52, 53};

// Pos1 is the question, Pos2 the answer and Pos3 the change within the list; the codes come from
// whichever CalcCodes the caller picks.
CheckResult CheckCalcs(const std::vector<QuizaXMLCalcClass>& calcs, const CalcCodes& codes,
                       int32_t stepIndex, int32_t answerIndex) {
  if (calcs.empty()) {
    return Fail(codes.Empty, stepIndex, answerIndex);
  }
  std::vector<std::string> ids;
  int32_t index = 0;
  for (const QuizaXMLCalcClass& calc : calcs) {
    if (IsNullString(calc.RatingId)) {
      return Fail(codes.IdAbsent, stepIndex, answerIndex, index);
    }
    if (IsLongerThan(calc.RatingId, 10)) {
      return Fail(codes.IdLength, stepIndex, answerIndex, index);
    }
    if (!AddUniqueId(ids, calc.RatingId)) {
      return Fail(codes.IdDuplicate, stepIndex, answerIndex, index);
    }
    // The value must be present, at most 10 characters long, and readable by QuizaStrToInt.
    // Because the length is checked first, an 11-character value reports the length code rather
    // than the format code.
    if (IsMissing(calc.Value)) {
      return Fail(codes.ValueMissing, stepIndex, answerIndex, index);
    }
    if (IsLongerThan(calc.Value, 10)) {
      return Fail(codes.ValueLength, stepIndex, answerIndex, index);
    }
    // Only whether the value parses matters here; the parsed number itself is discarded.
    int32_t value = 0;
    if (!QuizaStrToInt(calc.Value, value)) {
      return Fail(codes.ValueFormat, stepIndex, answerIndex, index);
    }
    ++index;
  }
  return std::nullopt;
}

CheckResult CheckAnswerOnCalcs(const QuizaXMLAnswerClass& answer, int32_t stepIndex,
                               int32_t answerIndex) {
  // An answer without this list passes. An answer that has the list must hold at least one entry,
  // or the check fails with code 40.
  if (answer.AnswerOnAbsent) {
    return std::nullopt;
  }
  return CheckCalcs(answer.AnswerOn.Items, kAnswerOnCodes, stepIndex, answerIndex);
}

CheckResult CheckAnswerOffCalcs(const QuizaXMLAnswerClass& answer, int32_t stepIndex,
                                int32_t answerIndex) {
  // The same rule applies to the not-chosen list, which fails with code 47 when present but empty.
  if (answer.AnswerOffAbsent) {
    return std::nullopt;
  }
  return CheckCalcs(answer.AnswerOff.Items, kAnswerOffCodes, stepIndex, answerIndex);
}

// When hasSkipOption is true, the answer at index 0 is the skip option rather than an ordinary
// answer.
CheckResult CheckAnswers(const QuizaXMLStepClass& step, bool hasSkipOption, int32_t stepIndex) {
  if (step.Choices.Items.empty()) {
    return Fail(32, stepIndex);
  }
  std::vector<std::string> ids;
  int32_t index = 0;
  for (const QuizaXMLAnswerClass& answer : step.Choices.Items) {
    // With a skip option, answer 0 must have neither an id nor a text, while answers from index 1
    // on need both.
    const bool isSkipOption = hasSkipOption && index == 0;
    if (isSkipOption) {
      if (!IsMissing(answer.AnswerId)) {
        return Fail(33, stepIndex, index);
      }
      if (!IsMissing(answer.AnswerText.Text)) {
        return Fail(34, stepIndex, index);
      }
    } else if (IsMissing(answer.AnswerId)) {
      return Fail(35, stepIndex, index);
    }
    // The length and duplicate checks run for the skip option too, and so do its scale-change
    // lists below.
    if (IsLongerThan(answer.AnswerId, 10)) {
      return Fail(36, stepIndex, index);
    }
    if (!AddUniqueId(ids, answer.AnswerId)) {
      return Fail(37, stepIndex, index);
    }
    if (!isSkipOption) {
      if (IsMissing(answer.AnswerText.Text)) {
        return Fail(38, stepIndex, index);
      }
      if (IsBadTextFormat(answer.AnswerText.TextFormat)) {
        return Fail(39, stepIndex, index);
      }
    }
    if (CheckResult failure = CheckAnswerOnCalcs(answer, stepIndex, index)) {
      return failure;
    }
    if (CheckResult failure = CheckAnswerOffCalcs(answer, stepIndex, index)) {
      return failure;
    }
    ++index;
  }
  return std::nullopt;
}

CheckResult CheckSteps(const QuizaXMLStepsClass& steps) {
  if (steps.Items.empty()) {
    return Fail(24);
  }
  // With an overall time limit every question gets a skip option, as it does with AllowSkip.
  const bool timed = !IsNullInt(steps.TimeLimit) && steps.TimeLimit > 0;
  std::vector<std::string> ids;
  int32_t index = 0;
  for (const QuizaXMLStepClass& step : steps.Items) {
    if (IsMissing(step.StepId)) {
      return Fail(25, index);
    }
    if (IsLongerThan(step.StepId, 10)) {
      return Fail(26, index);
    }
    if (!AddUniqueId(ids, step.StepId)) {
      return Fail(27, index);
    }
    // A null AllowSkip passes, but any other value must be exactly "On" or "Off"; for example,
    // "on" fails with code 28.
    if (!IsNullString(step.AllowSkip) && step.AllowSkip != "On" && step.AllowSkip != "Off") {
      return Fail(28, index);
    }
    if (IsMissing(step.StepText.Text)) {
      return Fail(29, index);
    }
    if (IsLongerThan(step.StepText.Text, 8000)) {
      return Fail(30, index);
    }
    if (IsBadTextFormat(step.StepText.TextFormat)) {
      return Fail(31, index);
    }
    // With a TimeLimit of 30, every question gets a skip option whatever its AllowSkip says. With
    // a null or zero limit, only questions whose AllowSkip is "On" get one.
    if (CheckResult failure = CheckAnswers(step, timed || step.AllowSkip == "On", index)) {
      return failure;
    }
    ++index;
  }
  return std::nullopt;
}

// Every stored result copies its scale's range, and the test library reads it as a 32-bit
// integer: a range beyond that would make the saved test vanish from the library. Checked last,
// so that a change value that is no number is reported where it stands.
CheckResult CheckRatingRanges(const QuizaXMLResultClass& result) {
  // Indices restart at 0 exactly as in CheckRatings, so Pos1 of code 54 names the same scale it
  // would for codes 14 to 23.
  int32_t index = 0;
  for (const QuizaXMLRatingClass& rating : result.Items) {
    int32_t value = 0;
    // Both bounds must parse as 32-bit integers; the one variable is reused for both reads and its
    // value is never used.
    if (!QuizaStrToInt(rating.RatingMinValue, value) ||
        !QuizaStrToInt(rating.RatingMaxValue, value)) {
      return Fail(54, index);
    }
    ++index;
  }
  return std::nullopt;
}

}  // namespace

bool CheckTest(const QuizaXMLTestClass& Test, uint8_t& ErrorCode, int32_t& Pos1, int32_t& Pos2,
               int32_t& Pos3) {
  // The positions are reset before any check runs, so on success all three read -1.
  Pos1 = -1;
  Pos2 = -1;
  Pos3 = -1;
  // Each stage runs only while no failure has been found, which makes the stage order decide which
  // problem gets reported.
  CheckResult failure = CheckTestFields(Test);
  if (!failure) {
    failure = CheckRatings(Test.Result);
  }
  if (!failure) {
    failure = CheckSteps(Test.Steps);
  }
  if (!failure) {
    failure = CheckRatingRanges(Test.Result);
  }
  if (!failure) {
    return true;
  }
  // The code is written only here, on failure; on success the caller's value is left untouched.
  ErrorCode = failure->Code;
  Pos1 = failure->Pos1;
  Pos2 = failure->Pos2;
  Pos3 = failure->Pos3;
  return false;
}

std::string CheckErrorText(int8_t ErrorCode) {
  // Negative codes and codes of 55 or more give the unknown text; for example, 54 gives the range
  // message and 55 gives "Неизвестная ошибка".
  if (ErrorCode < 0 || static_cast<size_t>(ErrorCode) >= kCheckErrorTexts.size()) {
    return "Неизвестная ошибка";
  }
  return std::string(kCheckErrorTexts[static_cast<size_t>(ErrorCode)]);
}
