#include "platform/db/Connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <odbcinst.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/db/DatabaseWait.h"
#include "platform/db/DbText.h"
#include "platform/db/LibpqOptions.h"
#include "platform/db/LocalTimeZone.h"
#include "platform/db/OdbcHandles.h"
#include "platform/db/Query.h"
#include "platform/db/Reconnector.h"
#include "platform/db/StallWatch.h"

namespace platform::db {

namespace odbc {

std::vector<DiagRecord> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DiagRecord> records;
  if (handle == SQL_NULL_HANDLE)
    return records;
  for (SQLSMALLINT i = 1; i < 100; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::u16string text(1024, u'\0');
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native,
                                  reinterpret_cast<SQLWCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.assign(static_cast<std::size_t>(length) + 1, u'\0');
      rc = SQLGetDiagRecW(handleType, handle, i, state, &native,
                          reinterpret_cast<SQLWCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc))
      break;
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
    DiagRecord r;
    r.text = Utf16ToUtf8(text);
    r.nativeCode = native;
    r.sqlState = Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(state), 5));
    records.push_back(std::move(r));
  }
  return records;
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
    return;
  auto records = Diagnostics(handleType, handle);
  std::string message = records.empty() ? std::string(what) + " failed" : records.front().text;
  throw DbError(message, std::move(records));
}

void RunToEnd(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  Check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
  if (columns <= 0)
    return;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      return;
    Check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
  }
}

}  // namespace odbc

namespace {

// Marks the session as being prepared for as long as it lives, so that no statement run meanwhile
// tries to reopen it.
class OpeningSession {
 public:
  explicit OpeningSession(bool& flag) : flag_(flag) { flag_ = true; }
  ~OpeningSession() { flag_ = false; }
  OpeningSession(const OpeningSession&) = delete;
  OpeningSession& operator=(const OpeningSession&) = delete;

 private:
  bool& flag_;
};

bool HasOdbcSpecials(const std::string& s) {
  return s.find_first_of(";{}") != std::string::npos;
}

// A value the driver manager takes literally: braces around it, "}" doubled.
std::string QuoteAttribute(const std::string& s) {
  if (!HasOdbcSpecials(s))
    return s;
  std::string out = "{";
  for (char c : s) {
    out += c;
    if (c == '}')
      out += '}';
  }
  out += '}';
  return out;
}

}  // namespace

std::string BuildConnectionString(const ConnectionParams& params) {
  if (HasOdbcSpecials(params.dataSource))
    throw DbError("Недопустимое имя источника данных (символы ; { } в нём невозможны): " +
                  params.dataSource);
  std::string s = "DSN=" + params.dataSource + ";";
  if (!params.user.empty())
    s += "UID=" + QuoteAttribute(params.user) + ";";
  if (!params.password.empty())
    s += "PWD=" + QuoteAttribute(params.password) + ";";
  return s;
}

struct Connection::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  std::set<int> newSockets;  // sockets that appeared while connecting
  SocketIdentity socket;     // the server connection's socket, when found
  int serverPort = 0;        // the data source's PostgreSQL port
};

