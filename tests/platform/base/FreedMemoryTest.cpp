#include "platform/base/FreedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Servers give memory back from whichever connection thread ends a large page, so the first
// give-back of a process can come from many threads at once, while others allocate.
TEST(FreedMemory, GivenBackFromManyThreadsAtOnceWhileOthersAllocate) {
  constexpr int Threads = 16;
  std::atomic<int> Ready = 0;
  std::atomic<bool> Go = false;
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T) {
    Pool.emplace_back([&, T] {
      ++Ready;
      while (!Go) {
        std::this_thread::yield();
      }
      for (int Round = 0; Round < 20; ++Round) {
        if (T % 2 == 0) {
          platform::GiveBackFreedMemory();
        } else {
          auto Block = std::make_unique<std::string>(std::size_t{1} << 20, 'x');
          EXPECT_EQ(Block->back(), 'x');
        }
      }
    });
  }
  while (Ready < Threads) {
    std::this_thread::yield();
  }
  Go = true;
  for (std::thread& Thread : Pool) {
    Thread.join();
  }
}

}  // namespace
