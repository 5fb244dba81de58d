#include "server/app/QuizaServSignInThrottle.h"

#include <algorithm>
#include <iterator>
#include <vector>

void QuizaServSignInThrottleClass::Uncount(KeyType& Key, LaneType& Lane) {
  if (Lane.Counted > 0) {
    Key.Failures = std::max(Key.Failures - Lane.Counted, 0);
    Key.FailingLanes = std::max(Key.FailingLanes - 1, 0);
    Lane.Counted = 0;
  }
}

void QuizaServSignInThrottleClass::Expire(KeyType& Key, Clock::time_point Now) const {
  if (Key.Failures > 0 && Now - Key.Last > Settings_.Forget) {
    Key.Failures = Key.FailingLanes = 0;
    Key.Expiry = Clock::time_point::max();
    for (auto& [Name, Lane] : Key.Lanes) {
      Lane.Failures = Lane.Counted = 0;
    }
    return;
  }
  if (Now <= Key.Expiry) {
    return;
  }
  Key.Expiry = Clock::time_point::max();
  for (auto& [Name, Lane] : Key.Lanes) {
    if (Lane.Counted == 0) {
      continue;
    }
    if (Failing(Lane, Now)) {
      Key.Expiry = std::min(Key.Expiry, Lane.LastFailure + Settings_.Forget);
    } else {
      Uncount(Key, Lane);
    }
  }
}

int QuizaServSignInThrottleClass::Excess(const KeyType& Key) {
  return std::max(Key.Failures - Key.Allowance, Key.FailingLanes - Key.LaneAllowance);
}

