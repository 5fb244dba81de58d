#include "server/app/QuizaServSignInThrottle.h"

#include <algorithm>
#include <iterator>
#include <vector>

bool QuizaServSignInThrottleClass::Failing(KeyType& Key, Clock::time_point Now) const {
  if (Key.Failures > 0 && Now - Key.Last > Settings_.Forget) {
    Key.Failures = 0;
    for (auto& [Name, Lane] : Key.Lanes) {
      Lane.Failures = 0;
    }
  }
  return Key.Failures > Key.Allowance;
}

bool QuizaServSignInThrottleClass::Failing(const LaneType& Lane, Clock::time_point Now) const {
  return Lane.Failures > 0 && Now - Lane.LastFailure <= Settings_.Forget;
}

QuizaServSignInThrottleClass::KeyType& QuizaServSignInThrottleClass::Entry(const std::string& Key,
                                                                           Clock::time_point Now) {
  const auto Found = Keys_.find(Key);
  if (Found != Keys_.end()) {
    return Found->second;
  }
  if (Keys_.size() >= Settings_.MaxKeys) {
    // Room is made among the keys nobody waits on: those whose failures are forgotten, else the
    // one whose last failure is oldest.
    const auto Unused = [](const KeyType& Item) {
      return Item.InFlight == 0 && std::all_of(Item.Lanes.begin(), Item.Lanes.end(),
                                               [](const auto& Lane) { return Idle(Lane.second); });
    };
    for (auto It = Keys_.begin(); It != Keys_.end();) {
      It = Unused(It->second) && !Failing(It->second, Now) ? Keys_.erase(It) : std::next(It);
    }
    if (Keys_.size() >= Settings_.MaxKeys) {
      auto Oldest = Keys_.end();
      for (auto It = Keys_.begin(); It != Keys_.end(); ++It) {
        if (Unused(It->second) &&
            (Oldest == Keys_.end() || It->second.Last < Oldest->second.Last)) {
          Oldest = It;
        }
      }
      if (Oldest != Keys_.end()) {
        Keys_.erase(Oldest);
      }
    }
  }
  KeyType& Made = Keys_[Key];
  if (Key.rfind(AddressKey(std::string()), 0) == 0) {
    Made.Allowance = Settings_.AddressAllowance;
  }
  return Made;
}

QuizaServSignInThrottleClass::LaneType* QuizaServSignInThrottleClass::MakeLane(
    KeyType& Key, const std::string& Lane, Clock::time_point Now) {
  const auto Found = Key.Lanes.find(Lane);
  if (Found != Key.Lanes.end()) {
    return &Found->second;
  }
  if (Key.Lanes.size() >= Settings_.MaxLanes) {
    std::erase_if(Key.Lanes, [&](const auto& Item) {
      return Idle(Item.second) && !Failing(Item.second, Now);
    });
    if (Key.Lanes.size() >= Settings_.MaxLanes) {
      auto Oldest = Key.Lanes.end();
      for (auto It = Key.Lanes.begin(); It != Key.Lanes.end(); ++It) {
        if (Idle(It->second) &&
            (Oldest == Key.Lanes.end() || It->second.LastFailure < Oldest->second.LastFailure)) {
          Oldest = It;
        }
      }
      if (Oldest == Key.Lanes.end()) {
        return nullptr;  // every lane has an attempt waiting or being checked
      }
      Key.Lanes.erase(Oldest);
    }
  }
  return &Key.Lanes[Lane];
}

QuizaServSignInThrottleClass::Clock::time_point QuizaServSignInThrottleClass::NextCheck(
    const std::string& Key, Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto Found = Keys_.find(Key);
  if (Found == Keys_.end() || !Failing(Found->second, Now)) {
    return Now;
  }
  return std::max(Now, Found->second.Next);
}

bool QuizaServSignInThrottleClass::Failing(const std::string& KeyName) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto Found = Keys_.find(KeyName);
  return Found != Keys_.end() && Failing(Found->second, Clock::now());
}