namespace {

// A statement of a session with a statement time-out is cut this long after it, should the
// server not end it itself (a server that no longer answers at all).
constexpr int kStallGraceMs = 2000;

// After a failed reopen: the least time from one attempt's start to the next's, doubled after each
// failed one up to the connect time-out; and how long a statement waits for an attempt under way.
// A database that is back answers within it; one that is not costs the statement no more.
constexpr int kFirstRetryMs = 250;
constexpr int kRetryWaitMs = 500;

// The Unix socket of a PostgreSQL server on that port: its name ends in ".s.PGSQL." and the port.
bool IsPostgresSocketPath(const sockaddr_storage& peer, int port) {
  if (peer.ss_family != AF_UNIX)
    return false;
  const std::string path = reinterpret_cast<const sockaddr_un&>(peer).sun_path;
  const std::string name = ".s.PGSQL." + std::to_string(port);
  return path.size() >= name.size() &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// The driver manager's ini files and psqlODBC's connect (it switches the process locale with
// setlocale) are not safe from two threads at once; connecting is rare, so every connection opens
// one at a time.
std::mutex& ConnectMutex() {
  static std::mutex mutex;
  return mutex;
}

// What the data source's entry in the ini files says of the key, or the empty text.
std::string DataSourceValue(const std::string& dataSource, const char* key) {
  char value[1024] = {};
  SQLGetPrivateProfileString(dataSource.c_str(), key, "", value, sizeof value, "odbc.ini");
  return value;
}

// TCP keepalive of a PostgreSQL connection, in seconds: a server host that vanished while the
// connection was idle is noticed before the next statement waits for it.
constexpr int kKeepaliveIdleSeconds = 30;
constexpr int kKeepaliveIntervalSeconds = 10;

// What the session needs from its first statement on, in the connection string, so that no step
// of opening waits without limit, not even the driver's own queries while it connects. Each
// driver takes its own attributes and ignores the other's.
//  - SQLite: the busy wait. The driver tries a statement that found the database locked once
//    more, after a second full wait: each wait is half the lock wait (1 ms at least; the driver
//    takes 0 for its default of many minutes).
//  - PostgreSQL: lock_timeout and statement_timeout as the server's start-up options, added to
//    the data source's own (libpq's "options" within psqlODBC's Pqopt: libpq keeps only the last
//    "options" keyword, so a second one would drop the data source's search path or the like),
//    unacknowledged data and keepalives over TCP. The connect itself is bounded by the login
//    time-out, which psqlODBC hands to libpq as its connect_timeout.
std::string SessionAttributes(const std::string& dataSource, const SessionLimits& limits) {
  std::string s = "Timeout=" + std::to_string(std::max(1, (limits.lockWaitMs + 1) / 2)) + ";";
  LibpqKeywords further;
  if (limits.connectMs > 0)
    further.emplace_back("tcp_user_timeout", std::to_string(limits.connectMs));
  const std::string pqopt = MergeLibpqOptions(
      DataSourceValue(dataSource, "Pqopt"),
      "-c lock_timeout=" + std::to_string(std::max(limits.lockWaitMs, 0)) +
          " -c statement_timeout=" + std::to_string(std::max(limits.statementMs, 0)),
      further);
  std::string quoted;
  for (char c : pqopt) {
    quoted += c;
    if (c == '}')
      quoted += '}';
  }
  s += "Pqopt={" + quoted + "};";
  s += "KeepaliveTime=" + std::to_string(kKeepaliveIdleSeconds) + ";";
  s += "KeepaliveInterval=" + std::to_string(kKeepaliveIntervalSeconds) + ";";
  // sqliteodbc steps the statement as it is fetched instead of copying the whole result first:
  // a large read without parameters (the results window's rows) takes about two thirds of the
  // time and none of the memory of a copy. So stepped, a statement with a result runs only as far
  // as it is fetched (odbc::RunToEnd), and one the driver takes for a query that returns nothing
  // (a PRAGMA that writes, a WITH before an INSERT) does not run at all: the layer runs none.
  // psqlODBC's reading through a cursor (UseDeclareFetch) stays off: it wraps every query in a
  // transaction and a cursor, four round trips instead of one, and the employee page took six
  // times as long. A data source that says otherwise keeps its own setting.
  if (DataSourceValue(dataSource, "StepAPI").empty())
    s += "StepAPI=1;";
  return s;
}

// The port a PostgreSQL data source connects to over TCP.
int DataSourcePort(const std::string& dataSource) {
  const std::string port = DataSourceValue(dataSource, "Port");
  char* end = nullptr;
  const long value = std::strtol(port.c_str(), &end, 10);
  return port.empty() || *end != '\0' ? 5432 : static_cast<int>(value);
}

// Whether a socket is connected to a PostgreSQL server: its Unix socket, or that TCP port.
bool IsPostgresServerSocket(int fd, int port) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return false;
  if (peer.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port;
  if (peer.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port) == port;
  return IsPostgresSocketPath(peer, port);
}

int LocalPort(int fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return -1;
  if (local.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
  if (local.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
  return -1;
}

}  // namespace

Connection::Connection() : h_(std::make_unique<Handles>()) {}

Connection::~Connection() {
  try {
    Close();
  } catch (...) {
    // A destructor reports nothing; the driver has released the connection either way.
  }
  if (h_->dbc != SQL_NULL_HDBC)
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
  if (h_->env != SQL_NULL_HENV)
    SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
}

void* Connection::handle() const {
  return h_->dbc;
}

bool Connection::IsOpen() const {
  return h_->connected;
}

int Connection::OpenLimitMs() const {
  return limits_.connectMs + std::max(limits_.lockWaitMs, 0) + kStallGraceMs;
}

void Connection::Open(const ConnectionParams& params) {
  lastErrors_.clear();
  reconnector_.reset();
  Close();
  std::string connectionString = BuildConnectionString(params);
  std::set<int> before;
  int port = 0;
  {
    const std::lock_guard lock(ConnectMutex());
    connectionString += SessionAttributes(params.dataSource, limits_) + driverOptions_;
    port = DataSourcePort(params.dataSource);
    before = OpenSockets();
  }
  h_->serverPort = port;
  // The whole open, the driver's own queries and the session's set-up included, is bounded:
  // a server that stops answering meanwhile has its new socket shut down, and the open fails.
  const long watch = StallWatch::WatchNewSockets(
      std::move(before), [port](int fd) { return IsPostgresServerSocket(fd, port); },
      StallWatch::Clock::now() + std::chrono::milliseconds(OpenLimitMs()));
  struct EndWatch {
    long ticket;
    ~EndWatch() { StallWatch::Unwatch(ticket); }
  } endWatch{watch};
  Connect(connectionString, params.dataSource);
  try {
    PrepareSession();
  } catch (const DbError& e) {
    Close();
    lastErrors_ = e.records();
    throw;
  }
  params_ = params;
  down_ = false;
  downError_.reset();
}

void Connection::Connect(const std::string& connectionString, const std::string& dataSource) {
  if (h_->env == SQL_NULL_HENV) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env)))
      throw DbError("Не удалось создать окружение ODBC");
    SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (h_->dbc != SQL_NULL_HDBC) {
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    h_->dbc = SQL_NULL_HDBC;
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
    lastErrors_ = odbc::Diagnostics(SQL_HANDLE_ENV, h_->env);
    throw DbError("Не удалось создать подключение ODBC", lastErrors_);
  }
  if (limits_.connectMs > 0) {
    const auto seconds = static_cast<SQLULEN>((limits_.connectMs + 999) / 1000);
    SQLSetConnectAttrW(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  }
  std::u16string in = Utf8ToUtf16(connectionString);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQL_ERROR;
  {
    std::lock_guard lock(ConnectMutex());
    // The driver does not tell its socket; the one that appears while it connects is it (one
    // connection opens at a time; PrepareSession picks it among others made meanwhile).
    const std::set<int> before = OpenSockets();
    rc = SQLDriverConnectW(h_->dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                           static_cast<SQLSMALLINT>(in.size()), out,
                           static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]), &outLength,
                           SQL_DRIVER_NOPROMPT);
    h_->newSockets.clear();
    h_->socket = {};
    if (SQL_SUCCEEDED(rc)) {
      for (int fd : OpenSockets()) {
        if (before.count(fd) == 0)
          h_->newSockets.insert(fd);
      }
    }
  }
  if (!SQL_SUCCEEDED(rc)) {
    lastErrors_ = odbc::Diagnostics(SQL_HANDLE_DBC, h_->dbc);
    const std::string message = lastErrors_.empty()
                                    ? "Не удалось подключиться к источнику данных " + dataSource
                                    : lastErrors_.front().text;
    throw DbError(message, lastErrors_);
  }
  h_->connected = true;
  inTransaction_ = false;
  statementsInTransaction_ = 0;
  lost_ = false;

  SQLWCHAR name[128] = {};
  SQLSMALLINT nameLength = 0;
  engine_ = Engine::Other;
  if (SQL_SUCCEEDED(SQLGetInfoW(h_->dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength))) {
    const std::string dbms = Utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
    if (NamesEqualIgnoreCase(dbms.substr(0, 6), "SQLite"))
      engine_ = Engine::SQLite;
    if (NamesEqualIgnoreCase(dbms.substr(0, 10), "PostgreSQL"))
      engine_ = Engine::PostgreSQL;
  }
}

