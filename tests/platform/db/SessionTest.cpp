// What every connection sets on its session when it opens: a durable commit, the program's time
// zone for "now", and bounded waits behind another session's lock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/LocalTimeZone.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DbSession : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override { db_ = std::make_unique<TestDatabase>(GetParam()); }
  std::unique_ptr<TestDatabase> db_;
};

std::string Text(Connection& c, const std::string& sql) {
  Dataset rows = Query(c, sql).Open();
  return rows.Get(std::size_t{0}).AsString();
}

// Sets TZ for the test and puts back what was there.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

std::time_t LocalSeconds(const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

// The data source asks for synchronous=NORMAL (scripts and setup wrote it so): a commit in WAL
// mode could then be lost in a power cut after the page said "stored".
TEST_P(DbSession, CommitsReachTheDiskBeforeTheyAreReported) {
  auto c = db_->Connect();
  if (GetParam() == DbEngine::SQLite) {
    EXPECT_EQ(Text(*c, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Text(*c, "PRAGMA synchronous"), "2");  // FULL
  } else {
    EXPECT_EQ(Text(*c, "select current_setting('synchronous_commit')"), "on");
    EXPECT_EQ(Text(*c, "select current_setting('fsync')"), "off")
        << "the test cluster runs without fsync; the session setting is what counts";
  }
}

// SQLite enforces the schema's keys and cascades only on a session that asks for them; the
// driver must not skip the request as a statement without rows.
TEST_P(DbSession, TheSchemasKeysHoldOnEverySession) {
  if (GetParam() != DbEngine::SQLite)
    GTEST_SKIP() << "PostgreSQL always enforces them";
  auto c = db_->Connect();
  EXPECT_EQ(Text(*c, "PRAGMA foreign_keys"), "1");
}

// The program's clock and the database's "now" agree however far the program's zone is from the
// server's: views compare plan ends, written from the program's clock, with "now".
TEST_P(DbSession, NowIsTheProgramsLocalTime) {
  for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "<+0530>-05:30"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone tz(zone);
    auto c = db_->Connect();
    const std::string sql = GetParam() == DbEngine::SQLite
                                ? "select datetime('now', 'localtime') as N"
                                : "select LOCALTIMESTAMP(0) as N";
    Dataset rows = Query(*c, sql).Open();
    const std::time_t database = LocalSeconds(rows.AsDateTime("N"));
    const std::time_t program = std::time(nullptr);
    EXPECT_LT(std::abs(static_cast<long>(program - database)), 120L);
  }
}

TEST(LocalTimeZone, NamesTheZoneOfTzAndFallsBackToAnOffset) {
  {
    ScopedTimeZone tz(":/usr/share/zoneinfo/Asia/Vladivostok");
    EXPECT_EQ(LocalTimeZoneName(), "Asia/Vladivostok");
  }
  {
    ScopedTimeZone tz("Europe/Moscow");
    EXPECT_EQ(LocalTimeZoneName(), "Europe/Moscow");
    EXPECT_EQ(LocalUtcOffsetZone(), "<+0300>-03:00");
  }
  {
    ScopedTimeZone tz("America/Adak");
    const std::string offset = LocalUtcOffsetZone();
    EXPECT_TRUE(offset == "<-1000>+10:00" || offset == "<-0900>+09:00") << offset;
  }
}

// A store behind another session's lock waits the session's lock time-out and then fails; it
// never waits for as long as the lock is held.
TEST_P(DbSession, AWriteBehindALockFailsAfterTheLockWait) {
  auto holder = db_->Connect();
  holder->BeginTransaction();
  Query(*holder, "update QZ_PGender set PersonGender_Name = 'held' where Person_Gender = 'M'")
      .Execute();

  Connection waiter;
  waiter.Open(db_->params());
  SessionLimits limits;
  limits.lockWaitMs = 300;
  waiter.SetLimits(limits);  // on the open connection
  const unsigned long failuresBefore = waiter.FailureCount();
  auto store = std::async(std::launch::async, [&] {
    Query(waiter, "update QZ_PGender set PersonGender_Name = 'second' where Person_Gender = 'M'")
        .Execute();
  });
  // Bounded: were the wait unlimited, the rollback below would end it and the test would fail.
  const bool ended = store.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  holder->Rollback();
  EXPECT_TRUE(ended);
  EXPECT_THROW(store.get(), DbError);
  EXPECT_EQ(waiter.FailureCount(), failuresBefore + 1);
  EXPECT_FALSE(waiter.LastFailure().empty());
  // The connection goes on working.
  EXPECT_EQ(Text(waiter, "select PersonGender_Name from QZ_PGender where Person_Gender = 'M'"),
            "Мужской");
}

// A wait behind another session's write lock lasts what the lock wait says, not a multiple of
// it: a write of its own, and the begin of a writing transaction on SQLite, a row lock on
// PostgreSQL.
TEST_P(DbSession, ALockWaitLastsWhatItsSettingSays) {
  constexpr int kLockWaitMs = 2000;
  auto holder = db_->Connect();
  holder->BeginTransaction();
  Query(*holder, "update QZ_PGender set PersonGender_Name = 'held' where Person_Gender = 'M'")
      .Execute();

  Connection waiter;
  SessionLimits limits;
  limits.lockWaitMs = kLockWaitMs;
  waiter.SetLimits(limits);
  waiter.Open(db_->params());
  const std::function<void()> writes[] = {
      [&] {
        Query(waiter, "update QZ_PGender set PersonGender_Name = 'x' where Person_Gender = 'M'")
            .Execute();
      },
      [&] {
        if (GetParam() == DbEngine::SQLite)
          waiter.BeginTransaction();
        else
          Query(waiter, "select * from QZ_PGender where Person_Gender = 'M' for update").Open();
      },
  };
  for (const auto& write : writes) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(write(), DbError);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    EXPECT_GE(waited, kLockWaitMs * 9 / 10);
    // Half as much again leaves a loaded machine room; a second wait would not fit.
    EXPECT_LT(waited, kLockWaitMs * 3 / 2);
  }
  holder->Rollback();
}

