#pragma once

// One test version in memory: the tree of plain value classes rooted in QuizaXMLTestClass.
// Texts are UTF-8; "not set" is the null text (one byte of value 1), which differs from the
// empty text, and the null integer (the smallest 32-bit value). An optional child object has an
// absent flag beside it, true while the child is absent.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The null integer: "not set".
inline constexpr int32_t QuizaNullInt = std::numeric_limits<int32_t>::min();
// The single byte of the null text.
inline constexpr char QuizaNullChar = '\x01';

// The null text as a value.
inline std::string QuizaNullString() {
  return std::string(1, QuizaNullChar);
}

void SetNullString(std::string& text);
bool IsNullString(const std::string& text);
void SetNullInt(int32_t& value);
bool IsNullInt(int32_t value);

// The whole-text integer conversion used for identifiers, values and integer attributes:
// leading spaces, then an optional sign and decimal digits in the 32-bit range, or one of the
// prefixes "$", "x", "X", "0x", "0X" with one to eight hexadecimal digits taken as the 32-bit
// pattern; nothing may follow. False (value untouched) when the text does not convert.
bool QuizaStrToInt(const std::string& text, int32_t& value);

// Image and file contents are held as two upper-case hexadecimal digits per byte, high first.
std::string BytesToHexContent(const std::string& bytes);
// The bytes of a content text; false when it is not an even number of hexadecimal digits.
bool HexContentToBytes(const std::string& content, std::string& bytes);

class QuizaXMLHeaderTextClass {
 public:
  std::string Text = QuizaNullString();
  std::string TextFormat = QuizaNullString();
};

class QuizaXMLHeaderClass {
 public:
  std::string Author = QuizaNullString();
  std::string Source = QuizaNullString();
  QuizaXMLHeaderTextClass HeaderText;
  bool HeaderTextAbsent = true;
};

class QuizaXMLRatingStepTextClass {
 public:
  std::string Text = QuizaNullString();
  std::string TextFormat = QuizaNullString();
};

class QuizaXMLRatingStepClass {
 public:
  std::string Value = QuizaNullString();
  std::string ValueDesc = QuizaNullString();
  QuizaXMLRatingStepTextClass RatingStepText;
  bool RatingStepTextAbsent = true;
};

class QuizaXMLRatingClass {
 public:
  std::string RatingId = QuizaNullString();
  std::string RatingDesc = QuizaNullString();
  std::string RatingMinValue = QuizaNullString();
  std::string RatingMaxValue = QuizaNullString();
  std::vector<QuizaXMLRatingStepClass> RatingSteps;
};

class QuizaXMLResultClass {
 public:
  std::vector<QuizaXMLRatingClass> Items;
};

class QuizaXMLStepTextClass {
 public:
  std::string Text = QuizaNullString();
  std::string TextFormat = QuizaNullString();
};

class QuizaXMLAnswerTextClass {
 public:
  std::string Text = QuizaNullString();
  std::string TextFormat = QuizaNullString();
};

class QuizaXMLCalcClass {
 public:
  std::string RatingId = QuizaNullString();
  std::string Value = QuizaNullString();
};

class QuizaXMLAnswerOnClass {
 public:
  std::vector<QuizaXMLCalcClass> Items;
};

class QuizaXMLAnswerOffClass {
 public:
  std::vector<QuizaXMLCalcClass> Items;
};

class QuizaXMLAnswerClass {
 public:
  std::string AnswerId = QuizaNullString();
  QuizaXMLAnswerTextClass AnswerText;
  QuizaXMLAnswerOnClass AnswerOn;
  bool AnswerOnAbsent = true;
  QuizaXMLAnswerOffClass AnswerOff;
  bool AnswerOffAbsent = true;
};

class QuizaXMLChoicesClass {
 public:
  int32_t SelectLimit = QuizaNullInt;
  std::vector<QuizaXMLAnswerClass> Items;
};

class QuizaXMLStepClass {
 public:
  std::string StepId = QuizaNullString();
  int32_t TimeLimit = QuizaNullInt;
  std::string AllowSkip = QuizaNullString();
  QuizaXMLStepTextClass StepText;
  QuizaXMLChoicesClass Choices;
};

class QuizaXMLStepsClass {
 public:
  int32_t TimeLimit = QuizaNullInt;
  std::vector<QuizaXMLStepClass> Items;
};

class QuizaXMLImageClass {
 public:
  std::string Content = QuizaNullString();
  std::string FileName = QuizaNullString();
};

class QuizaXMLImagesClass {
 public:
  std::vector<QuizaXMLImageClass> Items;
};

class QuizaXMLFileClass {
 public:
  std::string Content = QuizaNullString();
  std::string FileName = QuizaNullString();
};

class QuizaXMLFilesClass {
 public:
  std::vector<QuizaXMLFileClass> Items;
};

class QuizaXMLTestClass {
 public:
  std::string FormatVer = QuizaNullString();
  std::string TestId = QuizaNullString();
  std::string TestDesc = QuizaNullString();
  std::string TestModel = QuizaNullString();
  std::string TestContentVer = QuizaNullString();
  QuizaXMLHeaderClass Header;
  bool HeaderAbsent = true;
  QuizaXMLResultClass Result;
  QuizaXMLStepsClass Steps;
  QuizaXMLImagesClass Images;
  bool ImagesAbsent = true;
  QuizaXMLFilesClass Files;
  bool FilesAbsent = true;
};
