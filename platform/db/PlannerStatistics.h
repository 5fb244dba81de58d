#pragma once

namespace platform::db {

class Connection;

// SQLite plans its queries from statistics that it gathers only when told (ANALYZE); without them,
// or with figures from the database's first days, it may scan a large table where an index
// serves. Called after a bulk change: on SQLite it runs "PRAGMA optimize", which analyses the
// tables whose statistics are missing or out of date and leaves the others alone; PostgreSQL
// keeps its statistics itself. A failure is not the caller's: the change is already stored, so it
// is ignored.
void RefreshPlannerStatistics(Connection& connection);

}  // namespace platform::db
