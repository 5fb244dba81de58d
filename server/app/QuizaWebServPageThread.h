#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

// The thread that makes the application pages, one at a time and each under
// QuizaWebServProcLock; a connection thread hands its page over and waits for it. One thread that
// keeps going while pages wait finds the compiled stylesheets, the kept documents and its own
// memory still in the processor's caches; a lock passed from one connection thread to the next
// made every page start cold on another thread, and left the lock idle while the next thread woke.
//
// A page gives the lock up while it waits for the database server, and takes it back after. A
// page that needs no database, and has waited for its turn while the page thread has been in the
// database for a while, runs meanwhile on its own connection's thread under the lock: a database
// that stops answering holds up only the pages that need it. Pages that need the database wait
// their turn behind the one in it, which keeps the connection to itself, while it has been there
// less than a second: after that they are answered busy at once, so that a database that stopped
// answering holds none of them longer.
class QuizaWebServPageThreadClass {
 public:
  enum class OutcomeType {
    Done,      // the page ran (an exception it raised is raised again by Run)
    Busy,      // its turn did not come within the wait; it never ran
    Stopping,  // the stop came before its turn; it never ran
  };

  QuizaWebServPageThreadClass() = default;
  // Ends the thread after the page it is making.
  ~QuizaWebServPageThreadClass();
  QuizaWebServPageThreadClass(const QuizaWebServPageThreadClass&) = delete;
  QuizaWebServPageThreadClass& operator=(const QuizaWebServPageThreadClass&) = delete;

  // Runs Page on the page thread and waits for it to end. A page that has not begun within Wait
  // (or, needing the database, while the page thread has been in it a second), or before
  // StopRequested (asked on the calling thread every short while) turns true, is taken
  // back unrun; a page that has begun is waited for to its end. A page that needs no database may
  // run on the calling thread while the page thread waits for the database.
  // The page thread takes the waiting pages by their clients' turns: the next is the first of
  // the client (its address) served longest ago, a client not served yet counting as served when
  // its page was queued, so that one client looping on pages gets its share of turns and no more,
  // and pages of ever new addresses do not go before the pages waiting already.
  OutcomeType Run(const std::function<void()>& Page, std::chrono::milliseconds Wait,
                  const std::function<bool()>& StopRequested, bool NeedsDatabase = true,
                  const std::string& Client = {});

  // Whether the page thread is waiting for the database server now, its lock given up.
  bool InDatabase() const;

 private:
  enum class StateType { Queued, Running, Finished };
  struct JobType {
    const std::function<void()>* Page = nullptr;
    std::string Client;
    std::uint64_t Queued = 0;  // the turn when it was queued
    StateType State = StateType::Queued;
    std::exception_ptr Raised;
    std::condition_variable Finished;
  };

  class DatabaseWaitType;
  using Clock = std::chrono::steady_clock;

  void Main();
  bool Withdraw(JobType& Job);  // with Lock_ held
  // With Lock_ held and a page queued: takes the next one from the queue.
  JobType& TakeNext();
  // With Lock_ held: runs a queued page that needs no database on the calling thread, when the
  // page thread has been in the database long enough and the lock is free. True when it ran.
  bool RunWhileInDatabase(JobType& Job, std::unique_lock<std::mutex>& Guard);
  // With both locks held: runs the taken job, gives the application lock up after it and marks
  // the job finished, Lock_ held again.
  static void RunJob(JobType& Job, std::unique_lock<std::timed_mutex>& Application,
                     std::unique_lock<std::mutex>& Guard);

  mutable std::mutex Lock_;
  std::condition_variable Work_;
  std::deque<JobType*> Queue_;
  // The turn each client was last served in (forgotten all at once when there are many).
  std::unordered_map<std::string, std::uint64_t> Served_;
  std::uint64_t Turn_ = 0;
  bool Ending_ = false;
  bool InDatabase_ = false;  // the page thread waits for the database, its lock given up
  Clock::time_point InDatabaseSince_;
  std::thread Thread_;  // started with the first page
};

// The server's page thread.
QuizaWebServPageThreadClass& QuizaWebServPageThread();
