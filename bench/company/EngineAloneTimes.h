#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

class QuizaActResultQuery;

namespace company_db {

// What the database engine itself takes to return the rows of the back office's reads: the same
// texts with the same values, stepped through with the engine's own C interface (SQLite's, or
// libpq, the leanest PostgreSQL client) on a session of its own to the same database. Each read
// is a Query as the back office prepares it, its markers as "?" and one bound value per marker.
class EngineAloneTimes {
 public:
  // A session to the database the connection is open to (SQLite: its file; PostgreSQL: its
  // database on the test server of QUIZA_TEST_PG_HOST, _PORT and _USER).
  explicit EngineAloneTimes(platform::db::Connection& Conn);
  ~EngineAloneTimes();
  EngineAloneTimes(const EngineAloneTimes&) = delete;
  EngineAloneTimes& operator=(const EngineAloneTimes&) = delete;

  struct Measure {
    double Milliseconds = 0;
    std::size_t Rows = 0;  // of every read together
  };
  // Runs the reads one after the other, every value of every row taken in its stored type.
  Measure Run(const std::vector<platform::db::Query>& Reads);

 private:
  struct Session;
  std::unique_ptr<Session> Session_;
};

// The reads a result query's Open makes, with its values: the employees and the rows when the
// employees' columns come apart, else its one text.
std::vector<platform::db::Query> ResultQueryReads(platform::db::Connection& Conn,
                                                  const QuizaActResultQuery& Result);

}  // namespace company_db