void Connection::Reopen() {
  const ConnectionParams params = params_;
  // A dead connection cannot roll back; the database has ended its transaction already.
  inTransaction_ = false;
  Open(params);
}

void Connection::PrepareSession() {
  const OpeningSession opening(opening_);
  if (engine_ == Engine::SQLite) {
    // The schema's keys and cascades hold on every connection, whatever the data source says;
    // a commit reaches the disk before it is reported (WAL with NORMAL may lose the last ones
    // in a power cut).
    ExecuteOnce("PRAGMA foreign_keys = ON");
    ExecuteOnce("PRAGMA synchronous = FULL");
  } else if (engine_ == Engine::PostgreSQL) {
    // Act and plan times are written from the program's clock; "now" in the views must read
    // the same clock, not the server's zone.
    const std::string zone = LocalTimeZoneName();
    bool zoneSet = false;
    if (!zone.empty()) {
      try {
        Query set(*this, "select set_config('TimeZone', ?, false)");
        set.SetParams({zone});
        set.Open();
        zoneSet = true;
      } catch (const DbError&) {
        // A zone name the server does not know: the offset below.
      }
    }
    if (!zoneSet) {
      Query set(*this, "select set_config('TimeZone', ?, false)");
      set.SetParams({LocalUtcOffsetZone()});
      set.Open();
    }
    FindServerSocket();
  }
}

