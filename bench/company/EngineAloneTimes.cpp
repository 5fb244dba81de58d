/*
 * Times how long the database engine alone takes to return the back office's reads, through its
 * own C interface rather than the back office's layer. The constructor opens a private Session to
 * the same database: a read-only SQLite handle on the main file, or a libpq connection to the same
 * PostgreSQL database. Run sends each prepared Query to whichever handle is open, binding the
 * Query's values itself. Every value read is folded into Sink so none is skipped. ResultQueryReads
 * builds the Query list from a result query, one or two texts with its parameters.
 */
#include "bench/company/EngineAloneTimes.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "backoffice/results/QuizaActResultQuery.h"
#include "platform/db/Dataset.h"

namespace company_db {

namespace {

// The types PostgreSQL gets the values in: those the ODBC driver declares for the back office's
// bindings (a date-time goes as the text of a timestamp).
constexpr Oid kInt8 = 20, kFloat8 = 701, kVarchar = 1043, kTimestamp = 1114;

// Throws when the variable is unset or empty, so a missing setting stops the run at once rather
// than connecting with a blank key.
std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  if (!Value || !*Value)
    throw std::runtime_error(std::string("no ") + Name + " (source scripts/db-test-env.sh)");
  return Value;
}

// The text with its "?" markers numbered as PostgreSQL wants them ($1, $2, ...); a "?" inside a
// quoted literal or a comment is left alone, as the layer leaves it.
std::string NumberedMarkers(const std::string& Text) {
  std::string Numbered;
  int Marker = 0;
  // Only "?" outside quotes and "--" comments is numbered, so "a = ? and b = '?'" becomes "a = $1
  // and b = '?'". An unclosed quote or a comment on the last line is copied through to the end of
  // the text.
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\'' || C == '"') {
      const std::size_t End = Text.find(C, I + 1);
      const std::size_t Stop = End == std::string::npos ? Text.size() : End + 1;
      Numbered.append(Text, I, Stop - I);
      I = Stop - 1;
    } else if (C == '-' && I + 1 < Text.size() && Text[I + 1] == '-') {
      const std::size_t End = Text.find('\n', I);
      const std::size_t Stop = End == std::string::npos ? Text.size() : End;
      Numbered.append(Text, I, Stop - I);
      // The newline itself is left for the next pass, so it is copied like any other character.
      I = Stop - 1;
    } else if (C == '?') {
      Numbered += '$' + std::to_string(++Marker);
    } else {
      Numbered += C;
    }
  }
  return Numbered;
}

}  // namespace

// Exactly one of Lite and Pg is opened by the constructor, and Run picks the path by testing Lite.
struct EngineAloneTimes::Session {
  sqlite3* Lite = nullptr;
  PGconn* Pg = nullptr;
  // What the values read add up to, so that no read is left out as unused.
  std::uint64_t Sink = 0;

  ~Session() {
    if (Lite)
      sqlite3_close(Lite);
    if (Pg)
      PQfinish(Pg);
  }

  std::size_t RunSqlite(const platform::db::Query& Read) {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Lite, Read.preparedSql().c_str(), -1, &Statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(Lite));
    const std::vector<platform::db::Value>& Values = Read.boundValues();
    for (std::size_t I = 0; I < Values.size(); ++I) {
      const platform::db::Value& Value = Values[I];
      const int Number = static_cast<int>(I + 1);
      if (Value.IsNull()) {
        sqlite3_bind_null(Statement, Number);
      } else if (Value.IsInteger()) {
        sqlite3_bind_int64(Statement, Number, Value.AsInteger());
      } else if (Value.IsFloat()) {
        sqlite3_bind_double(Statement, Number, Value.AsFloat());
      } else {
        const std::string Text = Value.AsString();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so Text may go out of scope when this
        // iteration ends.
        sqlite3_bind_text(Statement, Number, Text.data(), static_cast<int>(Text.size()),
                          SQLITE_TRANSIENT);
      }
    }
    std::size_t Rows = 0;
    int Step;
    while ((Step = sqlite3_step(Statement)) == SQLITE_ROW) {
      ++Rows;
      // Each column is read through the accessor of its stored type, so SQLite does no conversion
      // beyond what the back office's storage needs.
      const int Columns = sqlite3_column_count(Statement);
      for (int Column = 0; Column < Columns; ++Column)
        switch (sqlite3_column_type(Statement, Column)) {
          case SQLITE_INTEGER:
            Sink += static_cast<std::uint64_t>(sqlite3_column_int64(Statement, Column));
            break;
          case SQLITE_FLOAT:
            // Floats are truncated into the sum: 2.7 adds 2.
            Sink += static_cast<std::uint64_t>(sqlite3_column_double(Statement, Column));
            break;
          case SQLITE_NULL:
            break;
          default:
            // Text and blobs add their first byte and their length, so "abc" adds 97 + 3 = 100.
            // This touches the value without copying it.
            if (const unsigned char* Text = sqlite3_column_text(Statement, Column))
              Sink += Text[0] + static_cast<std::uint64_t>(sqlite3_column_bytes(Statement, Column));
        }
    }
    // Finalized before the status check, so the statement is released whether the loop ended in
    // SQLITE_DONE or in an error.
    sqlite3_finalize(Statement);
    if (Step != SQLITE_DONE)
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(Lite));
    return Rows;
  }

  std::size_t RunPostgres(const platform::db::Query& Read) {
    const std::vector<platform::db::Value>& Values = Read.boundValues();
    std::vector<std::string> Texts(Values.size());
    std::vector<const char*> Pointers(Values.size(), nullptr);
    // NULL values keep a null pointer, which libpq sends as SQL NULL, and keep the varchar type.
    std::vector<Oid> Types(Values.size(), kVarchar);
    for (std::size_t I = 0; I < Values.size(); ++I) {
      const platform::db::Value& Value = Values[I];
      if (Value.IsNull())
        continue;
      Types[I] = Value.IsInteger()    ? kInt8
                 : Value.IsFloat()    ? kFloat8
                 : Value.IsDateTime() ? kTimestamp
                                      : kVarchar;
      // Every value goes as text. The type OIDs tell the server how to read it, as the driver's
      // declared types would.
      Texts[I] = Value.AsString();
      Pointers[I] = Texts[I].c_str();
    }
    // A null formats array sends every parameter as text, and the final 0 asks for text results.
    PGresult* Result = PQexecParams(Pg, NumberedMarkers(Read.preparedSql()).c_str(),
                                    static_cast<int>(Values.size()), Types.data(), Pointers.data(),
                                    nullptr, nullptr, 0);
    if (PQresultStatus(Result) != PGRES_TUPLES_OK) {
      const std::string Error = PQresultErrorMessage(Result);
      PQclear(Result);
      throw std::runtime_error("PostgreSQL: " + Error);
    }
    const int Rows = PQntuples(Result);
    const int Columns = PQnfields(Result);
    for (int Row = 0; Row < Rows; ++Row)
      for (int Column = 0; Column < Columns; ++Column)
        if (!PQgetisnull(Result, Row, Column))
          Sink += static_cast<unsigned char>(PQgetvalue(Result, Row, Column)[0]) +
                  static_cast<std::uint64_t>(PQgetlength(Result, Row, Column));
    PQclear(Result);
    return static_cast<std::size_t>(Rows);
  }
};

