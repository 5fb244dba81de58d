// The page thread: pages run there one at a time under the application lock; a page that does not
// get its turn in time or before a stop never runs; what a page raises reaches its caller.
#include "server/app/QuizaWebServPageThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/DatabaseWait.h"
#include "server/app/QuizaWebServApp.h"

namespace {

using Outcome = QuizaWebServPageThreadClass::OutcomeType;
using std::chrono::milliseconds;

// A page that notes the thread it ran on and whether the application lock was held meanwhile.
struct WhereItRan {
  std::thread::id Thread;
  bool LockHeld = false;
  std::function<void()> Page() {
    return [this] {
      Thread = std::this_thread::get_id();
      LockHeld = !QuizaWebServProcLock.try_lock();
      if (!LockHeld) {
        QuizaWebServProcLock.unlock();
      }
    };
  }
};

TEST(PageThread, APageRunsOnThePageThreadUnderTheLock) {
  QuizaWebServPageThreadClass Pages;
  WhereItRan Ran;
  const std::function<void()> Page = Ran.Page();
  EXPECT_EQ(Pages.Run(Page, milliseconds(60000), nullptr), Outcome::Done);
  EXPECT_NE(Ran.Thread, std::this_thread::get_id());
  EXPECT_TRUE(Ran.LockHeld);
  // The next page runs on the same thread.
  const std::thread::id First = Ran.Thread;
  EXPECT_EQ(Pages.Run(Page, milliseconds(60000), nullptr), Outcome::Done);
  EXPECT_EQ(Ran.Thread, First);
}

// The connection threads run as batch threads; the page thread they make does not: a page that
// waits for the database inside its turn is woken at once when the answer comes.
TEST(PageThread, ThePageThreadMadeByABatchThreadRunsAsANormalOne) {
  QuizaWebServPageThreadClass Pages;
  int Policy = -1;
  std::thread Connection([&] {
    const sched_param Priority{};
    ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_BATCH, &Priority), 0);
    const std::function<void()> Page = [&] { Policy = sched_getscheduler(0); };
    EXPECT_EQ(Pages.Run(Page, milliseconds(60000), nullptr), Outcome::Done);
  });
  Connection.join();
  EXPECT_EQ(Policy, SCHED_OTHER);
}

TEST(PageThread, WhatAPageRaisesReachesItsCallerAndTheThreadGoesOn) {
  QuizaWebServPageThreadClass Pages;
  const std::function<void()> Failing = [] { throw std::runtime_error("page failed"); };
  try {
    Pages.Run(Failing, milliseconds(60000), nullptr);
    ADD_FAILURE() << "nothing raised";
  } catch (const std::runtime_error& Error) {
    EXPECT_EQ(std::string(Error.what()), "page failed");
  }
  bool Ran = false;
  EXPECT_EQ(Pages.Run([&] { Ran = true; }, milliseconds(60000), nullptr), Outcome::Done);
  EXPECT_TRUE(Ran);
}

// While another holder keeps the application lock, a page waits for its turn: it ends unrun when
// its wait is over or the server stops, and the pages after it run once the lock is free.
TEST(PageThread, APageWithoutItsTurnNeverRuns) {
  struct Case {
    const char* Name;
    milliseconds Wait;
    bool Stop;
    Outcome Expected;
  };
  const Case Cases[] = {
      {"wait over", milliseconds(100), false, Outcome::Busy},
      {"stopping", milliseconds(600000), true, Outcome::Stopping},
  };
  QuizaWebServPageThreadClass Pages;
  for (const Case& C : Cases) {
    std::atomic<bool> Ran{false};
    const std::function<void()> Page = [&] { Ran = true; };
    {
      const std::lock_guard<std::timed_mutex> Held(QuizaWebServProcLock);
      std::atomic<int> Looks{0};
      const auto Stop = [&] { return C.Stop && ++Looks > 2; };
      EXPECT_EQ(Pages.Run(Page, C.Wait, Stop), C.Expected) << C.Name;
    }
    EXPECT_FALSE(Ran) << C.Name;
    EXPECT_EQ(Pages.Run(Page, milliseconds(60000), nullptr), Outcome::Done) << C.Name;
    EXPECT_TRUE(Ran) << C.Name;
  }
}

// While a page waits for the database, its lock given up, a page that needs no database runs on
// its caller's thread under the lock; one that needs the database waits for its turn on the page
// thread, behind the one in the database.
TEST(PageThread, APageThatNeedsNoDatabaseRunsWhileAnotherWaitsForIt) {
  QuizaWebServPageThreadClass Pages;
  std::promise<void> Entered;
  std::promise<void> Answer;
  const std::shared_future<void> Answered = Answer.get_future().share();
  const std::function<void()> InDatabase = [&] {
    const platform::db::DatabaseWait Wait;
    Entered.set_value();
    Answered.wait();
  };
  auto First = std::async(std::launch::async,
                          [&] { return Pages.Run(InDatabase, milliseconds(60000), nullptr); });
  Entered.get_future().wait();
  std::atomic<bool> SecondRan{false};
  const std::function<void()> NeedsDatabase = [&] { SecondRan = true; };
  auto Second = std::async(std::launch::async,
                           [&] { return Pages.Run(NeedsDatabase, milliseconds(60000), nullptr); });
  WhereItRan Ran;
  const std::function<void()> NoDatabase = Ran.Page();
  EXPECT_EQ(Pages.Run(NoDatabase, milliseconds(5000), nullptr, false), Outcome::Done);
  EXPECT_EQ(Ran.Thread, std::this_thread::get_id());
  EXPECT_TRUE(Ran.LockHeld);
  EXPECT_FALSE(SecondRan);
  Answer.set_value();
  EXPECT_EQ(First.get(), Outcome::Done);
  EXPECT_EQ(Second.get(), Outcome::Done);
  EXPECT_TRUE(SecondRan);
}

