#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// Failed sign-ins and refused administration passwords slow their client address down: after a
// failure, the next attempt from that address is checked only after a delay that doubles with
// every further failure. Attempts made in parallel take their turns one after the other, so an
// address gets one check per delay however many connections it opens; an attempt whose turn is
// too far off is refused without being checked. An address with no recent failure is checked
// at once, and a sign-in that passes clears its address: the next attempt waiting from there
// goes at once instead of at its turn, so that the employees behind one address (a company's
// proxy) are not slowed down by each other. The waiting happens outside the application lock:
// other clients are served meanwhile.
class QuizaServSignInThrottleClass {
 public:
  using Clock = std::chrono::steady_clock;

  struct SettingsType {
    Clock::duration FirstDelay = std::chrono::milliseconds(500);
    Clock::duration MaxDelay = std::chrono::seconds(5);
    // Beyond this, an attempt is refused unchecked instead of waiting.
    Clock::duration MaxWait = std::chrono::seconds(10);
    // Failures this old are forgotten.
    Clock::duration Forget = std::chrono::minutes(15);
    std::size_t MaxAddresses = 10000;
  };

  QuizaServSignInThrottleClass() = default;
  explicit QuizaServSignInThrottleClass(SettingsType Settings) : Settings_(Settings) {}

  // The moment an attempt from Address may be checked (Now for an address with no recent
  // failure and no attempt under way); the turn is taken, so the next attempt waits one delay
  // longer. nullopt: the turn lies beyond MaxWait and the attempt is refused unchecked. Every
  // reserved attempt ends with Failed, Passed or Release.
  std::optional<Clock::time_point> Reserve(const std::string& Address, Clock::time_point Now);
  // The sign-in was refused: the address waits longer from now on.
  void Failed(const std::string& Address, Clock::time_point Now);
  // The sign-in passed: the address is clear.
  void Passed(const std::string& Address);
  // The attempt ended before its sign-in was decided; earlier failures still count.
  void Release(const std::string& Address);

  // Waits until the moment (or until WakeAll); true when the moment came.
  bool WaitUntil(Clock::time_point Moment);

  enum class WaitResult { Turn, StillWaiting, Woken };
  // Waits for an attempt's reserved turn, at most until Until: Turn when the turn came, or when
  // the address was cleared meanwhile and this attempt took its first turn (later attempts then
  // wait for this one); StillWaiting when Until came first; Woken by WakeAll.
  WaitResult WaitForTurn(const std::string& Address, Clock::time_point Turn,
                         Clock::time_point Until);
  // Ends every wait at once (server stop; tests).
  void WakeAll();
  // Attempts waiting for their turn now.
  int Waiting() const;

  void SetSettings(SettingsType Settings);
  SettingsType GetSettings() const;

 private:
  struct EntryType {
    int Failures = 0;
    Clock::time_point Next;  // the next free turn
    Clock::time_point Last;  // the last failure
  };
  Clock::duration Delay(int Failures) const;
  void WakeFirstWaiter(const std::string& Address);  // with Lock_ held
  void Prune(Clock::time_point Now);

  mutable std::mutex Lock_;
  std::condition_variable Wake_;
  unsigned long long WakeCount_ = 0;
  int Waiting_ = 0;
  // The attempts waiting in WaitForTurn, by address, in the order they began to wait: a cleared
  // address wakes only the first of its own, not every waiting thread.
  std::unordered_map<std::string, std::list<std::condition_variable*>> TurnWaiters_;
  SettingsType Settings_;
  std::unordered_map<std::string, EntryType> Entries_;
};

// The server's one throttle.
QuizaServSignInThrottleClass& QuizaServSignInThrottle();
