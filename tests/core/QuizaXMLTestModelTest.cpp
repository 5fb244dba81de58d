/*
 * Checks the data model's null conventions and helpers: a new test and its parts start with null
 * strings, null integers and Absent flags set, and the null markers are told apart from empty text
 * and zero. The remaining tests show that copies own their lists, that binary content converts to
 * and from hex text, and which texts QuizaStrToInt accepts as whole 32-bit numbers.
 */
#include <gtest/gtest.h>

#include "core/QuizaXMLTest.h"

namespace {

TEST(QuizaXMLTestModel, NewTestIsUnsetEverywhere) {
  const QuizaXMLTestClass test;
  for (const std::string* text :
       {&test.FormatVer, &test.TestId, &test.TestDesc, &test.TestModel, &test.TestContentVer}) {
    EXPECT_TRUE(IsNullString(*text));
  }
  EXPECT_TRUE(test.HeaderAbsent);
  EXPECT_TRUE(test.ImagesAbsent);
  EXPECT_TRUE(test.FilesAbsent);
  EXPECT_TRUE(test.Header.HeaderTextAbsent);
  EXPECT_TRUE(IsNullString(test.Header.Author));
  EXPECT_TRUE(test.Result.Items.empty());
  EXPECT_TRUE(test.Steps.Items.empty());
  // The overall time limit starts at the smallest 32-bit value, which IsNullInt treats as null.
  EXPECT_EQ(test.Steps.TimeLimit, -2147483647 - 1);

  const QuizaXMLStepClass step;
  EXPECT_TRUE(IsNullInt(step.TimeLimit));
  EXPECT_TRUE(IsNullInt(step.Choices.SelectLimit));
  const QuizaXMLAnswerClass answer;
  EXPECT_TRUE(answer.AnswerOnAbsent);
  EXPECT_TRUE(answer.AnswerOffAbsent);
  EXPECT_TRUE(IsNullString(answer.AnswerText.Text));
}

TEST(QuizaXMLTestModel, NullValuesDifferFromEmptyAndZero) {
  EXPECT_FALSE(IsNullString(""));
  // A string of one 0x01 byte is null, while two such bytes or an empty string are ordinary
  // values.
  EXPECT_TRUE(IsNullString(std::string(1, '\x01')));
  EXPECT_FALSE(IsNullString(std::string(2, '\x01')));
  EXPECT_FALSE(IsNullInt(0));
  EXPECT_TRUE(IsNullInt(-2147483647 - 1));

  std::string text = "abc";
  SetNullString(text);
  EXPECT_EQ(text, "\x01");
  int32_t value = 5;
  SetNullInt(value);
  EXPECT_TRUE(IsNullInt(value));
}

TEST(QuizaXMLTestModel, CopiesOwnTheirLists) {
  QuizaXMLRatingClass source;
  source.RatingSteps.resize(2);
  source.RatingSteps[0].Value = "10";
  // Changing and shrinking the copy's step list leaves the source untouched, so a copy holds its
  // own vector.
  QuizaXMLRatingClass copy = source;
  copy.RatingSteps[0].Value = "20";
  copy.RatingSteps.pop_back();
  EXPECT_EQ(source.RatingSteps[0].Value, "10");
  EXPECT_EQ(source.RatingSteps.size(), 2u);
}

TEST(QuizaXMLTestModel, ContentIsUpperCaseHexOfTheBytes) {
  const std::string bytes("\x00\xAB\xFF", 3);
  EXPECT_EQ(BytesToHexContent(bytes), "00ABFF");
  EXPECT_EQ(BytesToHexContent(""), "");

  // Decoding accepts either letter case; an odd length or a non-hex digit returns false and leaves
  // the output as it was.
  std::string back;
  ASSERT_TRUE(HexContentToBytes("00ABFF", back));
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(HexContentToBytes("00abff", back));
  EXPECT_EQ(back, bytes);
  back = "kept";
  EXPECT_FALSE(HexContentToBytes("ABC", back));
  EXPECT_FALSE(HexContentToBytes("0G", back));
  EXPECT_EQ(back, "kept");
}

// QuizaStrToInt accepts a leading space but not a tab, an optional sign, and hex after $, 0x or X
// with at most eight digits, so "$FFFFFFFF" wraps to -1; trailing space, a decimal point,
// overflow, a bare prefix and the null string fail.
TEST(QuizaXMLTestModel, StrToIntConvertsWholeTextsOnly) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {" 12", true, 12},
      {"+7", true, 7},
      {"-5", true, -5},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$1F", true, 31},
      {"0x1F", true, 31},
      {"X1f", true, 31},
      {"$FFFFFFFF", true, -1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"12 ", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"$123456789", false, 0},
      {"1.5", false, 0},
      {"\x01", false, 0},
      {"\t12", false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(QuizaStrToInt(c.Text, value), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Ok ? c.Value : 99) << c.Text;
  }
}

}  // namespace
