#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

namespace platform::db {

// Opens a lost connection again on a thread of its own. A database host that stopped answering
// holds an attempt for the whole connect time-out; the thread whose statement asked for it waits
// only as long as it chooses and goes on, while the attempt ends on its own. One attempt at a
// time; what it opened is handed over once, to be taken over by the connection that asked.
class Reconnector {
 public:
  using Clock = std::chrono::steady_clock;

  // What an attempt that has ended came to: the opened connection, or the error it failed with.
  struct Outcome {
    bool ended = false;    // false: no attempt has ended since the last outcome was handed over
    bool running = false;  // not ended: an attempt is under way
    std::unique_ptr<Connection> opened;
    std::optional<DbError> error;
  };

  Reconnector() = default;
  // Waits for an attempt under way (it ends within its open limit) and closes what it opened.
  ~Reconnector();
  Reconnector(const Reconnector&) = delete;
  Reconnector& operator=(const Reconnector&) = delete;

  // Starts an attempt with these values (and the connection's driver options); nothing when one
  // is under way.
  void Start(const ConnectionParams& params, const SessionLimits& limits,
             const std::string& driverOptions = {});
  // Waits until the attempt under way ends or the deadline comes, then hands over the outcome of
  // an attempt that has ended, if any, or tells that one is still under way.
  Outcome Take(Clock::time_point deadline);

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  std::thread thread_;
  bool running_ = false;
  Outcome outcome_;
};

}  // namespace platform::db