EngineAloneTimes::EngineAloneTimes(platform::db::Connection& Conn)
    : Session_(std::make_unique<Session>()) {
  if (Conn.engine() == platform::db::Engine::SQLite) {
    // The main database's file, as the engine names it.
    const platform::db::Dataset Files = platform::db::Query(Conn, "PRAGMA database_list").Open();
    std::string File;
    for (std::size_t Row = 0; Row < Files.RecordCount(); ++Row)
      if (Files.ValueAt(Row, 1).AsString() == "main")
        File = Files.ValueAt(Row, 2).AsString();
    if (File.empty() ||
        sqlite3_open_v2(File.c_str(), &Session_->Lite, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("SQLite alone: cannot open " + File);
  } else if (Conn.engine() == platform::db::Engine::PostgreSQL) {
    // The database name comes from the back office's own connection, while host, port and user
    // come from the environment.
    const std::string Database =
        platform::db::Query(Conn, "select current_database()").Open().ValueAt(0, 0).AsString();
    const char* Keys[] = {"host", "port", "user", "dbname", nullptr};
    const std::string Host = Env("QUIZA_TEST_PG_HOST"), Port = Env("QUIZA_TEST_PG_PORT"),
                      User = Env("QUIZA_TEST_PG_USER");
    const char* Values[] = {Host.c_str(), Port.c_str(), User.c_str(), Database.c_str(), nullptr};
    Session_->Pg = PQconnectdbParams(Keys, Values, 0);
    if (PQstatus(Session_->Pg) != CONNECTION_OK)
      throw std::runtime_error(std::string("PostgreSQL alone: ") + PQerrorMessage(Session_->Pg));
    // The back office reads result rows with the planner's look-up cache off (see
    // PlannerLookupCacheOff): the engine alone plans them the same way.
    PQclear(PQexec(Session_->Pg,
                   "select set_config('enable_memoize', 'off', false) "
                   "where current_setting('enable_memoize', true) is not null"));
  } else {
    throw std::runtime_error("the engine alone is measured on SQLite and PostgreSQL only");
  }
}

EngineAloneTimes::~EngineAloneTimes() = default;

EngineAloneTimes::Measure EngineAloneTimes::Run(const std::vector<platform::db::Query>& Reads) {
  Measure Result;
  const auto Start = std::chrono::steady_clock::now();
  // The timed span covers preparing, binding and stepping each read, and the Rows counts are
  // summed across all reads.
  for (const platform::db::Query& Read : Reads)
    Result.Rows += Session_->Lite ? Session_->RunSqlite(Read) : Session_->RunPostgres(Read);
  Result.Milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  return Result;
}

std::vector<platform::db::Query> ResultQueryReads(platform::db::Connection& Conn,
                                                  const QuizaActResultQuery& Result) {
  std::vector<std::string> Texts;
  // PersonsApartSql is consulted only when PersonsApart is set. Its two texts run in order,
  // persons first, then rows.
  if (const auto Apart = Result.PersonsApart ? Result.PersonsApartSql() : std::nullopt)
    Texts = {Apart->Persons, Apart->Rows};
  else
    Texts = {Result.SQL.Text()};
  std::vector<platform::db::Query> Reads;
  for (const std::string& Text : Texts) {
    platform::db::Query& Read = Reads.emplace_back(Conn, Text);
    // As the result query binds them: markers without a value stay NULL.
    for (const auto& [Key, Bound] : Result.SQL.Params)
      if (Read.HasParam(Key))
        Read.SetParam(Key, Bound);
  }
  return Reads;
}

}  // namespace company_db
