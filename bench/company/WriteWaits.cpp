/*
 * A background thread repeats a posted run's reads and insert on a connection of its own, each
 * round in a transaction it rolls back, and keeps the longest round's time. The constructor waits
 * until Run sets Started_, which Run also sets after a failure, so a failed open never leaves the
 * constructor waiting. Stop joins the thread before LongestMs_ is returned.
 */
#include "WriteWaits.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "server/core/HTTPWebServTimeouts.h"

WriteWaitProbe::WriteWaitProbe(const std::string& DataSource) {
  Thread_ = std::thread([this, DataSource] { Run(DataSource); });
  while (!Started_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Stopping again after an explicit Stop does no harm, because a joined thread is no longer
// joinable.
WriteWaitProbe::~WriteWaitProbe() {
  Stop();
}

double WriteWaitProbe::Stop() {
  Stop_ = true;
  if (Thread_.joinable()) {
    Thread_.join();
  }
  return LongestMs_;
}

void WriteWaitProbe::Run(const std::string& DataSource) {
  using Clock = std::chrono::steady_clock;
  try {
    platform::db::Connection Conn;
    Conn.Open({DataSource, "", ""});
    // The probe measures the whole wait: it never gives up behind a lock.
    platform::db::SessionLimits Limits;
    Limits.lockWaitMs = 3600 * 1000;
    Conn.SetLimits(Limits);
    platform::db::Query SignIn(Conn, "select count(*) from QZ_PersonAuth where Person_Id = ?");
    platform::db::Query Highest(
        Conn, "select max(Act_Id) from QZ_Act where Person_Id = ? and Test_Id = ?");
    platform::db::Query Insert(Conn,
                               "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                               "Act_Duration, Test_ContentVer) values (?, ?, ?, ?, 0, ?)");
    Started_ = true;
    while (!Stop_) {
      const auto Start = Clock::now();
      Conn.BeginTransaction();
      SignIn.SetParams({std::string("PROBE")});
      platform::db::Dataset Signed = SignIn.Open();
      Signed.First();
      Highest.SetParams({std::string("PROBE"), std::string("PROBE")});
      platform::db::Dataset Rows = Highest.Open();
      Rows.First();
      Insert.SetParams({std::string("PROBE"), std::string("PROBE"), 1,
                        platform::db::DateTime::Now(), std::string("PROBE")});
      Insert.Execute();
      // Rolling back leaves no probe rows behind, so every round inserts into the same table
      // state.
      Conn.Rollback();
      const double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
      LongestMs_ = std::max(LongestMs_, Ms);
      ++Writes_;
      // The 20 ms pause comes after the timing ends, so it counts in no write's time.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } catch (const std::exception& Error) {
    Failure_ = Error.what();
  }
  Started_ = true;
}

void PrintWriteWait(const std::string& Engine, const std::string& Operation, double OperationMs,
                    const WriteWaitProbe& Probe, double LongestMs) {
  // A default timeouts object gives the server's lock wait; a longest write above it prints as
  // covered by the run being sent again.
  const double ServerWaitMs = HTTPWebServTimeoutsType{}.DbLockWaitMs;
  std::printf(
      "%s %s: %.1f s, the server's writes waited %.2f s at most (%ld writes; server's "
      "wait %.0f s: %s)%s%s\n",
      Engine.c_str(), Operation.c_str(), OperationMs / 1000, LongestMs / 1000, Probe.Writes(),
      ServerWaitMs / 1000, LongestMs > ServerWaitMs ? "runs sent again" : "within it",
      Probe.Failure().empty() ? "" : "; the probe failed: ", Probe.Failure().c_str());
  std::fflush(stdout);
}
