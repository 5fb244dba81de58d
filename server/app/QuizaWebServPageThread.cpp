#include "server/app/QuizaWebServPageThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "server/app/QuizaWebServApp.h"

namespace {

// How often a waiting connection thread looks at the stop.
constexpr std::chrono::milliseconds StopLookMs{50};

}  // namespace

QuizaWebServPageThreadClass::~QuizaWebServPageThreadClass() {
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    Ending_ = true;
  }
  Work_.notify_all();
  if (Thread_.joinable()) {
    Thread_.join();
  }
}

bool QuizaWebServPageThreadClass::Withdraw(JobType& Job) {
  const auto Found = std::find(Queue_.begin(), Queue_.end(), &Job);
  if (Found == Queue_.end()) {
    return false;
  }
  Queue_.erase(Found);
  return true;
}

QuizaWebServPageThreadClass::OutcomeType QuizaWebServPageThreadClass::Run(
    const std::function<void()>& Page, std::chrono::milliseconds Wait,
    const std::function<bool()>& StopRequested) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point Until = Clock::now() + Wait;
  JobType Job;
  Job.Page = &Page;
  std::unique_lock<std::mutex> Guard(Lock_);
  if (!Thread_.joinable()) {
    Thread_ = std::thread(&QuizaWebServPageThreadClass::Main, this);
  }
  Queue_.push_back(&Job);
  Work_.notify_one();
  while (Job.State != StateType::Finished) {
    if (Job.State == StateType::Queued) {
      if (StopRequested && StopRequested() && Withdraw(Job)) {
        return OutcomeType::Stopping;
      }
      if (Clock::now() >= Until && Withdraw(Job)) {
        return OutcomeType::Busy;
      }
      Job.Finished.wait_until(Guard, std::min(Until, Clock::now() + StopLookMs));
    } else {
      Job.Finished.wait(Guard, [&] { return Job.State == StateType::Finished; });
    }
  }
  Guard.unlock();
  if (Job.Raised) {
    std::rethrow_exception(Job.Raised);
  }
  return OutcomeType::Done;
}

void QuizaWebServPageThreadClass::Main() {
  // Made by a connection thread, this thread would inherit its batch policy. The pages run one
  // at a time, and a page waits for the database inside its turn: as a batch thread it would
  // wait once more for the processor each time the database answered, and every page behind it
  // with it. It runs as a normal thread, woken at once.
  const sched_param Priority{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &Priority);
  std::unique_lock<std::mutex> Guard(Lock_);
  for (;;) {
    Work_.wait(Guard, [&] { return Ending_ || !Queue_.empty(); });
    if (Queue_.empty()) {
      return;  // ending, and no page waits
    }
    // The application lock first: while another holder keeps it, the pages stay in the queue,
    // where their wait can still end.
    Guard.unlock();
    std::unique_lock<std::timed_mutex> Application(QuizaWebServProcLock);
    Guard.lock();
    if (Queue_.empty()) {
      continue;
    }
    JobType& Job = *Queue_.front();
    Queue_.pop_front();
    Job.State = StateType::Running;
    Guard.unlock();
    try {
      (*Job.Page)();
    } catch (...) {
      Job.Raised = std::current_exception();
    }
    Application.unlock();
    Guard.lock();
    Job.State = StateType::Finished;
    Job.Finished.notify_one();  // under the lock: the job lives until its thread sees this
  }
}

QuizaWebServPageThreadClass& QuizaWebServPageThread() {
  static QuizaWebServPageThreadClass Thread;
  return Thread;
}
