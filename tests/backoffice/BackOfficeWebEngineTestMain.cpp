// The main() of the back-office test programs that open browser pages (the HTML editor): Qt
// WebEngine is set up before the one application object, as the back office sets it up, and a
// test that waits on a window nobody answers ends the program with its name instead of waiting
// for the test runner's time-out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "lib/ui/IEFrameUnit.h"

namespace {

// A test's whole run, far above what any of them takes on a loaded machine.
constexpr std::chrono::seconds TestTimeLimit(120);

class TestWatchdog : public ::testing::EmptyTestEventListener {
 public:
  TestWatchdog() : Thread([this] { Watch(); }) {}
  ~TestWatchdog() override {
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      Stopping = true;
    }
    Changed.notify_all();
    Thread.join();
  }
  void OnTestStart(const ::testing::TestInfo& Info) override {
    std::lock_guard<std::mutex> Lock(Mutex);
    Running = std::string(Info.test_suite_name()) + "." + Info.name();
    Deadline = std::chrono::steady_clock::now() + TestTimeLimit;
    Changed.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> Lock(Mutex);
    Running.clear();
    Changed.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> Lock(Mutex);
    while (!Stopping) {
      if (Running.empty()) {
        Changed.wait(Lock);
      } else if (Changed.wait_until(Lock, Deadline) == std::cv_status::timeout &&
                 !Running.empty() && std::chrono::steady_clock::now() >= Deadline) {
        std::fprintf(stderr,
                     "%s: still running after %lld s (a window nobody answers, or a browser "
                     "page that never came up); the program ends\n",
                     Running.c_str(), static_cast<long long>(TestTimeLimit.count()));
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  std::mutex Mutex;
  std::condition_variable Changed;
  std::string Running;
  std::chrono::steady_clock::time_point Deadline;
  bool Stopping = false;
  std::thread Thread;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) {
    return RUN_ALL_TESTS();  // discovery needs no display
  }
  // Chromium's sandbox refuses to run as root; the tests run as root in containers.
  if (::geteuid() == 0) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  }
  // The frames' scheme comes before the application, which the test environment makes.
  TIEFrame::RegisterFrameScheme();
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog);
  return RUN_ALL_TESTS();
}

// Chromium inside Qt WebEngine deletes some objects through a base of another size; not ours.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
