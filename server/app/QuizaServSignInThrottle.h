#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

// Only failures slow sign-ins down. Failures are counted per key: the employee id of a refused
// access code, the client address of an employee id that names no employee, and the client
// address of a refused administration password (a key of its own, apart from the sign-ins). A
// key with no recent failure has its attempts checked at once, any number together; once it has
// failed, its attempts are checked one per delay, in the order they came, the delay doubling with
// every further failure up to its cap. A passed check clears the key, and the attempts waiting
// for it go at once: an employee who mistyped, or whose id a guesser aims at, gets in as soon as
// the right code is checked, and the other employees behind the same address (a company's proxy,
// the load balancer) are never slowed by it. An attempt is never refused unchecked: one whose turn
// does not come within MaxWait is told that the server is busy. The waiting happens outside the
// application lock: other clients are served meanwhile.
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
    std::size_t MaxKeys = 10000;
  };

  // The keys failures are counted on.
  static std::string PersonKey(const std::string& PersonId) { return "person:" + PersonId; }
  static std::string AddressKey(const std::string& Address) { return "address:" + Address; }
  static std::string AdminKey(const std::string& Address) { return "admin:" + Address; }

  QuizaServSignInThrottleClass() = default;
  explicit QuizaServSignInThrottleClass(SettingsType Settings) : Settings_(Settings) {}

  // The earliest moment the next attempt of Key may be checked: Now for a key with no recent
  // failure.
  Clock::time_point NextCheck(const std::string& Key, Clock::time_point Now);

  enum class WaitResult {
    Turn,  // the attempt may be checked now
    Busy,  // its turn did not come within MaxWait; it is not checked
    Woken  // WakeAll or Stop ended the wait
  };
  // Waits for the attempt's turn to be checked (at once for a key with no recent failure). Stop
  // is asked every short while; when it turns true the wait ends as Woken.
  WaitResult AwaitTurn(const std::string& Key, const std::function<bool()>& Stop = {});
  // A check of Key failed at Now: its next attempts wait longer.
  void Failed(const std::string& Key, Clock::time_point Now);
  // A check of Key passed: the key is clear, and its waiting attempts go at once.
  void Passed(const std::string& Key);

  // Ends every wait at once (server stop; tests).
  void WakeAll();
  // Attempts waiting for their turn now.
  int Waiting() const;

  void SetSettings(SettingsType Settings);
  SettingsType GetSettings() const;

 private:
  struct EntryType {
    int Failures = 0;
    Clock::time_point Next;  // no check before this
    Clock::time_point Last;  // the last failure
  };
  struct WaiterType {
    std::condition_variable Wake;
    // The key passed while this attempt waited: it goes, even when a new failure of the key
    // came before it woke.
    bool Cleared = false;
  };
  Clock::duration Delay(int Failures) const;
  // The key's entry when it has a recent failure (an older one is forgotten); with Lock_ held.
  EntryType* Recent(const std::string& Key, Clock::time_point Now);
  void ClearWaiters(const std::string& Key);  // with Lock_ held
  void Prune(Clock::time_point Now);

  mutable std::mutex Lock_;
  unsigned long long WakeCount_ = 0;
  int Waiting_ = 0;
  // The attempts waiting for their turn, by key, in the order they came.
  std::unordered_map<std::string, std::list<WaiterType*>> Waiters_;
  SettingsType Settings_;
  std::unordered_map<std::string, EntryType> Entries_;
};

// The server's one throttle.
QuizaServSignInThrottleClass& QuizaServSignInThrottle();