// A page that needs the database, queued while the page thread has waited for the database a
// second (a server that stopped answering), is answered busy at once rather than after its wait;
// one that needs none runs meanwhile.
TEST(PageThread, APageBehindAStalledDatabaseIsAnsweredBusyAtOnce) {
  QuizaWebServPageThreadClass Pages;
  std::promise<void> Entered;
  std::promise<void> Answer;
  const std::shared_future<void> Answered = Answer.get_future().share();
  const std::function<void()> InDatabase = [&] {
    const platform::db::DatabaseWait Wait;
    Entered.set_value();
    Answered.wait();
  };
  auto First = std::async(std::launch::async,
                          [&] { return Pages.Run(InDatabase, milliseconds(60000), nullptr); });
  Entered.get_future().wait();
  std::atomic<bool> SecondRan{false};
  const std::function<void()> NeedsDatabase = [&] { SecondRan = true; };
  const auto Asked = std::chrono::steady_clock::now();
  EXPECT_EQ(Pages.Run(NeedsDatabase, milliseconds(60000), nullptr), Outcome::Busy);
  const auto Took = std::chrono::steady_clock::now() - Asked;
  EXPECT_LT(Took, std::chrono::seconds(30)) << "it waited for its whole wait";
  EXPECT_FALSE(SecondRan);
  bool ThirdRan = false;
  EXPECT_EQ(Pages.Run([&] { ThirdRan = true; }, milliseconds(60000), nullptr, false),
            Outcome::Done);
  EXPECT_TRUE(ThirdRan);
  Answer.set_value();
  EXPECT_EQ(First.get(), Outcome::Done);
}

// The waiting pages are taken by their clients' turns: a client that queued many pages gets the
// next turn only after every other waiting client has had one.
TEST(PageThread, WaitingPagesTakeTurnsByClient) {
  QuizaWebServPageThreadClass Pages;
  std::mutex OrderLock;
  std::vector<std::string> Order;
  std::vector<std::future<Outcome>> Waiting;
  {
    const std::lock_guard<std::timed_mutex> Held(QuizaWebServProcLock);
    for (const char* Name : {"A1", "A2", "A3", "B1", "A4", "C1"}) {
      const std::string Client(1, Name[0]);
      Waiting.push_back(std::async(std::launch::async, [&, Name, Client] {
        const std::function<void()> Page = [&, Name] {
          const std::lock_guard<std::mutex> Guard(OrderLock);
          Order.emplace_back(Name);
        };
        return Pages.Run(Page, milliseconds(60000), nullptr, true, Client);
      }));
      // Queued one after another, in this order.
      std::this_thread::sleep_for(milliseconds(100));
    }
  }
  for (auto& Page : Waiting) {
    EXPECT_EQ(Page.get(), Outcome::Done);
  }
  EXPECT_EQ(Order, (std::vector<std::string>{"A1", "B1", "C1", "A2", "A3", "A4"}));
}

// A client served before is not passed by pages of addresses new to the page thread that came
// after his: ever new addresses would otherwise hold his page back for as long as they came.
TEST(PageThread, PagesOfNewAddressesGoAfterTheOnesWaitingAlready) {
  QuizaWebServPageThreadClass Pages;
  ASSERT_EQ(Pages.Run([] {}, milliseconds(60000), nullptr, true, "H"), Outcome::Done);
  std::mutex OrderLock;
  std::vector<std::string> Order;
  std::vector<std::future<Outcome>> Waiting;
  {
    const std::lock_guard<std::timed_mutex> Held(QuizaWebServProcLock);
    for (const char* Name : {"H", "N1", "N2", "N3"}) {
      const std::string Client(Name);
      Waiting.push_back(std::async(std::launch::async, [&, Client] {
        const std::function<void()> Page = [&, Client] {
          const std::lock_guard<std::mutex> Guard(OrderLock);
          Order.push_back(Client);
        };
        return Pages.Run(Page, milliseconds(60000), nullptr, true, Client);
      }));
      // Queued one after another, in this order.
      std::this_thread::sleep_for(milliseconds(100));
    }
  }
  for (auto& Page : Waiting) {
    EXPECT_EQ(Page.get(), Outcome::Done);
  }
  EXPECT_EQ(Order, (std::vector<std::string>{"H", "N1", "N2", "N3"}));
}

}  // namespace
