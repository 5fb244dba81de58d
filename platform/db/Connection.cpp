#include "platform/db/Connection.h"

#include <mutex>

#include "platform/db/DbText.h"
#include "platform/db/OdbcHandles.h"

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

}  // namespace odbc

namespace {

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
    throw DbError("Invalid data source name: " + params.dataSource);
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
};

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

void Connection::Open(const ConnectionParams& params) {
  lastErrors_.clear();
  Close();
  const std::string connectionString = BuildConnectionString(params);
  if (h_->env == SQL_NULL_HENV) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env)))
      throw DbError("Cannot allocate the ODBC environment");
    SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (h_->dbc != SQL_NULL_HDBC) {
    SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    h_->dbc = SQL_NULL_HDBC;
  }
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
    lastErrors_ = odbc::Diagnostics(SQL_HANDLE_ENV, h_->env);
    throw DbError("Cannot allocate an ODBC connection", lastErrors_);
  }
  std::u16string in = Utf8ToUtf16(connectionString);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  SQLRETURN rc = SQL_ERROR;
  {
    // psqlODBC switches the process locale (setlocale) while it connects, which is not safe
    // from two threads at once; connecting is rare, so every driver connects one at a time.
    static std::mutex connectMutex;
    std::lock_guard lock(connectMutex);
    rc = SQLDriverConnectW(h_->dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                           static_cast<SQLSMALLINT>(in.size()), out,
                           static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]), &outLength,
                           SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) {
    lastErrors_ = odbc::Diagnostics(SQL_HANDLE_DBC, h_->dbc);
    const std::string message = lastErrors_.empty()
                                    ? "Cannot connect to the data source " + params.dataSource
                                    : lastErrors_.front().text;
    throw DbError(message, lastErrors_);
  }
  h_->connected = true;
  inTransaction_ = false;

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
  // SQLite checks foreign keys only when a connection asks for it, and a data source need not
  // carry the driver's option: the schema's keys and cascades hold on every connection.
  if (engine_ == Engine::SQLite) {
    try {
      ExecuteDirect("PRAGMA foreign_keys = ON");
    } catch (const DbError& e) {
      Close();
      lastErrors_ = e.records();
      throw;
    }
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
  inTransaction_ = false;
}

long Connection::ExecuteDirect(const std::string& sql) {
  if (!h_->connected)
    throw DbError("The connection is not open");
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
  return static_cast<long>(rows);
}

void Connection::BeginTransaction() {
  if (!h_->connected)
    throw DbError("The connection is not open");
  if (inTransaction_)
    throw DbError("A transaction is already active");
  if (engine_ == Engine::SQLite) {
    // The driver would begin a deferred transaction, which fails instead of waiting when a
    // second writer comes; the statement runs with the driver in auto-commit mode.
    ExecuteDirect("BEGIN IMMEDIATE");
  } else {
    odbc::Check(SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                SQL_HANDLE_DBC, h_->dbc, "SQLSetConnectAttr");
  }
  inTransaction_ = true;
}

void Connection::Commit() {
  if (!inTransaction_)
    throw DbError("No transaction is active");
  if (engine_ == Engine::SQLite) {
    ExecuteDirect("COMMIT");
  } else {
    odbc::Check(SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_COMMIT), SQL_HANDLE_DBC, h_->dbc,
                "SQLEndTran");
    odbc::Check(SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                SQL_HANDLE_DBC, h_->dbc, "SQLSetConnectAttr");
  }
  inTransaction_ = false;
}

void Connection::Rollback() {
  if (!inTransaction_)
    throw DbError("No transaction is active");
  // Whatever happens below, the transaction is over for the caller.
  inTransaction_ = false;
  if (engine_ == Engine::SQLite) {
    ExecuteDirect("ROLLBACK");
  } else {
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
    SQLSetConnectAttrW(h_->dbc, SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    odbc::Check(rc, SQL_HANDLE_DBC, h_->dbc, "SQLEndTran");
  }
}

}  // namespace platform::db
