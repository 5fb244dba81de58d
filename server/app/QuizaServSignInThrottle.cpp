#include "server/app/QuizaServSignInThrottle.h"

#include <algorithm>

std::optional<QuizaServSignInThrottleClass::Clock::time_point>
QuizaServSignInThrottleClass::Reserve(const std::string& Address, Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  auto Found = Entries_.find(Address);
  if (Found != Entries_.end() && Found->second.Failures > 0 &&
      Now - Found->second.Last > Settings_.Forget) {
    Entries_.erase(Found);
    Found = Entries_.end();
  }
  if (Found == Entries_.end()) {
    if (Entries_.size() >= Settings_.MaxAddresses) {
      Prune(Now);
    }
    // The first attempt is checked at once; one made meanwhile waits its turn.
    Entries_[Address] = EntryType{0, Now + Settings_.FirstDelay, Now};
    return Now;
  }
  EntryType& Entry = Found->second;
  const Clock::time_point Start = std::max(Now, Entry.Next);
  if (Start - Now > Settings_.MaxWait) {
    return std::nullopt;
  }
  Entry.Next = Start + Delay(Entry.Failures);
  return Start;
}

void QuizaServSignInThrottleClass::Failed(const std::string& Address, Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (!Entries_.count(Address) && Entries_.size() >= Settings_.MaxAddresses) {
    Prune(Now);
  }
  EntryType& Entry = Entries_[Address];
  Entry.Failures = std::min(Entry.Failures + 1, 1000);
  Entry.Last = Now;
  Entry.Next = std::max(Entry.Next, Now + Delay(Entry.Failures));
}

void QuizaServSignInThrottleClass::WakeFirstWaiter(const std::string& Address) {
  const auto Found = TurnWaiters_.find(Address);
  if (Found != TurnWaiters_.end() && !Found->second.empty()) {
    Found->second.front()->notify_one();
  }
}

void QuizaServSignInThrottleClass::Passed(const std::string& Address) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (Entries_.erase(Address) > 0) {
    WakeFirstWaiter(Address);
  }
}

void QuizaServSignInThrottleClass::Release(const std::string& Address) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto Found = Entries_.find(Address);
  if (Found != Entries_.end() && Found->second.Failures == 0) {
    Entries_.erase(Found);
    WakeFirstWaiter(Address);
  }
}

bool QuizaServSignInThrottleClass::WaitUntil(Clock::time_point Moment) {
  std::unique_lock<std::mutex> Guard(Lock_);
  const unsigned long long Started = WakeCount_;
  ++Waiting_;
  const bool Came = !Wake_.wait_until(Guard, Moment, [&] { return WakeCount_ != Started; });
  --Waiting_;
  return Came;
}

QuizaServSignInThrottleClass::WaitResult QuizaServSignInThrottleClass::WaitForTurn(
    const std::string& Address, Clock::time_point Turn, Clock::time_point Until) {
  std::unique_lock<std::mutex> Guard(Lock_);
  const unsigned long long Started = WakeCount_;
  ++Waiting_;
  std::condition_variable Own;
  std::list<std::condition_variable*>& Queue = TurnWaiters_[Address];
  const auto Mine = Queue.insert(Queue.end(), &Own);
  WaitResult Result = WaitResult::StillWaiting;
  const auto Decided = [&] {
    if (WakeCount_ != Started) {
      Result = WaitResult::Woken;
      return true;
    }
    const Clock::time_point Now = Clock::now();
    if (Entries_.find(Address) == Entries_.end()) {
      // Cleared by a passed sign-in: this attempt is the address's first again.
      if (Entries_.size() >= Settings_.MaxAddresses) {
        Prune(Now);
      }
      Entries_[Address] = EntryType{0, Now + Settings_.FirstDelay, Now};
      Result = WaitResult::Turn;
      return true;
    }
    if (Now >= Turn) {
      Result = WaitResult::Turn;
      return true;
    }
    return false;
  };
  Own.wait_until(Guard, std::min(Turn, Until), Decided);
  Queue.erase(Mine);
  if (Queue.empty()) {
    TurnWaiters_.erase(Address);
  }
  --Waiting_;
  return Result;
}

void QuizaServSignInThrottleClass::WakeAll() {
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    ++WakeCount_;
    for (const auto& [Address, Queue] : TurnWaiters_) {
      for (std::condition_variable* Waiter : Queue) {
        Waiter->notify_all();
      }
    }
  }
  Wake_.notify_all();
}

int QuizaServSignInThrottleClass::Waiting() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return Waiting_;
}

void QuizaServSignInThrottleClass::SetSettings(SettingsType Settings) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Settings_ = Settings;
  Entries_.clear();
}

QuizaServSignInThrottleClass::SettingsType QuizaServSignInThrottleClass::GetSettings() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return Settings_;
}

QuizaServSignInThrottleClass::Clock::duration QuizaServSignInThrottleClass::Delay(
    int Failures) const {
  Clock::duration Result = Settings_.FirstDelay;
  for (int I = 1; I < Failures && Result < Settings_.MaxDelay; ++I) {
    Result *= 2;
  }
  return std::min(Result, Settings_.MaxDelay);
}

// Forgets old failures; when every address is recent, the one whose last failure is oldest.
void QuizaServSignInThrottleClass::Prune(Clock::time_point Now) {
  std::erase_if(Entries_,
                [&](const auto& Item) { return Now - Item.second.Last > Settings_.Forget; });
  if (Entries_.size() >= Settings_.MaxAddresses) {
    const auto Oldest = std::min_element(
        Entries_.begin(), Entries_.end(),
        [](const auto& A, const auto& B) { return A.second.Last < B.second.Last; });
    Entries_.erase(Oldest);
  }
}

QuizaServSignInThrottleClass& QuizaServSignInThrottle() {
  static QuizaServSignInThrottleClass Throttle;
  return Throttle;
}
