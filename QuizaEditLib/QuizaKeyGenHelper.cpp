#include "QuizaEditLib/QuizaKeyGenHelper.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/Assert.h"

namespace {

template <typename Item, typename IdOf>
int32_t NextFreeIdOf(const std::vector<Item>& items, IdOf idOf) {
  int32_t greatest = -1;
  for (const Item& item : items) {
    int32_t id = 0;
    // The greatest 32-bit value has no successor; leaving it out keeps the result in range.
    if (QuizaStrToInt(idOf(item), id) && id > greatest &&
        id < std::numeric_limits<int32_t>::max()) {
      greatest = id;
    }
  }
  return greatest != -1 ? greatest + 1 : 1;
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
