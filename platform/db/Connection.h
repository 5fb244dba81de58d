#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/StatementCache.h"

namespace platform::db {

// The database engines the layer knows apart; Other is any further ODBC driver.
enum class Engine { SQLite, PostgreSQL, Other };

// What a connection is opened with: an ODBC data source and, optionally, a user and a password.
struct ConnectionParams {
  std::string dataSource;
  std::string user;
  std::string password;
};

// Builds the ODBC connection string "DSN=...;UID=...;PWD=...;" (user and password only when not
// empty). A user or password holding ";", "{" or "}" is brace-quoted with "}" doubled; a data
// source name holding one of them is refused with DbError, since the driver manager cannot take it.
std::string BuildConnectionString(const ConnectionParams& params);

// One ODBC connection. Not shared between threads without a lock of the caller's.
//
//   Connection c;
//   c.Open({"QUIZA", "", ""});          // throws DbError; c.LastErrors() keeps the records
//   c.BeginTransaction();
//   Query(c, "insert ...").Execute();
//   c.Commit();                          // or Rollback(); a destroyed connection rolls back
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects with SQLDriverConnect and no prompt. On failure throws DbError whose records are the
  // driver's diagnostics, also kept in LastErrors() until the next attempt.
  void Open(const ConnectionParams& params);
  // Disconnects; an open transaction is rolled back. Harmless when closed.
  void Close();
  bool IsOpen() const;

  // The diagnostics of the last failed Open (empty after a successful one).
  const std::vector<DiagRecord>& LastErrors() const { return lastErrors_; }

  // The engine behind the data source, known once open.
  Engine engine() const { return engine_; }

  // Transactions. On SQLite a transaction begins with BEGIN IMMEDIATE, so that it holds the write
  // lock from the start and a second writer waits (the data source's busy timeout) instead of
  // failing in the middle. Begin inside a transaction, or Commit/Rollback outside one, throw.
  void BeginTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  // Runs a statement without parameters or result (DDL, pragmas); returns the row count or -1.
  long ExecuteDirect(const std::string& sql);

  // The ODBC connection handle (SQLHDBC) for the statement layer.
  void* handle() const;
  // Statements kept prepared on this connection (Query::SetKeepPrepared); emptied on Close.
  StatementCache& statements() { return statements_; }

 private:
  struct Handles;
  std::unique_ptr<Handles> h_;
  std::vector<DiagRecord> lastErrors_;
  Engine engine_ = Engine::Other;
  bool inTransaction_ = false;
  StatementCache statements_;
};

}  // namespace platform::db
