#include "server/core/HTTPWebServTimeouts.h"

#include <mutex>

namespace {

std::mutex Lock;
HTTPWebServTimeoutsType Current;

}  // namespace

HTTPWebServTimeoutsType HTTPWebServGetTimeouts() {
  std::lock_guard<std::mutex> Guard(Lock);
  return Current;
}

void HTTPWebServSetTimeouts(const HTTPWebServTimeoutsType& Timeouts) {
  std::lock_guard<std::mutex> Guard(Lock);
  Current = Timeouts;
}