void QuizaServSignInThrottleClass::Dispatch(KeyType& Key, Clock::time_point Now) {
  const auto Grant = [&](LaneType& Lane, bool Shared) {
    WaiterType* Waiter = Lane.Waiters.front();
    Lane.Waiters.pop_front();
    Waiter->State = WaiterType::StateType::Granted;
    Waiter->Wake.notify_one();
    Lane.InFlight = true;
    Lane.InShared = Shared;
    Lane.LastTurn = Now;
    if (Shared) {
      ++Key.InFlight;
    }
  };
  const bool KeyIsFailing = Failing(Key, Now);
  LaneType* Best = nullptr;
  bool BestFailing = false;
  for (auto& [Name, Lane] : Key.Lanes) {
    const bool Own = OwnNow(Lane, Now);
    // A failing key keeps one waiting attempt per shared lane: the others are told the server is
    // busy.
    while (KeyIsFailing && !Own && Lane.Waiters.size() > 1) {
      Lane.Waiters.back()->State = WaiterType::StateType::Busy;
      Lane.Waiters.back()->Wake.notify_one();
      Lane.Waiters.pop_back();
    }
    if (Lane.InFlight || Lane.Waiters.empty()) {
      continue;
    }
    if (Own) {
      Grant(Lane, false);  // beside the shared bound, one at a time
      continue;
    }
    // Lanes that have not failed go first, in the order their attempts came; then the failing
    // ones, the one whose last turn is oldest first.
    const bool LaneFailing = Failing(Lane, Now);
    if (Best == nullptr ||
        (LaneFailing != BestFailing
             ? !LaneFailing
             : (LaneFailing ? Lane.LastTurn < Best->LastTurn
                            : Lane.Waiters.front()->Came < Best->Waiters.front()->Came))) {
      Best = &Lane;
      BestFailing = LaneFailing;
    }
  }
  // One shared check of a key at a time (the pages are made one at a time anyway), so that a
  // first failure holds every attempt behind it; once failing, one per delay.
  if (Best == nullptr || Key.InFlight > 0) {
    return;
  }
  if (!KeyIsFailing) {
    Grant(*Best, true);
  } else if (Now >= Key.Next) {
    Grant(*Best, true);
    Key.Next = Now + Delay(Key.Failures - Key.Allowance);
  } else {
    // The next one wakes at the key's next check, which another's turn may have put later than
    // the time its wait was set for.
    Best->Waiters.front()->Wake.notify_one();
  }
}

QuizaServSignInThrottleClass::WaitResult QuizaServSignInThrottleClass::AwaitTurn(
    const std::string& KeyName, const std::string& LaneName, bool OwnLane,
    const std::function<bool()>& Stop) {
  std::unique_lock<std::mutex> Guard(Lock_);
  const Clock::time_point Start = Clock::now();
  KeyType& Key = Entry(KeyName, Start);
  LaneType* Lane = MakeLane(Key, LaneName, Start);
  if (Lane == nullptr) {
    return WaitResult::Busy;
  }
  Lane->Own = Lane->Own || OwnLane;
  if (Failing(Key, Start) && !OwnNow(*Lane, Start) && !Lane->Waiters.empty()) {
    return WaitResult::Busy;
  }
  const unsigned long long Started = WakeCount_;
  const Clock::time_point Deadline = Start + Settings_.MaxWait;
  WaiterType Own;
  Own.Came = ++Came_;
  Lane->Waiters.push_back(&Own);
  ++Waiting_;
  WaitResult Result = WaitResult::Busy;
  Dispatch(Key, Start);
  for (;;) {
    if (Own.State == WaiterType::StateType::Granted) {
      Result = WaitResult::Turn;
      break;
    }
    if (Own.State == WaiterType::StateType::Busy) {
      break;
    }
    const Clock::time_point Now = Clock::now();
    if (WakeCount_ != Started || (Stop && Stop())) {
      Result = WaitResult::Woken;
      break;
    }
    if (Now >= Deadline) {
      break;
    }
    Clock::time_point Until = Deadline;
    if (Failing(Key, Now) && Key.Next > Now) {
      Until = std::min(Until, Key.Next);
    }
    if (Stop) {
      // A stopping server is noticed every short while.
      Until = std::min(Until, Now + std::chrono::milliseconds(200));
    }
    Own.Wake.wait_until(Guard, Until);
    if (Own.State == WaiterType::StateType::Waiting) {
      Dispatch(Key, Clock::now());
    }
  }
  --Waiting_;
  if (Own.State == WaiterType::StateType::Waiting) {
    const auto Mine = std::find(Lane->Waiters.begin(), Lane->Waiters.end(), &Own);
    if (Mine != Lane->Waiters.end()) {
      Lane->Waiters.erase(Mine);
    }
    const Clock::time_point Now = Clock::now();
    Dispatch(Key, Now);
    Forget(KeyName, Key, Now);
  }
  return Result;
}

