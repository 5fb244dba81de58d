#include "server/app/QuizaServSignInThrottle.h"

#include <algorithm>

QuizaServSignInThrottleClass::EntryType* QuizaServSignInThrottleClass::Recent(
    const std::string& Key, Clock::time_point Now) {
  const auto Found = Entries_.find(Key);
  if (Found == Entries_.end()) {
    return nullptr;
  }
  if (Now - Found->second.Last > Settings_.Forget) {
    Entries_.erase(Found);
    return nullptr;
  }
  return &Found->second;
}

QuizaServSignInThrottleClass::Clock::time_point QuizaServSignInThrottleClass::NextCheck(
    const std::string& Key, Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const EntryType* Entry = Recent(Key, Now);
  return Entry == nullptr ? Now : std::max(Now, Entry->Next);
}

QuizaServSignInThrottleClass::WaitResult QuizaServSignInThrottleClass::AwaitTurn(
    const std::string& Key, const std::function<bool()>& Stop) {
  std::unique_lock<std::mutex> Guard(Lock_);
  const Clock::time_point Start = Clock::now();
  if (Recent(Key, Start) == nullptr) {
    return WaitResult::Turn;
  }
  const unsigned long long Started = WakeCount_;
  const Clock::time_point Deadline = Start + Settings_.MaxWait;
  WaiterType Own;
  std::list<WaiterType*>& Queue = Waiters_[Key];
  const auto Mine = Queue.insert(Queue.end(), &Own);
  ++Waiting_;
  WaitResult Result = WaitResult::Busy;
  for (;;) {
    const Clock::time_point Now = Clock::now();
    if (WakeCount_ != Started || (Stop && Stop())) {
      Result = WaitResult::Woken;
      break;
    }
    EntryType* Entry = Recent(Key, Now);
    if (Own.Cleared || Entry == nullptr) {
      Result = WaitResult::Turn;  // cleared by a passed check, or its failures forgotten
      break;
    }
    const bool First = Queue.front() == &Own;
    if (First && Now >= Entry->Next) {
      Entry->Next = Now + Delay(Entry->Failures);
      Result = WaitResult::Turn;
      break;
    }
    if (Now >= Deadline) {
      break;
    }
    Clock::time_point Until = First ? std::min(Deadline, Entry->Next) : Deadline;
    if (Stop) {
      // A stopping server is noticed every short while.
      Until = std::min(Until, Now + std::chrono::milliseconds(200));
    }
    Own.Wake.wait_until(Guard, Until);
  }
  const bool WasFirst = Queue.front() == &Own;
  Queue.erase(Mine);
  if (Queue.empty()) {
    Waiters_.erase(Key);
  } else if (WasFirst) {
    Queue.front()->Wake.notify_one();  // the next in line waits for its own turn now
  }
  --Waiting_;
  return Result;
}

void QuizaServSignInThrottleClass::Failed(const std::string& Key, Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  EntryType* Entry = Recent(Key, Now);
  if (Entry == nullptr) {
    if (Entries_.size() >= Settings_.MaxKeys) {
      Prune(Now);
    }
    Entry = &Entries_[Key];
    Entry->Next = Now;
  }
  Entry->Failures = std::min(Entry->Failures + 1, 1000);
  Entry->Last = Now;
  Entry->Next = std::max(Entry->Next, Now + Delay(Entry->Failures));
}

void QuizaServSignInThrottleClass::ClearWaiters(const std::string& Key) {
  const auto Found = Waiters_.find(Key);
  if (Found != Waiters_.end()) {
    for (WaiterType* Waiter : Found->second) {
      Waiter->Cleared = true;
      Waiter->Wake.notify_one();
    }
  }
}

void QuizaServSignInThrottleClass::Passed(const std::string& Key) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Entries_.erase(Key);
  ClearWaiters(Key);
}

void QuizaServSignInThrottleClass::WakeAll() {
  const std::lock_guard<std::mutex> Guard(Lock_);
  ++WakeCount_;
  for (const auto& [Key, Queue] : Waiters_) {
    for (WaiterType* Waiter : Queue) {
      Waiter->Wake.notify_one();
    }
  }
}

int QuizaServSignInThrottleClass::Waiting() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return Waiting_;
}

void QuizaServSignInThrottleClass::SetSettings(SettingsType Settings) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Settings_ = Settings;
  Entries_.clear();
  for (const auto& [Key, Queue] : Waiters_) {
    ClearWaiters(Key);
  }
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

// Forgets old failures; when every key is recent, the one whose last failure is oldest.
void QuizaServSignInThrottleClass::Prune(Clock::time_point Now) {
  std::erase_if(Entries_,
                [&](const auto& Item) { return Now - Item.second.Last > Settings_.Forget; });
  if (Entries_.size() >= Settings_.MaxKeys) {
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
