/*
 * Checks NextFreeId for the three id lists: steps, answer choices and ratings. A fixed table pins
 * the result for tricky ids, and a seeded random run checks that the result is always positive and
 * never in use. Each list type counts only its own id field, and a null list raises an assertion
 * that names the checked pointer.
 */
#include "QuizaEditLib/QuizaKeyGenHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Assert.h"

namespace {

// Builds a step list in the given order, with only StepId set on each step.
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
  // Texts that are no number are skipped (the "\x01" of null, "", "abc", and "4 " with its
  // trailing space), a leading space is accepted, and "$10" counts as 16, giving 17. Below the top
  // of the range the result is the greatest number plus one. Once 2147483647 is in use, it is the
  // smallest free positive number instead: {"1", "2", "4", "2147483647"} gives 3.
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
      // At the top of the range the greatest has no successor: the smallest free number.
      {{"2147483646", "2147483647"}, 1},
      {{"2147483647", "2147483646"}, 1},
      {{"1", "2", "4", "2147483647"}, 3},
      {{"2", "1", "2147483647", "3", "2147483646"}, 4},
      {{"0", "2147483647"}, 1},
      {{"-1", "1", "2147483647"}, 2},
  };
  for (const Case& c : cases) {
    const QuizaXMLStepsClass steps = StepsWithIds(c.Ids);
    EXPECT_EQ(NextFreeId(&steps), c.Next) << ::testing::PrintToString(c.Ids);
  }
}

// Whatever the list holds, the new number is positive and none of the list's numbers.
TEST(QuizaKeyGenHelper, NextFreeIdIsNeverAnIdInUse) {
  // A fixed seed makes every round repeat identically, so a failure can be reproduced.
  std::mt19937 random(20261214);
  const int32_t top = std::numeric_limits<int32_t>::max();
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> ids;
    std::set<int32_t> used;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // Small numbers, the top of the range, negatives and texts that are no number.
      const int32_t kind = static_cast<int32_t>(random() % 4);
      const int32_t id = kind == 0   ? static_cast<int32_t>(random() % 8)
                         : kind == 1 ? top - static_cast<int32_t>(random() % 3)
                         : kind == 2 ? -static_cast<int32_t>(random() % 5)
                                     : 0;
      // Kind 3 gives texts like "x4", which use no number and so are kept out of used.
      ids.push_back(kind == 3 ? "x" + std::to_string(random() % 9) : std::to_string(id));
      if (kind != 3) {
        used.insert(id);
      }
    }
    const QuizaXMLStepsClass steps = StepsWithIds(ids);
    const int32_t next = NextFreeId(&steps);
    EXPECT_GT(next, 0) << ::testing::PrintToString(ids);
    EXPECT_EQ(used.count(next), 0u) << ::testing::PrintToString(ids);
  }
}

TEST(QuizaKeyGenHelper, AnswersAndScalesCountTheirOwnIds) {
  QuizaXMLChoicesClass choices;
  choices.Items.emplace_back();  // a skip option without an id
  choices.Items.emplace_back().AnswerId = "2";
  choices.Items.emplace_back().AnswerId = "5";
  EXPECT_EQ(NextFreeId(&choices), 6);

  QuizaXMLResultClass result;
  // An empty rating list starts at 1.
  EXPECT_EQ(NextFreeId(&result), 1);
  result.Items.emplace_back().RatingId = "3";
  EXPECT_EQ(NextFreeId(&result), 4);
}

TEST(QuizaKeyGenHelper, MissingListIsAnAssertionNamingIt) {
  const QuizaXMLStepsClass* steps = nullptr;
  const QuizaXMLChoicesClass* choices = nullptr;
  const QuizaXMLResultClass* ratings = nullptr;
  // Each overload is called through a null pointer of its own list type and paired with the
  // expression its assertion must name.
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