void QuizaServSignInThrottleClass::Forget(const std::string& KeyName, KeyType& Key,
                                          Clock::time_point Now) {
  std::erase_if(Key.Lanes,
                [&](const auto& Item) { return Idle(Item.second) && !Failing(Item.second, Now); });
  if (Key.Lanes.empty() && Key.InFlight == 0 && !Failing(Key, Now)) {
    Keys_.erase(KeyName);
  }
}

void QuizaServSignInThrottleClass::EndTurn(const std::string& KeyName, KeyType& Key, LaneType& Lane,
                                           Clock::time_point Now) {
  if (Lane.InFlight) {
    Lane.InFlight = false;
    if (Lane.InShared) {
      Lane.InShared = false;
      --Key.InFlight;
    }
  }
  Dispatch(Key, Now);
  Forget(KeyName, Key, Now);
}

void QuizaServSignInThrottleClass::Failed(const std::string& KeyName, const std::string& LaneName,
                                          Clock::time_point Now) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  KeyType& Key = Entry(KeyName, Now);
  const bool WasFailing = Failing(Key, Now);
  Key.Failures = std::min(Key.Failures + 1, 1000);
  Key.Last = Now;
  if (Failing(Key, Now)) {
    if (!WasFailing) {
      Key.Next = Now;
    }
    Key.Next = std::max(Key.Next, Now + Delay(Key.Failures - Key.Allowance));
  }
  LaneType* Lane = MakeLane(Key, LaneName, Now);
  if (Lane == nullptr) {
    return;  // the lanes are full of waiting attempts: the key alone counts this one
  }
  if (!Failing(*Lane, Now)) {
    Lane->Failures = 0;
  }
  Lane->Failures = std::min(Lane->Failures + 1, 1000);
  Lane->LastFailure = Now;
  EndTurn(KeyName, Key, *Lane, Now);
}

void QuizaServSignInThrottleClass::Passed(const std::string& KeyName, const std::string& LaneName) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto FoundKey = Keys_.find(KeyName);
  if (FoundKey == Keys_.end()) {
    return;
  }
  KeyType& Key = FoundKey->second;
  const auto FoundLane = Key.Lanes.find(LaneName);
  if (FoundLane == Key.Lanes.end()) {
    return;
  }
  const Clock::time_point Now = Clock::now();
  FoundLane->second.Failures = 0;
  // The key is clear once nobody else is failing on it: an employee who mistyped is not slowed
  // after the right code, but a guesser's failures stay counted after the employee's sign-in.
  if (std::none_of(Key.Lanes.begin(), Key.Lanes.end(),
                   [&](const auto& Item) { return Failing(Item.second, Now); })) {
    Key.Failures = 0;
  }
  EndTurn(KeyName, Key, FoundLane->second, Now);
}

void QuizaServSignInThrottleClass::Release(const std::string& KeyName,
                                           const std::string& LaneName) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto FoundKey = Keys_.find(KeyName);
  if (FoundKey == Keys_.end()) {
    return;
  }
  const auto FoundLane = FoundKey->second.Lanes.find(LaneName);
  if (FoundLane != FoundKey->second.Lanes.end()) {
    EndTurn(KeyName, FoundKey->second, FoundLane->second, Clock::now());
  }
}

void QuizaServSignInThrottleClass::WakeAll() {
  const std::lock_guard<std::mutex> Guard(Lock_);
  ++WakeCount_;
  for (auto& [Name, Key] : Keys_) {
    for (auto& [LaneName, Lane] : Key.Lanes) {
      for (WaiterType* Waiter : Lane.Waiters) {
        Waiter->Wake.notify_one();
      }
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
  const Clock::time_point Now = Clock::now();
  std::vector<std::string> Names;
  for (auto& [Name, Key] : Keys_) {
    Key.Failures = 0;
    if (Name.rfind(AddressKey(std::string()), 0) == 0) {
      Key.Allowance = Settings_.AddressAllowance;
    }
    for (auto& [LaneName, Lane] : Key.Lanes) {
      Lane.Failures = 0;
    }
    Dispatch(Key, Now);
    Names.push_back(Name);
  }
  for (const std::string& Name : Names) {
    Forget(Name, Keys_[Name], Now);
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

QuizaServSignInThrottleClass& QuizaServSignInThrottle() {
  static QuizaServSignInThrottleClass Throttle;
  return Throttle;
}