// PostgreSQL ends a statement that runs past the session's statement time-out.
TEST_P(DbSession, AStatementPastItsTimeOutFails) {
  if (GetParam() == DbEngine::SQLite)
    GTEST_SKIP() << "SQLite runs in the program; its waits are lock waits";
  auto c = db_->Connect();
  SessionLimits limits;
  limits.statementMs = 200;
  c->SetLimits(limits);
  auto sleep = std::async(std::launch::async, [&] { Query(*c, "select pg_sleep(30)").Open(); });
  ASSERT_EQ(sleep.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_THROW(sleep.get(), DbError);
  EXPECT_EQ(Text(*c, "select 'on'"), "on");
}

// A data source's own libpq options (its Pqopt entry: certificates, an application name, the
// server's own start-up options such as a search path) stay beside the session's limits, which the
// connection adds to them, however the entry quotes and escapes its values.
TEST(DbSessionOptions, TheDataSourcesOwnLibpqOptionsAreKept) {
  TestDatabase db(DbEngine::PostgreSQL);
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  struct Case {
    const char* pqopt;
    const char* setting;
    const char* expected;
  };
  const Case cases[] = {
      {"application_name=from_dsn", "application_name", "from_dsn"},
      {"options='-c search_path=quiza_a,public'", "search_path", "quiza_a,public"},
      {"options=--search_path=quiza_b", "search_path", "quiza_b"},
      {"application_name = 'it\\'s {x}}' options = '-c search_path=quiza_c'", "search_path",
       "quiza_c"},
      {"application_name = 'it\\'s {x}}' options = '-c search_path=quiza_c'", "application_name",
       "it's {x}}"},
      {"options='-c search_path=quiza_d -c lock_timeout=99'", "search_path", "quiza_d"},
  };
  int number = 0;
  for (const Case& test : cases) {
    const std::string source =
        "QUIZA_PQOPT" + std::to_string(::getpid()) + "_" + std::to_string(number++);
    db.AddDataSource(source, "Driver=PostgreSQL Unicode\nServername=" + env("QUIZA_TEST_PG_HOST") +
                                 "\nPort=" + env("QUIZA_TEST_PG_PORT") +
                                 "\nUsername=" + env("QUIZA_TEST_PG_USER") +
                                 "\nDatabase=postgres\nPqopt=" + test.pqopt + "\n");
    Connection c;
    SessionLimits limits;
    limits.lockWaitMs = 700;
    c.SetLimits(limits);
    c.Open({source, "", ""});
    EXPECT_EQ(Text(c, std::string("select current_setting('") + test.setting + "')"), test.expected)
        << test.pqopt;
    // The session's limit holds, whatever the data source sets.
    EXPECT_EQ(Text(c, "select current_setting('lock_timeout')"), "700ms") << test.pqopt;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, DbSession, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
