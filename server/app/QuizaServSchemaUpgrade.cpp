#include "server/app/QuizaServSchemaUpgrade.h"

#include <algorithm>
#include <exception>

#include "platform/db/Query.h"

namespace {

constexpr const char* CreatePersonActsIndex =
    "CREATE INDEX IF NOT EXISTS QZ_Act_Person ON QZ_Act (Person_Id, Act_Id)";

// A database of many acts takes longer than a page's statement to index: the statement is let
// run, and waits for the acts a little longer than a page would.
constexpr int IndexLockWaitMs = 5000;

// Whether the database has the index already: made without asking, even "if not exists" takes
// a lock on the acts at every start (on PostgreSQL one that holds every server's runs), and a
// role that does not own the table would fail each time.
bool HasPersonActsIndex(platform::db::Connection& Connection) {
  const char* Sql = Connection.engine() == platform::db::Engine::PostgreSQL
                        ? "select 1 from pg_indexes where schemaname = current_schema() and "
                          "tablename = 'qz_act' and indexname = 'qz_act_person'"
                        : "select 1 from sqlite_master where type = 'index' and "
                          "name = 'QZ_Act_Person' collate nocase";
  platform::db::Query Check(&Connection, Sql);
  return Check.Open().RecordCount() > 0;
}

}  // namespace

bool QuizaServUpgradeSchema(platform::db::Connection& Connection, std::string* Failure) {
  try {
    if (HasPersonActsIndex(Connection)) {
      return true;
    }
  } catch (const std::exception&) {
    // Not known: making it tells.
  }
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
