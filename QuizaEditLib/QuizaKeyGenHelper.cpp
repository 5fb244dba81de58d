#include "QuizaEditLib/QuizaKeyGenHelper.h"

#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Assert.h"

namespace {

template <typename Item, typename IdOf>
int32_t NextFreeIdOf(const std::vector<Item>& items, IdOf idOf) {
  int32_t greatest = -1;
  for (const Item& item : items) {
    int32_t id = 0;
    if (QuizaStrToInt(idOf(item), id) && id > greatest) {
      greatest = id;
    }
  }
  if (greatest == -1) {
    return 1;
  }
  if (greatest < std::numeric_limits<int32_t>::max()) {
    return greatest + 1;
  }
  // The greatest 32-bit value has no successor: the smallest positive number not in use (a list
  // in memory never holds them all).
  std::set<int32_t> used;
  for (const Item& item : items) {
    int32_t id = 0;
    if (QuizaStrToInt(idOf(item), id) && id > 0) {
      used.insert(id);
    }
  }
  int32_t free = 1;
  for (auto it = used.begin(); it != used.end() && *it == free; ++it) {
    ++free;
  }
  return free;
}

}  // namespace

// The preconditions are spelt with NULL: a failed assertion shows its expression as written.
int32_t NextFreeId(const QuizaXMLStepsClass* StepsPtr) {
  QUIZA_ASSERT(StepsPtr != NULL);
  return NextFreeIdOf(StepsPtr->Items, [](const QuizaXMLStepClass& step) -> const std::string& {
    return step.StepId;
  });
}

int32_t NextFreeId(const QuizaXMLChoicesClass* StepAnswersPtr) {
  QUIZA_ASSERT(StepAnswersPtr != NULL);
  return NextFreeIdOf(
      StepAnswersPtr->Items,
      [](const QuizaXMLAnswerClass& answer) -> const std::string& { return answer.AnswerId; });
}

int32_t NextFreeId(const QuizaXMLResultClass* RatingsPtr) {
  QUIZA_ASSERT(RatingsPtr != NULL);
  return NextFreeIdOf(
      RatingsPtr->Items,
      [](const QuizaXMLRatingClass& rating) -> const std::string& { return rating.RatingId; });
}
