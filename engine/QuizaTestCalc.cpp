/*
 * Scores an Exam run by summing per-scale changes that the test's rule steps attach to chosen and
 * unchosen answers, and supplies the look-ups that scoring and the act page share. CalcRatings
 * first validates the run's StepIds with CheckPassSteps, then walks the rules in order and
 * accumulates through AddRatingValue, which stops on 32-bit overflow.
 */
#include "engine/QuizaTestCalc.h"

#include <algorithm>
#include <set>

namespace {

// Stands in for a rule step the run did not answer, so every answer of that step takes its
// AnswerOff changes.
const QuizaStrListClass kNoAnswers;

}  // namespace

void QuizaTestViewRatingClass::SortSteps() {
  // Stable, so thresholds that compare equal keep their original order.
  std::stable_sort(Steps.begin(), Steps.end());
}

// Expects Steps in ascending order and returns the last threshold not above value. With thresholds
// 0, 10, 20, value 10 gives 1 because reaching a threshold counts, -1 gives -1, and an empty list
// gives -1.
int QuizaTestViewRatingClass::FindStepIndex(std::int32_t value) const {
  for (std::size_t i = 0; i < Steps.size(); ++i) {
    if (Steps[i].Value > value) {
      return static_cast<int>(i) - 1;
    }
  }
  return static_cast<int>(Steps.size()) - 1;
}

bool CheckPassSteps(const QuizaTestRuleStepArrayClass& rules,
                    const QuizaTestPassStepExtArrayClass& steps) {
  std::set<std::string> known;
  for (const QuizaTestRuleStepClass& rule : rules) {
    known.insert(rule.StepId);
  }
  std::set<std::string> seen;
  for (const QuizaTestPassStepExtClass& step : steps) {
    // insert reports false for a StepId already seen, which rejects duplicates.
    if (known.count(step.StepId) == 0 || !seen.insert(step.StepId).second) {
      return false;
    }
  }
  return true;
}

bool CalcRatings(QuizaTestCalcRatingResultArrayClass& result,
                 const QuizaTestRuleStepArrayClass& rules,
                 const QuizaTestPassStepExtArrayClass& steps) {
  result.clear();
  // An empty run scores nothing and succeeds without its StepIds being checked.
  if (steps.empty()) {
    return true;
  }
  if (!CheckPassSteps(rules, steps)) {
    return false;
  }
  for (const QuizaTestRuleStepClass& rule : rules) {
    const int found = FindPassStep(steps, rule.StepId);
    const QuizaStrListClass& chosen = found < 0 ? kNoAnswers : steps[found].AnswerIds;
    for (const QuizaTestRuleStepAnswerClass& answer : rule.Answers) {
      const auto& changes =
          IsStrInList(answer.AnswerId, chosen) ? answer.AnswerOn : answer.AnswerOff;
      for (const QuizaTestRuleStepAnswerRatingClass& change : changes) {
        if (!AddRatingValue(result, change.RatingId, change.Value)) {
          // Cleared so a failed score never leaves partial sums.
          result.clear();
          return false;
        }
      }
    }
  }
  return true;
}

bool AddRatingValue(QuizaTestCalcRatingResultArrayClass& result, const std::string& RatingId,
                    std::int32_t value) {
  const int found = FindRatingResult(result, RatingId);
  if (found < 0) {
    result.emplace_back(RatingId, value);
    return true;
  }
  std::int32_t sum = 0;
  // With a sum of INT32_MAX and a value of 1, the builtin reports overflow and the entry keeps its
  // old value.
  if (__builtin_add_overflow(result[found].Value, value, &sum)) {
    return false;
  }
  result[found].Value = sum;
  return true;
}

bool IsStrInList(const std::string& text, const QuizaStrListClass& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

int CountDoneSteps(const QuizaTestPassStepExtArrayClass& steps) {
  int done = 0;
  for (const QuizaTestPassStepExtClass& step : steps) {
    // {} and {""} are not done, while {"", ""} is done because any two ids count.
    if (step.AnswerIds.size() >= 2 || (step.AnswerIds.size() == 1 && !step.AnswerIds[0].empty())) {
      ++done;
    }
  }
  return done;
}

int FindRatingResult(const QuizaTestCalcRatingResultArrayClass& result,
                     const std::string& RatingId) {
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (result[i].RatingId == RatingId) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int FindPassStep(const QuizaTestPassStepExtArrayClass& steps, const std::string& StepId) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].StepId == StepId) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
