#include "server/app/QuizaWebServPageThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>

#include "platform/db/DatabaseWait.h"
#include "server/app/QuizaWebServApp.h"

namespace {

// How often a waiting connection thread looks at the stop.
constexpr std::chrono::milliseconds StopLookMs{50};
// How long the page thread is in the database before a page that needs none runs elsewhere: the
// statements of a database that answers end sooner, and the pages keep to the page thread.
constexpr std::chrono::milliseconds InDatabaseLongMs{100};
// How long the page thread is in the database before the pages that need it are answered busy
// instead of waiting: a page's statements wait for a lock a tenth of a second at most, so a page
// this long in the database meets a server that stopped answering (or work far beyond a page's).
constexpr std::chrono::milliseconds InDatabaseStalledMs{1000};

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

// The page thread's waits for the database: the lock is given up for them, and taken back after.
class QuizaWebServPageThreadClass::DatabaseWaitType : public platform::db::DatabaseWaitHandler {
 public:
  DatabaseWaitType(QuizaWebServPageThreadClass& Pages,
                   std::unique_lock<std::timed_mutex>& Application)
      : Pages_(Pages), Application_(Application) {}

  void Leaving() override {
    if (!Application_.owns_lock()) {
      return;
    }
    {
      const std::lock_guard<std::mutex> Guard(Pages_.Lock_);
      Pages_.InDatabase_ = true;
      Pages_.InDatabaseSince_ = Clock::now();
    }
    Application_.unlock();
    Released_ = true;
  }

  void Back() override {
    if (!Released_) {
      return;
    }
    Released_ = false;
    {
      // No page begins elsewhere from now on; one that has begun ends first.
      const std::lock_guard<std::mutex> Guard(Pages_.Lock_);
      Pages_.InDatabase_ = false;
    }
    Application_.lock();
  }

 private:
  QuizaWebServPageThreadClass& Pages_;
  std::unique_lock<std::timed_mutex>& Application_;
  bool Released_ = false;
};

bool QuizaWebServPageThreadClass::InDatabase() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return InDatabase_;
}

bool QuizaWebServPageThreadClass::RunWhileInDatabase(JobType& Job,
                                                     std::unique_lock<std::mutex>& Guard) {
  if (!InDatabase_ || Clock::now() - InDatabaseSince_ < InDatabaseLongMs) {
    return false;
  }
  std::unique_lock<std::timed_mutex> Application(QuizaWebServProcLock, std::try_to_lock);
  if (!Application.owns_lock() || !Withdraw(Job)) {
    return false;
  }
  RunJob(Job, Application, Guard);
  return true;
}

void QuizaWebServPageThreadClass::RunJob(JobType& Job,
                                         std::unique_lock<std::timed_mutex>& Application,
                                         std::unique_lock<std::mutex>& Guard) {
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
}

bool QuizaWebServPageThreadClass::Withdraw(JobType& Job) {
  const auto Found = std::find(Queue_.begin(), Queue_.end(), &Job);
  if (Found == Queue_.end()) {
    return false;
  }
  Queue_.erase(Found);
  return true;
}

QuizaWebServPageThreadClass::JobType& QuizaWebServPageThreadClass::TakeNext() {
  constexpr std::size_t MostClients = 4096;
  auto Pick = Queue_.begin();
  std::uint64_t Earliest = UINT64_MAX;
  for (auto At = Queue_.begin(); At != Queue_.end(); ++At) {
    const auto Found = Served_.find((*At)->Client);
    const std::uint64_t Last = Found == Served_.end() ? (*At)->Queued : Found->second;
    if (Last < Earliest) {
      Earliest = Last;
      Pick = At;
    }
  }
  JobType& Job = **Pick;
  Queue_.erase(Pick);
  if (Served_.size() >= MostClients) {
    Served_.clear();
  }
  Served_[Job.Client] = ++Turn_;
  return Job;
}

QuizaWebServPageThreadClass::OutcomeType QuizaWebServPageThreadClass::Run(
    const std::function<void()>& Page, std::chrono::milliseconds Wait,
    const std::function<bool()>& StopRequested, bool NeedsDatabase, const std::string& Client) {
  const Clock::time_point Until = Clock::now() + Wait;
  JobType Job;
  Job.Page = &Page;
  Job.Client = Client;
  std::unique_lock<std::mutex> Guard(Lock_);
  if (!Thread_.joinable()) {
    Thread_ = std::thread(&QuizaWebServPageThreadClass::Main, this);
  }
  // A client not served yet counts as served when its page came: it goes before those served
  // since, not before those waiting already (ever new addresses would push them back forever).
  Job.Queued = Turn_;
  Queue_.push_back(&Job);
  Work_.notify_one();
  while (Job.State != StateType::Finished) {
    if (Job.State == StateType::Queued) {
      if (StopRequested && StopRequested() && Withdraw(Job)) {
        return OutcomeType::Stopping;
      }
      if (!NeedsDatabase && RunWhileInDatabase(Job, Guard)) {
        break;
      }
      const bool Stalled =
          NeedsDatabase && InDatabase_ && Clock::now() - InDatabaseSince_ >= InDatabaseStalledMs;
      if ((Stalled || Clock::now() >= Until) && Withdraw(Job)) {
        return OutcomeType::Busy;
      }
      Clock::time_point Look = std::min(Until, Clock::now() + StopLookMs);
      if (!NeedsDatabase && InDatabase_) {
        Look = std::min(Look, std::max(Clock::now(), InDatabaseSince_ + InDatabaseLongMs));
      }
      Job.Finished.wait_until(Guard, Look);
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
  std::unique_lock<std::timed_mutex> Application(QuizaWebServProcLock, std::defer_lock);
  DatabaseWaitType DatabaseWaits(*this, Application);
  platform::db::SetThreadDatabaseWaitHandler(&DatabaseWaits);
  std::unique_lock<std::mutex> Guard(Lock_);
  for (;;) {
    Work_.wait(Guard, [&] { return Ending_ || !Queue_.empty(); });
    if (Queue_.empty()) {
      return;  // ending, and no page waits
    }
    // The application lock first: while another holder keeps it, the pages stay in the queue,
    // where their wait can still end.
    Guard.unlock();
    Application.lock();
    Guard.lock();
    if (Queue_.empty()) {
      Application.unlock();
      continue;
    }
    JobType& Job = TakeNext();
    RunJob(Job, Application, Guard);
    Job.Finished.notify_one();  // under the lock: the job lives until its thread sees this
  }
}

QuizaWebServPageThreadClass& QuizaWebServPageThread() {
  static QuizaWebServPageThreadClass Thread;
  return Thread;
}
