#include "QuizaEditLib/QuizaKeyGenHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Assert.h"

namespace {

QuizaXMLStepsClass StepsWithIds(const std::vector<std::string>& ids) {
  QuizaXMLStepsClass steps;
  for (const std::string& id : ids) {
    steps.Items.emplace_back().StepId = id;
  }
  return steps;
}

TEST(QuizaKeyGenHelper, NextFreeIdIsOneMoreThanTheGreatestNumber) {
  const std::string null = "\x01";
  struct Case {
    std::vector<std::string> Ids;
    int32_t Next;
  };
  const Case cases[] = {
      {{}, 1},
      {{"1", "2", "abc"}, 3},
      {{"0"}, 1},
      {{"-5"}, 1},
      {{"1", "7"}, 8},
      {{"7", "1"}, 8},
      {{null, "", "3"}, 4},
      {{null, ""}, 1},
      {{" 4"}, 5},
      {{"4 "}, 1},
      {{"$10"}, 17},
      {{"2147483646"}, 2147483647},
      {{"2147483647"}, 1},
  };
  for (const Case& c : cases) {
    const QuizaXMLStepsClass steps = StepsWithIds(c.Ids);
    EXPECT_EQ(NextFreeId(&steps), c.Next) << ::testing::PrintToString(c.Ids);
  }
}

TEST(QuizaKeyGenHelper, AnswersAndScalesCountTheirOwnIds) {
  QuizaXMLChoicesClass choices;
  choices.Items.emplace_back();  // a skip option without an id
  choices.Items.emplace_back().AnswerId = "2";
  choices.Items.emplace_back().AnswerId = "5";
  EXPECT_EQ(NextFreeId(&choices), 6);

  QuizaXMLResultClass result;
  EXPECT_EQ(NextFreeId(&result), 1);
  result.Items.emplace_back().RatingId = "3";
  EXPECT_EQ(NextFreeId(&result), 4);
}

TEST(QuizaKeyGenHelper, MissingListIsAnAssertionNamingIt) {
  const QuizaXMLStepsClass* steps = nullptr;
  const QuizaXMLChoicesClass* choices = nullptr;
  const QuizaXMLResultClass* ratings = nullptr;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { NextFreeId(steps); }, "StepsPtr != NULL"},
      {[&] { NextFreeId(choices); }, "StepAnswersPtr != NULL"},
      {[&] { NextFreeId(ratings); }, "RatingsPtr != NULL"},
  };
  for (const auto& [call, expression] : cases) {
    try {
      call();
      ADD_FAILURE() << "no assertion for " << expression;
    } catch (const platform::AssertionError& e) {
      EXPECT_NE(std::string(e.what()).find(expression), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("QuizaKeyGenHelper"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
