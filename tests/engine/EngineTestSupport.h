#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/QuizaTestRules.h"
#include "platform/xml/XmlDocument.h"

namespace engine_test {

// Parses a document written in a test; an unparsable text fails the test.
inline platform::XmlDocument Parse(std::string_view text) {
  std::string error;
  platform::XmlDocument doc = platform::XmlDocument::ParseText(text, {}, &error);
  EXPECT_FALSE(doc.IsNull()) << error << "\n" << text;
  return doc;
}

// The document as UTF-8 text, declaration included.
inline std::string Text(const platform::XmlDocument& doc) {
  return doc.SaveToText("UTF-8").value_or("<null>");
}

// An answered question of a run: its id, its seconds and the answers chosen.
inline QuizaTestPassStepExtClass Pass(std::string id, std::int32_t duration,
                                      QuizaStrListClass answers) {
  QuizaTestPassStepExtClass p;
  p.StepId = std::move(id);
  p.Duration = duration;
  p.AnswerIds = std::move(answers);
  return p;
}

// The same where the seconds do not matter.
inline QuizaTestPassStepExtClass Pass(std::string id, QuizaStrListClass answers) {
  return Pass(std::move(id), 0, std::move(answers));
}

// The text with the first `from` replaced by `to`; a `from` the text lacks fails the test.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// An "Exam" test of three questions over the scales "1" (thresholds 0, 10, 20) and "2"
// (threshold 0, HTML verdict). Question 2 may be skipped (its first answer is empty).
inline const char* kExamTest = R"(<?xml version="1.0" encoding="UTF-8"?>
<Test FormatVer="1" TestId="T1" TestContentVer="V1" TestDesc="Exam test" TestModel="Exam">
 <Result>
  <Rating RatingId="1" RatingDesc="Memory" RatingMinValue="-10" RatingMaxValue="30">
   <RatingStep Value="10"><RatingStepText>Middle</RatingStepText></RatingStep>
   <RatingStep Value="0"><RatingStepText>Low</RatingStepText></RatingStep>
   <RatingStep Value="20"><RatingStepText>High</RatingStepText></RatingStep>
  </Rating>
  <Rating RatingId="2" RatingDesc="" RatingMinValue="0" RatingMaxValue="5">
   <RatingStep Value="0"><RatingStepText TextFormat="HTML">&lt;b&gt;Any&lt;/b&gt;</RatingStepText></RatingStep>
  </Rating>
 </Result>
 <Steps TimeLimit="600">
  <Step StepId="1"><Choices>
   <Answer AnswerId="1"><AnswerOn><Calc RatingId="1" Value="12"/></AnswerOn></Answer>
   <Answer AnswerId="2"><AnswerOn><Calc RatingId="1" Value="3"/></AnswerOn>
    <AnswerOff><Calc RatingId="2" Value="1"/></AnswerOff></Answer>
  </Choices></Step>
  <Step StepId="2"><Choices>
   <Answer AnswerId=""/>
   <Answer AnswerId="1"><AnswerOn><Calc RatingId="1" Value="5"/></AnswerOn></Answer>
  </Choices></Step>
  <Step StepId="3"><Choices>
   <Answer AnswerId="1"><AnswerOff><Calc RatingId="1" Value="1"/></AnswerOff></Answer>
  </Choices></Step>
 </Steps>
</Test>
)";

// The same test as a "Calc" one (no test model named).
inline const std::string kCalcTest = Replace(kExamTest, R"( TestModel="Exam")", "");

}  // namespace engine_test
