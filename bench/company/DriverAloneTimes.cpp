/*
 * Times reading queries straight through the ODBC driver, with no dataset layer in between. The
 * engine decides two sessions: one with the driver's defaults and one with an option for reading
 * in pieces. Run executes all the reads under each session with five binding ways, prints every
 * timing to stderr and keeps the fastest combination. RunFastest then repeats only that
 * combination, so Run must come first.
 */
#include "bench/company/DriverAloneTimes.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/base/FreedMemory.h"
#include "platform/db/Dataset.h"

namespace company_db {

namespace {

// A driver's message for a failed call, as an exception.
[[noreturn]] void Fail(SQLSMALLINT Type, SQLHANDLE Handle, const char* What) {
  // The SQLSTATE buffer holds five characters plus the terminator. The zeroed message buffer
  // yields an empty text if no diagnostic record can be read.
  SQLCHAR State[6] = {};
  SQLCHAR Message[512] = {};
  SQLINTEGER Native = 0;
  SQLSMALLINT Length = 0;
  SQLGetDiagRec(Type, Handle, 1, State, &Native, Message, sizeof Message, &Length);
  throw std::runtime_error(std::string("driver alone: ") + What + ": " +
                           reinterpret_cast<const char*>(Message));
}

void Check(SQLRETURN Rc, SQLSMALLINT Type, SQLHANDLE Handle, const char* What) {
  if (!SQL_SUCCEEDED(Rc))
    Fail(Type, Handle, What);
}

// The widest text cell bound, in bytes; a longer text is cut, as reading it is all that counts.
constexpr SQLULEN kWidestCell = 4096;

}  // namespace

// How a read is bound: every column as its own type (integers, doubles, timestamps; texts as
// UTF-8) or every column as UTF-8 text, RowArray rows a fetch.
using Way = DriverAloneTimes::Way;

struct DriverAloneTimes::Session {
  std::string Options;  // the driver's options added to the connection string
  SQLHENV Env = SQL_NULL_HENV;
  SQLHDBC Dbc = SQL_NULL_HDBC;
  // What the values read add up to, so that no read is left out as unused.
  std::uint64_t Sink = 0;

  // The connection string is "DSN=<source>;" followed by the options. SQL_DRIVER_NOPROMPT makes a
  // failed connect throw instead of asking for details.
  Session(const std::string& DataSource, std::string DriverOptions)
      : Options(std::move(DriverOptions)) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
    SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
    std::string Text = "DSN=" + DataSource + ";" + Options;
    Check(SQLDriverConnect(Dbc, nullptr, reinterpret_cast<SQLCHAR*>(Text.data()),
                           static_cast<SQLSMALLINT>(Text.size()), nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, Dbc, "SQLDriverConnect");
  }
  // The connection is closed before its handle is freed, and the connection handle is freed before
  // the environment that owns it.
  ~Session() {
    SQLDisconnect(Dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, Env);
  }

