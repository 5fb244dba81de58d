#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Only failures slow sign-ins down. Failures are counted per key: the employee id of a refused
// access code (known or not), the client address across every id it tried (its lanes are the
// ids), and the administration password (one key for all addresses). Within a key, attempts go in
// lanes (the client address, or what proves an earlier right sign-in), and the shared lanes of a
// key have one attempt being checked at a time: more connections or addresses never bring more
// checks, and a first failure holds every attempt behind it. A key counts each lane's failures
// until a check of that lane passes, or until a while after the lane's last failure. A key with
// no failure counted (an address: within its allowance of lanes and of failures) has its attempts
// checked at once, one after another, in the order they came. Beyond that, one attempt is checked
// per delay, the delay doubling with every further failure (or failing lane) up to its cap; lanes
// that have not failed take turns in the order their attempts came, and lanes that have failed go
// after them, the one whose last turn is oldest first. A failing key keeps at most one waiting
// attempt per lane, and a slowed client address at most MaxWaitingPerAddress waiting in all its
// keys and lanes (its own key's lanes are the ids it tries); further ones are told at once that
// the server is busy, except that an attempt in a lane that has not failed takes the place of one
// waiting in a failing lane (which is told so instead). An address within its allowance keeps
// one waiting attempt on each of the few ids it failed on itself, and at most
// MaxWaitingWithinAllowance on ids slowed by others' failures; further ones on such ids are told
// at once that the server is busy. An own lane (a browser or an address that
// signed in right before, with the same secret) is checked at once, beside the shared lanes, until
// it fails: from then on it is a failing lane of the shared bound like any other. An attempt is
// never refused unchecked: one whose turn does not come within MaxWait is told that the server is
// busy. The waiting happens outside the application lock: other clients are served meanwhile.
class QuizaServSignInThrottleClass {
 public:
  using Clock = std::chrono::steady_clock;

  struct SettingsType {
    Clock::duration FirstDelay = std::chrono::milliseconds(500);
    Clock::duration MaxDelay = std::chrono::seconds(5);
    // The longest an attempt waits for its turn; then the server is busy for it.
    Clock::duration MaxWait = std::chrono::seconds(10);
    // Failures this old are forgotten.
    Clock::duration Forget = std::chrono::minutes(15);
    // A client address is slowed once it has failed on more ids than AddressAllowance, or more
    // often than AddressFailureAllowance, counting for each id only the failures since its
    // last right code from there and within Forget of that id's last failure. Trying one code
    // on many ids is slowed after AddressAllowance; colleagues behind one company address who
    // mistype, or give up after a few wrong codes, slow nobody.
    int AddressAllowance = 10;
    int AddressFailureAllowance = 30;
    std::size_t MaxKeys = 10000;
    std::size_t MaxLanes = 4096;  // of one key
    // The attempts a slowed client address may have waiting at once, whatever ids it names:
    // each holds a connection of the address, and the address's key gets at most one check per
    // delay (up to 5 s) within an attempt's wait (10 s), so more would only be told "busy" later.
    int MaxWaitingPerAddress = 4;
    // Those an address within its allowance may have waiting on ids it has not failed on itself
    // (slowed by others). Each such id goes first at its own next check, so they all get their
    // turns within a delay: colleagues behind one company address signing in at once while an
    // outsider fails their ids. Bounded so that they hold at most half of the address's
    // connections (256) and its other requests still find room.
    int MaxWaitingWithinAllowance = 128;
  };

  // The keys failures are counted on.
  static std::string PersonKey(const std::string& PersonId) { return "person:" + PersonId; }
  static std::string AddressKey(const std::string& Address) { return "address:" + Address; }
  static std::string AdminKey() { return "admin"; }
  // The lanes of a key.
  static std::string DeviceLane(const std::string& Device) { return "device:" + Device; }
  static std::string KnownAddressLane(const std::string& Address) { return "known:" + Address; }

  QuizaServSignInThrottleClass() = default;
  explicit QuizaServSignInThrottleClass(SettingsType Settings) : Settings_(Settings) {}

  // The earliest moment the next attempt of Key may be checked: Now for a key with no recent
  // failure.
  Clock::time_point NextCheck(const std::string& Key, Clock::time_point Now);

  enum class WaitResult {
    Turn,  // the attempt may be checked now; Passed, Failed or Release ends its turn
    Busy,  // its turn did not come within MaxWait, or its lane has an attempt waiting already
    Woken  // WakeAll or Stop ended the wait
  };
  // Waits for the attempt's turn in its lane of Key; Own makes the lane an own one (it is so for
  // as long as the lane is kept). Stop is asked every short while; when it turns true the wait
  // ends as Woken.
  WaitResult AwaitTurn(const std::string& Key, const std::string& Lane, bool Own,
                       const std::function<bool()>& Stop = {});
  // The same in a shared lane.
  WaitResult AwaitTurn(const std::string& Key, const std::string& Lane,
                       const std::function<bool()>& Stop = {}) {
    return AwaitTurn(Key, Lane, false, Stop);
  }
  // Whether the key has a recent failure: its next shared attempt may have to wait.
  bool Failing(const std::string& Key);
  // A check of Key from Lane failed at Now: its next attempts wait longer. Ends the lane's turn.
  void Failed(const std::string& Key, const std::string& Lane, Clock::time_point Now);
  // A check of Key from Lane passed: the key no longer counts the lane's failures; the other
  // lanes' stay counted. Ends the lane's turn.
  void Passed(const std::string& Key, const std::string& Lane);
  // Ends the lane's turn with nothing learnt (no check was made, or the database failed).
  void Release(const std::string& Key, const std::string& Lane);

