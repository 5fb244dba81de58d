#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/StatementCache.h"

namespace platform::db {

class Reconnector;

// The database engines the layer knows apart; Other is any further ODBC driver.
enum class Engine { SQLite, PostgreSQL, Other };

// What a connection is opened with: an ODBC data source and, optionally, a user and a password.
struct ConnectionParams {
  std::string dataSource;
  std::string user;
  std::string password;
};

// How long a session may wait, set on the database each time the connection opens. A page or a
// window must never wait without limit behind another session's lock or a database that stopped
// answering.
struct SessionLimits {
  // A statement waits at most this long for a lock another session holds: SQLite's busy
  // time-out, PostgreSQL's lock_timeout. A wait that runs out fails the statement.
  int lockWaitMs = 10000;
  // PostgreSQL's statement_timeout; 0: none. With a time-out, a statement on a server that no
  // longer answers at all (its own time-out cannot fire) is cut by the program a little later,
  // and fails as a lost connection.
  int statementMs = 0;
  // Connecting (the driver's login time-out, whole seconds, rounded up; libpq takes 2 s at
  // least), and how long data sent to a PostgreSQL server over TCP may go unacknowledged.
  int connectMs = 15000;
};

// Builds the ODBC connection string "DSN=...;UID=...;PWD=...;" (user and password only when not
// empty). A user or password holding ";", "{" or "}" is brace-quoted with "}" doubled; a data
// source name holding one of them is refused with DbError, since the driver manager cannot take it.
// Open adds the session's limits to it.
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

  // Connects with SQLDriverConnect and no prompt, then prepares the session: SQLite's foreign
  // keys and a durable commit (synchronous=FULL: an act that was reported stored survives a power
  // cut), and PostgreSQL's time zone set to the program's own, so that "now" in the views is the
  // clock the program writes its times with. The limits below go into the connection string, so
  // that they hold from the driver's first statement, and the whole open is watched: it ends,
  // opened or failed, within the connect time-out and one lock wait (and a little more). On
  // failure throws DbError whose records are the driver's diagnostics, also kept in LastErrors()
  // until the next attempt.
  void Open(const ConnectionParams& params);
  // Opens again with the values of the last successful Open (after a database restart).
  void Reopen();
  // Disconnects; an open transaction is rolled back. Harmless when closed.
  void Close();
  bool IsOpen() const;

  // Attributes for the driver added to the connection string of every open from the next on
  // ("Key=value;" each), after the session's own: a session that reads differently from the
  // program's other sessions (psqlODBC's reading through a cursor in pieces).
  void SetDriverOptions(std::string options) { driverOptions_ = std::move(options); }
  const std::string& driverOptions() const { return driverOptions_; }

  // The values of the last successful Open, a login typed at the start included.
  const ConnectionParams& params() const { return params_; }

  // The diagnostics of the last failed Open (empty after a successful one).
  const std::vector<DiagRecord>& LastErrors() const { return lastErrors_; }

  // The engine behind the data source, known once open.
  Engine engine() const { return engine_; }

  // The limits of the session; set on an open connection, they apply at once (an SQLite
  // connection outside a transaction is opened again for a new lock wait).
  void SetLimits(const SessionLimits& limits);
  const SessionLimits& limits() const { return limits_; }

  // Runs one statement of the layer. When it fails because the connection is dead (SQLSTATE
  // class 08, the server ending the session, the driver says so, or the server's socket is
  // closed), the connection is opened again on a thread of its own, begun at once, and the
  // statement waits for that reopen and runs once more: outside a transaction, or as the first
  // statement of one (which is then begun again). Inside a transaction that has done work the
  // error goes to the caller, and the next statement after it takes the reopen; so does a
  // statement that was cut for running past its time-out on a server that stopped answering.
  // While the connection is down, a statement waits for an attempt under way half a second at
  // most, then fails with the error of the lost statement or the last failed attempt; when none
  // is under way it starts the next one once its time has come (attempts begin ever further
  // apart, up to the connect time-out), and fails at once before. A database that is back is so
  // used by the first statement after it, and a database host that does not answer costs a
  // statement no more than that half second. The waits for the server are told to the calling
  // thread's DatabaseWaitHandler. A statement that fails for good counts in FailureCount().
  void RunStatement(const std::function<void()>& statement);
  // Statements that failed for good on this connection, and the text of the last one: a caller
  // that turns errors into "no" can still tell a failing database from an answer.
  unsigned long FailureCount() const { return failureCount_; }
  const std::string& LastFailure() const { return lastFailure_; }
  // True when the error says that the connection to the database is gone.
  bool IsConnectionLost(const DbError& error) const;

  // Transactions. On SQLite a transaction begins with BEGIN IMMEDIATE, so that it holds the write
  // lock from the start and a second writer waits (the data source's busy timeout) instead of
  // failing in the middle. Begin inside a transaction, or Commit/Rollback outside one, throw.
  void BeginTransaction();
  // A transaction that only reads and sees the whole database as it was at its first read, while
  // other sessions go on writing: on SQLite a deferred BEGIN (no write lock; in WAL mode writers
  // are not held up), on PostgreSQL REPEATABLE READ, READ ONLY. Ended by Commit or Rollback.
  void BeginReadTransaction();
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
  void Connect(const std::string& connectionString, const std::string& dataSource);
  long ExecuteOnce(const std::string& sql);
  void PrepareSession();
  void FindServerSocket();
  int StallLimitMs() const;
  int OpenLimitMs() const;
  void ApplyLimits();
  void Begin();
  void CheckTransactionCanBegin() const;
  void ReopenIfLost();
  void HandOverReopen(const DbError& lost);
  void StartAttempt();
  void Reconnect(std::chrono::milliseconds wait, bool mayStart);
  void TakeOver(Connection& opened);
  void NoteFailedAttempt(const DbError& error);

  std::unique_ptr<Handles> h_;
  std::vector<DiagRecord> lastErrors_;
  ConnectionParams params_;  // of the last successful Open
  std::string driverOptions_;
  SessionLimits limits_;
  Engine engine_ = Engine::Other;
  bool inTransaction_ = false;
  bool readTransaction_ = false;  // the open transaction was begun by BeginReadTransaction
  int statementsInTransaction_ = 0;
  bool lost_ = false;     // a statement found the connection dead
  bool opening_ = false;  // the session is being prepared: no reopen from inside
  unsigned long failureCount_ = 0;
  std::string lastFailure_;
  StatementCache statements_;
  // After a reopen failed: the attempts made since on a thread of their own, the error statements
  // fail with meanwhile, and when the next attempt may begin.
  bool down_ = false;
  std::unique_ptr<Reconnector> reconnector_;
  std::optional<DbError> downError_;
  int backoffMs_ = 0;  // 0: no attempt has failed since the connection was lost
  std::chrono::steady_clock::time_point attemptStarted_;
  std::chrono::steady_clock::time_point nextAttempt_;
};

}  // namespace platform::db