  // Prepares one read, binds its values, fetches every row in blocks of How.RowArray and returns
  // the row count. The guard frees the statement handle on every exit, including a throw from
  // Check.
  std::size_t Run(const platform::db::Query& Read, const Way& How) {
    SQLHSTMT Stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &Stmt), SQL_HANDLE_DBC, Dbc, "SQLAllocHandle");
    struct Free {
      SQLHSTMT Stmt;
      ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, Stmt); }
    } Guard{Stmt};
    std::string Sql = Read.preparedSql();
    Check(SQLPrepare(Stmt, reinterpret_cast<SQLCHAR*>(Sql.data()),
                     static_cast<SQLINTEGER>(Sql.size())),
          SQL_HANDLE_STMT, Stmt, "SQLPrepare");
    // The values bound as the back office binds them: numbers as such, the rest as text.
    const std::vector<platform::db::Value>& Values = Read.boundValues();
    // Every buffer is sized before any binding so that no element moves. The driver keeps these
    // addresses until SQLExecute reads them.
    std::vector<std::int64_t> Integers(Values.size());
    std::vector<double> Reals(Values.size());
    std::vector<std::string> Texts(Values.size());
    std::vector<SQLLEN> Indicators(Values.size());
    for (std::size_t I = 0; I < Values.size(); ++I) {
      const platform::db::Value& Value = Values[I];
      const auto Number = static_cast<SQLUSMALLINT>(I + 1);
      SQLRETURN Rc;
      if (Value.IsNull()) {
        Indicators[I] = SQL_NULL_DATA;
        Rc = SQLBindParameter(Stmt, Number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr,
                              0, &Indicators[I]);
      } else if (Value.IsInteger()) {
        Integers[I] = Value.AsInteger();
        Rc = SQLBindParameter(Stmt, Number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                              &Integers[I], 0, &Indicators[I]);
      } else if (Value.IsFloat()) {
        Reals[I] = Value.AsFloat();
        Rc = SQLBindParameter(Stmt, Number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                              &Reals[I], 0, &Indicators[I]);
      } else {
        // Date-times are sent as their text but declared as timestamps, so the driver or server
        // does the conversion. The column size is at least 1 even for an empty string.
        Texts[I] = Value.AsString();
        Indicators[I] = static_cast<SQLLEN>(Texts[I].size());
        Rc = SQLBindParameter(Stmt, Number, SQL_PARAM_INPUT, SQL_C_CHAR,
                              Value.IsDateTime() ? SQL_TYPE_TIMESTAMP : SQL_VARCHAR,
                              std::max<SQLULEN>(Texts[I].size(), 1), 0, Texts[I].data(),
                              Indicators[I], &Indicators[I]);
      }
      Check(Rc, SQL_HANDLE_STMT, Stmt, "SQLBindParameter");
    }
    Check(SQLExecute(Stmt), SQL_HANDLE_STMT, Stmt, "SQLExecute");

    SQLSMALLINT Columns = 0;
    SQLNumResultCols(Stmt, &Columns);
    struct Column {
      SQLSMALLINT CType = SQL_C_CHAR;
      SQLLEN Width = 0;
      std::vector<char> Cells;
      std::vector<SQLLEN> Indicators;
    };
    std::vector<Column> Bound(static_cast<std::size_t>(Columns));
    // The block size is set before columns are bound, because each bound buffer must hold RowArray
    // cells. Fetched receives the number of rows each SQLFetch actually returned, which can be
    // fewer on the last block.
    Check(SQLSetStmtAttr(Stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(How.RowArray)), 0),
          SQL_HANDLE_STMT, Stmt, "SQL_ATTR_ROW_ARRAY_SIZE");
    SQLULEN Fetched = 0;
    SQLSetStmtAttr(Stmt, SQL_ATTR_ROWS_FETCHED_PTR, &Fetched, 0);
    for (SQLSMALLINT C = 0; C < Columns; ++C) {
      SQLCHAR Name[256];
      SQLSMALLINT NameLength = 0, Type = 0, Digits = 0, Nullable = 0;
      SQLULEN Size = 0;
      SQLDescribeCol(Stmt, static_cast<SQLUSMALLINT>(C + 1), Name, sizeof Name, &NameLength, &Type,
                     &Size, &Digits, &Nullable);
      Column& Col = Bound[static_cast<std::size_t>(C)];
      // In typed binding, every integer kind, including bits and small integers, is read as a
      // 64-bit integer; every floating kind is read as a double.
      if (How.Typed && (Type == SQL_INTEGER || Type == SQL_BIGINT || Type == SQL_SMALLINT ||
                        Type == SQL_TINYINT || Type == SQL_BIT)) {
        Col.CType = SQL_C_SBIGINT;
        Col.Width = sizeof(SQLBIGINT);
      } else if (How.Typed && (Type == SQL_DOUBLE || Type == SQL_FLOAT || Type == SQL_REAL)) {
        Col.CType = SQL_C_DOUBLE;
        Col.Width = sizeof(double);
      } else if (How.Typed && (Type == SQL_TYPE_TIMESTAMP || Type == SQL_TIMESTAMP)) {
        Col.CType = SQL_C_TYPE_TIMESTAMP;
        Col.Width = sizeof(SQL_TIMESTAMP_STRUCT);
      } else {
        // UTF-8 up to four bytes a character, digits of a number or a date-time's text.
        Col.Width = static_cast<SQLLEN>(Size > 0 && Size * 4 + 1 < kWidestCell ? Size * 4 + 1
                                        : Size > 0                             ? kWidestCell
                                                                               : 64);
        if (Type != SQL_CHAR && Type != SQL_VARCHAR && Type != SQL_WCHAR && Type != SQL_WVARCHAR &&
            Type != SQL_LONGVARCHAR && Type != SQL_WLONGVARCHAR)
          Col.Width = std::max<SQLLEN>(Col.Width, 64);
      }
      // Column-wise binding: each column has RowArray cells of Width bytes, one after another, and
      // one length indicator per row.
      Col.Cells.resize(static_cast<std::size_t>(Col.Width) * How.RowArray);
      Col.Indicators.resize(How.RowArray);
      Check(SQLBindCol(Stmt, static_cast<SQLUSMALLINT>(C + 1), Col.CType, Col.Cells.data(),
                       Col.Width, Col.Indicators.data()),
            SQL_HANDLE_STMT, Stmt, "SQLBindCol");
    }
    std::size_t Rows = 0;
    for (;;) {
      const SQLRETURN Rc = SQLFetch(Stmt);
      if (Rc == SQL_NO_DATA)
        break;
      Check(Rc, SQL_HANDLE_STMT, Stmt, "SQLFetch");
      // Only the first row of each block feeds Sink, which is enough to make every fetch's result
      // used.
      Rows += Fetched;
      for (const Column& Col : Bound)
        Sink += static_cast<std::uint64_t>(Col.Indicators[0]) +
                static_cast<unsigned char>(Col.Cells[0]);
    }
    // Closes the cursor before the guard frees the statement.
    SQLCloseCursor(Stmt);
    return Rows;
  }
};

