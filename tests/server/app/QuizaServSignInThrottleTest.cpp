// The turns of failed sign-ins, on a clock of the test's own.
#include "server/app/QuizaServSignInThrottle.h"

#include <gtest/gtest.h>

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

}  // namespace