  // Ends every wait at once (server stop; tests).
  void WakeAll();
  // Attempts waiting for their turn now.
  int Waiting() const;

  // New settings; every failure is forgotten and the waiting attempts go.
  void SetSettings(SettingsType Settings);
  SettingsType GetSettings() const;

 private:
  struct WaiterType {
    std::condition_variable Wake;
    unsigned long long Came = 0;  // the order attempts came in
    enum class StateType { Waiting, Granted, Busy } State = StateType::Waiting;
  };
  struct LaneType {
    std::deque<WaiterType*> Waiters;  // in the order they came
    bool InFlight = false;            // an attempt of the lane is being checked
    bool InShared = false;            // ... and it holds the key's shared check
    bool Own = false;
    int Failures = 0;
    int Counted = 0;  // of its failures, those its key counts now
    Clock::time_point LastFailure;
    Clock::time_point LastTurn;
  };
  struct KeyType {
    int Failures = 0;
    int FailingLanes = 0;  // lanes whose failures it counts
    // The key fails once it counts more failures than Allowance, or failures of more lanes
    // than LaneAllowance.
    int Allowance = 0;
    int LaneAllowance = 0;
    // No counted failure of a lane is forgotten before this.
    Clock::time_point Expiry = Clock::time_point::max();
    Clock::time_point Next;  // no check before this
    Clock::time_point Last;  // the last failure
    int InFlight = 0;        // shared checks under way
    std::unordered_map<std::string, LaneType> Lanes;
  };
  static constexpr int kMostFailures = 1000;

  Clock::duration Delay(int Failures) const;
  // With Lock_ held: forgets the key's failures after a while without one, and each lane's
  // counted failures after a while without a failure of that lane.
  void Expire(KeyType& Key, Clock::time_point Now) const;
  // With Lock_ held: the key no longer counts the lane's failures.
  static void Uncount(KeyType& Key, LaneType& Lane);
  // The failures or failing lanes the key counts beyond its allowance: the delay grows with them.
  static int Excess(const KeyType& Key);
  // With Lock_ held: whether the key or the lane has a recent failure (older ones are forgotten
  // on the way).
  bool Failing(KeyType& Key, Clock::time_point Now) const;
  bool Failing(const LaneType& Lane, Clock::time_point Now) const;
  static bool Idle(const LaneType& Lane) { return Lane.Waiters.empty() && !Lane.InFlight; }
  // With Lock_ held: the lane goes beside the shared bound (own and not failing).
  bool OwnNow(const LaneType& Lane, Clock::time_point Now) const {
    return Lane.Own && !Failing(Lane, Now);
  }
  // With Lock_ held: gives turns to the attempts that may go now.
  void Dispatch(KeyType& Key, Clock::time_point Now);
  // With Lock_ held: the key's entry, made when missing (room made by forgetting idle ones).
  KeyType& Entry(const std::string& Key, Clock::time_point Now);
  LaneType* MakeLane(KeyType& Key, const std::string& Lane, Clock::time_point Now);
  // The client address an attempt of the key in the lane comes from: an address key's own, else
  // the lane's (a shared lane of an id or of the administration is its client's address).
  static std::string SenderOf(const std::string& Key, const std::string& Lane);
  // With Lock_ held: whether the sender's address is slowed (Key is KeyName's entry).
  bool SenderSlowed(const std::string& KeyName, KeyType& Key, const std::string& Sender,
                    Clock::time_point Now);
  // With Lock_ held: ends the lane's turn and drops what no longer needs to be kept.
  void EndTurn(const std::string& KeyName, KeyType& Key, LaneType& Lane, Clock::time_point Now);
  void Forget(const std::string& KeyName, KeyType& Key, Clock::time_point Now);

  mutable std::mutex Lock_;
  unsigned long long WakeCount_ = 0;
  unsigned long long Came_ = 0;
  int Waiting_ = 0;
  // The attempts of each client address waiting in shared lanes, in the order they came.
  struct SenderWaitType {
    WaiterType* Waiter;
    LaneType* Lane;
  };
  std::unordered_map<std::string, std::vector<SenderWaitType>> WaitingBySender_;
  SettingsType Settings_;
  std::unordered_map<std::string, KeyType> Keys_;
};

// The server's one throttle.
QuizaServSignInThrottleClass& QuizaServSignInThrottle();