void Connection::FindServerSocket() {
  std::optional<int> clientPort;
  std::vector<int> toServerPort;
  bool found = false;
  for (int fd : h_->newSockets) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
      continue;
    bool ours = IsPostgresSocketPath(peer, h_->serverPort);
    if (!ours && (peer.ss_family == AF_INET || peer.ss_family == AF_INET6)) {
      if (IsPostgresServerSocket(fd, h_->serverPort))
        toServerPort.push_back(fd);
      if (!clientPort) {
        Dataset rows = Query(*this, "select inet_client_port() as P").Open();
        clientPort = rows.Get(std::size_t{0}).IsNull()
                         ? -1
                         : static_cast<int>(rows.Get(std::size_t{0}).AsInteger());
      }
      ours = LocalPort(fd) == *clientPort;
    }
    if (ours) {
      h_->socket = IdentifySocket(fd);
      found = true;
      break;
    }
  }
  // Behind a proxy or a pooler the server sees the proxy's port, not ours: the one new socket to
  // the data source's port is the connection's.
  if (!found && toServerPort.size() == 1)
    h_->socket = IdentifySocket(toServerPort.front());
  h_->newSockets.clear();
}

int Connection::StallLimitMs() const {
  return limits_.statementMs > 0 ? limits_.statementMs + kStallGraceMs : 0;
}

void Connection::ApplyLimits() {
  if (!h_->connected)
    return;
  if (engine_ == Engine::PostgreSQL) {
    Query set(*this,
              "select set_config('lock_timeout', ?, false) as L, "
              "set_config('statement_timeout', ?, false) as S");
    set.SetParams({std::to_string(std::max(limits_.lockWaitMs, 0)),
                   std::to_string(std::max(limits_.statementMs, 0))});
    set.Open();
  }
}

void Connection::SetLimits(const SessionLimits& limits) {
  const bool reconnect = engine_ == Engine::SQLite && limits.lockWaitMs != limits_.lockWaitMs;
  limits_ = limits;
  if (!h_->connected)
    return;
  if (reconnect && !inTransaction_) {
    Reopen();
    return;
  }
  const OpeningSession opening(opening_);
  ApplyLimits();
}

