/*
 * Opens a new Connection on a background thread while the caller waits with a deadline. running_
 * and outcome_ are shared under lock_, and ended_ is signalled when an attempt finishes. Start
 * does nothing while an attempt runs, and Take hands over a finished outcome only once.
 */
#include "platform/db/Reconnector.h"

namespace platform::db {

// Waits for an attempt still running, since its thread uses this object's lock and fields.
Reconnector::~Reconnector() {
  if (thread_.joinable())
    thread_.join();
}

void Reconnector::Start(const ConnectionParams& params, const SessionLimits& limits,
                        const std::string& driverOptions) {
  std::unique_lock hold(lock_);
  if (running_)
    return;
  running_ = true;
  outcome_ = Outcome{};
  hold.unlock();
  // The thread of the last attempt has ended its work; joining it costs nothing.
  if (thread_.joinable())
    thread_.join();
  // The parameters are captured by value, so the caller's objects may end before the attempt does.
  thread_ = std::thread([this, params, limits, driverOptions] {
    Outcome outcome;
    outcome.ended = true;
    try {
      auto connection = std::make_unique<Connection>();
      connection->SetLimits(limits);
      connection->SetDriverOptions(driverOptions);
      connection->Open(params);
      outcome.opened = std::move(connection);
    } catch (const DbError& e) {
      outcome.error = e;
    } catch (const std::exception& e) {
      outcome.error = DbError(e.what());
    }
    const std::lock_guard guard(lock_);
    outcome_ = std::move(outcome);
    running_ = false;
    ended_.notify_all();
  });
}

Reconnector::Outcome Reconnector::Take(Clock::time_point deadline) {
  std::unique_lock hold(lock_);
  ended_.wait_until(hold, deadline, [this] { return !running_; });
  // Until the deadline passes or nothing is finished, an empty Outcome reports only whether an
  // attempt runs; a taken outcome is reset so that a second Take gets nothing.
  if (running_ || !outcome_.ended) {
    Outcome none;
    none.running = running_;
    return none;
  }
  Outcome taken = std::move(outcome_);
  outcome_ = Outcome{};
  return taken;
}

}  // namespace platform::db