DriverAloneTimes::DriverAloneTimes(platform::db::Connection& Conn, const std::string& DataSource) {
  // Both engines get two sessions, the defaults first, so session index 0 is always the default
  // one.
  const bool SQLite = Conn.engine() == platform::db::Engine::SQLite;
  // sqliteodbc reads a whole result into memory at its execute unless it steps the statement
  // (StepAPI); psqlODBC reads it whole too unless it fetches through a cursor in pieces
  // (UseDeclareFetch, Fetch rows a piece).
  const std::vector<std::string> Options =
      SQLite ? std::vector<std::string>{"", "StepAPI=1;"}
             : std::vector<std::string>{"", "UseDeclareFetch=1;Fetch=10000;"};
  for (const std::string& Option : Options)
    Sessions_.push_back(std::make_unique<Session>(DataSource, Option));
}

DriverAloneTimes::~DriverAloneTimes() = default;

// Ten timed runs, two sessions by five ways. When GivenBack is set, each run is preceded by
// platform::GiveBackFreedMemory outside the timing. A combination replaces the best only if it is
// strictly faster, so ties keep the earlier one. The empty Way marks that no run has been taken
// yet. A name reads like "text bindings, 64 rows a fetch, StepAPI=1;".
DriverAloneTimes::Measure DriverAloneTimes::Run(const std::vector<platform::db::Query>& Reads,
                                                const std::string& What, bool GivenBack) {
  const std::vector<Way> Ways = {{true, 256}, {false, 1}, {false, 64}, {false, 256}, {false, 1024}};
  Measure Best;
  for (std::size_t S = 0; S < Sessions_.size(); ++S)
    for (const Way& How : Ways) {
      const auto& Session = Sessions_[S];
      if (GivenBack)
        platform::GiveBackFreedMemory();
      const auto Start = std::chrono::steady_clock::now();
      std::size_t Rows = 0;
      for (const platform::db::Query& Read : Reads)
        Rows += Session->Run(Read, How);
      const double Ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
              .count();
      const std::string Name = std::string(How.Typed ? "typed" : "text") + " bindings, " +
                               std::to_string(How.RowArray) + " rows a fetch" +
                               (Session->Options.empty() ? "" : ", " + Session->Options);
      std::fprintf(stderr, "%s driver alone, %s: %.1f ms, %zu rows\n", What.c_str(), Name.c_str(),
                   Ms, Rows);
      if (Best.Way.empty() || Ms < Best.Milliseconds) {
        Best = {Ms, Rows, Name};
        FastestSession_ = S;
        FastestWay_ = How;
      }
    }
  return Best;
}

// Repeats the reads once with the session and way the last Run found fastest and returns only the
// elapsed milliseconds.
double DriverAloneTimes::RunFastest(const std::vector<platform::db::Query>& Reads, bool GivenBack) {
  if (GivenBack)
    platform::GiveBackFreedMemory();
  const auto Start = std::chrono::steady_clock::now();
  for (const platform::db::Query& Read : Reads)
    Sessions_[FastestSession_]->Run(Read, FastestWay_);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
      .count();
}

}  // namespace company_db
