#include "server/app/QuizaServSchemaUpgrade.h"

#include <algorithm>
#include <exception>

namespace {

constexpr const char* CreatePersonActsIndex =
    "CREATE INDEX IF NOT EXISTS QZ_Act_Person ON QZ_Act (Person_Id, Act_Id)";

// A database of many acts takes longer than a page's statement to index: the statement is let
// run, and waits for the acts a little longer than a page would.
constexpr int IndexLockWaitMs = 5000;

}  // namespace

bool QuizaServUpgradeSchema(platform::db::Connection& Connection, std::string* Failure) {
  const platform::db::SessionLimits Kept = Connection.limits();
  // SQLite has no statement time-out, and a new lock wait would open its connection again.
  const bool Longer = Connection.engine() == platform::db::Engine::PostgreSQL;
  bool Made = false;
  try {
    if (Longer) {
      platform::db::SessionLimits Long = Kept;
      Long.statementMs = 0;
      Long.lockWaitMs = std::max(Kept.lockWaitMs, IndexLockWaitMs);
      Connection.SetLimits(Long);
    }
    Connection.ExecuteDirect(CreatePersonActsIndex);
    Made = true;
  } catch (const std::exception& Error) {
    if (Failure != nullptr) {
      *Failure = Error.what();
    }
  }
  if (Longer) {
    try {
      Connection.SetLimits(Kept);
    } catch (const std::exception& Error) {
      if (Failure != nullptr && Made) {
        *Failure = Error.what();
      }
      return false;
    }
  }
  return Made;
}
