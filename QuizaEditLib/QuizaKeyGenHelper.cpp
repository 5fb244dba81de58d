#include "QuizaEditLib/QuizaKeyGenHelper.h"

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

int32_t NextFreeId(const QuizaXMLStepsClass* StepsPtr) {
  QUIZA_ASSERT(StepsPtr != nullptr);
  return NextFreeIdOf(StepsPtr->Items, [](const QuizaXMLStepClass& step) -> const std::string& {
    return step.StepId;
  });
}

int32_t NextFreeId(const QuizaXMLChoicesClass* StepAnswersPtr) {
  QUIZA_ASSERT(StepAnswersPtr != nullptr);
  return NextFreeIdOf(
      StepAnswersPtr->Items,
      [](const QuizaXMLAnswerClass& answer) -> const std::string& { return answer.AnswerId; });
}

int32_t NextFreeId(const QuizaXMLResultClass* RatingsPtr) {
  QUIZA_ASSERT(RatingsPtr != nullptr);
  return NextFreeIdOf(
      RatingsPtr->Items,
      [](const QuizaXMLRatingClass& rating) -> const std::string& { return rating.RatingId; });
}