bool QuizaServSignInThrottleClass::Failing(KeyType& Key, Clock::time_point Now) const {
  Expire(Key, Now);
  return Excess(Key) > 0;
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
    Made.Allowance = Settings_.AddressFailureAllowance;
    Made.LaneAllowance = Settings_.AddressAllowance;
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
    Expire(Key, Now);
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
    // While the key fails, lanes that have not failed go first, in the order their attempts
    // came; then the failing ones, the one whose last turn is oldest first. Otherwise (an address
    // within its allowance) every lane goes in the order its attempt came: a colleague's right
    // code after a mistype waits behind no one who came later.
    const bool LaneFailing = KeyIsFailing && Failing(Lane, Now);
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
    Key.Next = Now + Delay(Excess(Key));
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
  const bool Shared = Failing(Key, Start) && !OwnNow(*Lane, Start);
  if (Shared && !Lane->Waiters.empty()) {
    return WaitResult::Busy;
  }
  // A slowed sender keeps a few attempts waiting in all, not one per id it names. One within its
  // allowance has failed on few ids: colleagues behind it who mistyped their own codes each wait
  // out their own id's delay, and only its attempts on ids slowed by others' failures are
  // counted, against a bound that leaves its other requests room.
  const std::string Sender = Shared ? SenderOf(KeyName, LaneName) : std::string();
  WaiterType Own;
  if (Shared) {
    auto& Held = WaitingBySender_[Sender];
    const bool LaneFailing = Failing(*Lane, Start);
    const auto NotFailing = [&](const SenderWaitType& W) { return !Failing(*W.Lane, Start); };
    const int Most = Settings_.MaxWaitingPerAddress;
    bool Slowed = false;
    bool Over = false;
    if (static_cast<int>(Held.size()) >= std::min(Most, Settings_.MaxWaitingWithinAllowance)) {
      Slowed = SenderSlowed(KeyName, Key, Sender, Start);
      Over = Slowed ? static_cast<int>(Held.size()) >= Most
                    : !LaneFailing && std::count_if(Held.begin(), Held.end(), NotFailing) >=
                                          Settings_.MaxWaitingWithinAllowance;
    }
    if (Over) {
      // At a slowed sender, a lane that has not failed still goes before failing ones (a
      // colleague behind the same address): it takes the place of the sender's attempt waiting
      // in a failing lane.
      const auto Yields =
          !Slowed || LaneFailing
              ? Held.end()
              : std::find_if(Held.begin(), Held.end(),
                             [&](const SenderWaitType& W) { return Failing(*W.Lane, Start); });
      if (Yields == Held.end()) {
        if (Held.empty()) {
          WaitingBySender_.erase(Sender);
        }
        Forget(KeyName, Key, Start);
        return WaitResult::Busy;
      }
      const auto Mine =
          std::find(Yields->Lane->Waiters.begin(), Yields->Lane->Waiters.end(), Yields->Waiter);
      if (Mine != Yields->Lane->Waiters.end()) {
        Yields->Lane->Waiters.erase(Mine);
      }
      Yields->Waiter->State = WaiterType::StateType::Busy;
      Yields->Waiter->Wake.notify_one();
      Held.erase(Yields);
    }
    Held.push_back(SenderWaitType{&Own, Lane});
  }
  const unsigned long long Started = WakeCount_;
  const Clock::time_point Deadline = Start + Settings_.MaxWait;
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
  if (Shared) {
    const auto Held = WaitingBySender_.find(Sender);
    if (Held != WaitingBySender_.end()) {
      auto& List = Held->second;
      List.erase(std::remove_if(List.begin(), List.end(),
                                [&](const SenderWaitType& W) { return W.Waiter == &Own; }),
                 List.end());
      if (List.empty()) {
        WaitingBySender_.erase(Held);
      }
    }
  }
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

std::string QuizaServSignInThrottleClass::SenderOf(const std::string& Key,
                                                   const std::string& Lane) {
  const std::string Prefix = AddressKey(std::string());
  return Key.rfind(Prefix, 0) == 0 ? Key.substr(Prefix.size()) : Lane;
}

bool QuizaServSignInThrottleClass::SenderSlowed(const std::string& KeyName, KeyType& Key,
                                                const std::string& Sender, Clock::time_point Now) {
  const std::string Address = AddressKey(Sender);
  if (KeyName == Address) {
    return Failing(Key, Now);
  }
  const auto Found = Keys_.find(Address);
  return Found != Keys_.end() && Failing(Found->second, Now);
}

void QuizaServSignInThrottleClass::Forget(const std::string& KeyName, KeyType& Key,
                                          Clock::time_point Now) {
  Expire(Key, Now);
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
  LaneType* Lane = MakeLane(Key, LaneName, Now);
  // The key counts at most so many; a lane only what its key counts, so that a passed check
  // never takes off more than was added.
  const bool Counts = Key.Failures < kMostFailures;
  if (Counts) {
    ++Key.Failures;
  }
  Key.Last = Now;
  if (Lane != nullptr) {
    if (!Failing(*Lane, Now)) {
      Uncount(Key, *Lane);
      Lane->Failures = 0;
    }
    Lane->Failures = std::min(Lane->Failures + 1, kMostFailures);
    Lane->LastFailure = Now;
    if (Counts) {
      Key.FailingLanes += Lane->Counted == 0 ? 1 : 0;
      ++Lane->Counted;
      Key.Expiry = std::min(Key.Expiry, Now + Settings_.Forget);
    }
  }
  if (Failing(Key, Now)) {
    if (!WasFailing) {
      Key.Next = Now;
    }
    Key.Next = std::max(Key.Next, Now + Delay(Excess(Key)));
  }
  if (Lane == nullptr) {
    return;  // the lanes are full of waiting attempts: the key alone counts this one
  }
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
  LaneType& Lane = FoundLane->second;
  Expire(Key, Now);
  // The lane's own failures are no longer counted: an employee who mistyped, or colleagues
  // behind one address who did, slow nobody after the right code; the other lanes' failures
  // (a guesser's) stay counted.
  Uncount(Key, Lane);
  Lane.Failures = 0;
  EndTurn(KeyName, Key, Lane, Now);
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
    Key.Failures = Key.FailingLanes = 0;
    if (Name.rfind(AddressKey(std::string()), 0) == 0) {
      Key.Allowance = Settings_.AddressFailureAllowance;
      Key.LaneAllowance = Settings_.AddressAllowance;
    }
    Key.Expiry = Clock::time_point::max();
    for (auto& [LaneName, Lane] : Key.Lanes) {
      Lane.Failures = Lane.Counted = 0;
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
