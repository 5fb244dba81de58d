// The turns of failed sign-ins, on a clock of the test's own.
#include "server/app/QuizaServSignInThrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Clock = QuizaServSignInThrottleClass::Clock;
using std::chrono::seconds;

QuizaServSignInThrottleClass::SettingsType Settings() {
  QuizaServSignInThrottleClass::SettingsType S;
  S.FirstDelay = seconds(1);
  S.MaxDelay = seconds(4);
  S.MaxWait = seconds(10);
  S.Forget = seconds(100);
  S.MaxAddresses = 3;
  return S;
}

const Clock::time_point T0{};

TEST(SignInThrottle, ACleanAddressIsCheckedAtOnceAndParallelAttemptsTakeTurns) {
  QuizaServSignInThrottleClass T(Settings());
  EXPECT_EQ(T.Reserve("A", T0), T0);
  EXPECT_EQ(T.Reserve("A", T0), T0 + seconds(1));  // a second connection meanwhile
  EXPECT_EQ(T.Reserve("B", T0), T0);               // other addresses do not wait
  T.Release("A");
  EXPECT_EQ(T.Reserve("A", T0 + seconds(2)), T0 + seconds(2));
  T.Passed("A");
  EXPECT_EQ(T.Reserve("A", T0 + seconds(2)), T0 + seconds(2));
}

TEST(SignInThrottle, FailuresDoubleTheDelayUpToItsCapAndTooLongAWaitIsRefused) {
  QuizaServSignInThrottleClass T(Settings());
  struct Step {
    int At;        // seconds after T0
    bool Failed;   // the attempt made at its turn failed
    int Expected;  // its turn, seconds after T0; -1: refused unchecked
  };
  const Step Steps[] = {
      {0, true, 0},   {0, true, 1},  // 1 s after the first failure
      {1, true, 3},                  // then 2 s
      {3, true, 7},                  // then 4 s
      {7, true, 11},                 // capped at 4 s
      {0, false, -1},                // a turn more than 10 s away
  };
  for (const Step& S : Steps) {
    const Clock::time_point Now = T0 + seconds(S.At);
    const auto Turn = T.Reserve("A", Now);
    if (S.Expected < 0) {
      EXPECT_FALSE(Turn.has_value()) << S.At;
      continue;
    }
    ASSERT_TRUE(Turn.has_value()) << S.At;
    EXPECT_EQ(*Turn, T0 + seconds(S.Expected)) << S.At;
    if (S.Failed) {
      T.Failed("A", *Turn);
    }
  }
  // A failure is not undone by an attempt that ended before its sign-in was decided.
  T.Release("A");
  EXPECT_EQ(T.Reserve("A", T0 + seconds(20)), T0 + seconds(20));
  EXPECT_EQ(T.Reserve("A", T0 + seconds(20)), T0 + seconds(24));
  // A sign-in that passes clears the address; old failures are forgotten.
  T.Passed("A");
  EXPECT_EQ(T.Reserve("A", T0 + seconds(30)), T0 + seconds(30));
  T.Failed("A", T0 + seconds(30));
  EXPECT_EQ(T.Reserve("A", T0 + seconds(131)), T0 + seconds(131));
}

TEST(SignInThrottle, TheListOfAddressesIsBounded) {
  QuizaServSignInThrottleClass T(Settings());
  for (const char* Address : {"A", "B", "C"}) {
    T.Reserve(Address, T0);
    T.Failed(Address, T0 + seconds(Address[0] - 'A'));
  }
  T.Reserve("D", T0 + seconds(5));  // the oldest failure, A's, makes room
  EXPECT_EQ(T.Reserve("A", T0 + seconds(5)), T0 + seconds(5));
  EXPECT_EQ(T.Reserve("C", T0 + seconds(2)), T0 + seconds(3));
}

TEST(SignInThrottle, AWaitEndsAtItsMomentOrWhenWoken) {
  QuizaServSignInThrottleClass T(Settings());
  EXPECT_TRUE(T.WaitUntil(Clock::now()));
  T.WakeAll();  // an earlier wake does not end a later wait
  EXPECT_TRUE(T.WaitUntil(Clock::now() + std::chrono::milliseconds(1)));
  EXPECT_EQ(T.Waiting(), 0);
}

// Each row: what ends the attempt that went first, and how the one waiting behind it fares.
TEST(SignInThrottle, AWaitingAttemptGoesOnceTheOneBeforeItPasses) {
  using WaitResult = QuizaServSignInThrottleClass::WaitResult;
  struct Case {
    const char* Outcome;  // "passed", "released", "failed", "woken"
    WaitResult Expected;
  };
  const Case Cases[] = {
      {"passed", WaitResult::Turn},
      {"released", WaitResult::Turn},  // ended before its code was looked at
      {"failed", WaitResult::StillWaiting},
      {"woken", WaitResult::Woken},
  };
  for (const Case& C : Cases) {
    QuizaServSignInThrottleClass::SettingsType Slow = Settings();
    Slow.FirstDelay = Slow.MaxDelay = std::chrono::minutes(10);
    Slow.MaxWait = std::chrono::minutes(30);
    QuizaServSignInThrottleClass T(Slow);
    const Clock::time_point Now = Clock::now();
    ASSERT_EQ(T.Reserve("A", Now), Now);
    ASSERT_EQ(T.Reserve("B", Now), Now);
    const auto Second = T.Reserve("A", Now);
    const auto Third = T.Reserve("A", Now);
    ASSERT_TRUE(Second && Third);
    EXPECT_EQ(T.WaitForTurn("A", *Second, Clock::now()), WaitResult::StillWaiting) << C.Outcome;

    // The second waits on its own thread; the first ends meanwhile.
    WaitResult Got = WaitResult::StillWaiting;
    std::thread Waiting([&] { Got = T.WaitForTurn("A", *Second, Clock::now() + seconds(60)); });
    for (int I = 0; I < 1000 && T.Waiting() == 0; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string Outcome = C.Outcome;
    if (Outcome == "passed") {
      T.Passed("A");
      T.Passed("B");  // another address's pass changes nothing here
    } else if (Outcome == "released") {
      T.Release("A");
    } else if (Outcome == "failed") {
      T.Failed("A", Clock::now());
      T.Passed("B");
    } else {
      T.WakeAll();
    }
    if (C.Expected == WaitResult::StillWaiting) {
      T.WakeAll();  // ends the test's wait; the failure alone did not
      Waiting.join();
      EXPECT_EQ(Got, WaitResult::Woken) << C.Outcome;
      continue;
    }
    Waiting.join();
    EXPECT_EQ(Got, C.Expected) << C.Outcome;
    if (C.Expected == WaitResult::Turn) {
      // The second took the address's first turn: the third still waits behind it.
      EXPECT_EQ(T.WaitForTurn("A", *Third, Clock::now()), WaitResult::StillWaiting) << C.Outcome;
      T.Passed("A");
      EXPECT_EQ(T.WaitForTurn("A", *Third, Clock::now()), WaitResult::Turn) << C.Outcome;
    }
  }
}

}  // namespace