bool Connection::IsConnectionLost(const DbError& error) const {
  for (const DiagRecord& r : error.records()) {
    // Class 08, and the server ending the session: an administrator or a shutdown (57P01), a
    // crash of another backend (57P02), a server still starting (57P03).
    if (r.sqlState.rfind("08", 0) == 0 || r.sqlState.rfind("57P0", 0) == 0)
      return true;
  }
  if (!h_->connected || h_->dbc == SQL_NULL_HDBC)
    return false;
  // psqlODBC reports a server that went away under a statement as the statement's own error
  // (HY000); the socket tells.
  if (SocketClosed(h_->socket))
    return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttrW(h_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

void Connection::RunStatement(const std::function<void()>& statement) {
  if (opening_) {
    const StallGuard guard(h_->socket, StallLimitMs());
    const DatabaseWait wait;
    statement();
    return;
  }
  if (!h_->connected && !lost_)
    throw DbError("Нет подключения к базе данных");
  bool stalled = false;
  const auto run = [&] {
    {
      const StallGuard guard(h_->socket, StallLimitMs());
      try {
        const DatabaseWait wait;
        statement();
      } catch (const DbError&) {
        stalled = guard.Fired();
        throw;
      }
    }
    if (inTransaction_)
      ++statementsInTransaction_;
  };
  try {
    if (lost_ && !inTransaction_)
      Reconnect(std::chrono::milliseconds(kRetryWaitMs), true);
    const bool retry = !inTransaction_ || statementsInTransaction_ == 0;
    try {
      run();
      return;
    } catch (const DbError& e) {
      if (!stalled && !IsConnectionLost(e))
        throw;
      // A statement the server did not answer within its limit is not run again: the limit is
      // the wait. The driver's words for the socket shut under it would tell of a crash.
      if (stalled) {
        const DbError cut("Сервер базы данных не ответил за " +
                              std::to_string((StallLimitMs() + 999) / 1000) + " с",
                          e.records());
        HandOverReopen(cut);
        throw cut;
      }
      HandOverReopen(e);
      if (!retry)
        throw;
    }
    const bool wasInTransaction = inTransaction_;
    // A server that dropped the connection (a restart) is expected back at once: the statement
    // waits for the whole reopen, as long as the open's own limit.
    Reconnect(std::chrono::milliseconds(OpenLimitMs()), false);
    if (wasInTransaction)
      Begin();
    run();
  } catch (const DbError& e) {
    ++failureCount_;
    lastFailure_ = e.what();
    throw;
  }
}

void Connection::Close() {
  if (!h_->connected)
    return;
  if (inTransaction_) {
    try {
      Rollback();
    } catch (const DbError&) {
      // Disconnecting ends the transaction anyway.
    }
  }
  statements_.Clear();  // the driver frees a connection's statements when it disconnects
  SQLDisconnect(h_->dbc);
  h_->connected = false;
  h_->socket = {};
  inTransaction_ = false;
}

long Connection::ExecuteDirect(const std::string& sql) {
  long rows = -1;
  RunStatement([&] { rows = ExecuteOnce(sql); });
  return rows;
}

long Connection::ExecuteOnce(const std::string& sql) {
  if (!h_->connected)
    throw DbError("Нет подключения к базе данных");
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, h_->dbc, &stmt), SQL_HANDLE_DBC, h_->dbc,
              "SQLAllocHandle");
  struct Free {
    SQLHSTMT s;
    ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, s); }
  } guard{stmt};
  std::u16string text = Utf8ToUtf16(sql);
  odbc::Check(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()),
                             static_cast<SQLINTEGER>(text.size())),
              SQL_HANDLE_STMT, stmt, "SQLExecDirect");
  SQLLEN rows = -1;
  SQLRowCount(stmt, &rows);
  odbc::RunToEnd(stmt);
  return static_cast<long>(rows);
}

// What every transaction's beginning checks: an open connection (or one lost that may be
// reopened) and no transaction already under way.
void Connection::CheckTransactionCanBegin() const {
  if (!h_->connected && !lost_)
    throw DbError("Нет подключения к базе данных");
  if (inTransaction_)
    throw DbError("Транзакция уже начата");
}

// A lost connection is opened again before a transaction begins on it; a failure counts as one.
void Connection::ReopenIfLost() {
  if (!lost_)
    return;
  try {
    Reconnect(std::chrono::milliseconds(kRetryWaitMs), true);
  } catch (const DbError& e) {
    ++failureCount_;
    lastFailure_ = e.what();
    throw;
  }
}

// A statement found the connection dead: the reopen goes to a thread of its own at once, so that a
// database host that does not answer holds no caller for its connect time-out; until an attempt
// ends, the statements fail with this error.
void Connection::HandOverReopen(const DbError& lost) {
  lost_ = true;
  if (!reconnector_)
    reconnector_ = std::make_unique<Reconnector>();
  if (down_)
    return;
  down_ = true;
  downError_ = lost;
  backoffMs_ = 0;
  StartAttempt();
}

void Connection::StartAttempt() {
  attemptStarted_ = std::chrono::steady_clock::now();
  reconnector_->Start(params_, limits_, driverOptions_);
}

// Takes over the connection an attempt opened, waiting for the attempt under way at most `wait`;
// unless `mayStart` is false (the statement that handed the reopen over waits for that one alone),
// an attempt whose time has come, or comes within that wait, is started and waited for. Otherwise
// fails at once with the error of the last attempt. Each statement waits on its own: one that
// comes once the database is back finds the attempt under way about to open, and takes its
// connection. An attempt that fails within the wait is followed by the next when its time comes
// within it: the host may have begun to answer just as the one under way gave up.
void Connection::Reconnect(std::chrono::milliseconds wait, bool mayStart) {
  // A dead connection cannot roll back; the database has ended its transaction already.
  inTransaction_ = false;
  if (!down_ || !reconnector_)
    HandOverReopen(downError_ ? *downError_ : DbError("Нет подключения к базе данных"));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Reconnector::Outcome outcome;
    {
      const DatabaseWait waiting;
      outcome = reconnector_->Take(deadline);
    }
    if (outcome.opened) {
      TakeOver(*outcome.opened);
      return;
    }
    if (outcome.ended)
      NoteFailedAttempt(outcome.error ? *outcome.error : DbError("Нет подключения к базе данных"));
    if (outcome.running || !mayStart || nextAttempt_ > deadline)
      throw *downError_;
    {
      const DatabaseWait waiting;
      std::this_thread::sleep_until(nextAttempt_);
    }
    StartAttempt();
  }
}

