#include "platform/db/PlannerStatistics.h"

#include "platform/db/Connection.h"

namespace platform::db {

void RefreshPlannerStatistics(Connection& connection) {
  if (!connection.IsOpen() || connection.engine() != Engine::SQLite || connection.InTransaction())
    return;
  try {
    connection.ExecuteDirect("PRAGMA optimize");
  } catch (const DbError&) {
    // Busy or read-only: the statistics stay as they were until the next time.
  }
}

}  // namespace platform::db
