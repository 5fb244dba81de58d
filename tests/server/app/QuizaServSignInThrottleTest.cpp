// The turns of failed sign-ins: the delays on a clock of the test's own, the waits on real
// threads with delays no test reaches.
#include "server/app/QuizaServSignInThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = QuizaServSignInThrottleClass::Clock;
using WaitResult = QuizaServSignInThrottleClass::WaitResult;
using std::chrono::seconds;

QuizaServSignInThrottleClass::SettingsType Settings() {
  QuizaServSignInThrottleClass::SettingsType S;
  S.FirstDelay = seconds(1);
  S.MaxDelay = seconds(4);
  S.MaxWait = seconds(10);
  S.Forget = seconds(100);
  S.MaxKeys = 3;
  return S;
}

// Delays no test waits out: a wait ends by an event or not at all.
QuizaServSignInThrottleClass::SettingsType Slow() {
  QuizaServSignInThrottleClass::SettingsType S = Settings();
  S.FirstDelay = S.MaxDelay = std::chrono::minutes(10);
  S.MaxWait = std::chrono::minutes(30);
  return S;
}

const Clock::time_point T0{};

void AwaitWaiting(const QuizaServSignInThrottleClass& T, int Count) {
  for (int I = 0; I < 2000 && T.Waiting() < Count; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(T.Waiting(), Count);
}

TEST(SignInThrottle, OnlyFailuresDelayAndTheDelayDoublesUpToItsCap) {
  QuizaServSignInThrottleClass T(Settings());
  EXPECT_EQ(T.NextCheck("A", T0), T0);  // no failure, no delay, however many attempts
  struct Step {
    int FailedAt;  // seconds after T0
    int Next;      // the next check, seconds after T0
  };
  const Step Steps[] = {{0, 1}, {1, 3}, {3, 7}, {7, 11}, {8, 12}};  // 1, 2, 4, then 4 s
  for (const Step& S : Steps) {
    T.Failed("A", "L", T0 + seconds(S.FailedAt));
    EXPECT_EQ(T.NextCheck("A", T0 + seconds(S.FailedAt)), T0 + seconds(S.Next)) << S.FailedAt;
  }
  EXPECT_EQ(T.NextCheck("B", T0 + seconds(8)), T0 + seconds(8));  // other keys are not slowed
  T.Passed("A", "L");
  EXPECT_EQ(T.NextCheck("A", T0 + seconds(8)), T0 + seconds(8));
  T.Failed("A", "L", T0 + seconds(30));
  EXPECT_EQ(T.NextCheck("A", T0 + seconds(30)), T0 + seconds(31));    // counted afresh
  EXPECT_EQ(T.NextCheck("A", T0 + seconds(131)), T0 + seconds(131));  // forgotten
}

TEST(SignInThrottle, TheKeysWithFailuresAreBounded) {
  QuizaServSignInThrottleClass T(Settings());
  for (const char* Key : {"A", "B", "C"}) {
    T.Failed(Key, "L", T0 + seconds(Key[0] - 'A'));
  }
  T.Failed("D", "L", T0 + seconds(5));  // the oldest failure, A's, makes room
  EXPECT_EQ(T.NextCheck("A", T0 + seconds(5)), T0 + seconds(5));
  EXPECT_EQ(T.NextCheck("C", T0 + seconds(2)), T0 + seconds(3));
}

// A key without failures has its attempts checked at once, one after another whatever their
// lanes: more connections or addresses bring no more checks, and a first wrong code holds every
// attempt behind it.
TEST(SignInThrottle, AKeyWithoutFailuresIsCheckedAtOnceOneAttemptAfterAnother) {
  QuizaServSignInThrottleClass T(Slow());
  const std::string P1 = QuizaServSignInThrottleClass::PersonKey("P1");
  T.Failed(QuizaServSignInThrottleClass::PersonKey("P2"), "L0", Clock::now());
  std::vector<std::future<WaitResult>> Attempts;
  for (int I = 0; I < 20; ++I) {
    Attempts.push_back(std::async(std::launch::async, [&, I] {
      const std::string Lane = "L" + std::to_string(I % 4);
      const WaitResult Result = T.AwaitTurn(P1, Lane);
      if (Result == WaitResult::Turn) {
        T.Passed(P1, Lane);
      }
      return Result;
    }));
  }
  for (auto& Attempt : Attempts) {
    EXPECT_EQ(Attempt.get(), WaitResult::Turn);
  }
  EXPECT_EQ(T.Waiting(), 0);
  // A wrong code: of the attempts waiting behind it one per lane stays, the rest are busy.
  ASSERT_EQ(T.AwaitTurn(P1, "L1"), WaitResult::Turn);
  std::vector<std::future<WaitResult>> Behind;
  for (int I = 0; I < 4; ++I) {
    Behind.push_back(
        std::async(std::launch::async, [&, I] { return T.AwaitTurn(P1, I < 3 ? "L1" : "L2"); }));
    AwaitWaiting(T, I + 1);
  }
  T.Failed(P1, "L1", Clock::now());
  int Busy = 0;
  for (int I = 1; I < 3; ++I) {
    Busy += Behind[I].get() == WaitResult::Busy;
  }
  EXPECT_EQ(Busy, 2);
  EXPECT_EQ(T.Waiting(), 2);
  EXPECT_EQ(T.AwaitTurn(P1, "L1"), WaitResult::Busy);  // its one place is taken
  T.WakeAll();
  EXPECT_EQ(Behind[0].get(), WaitResult::Woken);
  EXPECT_EQ(Behind[3].get(), WaitResult::Woken);
}

// Each row: what happens while two attempts of a failed key wait, and how they fare.
TEST(SignInThrottle, AttemptsOfAFailedKeyWaitUntilItPassesOrTheirTimeIsUp) {
  struct Case {
    const char* Event;  // "passed", "other passed", "failed", "woken", "stop", "busy"
    WaitResult Expected;
  };
  const Case Cases[] = {
      {"passed", WaitResult::Turn},   // the right code from the failing lane: every lane goes
      {"failed", WaitResult::Woken},  // still waiting; the test ends it by WakeAll
      {"other passed", WaitResult::Woken},
      {"woken", WaitResult::Woken},
      {"stop", WaitResult::Woken},
      {"busy", WaitResult::Busy},  // not checked within MaxWait
  };
  for (const Case& C : Cases) {
    const std::string Event = C.Event;
    QuizaServSignInThrottleClass::SettingsType S = Slow();
    if (Event == "busy") {
      S.MaxWait = std::chrono::milliseconds(100);
    }
    QuizaServSignInThrottleClass T(S);
    T.Failed("A", "L1", Clock::now());
    std::atomic<bool> Stop = false;
    std::vector<std::future<WaitResult>> Waits;
    for (int I = 0; I < 2; ++I) {
      Waits.push_back(std::async(std::launch::async, [&, I] {
        const std::string Lane = "L" + std::to_string(I + 1);
        const WaitResult Result = T.AwaitTurn("A", Lane, [&] { return Stop.load(); });
        if (Result == WaitResult::Turn) {
          T.Release("A", Lane);  // checked, nothing learnt: the next one goes
        }
        return Result;
      }));
    }
    if (Event != "busy") {
      AwaitWaiting(T, 2);
    }
    if (Event == "passed") {
      T.Passed("A", "L1");
    } else if (Event == "failed") {
      T.Failed("A", "L1", Clock::now());
    } else if (Event == "other passed") {
      T.Passed("B", "L1");
    } else if (Event == "stop") {
      Stop = true;
    }
    if (C.Expected == WaitResult::Woken && Event != "stop") {
      if (Event != "woken") {
        // Nothing ended the waits yet.
        EXPECT_EQ(Waits[0].wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
            << C.Event;
      }
      T.WakeAll();
    }
    for (auto& Wait : Waits) {
      EXPECT_EQ(Wait.get(), C.Expected) << C.Event;
    }
    EXPECT_EQ(T.Waiting(), 0) << C.Event;
  }
}

// A failed key is checked one attempt per delay: the turn an attempt takes puts the next one
// a delay later.
TEST(SignInThrottle, OneAttemptOfAFailedKeyIsCheckedPerDelay) {
  QuizaServSignInThrottleClass::SettingsType S = Slow();
  S.Forget = std::chrono::hours(1);
  QuizaServSignInThrottleClass T(S);
  T.Failed("A", "L1", Clock::now() - std::chrono::minutes(20));  // its delay is over
  EXPECT_EQ(T.AwaitTurn("A", "L1"), WaitResult::Turn);
  EXPECT_GT(T.NextCheck("A", Clock::now()), Clock::now() + std::chrono::minutes(9));
  auto Second = std::async(std::launch::async, [&] { return T.AwaitTurn("A", "L2"); });
  AwaitWaiting(T, 1);
  T.WakeAll();
  EXPECT_EQ(Second.get(), WaitResult::Woken);
}

// While a key fails, its lanes take turns, one check per delay, and a lane that is not failing
// goes first: another address's flood costs a first sign-in at most one delay. The employee's own
// right code keeps the guessers' failures counted.
TEST(SignInThrottle, ALaneThatIsNotFailingGoesFirst) {
  QuizaServSignInThrottleClass::SettingsType S = Settings();
  S.FirstDelay = S.MaxDelay = std::chrono::milliseconds(300);
  QuizaServSignInThrottleClass T(S);
  T.Failed("A", "Guesser", Clock::now());
  auto Guess = std::async(std::launch::async, [&] { return T.AwaitTurn("A", "Guesser"); });
  AwaitWaiting(T, 1);
  const Clock::time_point Start = Clock::now();
  auto Employee = std::async(std::launch::async, [&] { return T.AwaitTurn("A", "Employee"); });
  EXPECT_EQ(Employee.get(), WaitResult::Turn);
  EXPECT_LT(Clock::now() - Start, std::chrono::milliseconds(1000));
  EXPECT_EQ(Guess.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  T.Passed("A", "Employee");
  EXPECT_GT(T.NextCheck("A", Clock::now()), Clock::now());  // still slowed for the guesser
  EXPECT_EQ(Guess.get(), WaitResult::Turn);                 // at the next slot
  T.Failed("A", "Guesser", Clock::now());
}

// An own lane (a browser or an address that proved an earlier right sign-in) is checked at once
// beside a failing key's shared bound, one attempt of it at a time, until it fails itself: then
// it waits in the shared bound, after the lanes that are not failing.
TEST(SignInThrottle, AnOwnLaneGoesBesideTheSharedBoundUntilItFails) {
  QuizaServSignInThrottleClass T(Slow());
  const std::string P1 = QuizaServSignInThrottleClass::PersonKey("P1");
  T.Failed(P1, "Guesser", Clock::now());
  auto Guess = std::async(std::launch::async, [&] { return T.AwaitTurn(P1, "Guesser"); });
  AwaitWaiting(T, 1);
  const std::string Device = QuizaServSignInThrottleClass::DeviceLane("D1");
  ASSERT_EQ(T.AwaitTurn(P1, Device, true), WaitResult::Turn);
  // A second attempt of the same browser waits for the first's check, not for the delay.
  auto Second = std::async(std::launch::async, [&] { return T.AwaitTurn(P1, Device, true); });
  AwaitWaiting(T, 2);
  T.Passed(P1, Device);
  ASSERT_EQ(Second.get(), WaitResult::Turn);
  EXPECT_GT(T.NextCheck(P1, Clock::now()), Clock::now() + std::chrono::minutes(9));
  // Its own wrong code: from now on it is one more failing lane of the shared bound.
  T.Failed(P1, Device, Clock::now());
  auto Third = std::async(std::launch::async, [&] { return T.AwaitTurn(P1, Device, true); });
  AwaitWaiting(T, 2);
  EXPECT_EQ(Third.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(T.AwaitTurn(P1, Device, true), WaitResult::Busy);  // its one place is taken
  T.WakeAll();
  EXPECT_EQ(Third.get(), WaitResult::Woken);
  EXPECT_EQ(Guess.get(), WaitResult::Woken);
}

// While a key fails, the lanes that have not failed are checked in the order their attempts came,
// however many there are; the failing lanes go after them. Below its allowance an address's lanes
// (ids) go in the order their attempts came: a colleague's right code after a mistype waits behind
// no one who came later.
TEST(SignInThrottle, LanesThatHaveNotFailedGoInTheOrderTheyCame) {
  struct Case {
    const char* Name;
    std::string Key;
    int Allowance;
    std::vector<std::string> Order;
  };
  const std::string Address = QuizaServSignInThrottleClass::AddressKey("10.0.0.1");
  const Case Cases[] = {
      {"an id",
       QuizaServSignInThrottleClass::PersonKey("P1"),
       0,
       {"N1", "N2", "N3", "N4", "Failing"}},
      {"a failing address", Address, 0, {"N1", "N2", "N3", "N4", "Failing"}},
      {"an address below its allowance", Address, 3, {"Failing", "N1", "N2", "N3", "N4"}},
  };
  for (const Case& C : Cases) {
    QuizaServSignInThrottleClass::SettingsType S = Settings();
    S.FirstDelay = S.MaxDelay = std::chrono::milliseconds(30);
    S.AddressAllowance = S.AddressFailureAllowance = C.Allowance;
    S.MaxWaitingPerAddress = 5;  // the address's five lanes all wait: the order is what is seen
    QuizaServSignInThrottleClass T(S);
    T.Failed(C.Key, "Failing", Clock::now());
    // The key's shared check is held while the others come in.
    T.Failed(C.Key, "Holder", Clock::now() - std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(T.AwaitTurn(C.Key, "Holder"), WaitResult::Turn) << C.Name;
    std::mutex Lock;
    std::vector<std::string> Order;
    std::vector<std::future<void>> Attempts;
    for (const char* Lane : {"Failing", "N1", "N2", "N3", "N4"}) {
      Attempts.push_back(std::async(std::launch::async, [&, Lane] {
        if (T.AwaitTurn(C.Key, Lane) == WaitResult::Turn) {
          {
            const std::lock_guard<std::mutex> Guard(Lock);
            Order.push_back(Lane);
          }
          T.Release(C.Key, Lane);
        }
      }));
      AwaitWaiting(T, static_cast<int>(Attempts.size()));
    }
    T.Release(C.Key, "Holder");
    for (auto& Attempt : Attempts) {
      Attempt.get();
    }
    EXPECT_EQ(Order, C.Order) << C.Name;
  }
}

// A client address may fail a few times across ids before it is slowed: colleagues behind one
// company address who mistype slow nobody; a guesser trying many ids is slowed after them.
TEST(SignInThrottle, AnAddressIsSlowedAfterItsAllowance) {
  QuizaServSignInThrottleClass::SettingsType S = Settings();
  S.AddressAllowance = 3;
  QuizaServSignInThrottleClass T(S);
  const Clock::time_point Now = Clock::now();
  const std::string Address = QuizaServSignInThrottleClass::AddressKey("10.0.0.1");
  for (int I = 0; I < 3; ++I) {
    T.Failed(Address, "P" + std::to_string(I), Now);
    EXPECT_EQ(T.NextCheck(Address, Now), Now) << I;
    EXPECT_FALSE(T.Failing(Address));
  }
  T.Failed(Address, "P3", Now);
  EXPECT_EQ(T.NextCheck(Address, Now), Now + seconds(1));
  EXPECT_TRUE(T.Failing(Address));
  T.Failed(Address, "P4", Now);
  EXPECT_EQ(T.NextCheck(Address, Now), Now + seconds(2));
  // An employee id has no allowance.
  const std::string Person = QuizaServSignInThrottleClass::PersonKey("P0");
  T.Failed(Person, "10.0.0.1", Now);
  EXPECT_EQ(T.NextCheck(Person, Now), Now + seconds(1));
}

// What an address counts: each id's failures since its last right code from there, and only
// within Forget of that id's last failure. It is slowed once it counts more ids than its
// allowance or more failures than its other one; the delay grows with whichever is further over.
// Colleagues' right codes after their mistypes take them off; the failures of a guesser who has
// an id of his own stay counted however often he signs in right with it.
TEST(SignInThrottle, AnAddressCountsTheFailuresOfIdsThatHaveNotSignedInRightSince) {
  struct Event {
    char Kind;  // 'F' failed, 'P' passed
    const char* Id;
    int At;  // seconds from now
  };
  struct Case {
    const char* Name;
    std::vector<Event> Events;
    int CheckedAt;  // seconds from now
    int Next;       // the next check then, seconds from now
  };
  const Case Cases[] = {
      {"one code on three ids", {{'F', "P1", 0}, {'F', "P2", 0}, {'F', "P3", 0}}, 0, 0},
      {"one code on four ids",
       {{'F', "P1", 0}, {'F', "P2", 0}, {'F', "P3", 0}, {'F', "P4", 0}},
       0,
       1},
      {"six failures on two ids",
       {{'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P2", 0},
        {'F', "P2", 0},
        {'F', "P2", 0}},
       0,
       0},
      {"seven failures on two ids",
       {{'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P2", 0},
        {'F', "P2", 0},
        {'F', "P2", 0},
        {'F', "P2", 0}},
       0,
       1},
      {"further over, the longer the delay",  // 5 ids (2 over), 9 failures (3 over)
       {{'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P1", 0},
        {'F', "P2", 0},
        {'F', "P2", 0},
        {'F', "P2", 0},
        {'F', "P3", 0},
        {'F', "P4", 0},
        {'F', "P5", 0}},
       0,
       4},
      {"a colleague's right code after mistypes",
       {{'F', "P1", 0},
        {'F', "P2", 0},
        {'F', "P3", 0},
        {'F', "P4", 0},
        {'F', "P4", 0},
        {'P', "P4", 0}},
       0,
       0},
      {"mistypes of many colleagues, each followed by the right code",
       {{'F', "P1", 0},
        {'P', "P1", 0},
        {'F', "P2", 0},
        {'P', "P2", 0},
        {'F', "P3", 0},
        {'P', "P3", 0},
        {'F', "P4", 0},
        {'P', "P4", 0},
        {'F', "P5", 0},
        {'P', "P5", 0}},
       0,
       0},
      {"a guesser's own id fails and passes",
       {{'F', "P1", 0},
        {'F', "P2", 0},
        {'F', "P3", 0},
        {'F', "P4", 0},
        {'F', "Own", 0},
        {'P', "Own", 0},
        {'P', "Own", 0}},
       0,
       2},
      // A fifth id fails 10 s on: four ids, one over, or five, two over.
      {"an id's failures are forgotten 100 s after its last",
       {{'F', "P1", -95}, {'F', "P2", 0}, {'F', "P3", 0}, {'F', "P4", 0}, {'F', "P5", 10}},
       10,
       11},
      {"... not while it goes on failing",
       {{'F', "P1", -95},
        {'F', "P1", -50},
        {'F', "P2", 0},
        {'F', "P3", 0},
        {'F', "P4", 0},
        {'F', "P5", 10}},
       10,
       12},
  };
  for (const Case& C : Cases) {
    QuizaServSignInThrottleClass::SettingsType S = Settings();
    S.AddressAllowance = 3;
    S.AddressFailureAllowance = 6;
    QuizaServSignInThrottleClass T(S);
    const std::string Address = QuizaServSignInThrottleClass::AddressKey("10.0.0.1");
    const Clock::time_point Now = Clock::now();
    for (const Event& E : C.Events) {
      if (E.Kind == 'F') {
        T.Failed(Address, E.Id, Now + seconds(E.At));
      } else {
        T.Passed(Address, E.Id);
      }
    }
    EXPECT_EQ((T.NextCheck(Address, Now + seconds(C.CheckedAt)) - Now) / seconds(1), C.Next)
        << C.Name;
  }
}

}  // namespace

// An address keeps a few attempts waiting in all, not one per id: slowed, on its own key (one
// lane per id it names) and in the ids' keys (its lane of each); within its allowance, in the
// keys of ids that others' wrong codes slowed. The rest are told "busy" at once. Another
// address, and an own lane, wait as before; a mistype of its own within its allowance waits its
// id's delay beside them; a place freed is taken again.
TEST(SignInThrottle, AnAddressKeepsAFewAttemptsWaitingInAll) {
  using Throttle = QuizaServSignInThrottleClass;
  struct Case {
    const char* Name;
    bool AddressKey;  // the attempts wait on the address's key; else on failing ids' keys
    bool Slowed;      // by its own wrong codes; else the ids failed by others' only
  };
  for (const Case& C : {Case{"address key", true, true}, Case{"ids' keys", false, true},
                        Case{"ids slowed by others", false, false}}) {
    SCOPED_TRACE(C.Name);
    Throttle::SettingsType S = Slow();
    if (C.Slowed) {
      S.AddressAllowance = 0;
    }
    S.MaxKeys = 1000;
    S.MaxWaitingPerAddress = S.MaxWaitingWithinAllowance = 3;
    Throttle T(S);
    const Clock::time_point Now = Clock::now();
    const auto KeyOf = [&](const std::string& Address, int Id) {
      return C.AddressKey ? Throttle::AddressKey(Address)
                          : Throttle::PersonKey("P" + std::to_string(Id));
    };
    const auto LaneOf = [&](const std::string& Address, int Id) {
      return C.AddressKey ? "P" + std::to_string(Id) : Address;
    };
    for (int Id = 0; Id < (C.Slowed ? 40 : 0); ++Id) {
      for (const char* Address : {"10.0.0.1", "10.0.0.2"}) {
        T.Failed(KeyOf(Address, Id), LaneOf(Address, Id), Now);
        // The server counts a wrong code on the address's key too: it is slowed.
        if (!C.AddressKey) {
          T.Failed(Throttle::AddressKey(Address), "P" + std::to_string(Id), Now);
        }
      }
    }
    std::vector<std::future<WaitResult>> Waits;
    for (int Id = 100; Id < 103; ++Id) {
      if (!C.AddressKey) {
        T.Failed(KeyOf("", Id), "elsewhere", Now);
      }
      Waits.push_back(std::async(std::launch::async, [&, Id] {
        return T.AwaitTurn(KeyOf("10.0.0.1", Id), LaneOf("10.0.0.1", Id));
      }));
    }
    AwaitWaiting(T, 3);
    // Beyond the bound: told at once, on ids never named before as on those it waits on.
    for (int Id = 100; Id < 140; ++Id) {
      if (!C.AddressKey) {
        T.Failed(KeyOf("", Id), "elsewhere", Now);
      }
      EXPECT_EQ(T.AwaitTurn(KeyOf("10.0.0.1", Id), LaneOf("10.0.0.1", Id)), WaitResult::Busy) << Id;
    }
    EXPECT_EQ(T.Waiting(), 3);
    // Another address waits; an own lane is checked at once.
    auto Other = std::async(std::launch::async, [&] {
      return T.AwaitTurn(KeyOf("10.0.0.2", 120), LaneOf("10.0.0.2", 120));
    });
    AwaitWaiting(T, 4);
    if (!C.AddressKey) {
      EXPECT_EQ(T.AwaitTurn(KeyOf("", 130), Throttle::DeviceLane("d1"), true), WaitResult::Turn);
      T.Passed(KeyOf("", 130), Throttle::DeviceLane("d1"));
    }
    if (!C.Slowed) {
      // A mistype of its own, as the server counts it (on the id's key and on the address's),
      // leaves it within its allowance: that id's next attempt waits its delay.
      T.Failed(KeyOf("10.0.0.1", 200), "10.0.0.1", Now);
      T.Failed(Throttle::AddressKey("10.0.0.1"), "P200", Now);
      ASSERT_FALSE(T.Failing(Throttle::AddressKey("10.0.0.1")));
      Waits.push_back(std::async(std::launch::async, [&] {
        return T.AwaitTurn(KeyOf("10.0.0.1", 200), LaneOf("10.0.0.1", 200));
      }));
      AwaitWaiting(T, 5);
    }
    // A waiting attempt that ends frees its place.
    T.WakeAll();
    for (auto& Wait : Waits) {
      EXPECT_EQ(Wait.get(), WaitResult::Woken);
    }
    EXPECT_EQ(Other.get(), WaitResult::Woken);
    EXPECT_EQ(T.Waiting(), 0);
    auto Again = std::async(std::launch::async, [&] {
      return T.AwaitTurn(KeyOf("10.0.0.1", 105), LaneOf("10.0.0.1", 105));
    });
    AwaitWaiting(T, 1);
    T.WakeAll();
    EXPECT_EQ(Again.get(), WaitResult::Woken);
  }
}

// Behind one company address that is slowed, colleagues whose ids have not failed still go before
// the ids that failed: when the address's waiting places are all taken by failing ids, a
// colleague's attempt takes the place of one of them (told "busy") instead of being told "busy"
// itself; when they are all taken by ids that have not failed, the newcomer is told "busy".
TEST(SignInThrottle, AColleagueWhoseIdHasNotFailedTakesTheWaitingPlaceOfAFailingOne) {
  using Throttle = QuizaServSignInThrottleClass;
  Throttle::SettingsType S = Slow();
  S.AddressAllowance = S.AddressFailureAllowance = 0;
  S.MaxWaitingPerAddress = 2;
  Throttle T(S);
  const std::string Key = Throttle::AddressKey("10.0.0.1");
  const Clock::time_point Now = Clock::now();
  T.Failed(Key, "Bad1", Now);
  T.Failed(Key, "Bad2", Now);
  std::vector<std::future<WaitResult>> Bad;
  for (const char* Lane : {"Bad1", "Bad2"}) {
    Bad.push_back(
        std::async(std::launch::async, [&T, &Key, Lane] { return T.AwaitTurn(Key, Lane); }));
    AwaitWaiting(T, static_cast<int>(Bad.size()));
  }
  // A third failing id is told at once.
  T.Failed(Key, "Bad3", Now);
  EXPECT_EQ(T.AwaitTurn(Key, "Bad3"), WaitResult::Busy);
  // Two colleagues take the failing ids' places; the first failing one to go is told "busy".
  std::vector<std::future<WaitResult>> Good;
  for (const char* Lane : {"Good1", "Good2"}) {
    Good.push_back(
        std::async(std::launch::async, [&T, &Key, Lane] { return T.AwaitTurn(Key, Lane); }));
    EXPECT_EQ(Bad[Good.size() - 1].wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(Bad[Good.size() - 1].get(), WaitResult::Busy);
  }
  AwaitWaiting(T, 2);
  // Every place is taken by an id that has not failed: a third colleague is told "busy".
  EXPECT_EQ(T.AwaitTurn(Key, "Good3"), WaitResult::Busy);
  EXPECT_EQ(T.Waiting(), 2);
  T.WakeAll();
  for (auto& Wait : Good) {
    EXPECT_NE(Wait.get(), WaitResult::Busy);
  }
}

// Behind one company address that is not slowed (within its allowance), colleagues who mistyped
// their own codes each wait out their own id's delay, however many of them do so at once: the
// bound on waiting attempts is a slowed address's. Once the address is slowed, it binds.
TEST(SignInThrottle, ColleaguesOfAnAddressWithinItsAllowanceWaitTheirOwnIdsDelays) {
  using Throttle = QuizaServSignInThrottleClass;
  Throttle::SettingsType S = Slow();
  S.MaxKeys = 1000;
  S.MaxWaitingPerAddress = 2;
  S.AddressAllowance = 6;  // ids failed from the address before it is slowed
  Throttle T(S);
  const std::string Address = "10.0.0.1";
  const Clock::time_point Now = Clock::now();
  // As the server counts a wrong code: on the id's key in the address's lane, and on the
  // address's key in the id's lane.
  const auto Mistype = [&](int Id) {
    T.Failed(Throttle::PersonKey("P" + std::to_string(Id)), Address, Now);
    T.Failed(Throttle::AddressKey(Address), "P" + std::to_string(Id), Now);
  };
  std::vector<std::future<WaitResult>> Waits;
  for (int Id = 0; Id < 6; ++Id) {
    Mistype(Id);
    Waits.push_back(std::async(std::launch::async, [&, Id] {
      return T.AwaitTurn(Throttle::PersonKey("P" + std::to_string(Id)), Address);
    }));
    AwaitWaiting(T, Id + 1);
  }
  ASSERT_FALSE(T.Failing(Throttle::AddressKey(Address)));
  // The seventh id slows the address: its further attempts are held to its bound.
  Mistype(6);
  ASSERT_TRUE(T.Failing(Throttle::AddressKey(Address)));
  EXPECT_EQ(T.AwaitTurn(Throttle::PersonKey("P6"), Address), WaitResult::Busy);
  EXPECT_EQ(T.Waiting(), 6);
  T.WakeAll();
  for (auto& Wait : Waits) {
    EXPECT_EQ(Wait.get(), WaitResult::Woken);
  }
}