// The next attempt begins no sooner than the back-off after the failed one began: on a host that
// refuses at once, attempts grow further apart; on one that does not answer, each attempt lasts
// the connect time-out itself, and the next may follow it at once, so that the host is found again
// as soon as it answers.
void Connection::NoteFailedAttempt(const DbError& error) {
  downError_ = error;
  lastErrors_ = error.records();
  const int longest = std::max(limits_.connectMs > 0 ? limits_.connectMs : 15000, kFirstRetryMs);
  backoffMs_ = backoffMs_ == 0 ? kFirstRetryMs : std::min(backoffMs_ * 2, longest);
  nextAttempt_ = attemptStarted_ + std::chrono::milliseconds(backoffMs_);
}

// Takes the handles of a connection an attempt opened; what is left of the lost one goes to it.
void Connection::TakeOver(Connection& opened) {
  Close();
  opened.statements_.Clear();
  std::swap(h_, opened.h_);
  engine_ = opened.engine_;
  inTransaction_ = false;
  statementsInTransaction_ = 0;
  lost_ = false;
  down_ = false;
  downError_.reset();
  lastErrors_.clear();
  // Limits set while the attempt was under way.
  if (opened.limits_.lockWaitMs != limits_.lockWaitMs ||
      opened.limits_.statementMs != limits_.statementMs) {
    const OpeningSession opening(opening_);
    ApplyLimits();
  }
}

void Connection::BeginTransaction() {
  CheckTransactionCanBegin();
  readTransaction_ = false;
  if (engine_ == Engine::SQLite) {
    // The driver would begin a deferred transaction, which fails instead of waiting when a
    // second writer comes; the statement runs with the driver in auto-commit mode.
    ExecuteDirect("BEGIN IMMEDIATE");
    inTransaction_ = true;
    statementsInTransaction_ = 0;
    return;
  }
  ReopenIfLost();
  Begin();
}

void Connection::BeginReadTransaction() {
  CheckTransactionCanBegin();
  if (engine_ != Engine::SQLite)
    ReopenIfLost();
  readTransaction_ = true;
  try {
    if (engine_ == Engine::SQLite) {
      ExecuteDirect("BEGIN DEFERRED");
      inTransaction_ = true;
      statementsInTransaction_ = 0;
    } else {
      Begin();
    }
  } catch (...) {
    readTransaction_ = false;
    throw;
  }
}

// Ends auto-commit (PostgreSQL and other drivers): the driver begins the transaction with the
// next statement. A read transaction fixes its snapshot with its first read.
void Connection::Begin() {
  if (engine_ == Engine::SQLite) {
    ExecuteOnce(readTransaction_ ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE");
  } else {
    odbc::Check(SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                SQL_HANDLE_DBC, h_->dbc, "SQLSetConnectAttr");
    if (readTransaction_ && engine_ == Engine::PostgreSQL) {
      try {
        ExecuteOnce("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
      } catch (...) {
        SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
        SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        throw;
      }
    }
  }
  inTransaction_ = true;
  statementsInTransaction_ = 0;
}

void Connection::Commit() {
  if (!inTransaction_)
    throw DbError("Нет начатой транзакции");
  if (engine_ == Engine::SQLite) {
    ExecuteOnce("COMMIT");
  } else {
    SQLRETURN rc;
    {
      const StallGuard guard(h_->socket, StallLimitMs());
      const DatabaseWait wait;
      rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_COMMIT);
    }
    odbc::Check(rc, SQL_HANDLE_DBC, h_->dbc, "SQLEndTran");
    odbc::Check(SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                SQL_HANDLE_DBC, h_->dbc, "SQLSetConnectAttr");
  }
  inTransaction_ = false;
}

void Connection::Rollback() {
  if (!inTransaction_)
    throw DbError("Нет начатой транзакции");
  // Whatever happens below, the transaction is over for the caller.
  inTransaction_ = false;
  if (engine_ == Engine::SQLite) {
    ExecuteOnce("ROLLBACK");
  } else {
    SQLRETURN rc;
    {
      const StallGuard guard(h_->socket, StallLimitMs());
      const DatabaseWait wait;
      rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
    }
    SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    odbc::Check(rc, SQL_HANDLE_DBC, h_->dbc, "SQLEndTran");
  }
}

}  // namespace platform::db
