// A connection that the database server dropped (a restart) is opened again by the next
// statement, which then runs; an error that remains reaches the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/FreezableProxy.h"
#include "tests/platform/db/TestCluster.h"

using namespace platform::db;

namespace {

std::string Text(Connection& c, const std::string& sql) {
  return Query(c, sql).Open().Get(std::size_t{0}).AsString();
}

long CountPersons(Connection& c) {
  return static_cast<long>(Query(c, "select count(*) as N from QZ_Person").Open().AsInteger("N"));
}

// Whether a statement runs on the connection within the time (statements that fail meanwhile
// are tried again).
bool RunsWithin(Connection& c, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    try {
      CountPersons(c);
      return true;
    } catch (const DbError&) {
      if (std::chrono::steady_clock::now() > until)
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class DbReconnect : public ::testing::Test {
 protected:
  quiza_test::TestCluster cluster_;
  std::string source_ = cluster_.CreateDatabase();
};

using Shutdown = quiza_test::TestCluster::Shutdown;

// The restarts of both kinds: in order, and the crash restart the server makes whenever a
// backend crashes or is killed (its sessions learn nothing before their socket closes).
class DbRestart : public DbReconnect, public ::testing::WithParamInterface<Shutdown> {};

std::string ShutdownName(const ::testing::TestParamInfo<Shutdown>& info) {
  return info.param == Shutdown::Fast ? "Fast" : "Immediate";
}

}  // namespace

TEST_P(DbRestart, AStatementAfterARestartReopensAndRuns) {
  Connection c;
  c.Open({source_, "", ""});
  ASSERT_EQ(CountPersons(c), 0);
  cluster_.Restart(GetParam());
  EXPECT_EQ(CountPersons(c), 0);
  EXPECT_EQ(c.FailureCount(), 0u);

  // A write and a transaction after the next restart: the transaction's first statement is
  // redone on the new connection inside a new transaction.
  cluster_.Restart(GetParam());
  Query insert(c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  insert.SetParams({"P1", "Первый"});
  EXPECT_EQ(insert.Execute(), 1);
  cluster_.Restart(GetParam());
  c.BeginTransaction();
  insert.SetParams({"P2", "Второй"});
  EXPECT_EQ(insert.Execute(), 1);
  c.Rollback();
  EXPECT_EQ(CountPersons(c), 1);
  EXPECT_EQ(c.FailureCount(), 0u);
}

// Statements kept prepared on the connection (the web server's sign-in and act store): after a
// restart the first run of each goes through on the new connection.
TEST_P(DbRestart, AKeptStatementAfterARestartReopensAndRuns) {
  Connection c;
  c.Open({source_, "", ""});
  Query count(c, "select count(*) as N from QZ_Person where Person_Id <> ?");
  count.SetKeepPrepared(true);
  count.SetParams({"X"});
  Query insert(c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  insert.SetKeepPrepared(true);
  insert.SetParams({"P0", "Нулевой"});
  ASSERT_EQ(insert.Execute(), 1);
  ASSERT_EQ(count.Open().AsInteger("N"), 1);
  cluster_.Restart(GetParam());
  insert.SetParams({"P1", "Первый"});
  EXPECT_EQ(insert.Execute(), 1);
  cluster_.Restart(GetParam());
  EXPECT_EQ(count.Open().AsInteger("N"), 2);
  EXPECT_EQ(c.FailureCount(), 0u) << c.LastFailure();
}

TEST_F(DbReconnect, AServerThatIsDownIsAnErrorUntilItIsBack) {
  Connection c;
  c.Open({source_, "", ""});
  cluster_.Stop();
  EXPECT_THROW(CountPersons(c), DbError);
  EXPECT_THROW(CountPersons(c), DbError);
  EXPECT_EQ(c.FailureCount(), 2u);
  cluster_.Start();
  EXPECT_EQ(CountPersons(c), 0);
}

TEST_P(DbRestart, ATransactionThatHadDoneWorkFailsAndTheNextOneRuns) {
  Connection c;
  c.Open({source_, "", ""});
  Query insert(c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  c.BeginTransaction();
  insert.SetParams({"P1", "Первый"});
  insert.Execute();
  cluster_.Restart(GetParam());
  insert.SetParams({"P2", "Второй"});
  EXPECT_THROW(insert.Execute(), DbError);  // the first row is gone with the old session
  try {
    c.Rollback();
  } catch (const DbError&) {
    // The driver may or may not notice that there is nothing left to roll back.
  }
  EXPECT_FALSE(c.InTransaction());
  c.BeginTransaction();
  insert.SetParams({"P3", "Третий"});
  insert.Execute();
  c.Commit();
  EXPECT_EQ(CountPersons(c), 1);
}

// Another session holds the catalogue that the driver reads while it connects, and the server
// ends this connection's session: the reconnect of the next statement waits for that lock no
// longer than the session's lock wait, from the driver's own first query on, and the statement
// ends (failed or run) while the lock is still held. Once the lock is gone the connection works.
TEST_F(DbReconnect, AReconnectBehindALockedCatalogueEndsWithinItsLimits) {
  Connection c;
  SessionLimits limits;
  limits.lockWaitMs = 500;
  limits.statementMs = 2000;
  limits.connectMs = 2000;
  c.SetLimits(limits);
  c.Open({source_, "", ""});
  EXPECT_EQ(Text(c, "select current_setting('lock_timeout')"), "500ms");
  EXPECT_EQ(Text(c, "select current_setting('statement_timeout')"), "2s");
  const std::string backend = Text(c, "select pg_backend_pid()");

  Connection locker;
  locker.Open({source_, "", ""});
  locker.BeginTransaction();
  locker.ExecuteDirect("lock table pg_catalog.pg_type in access exclusive mode");
  Query terminate(locker, "select pg_terminate_backend(cast(? as integer))");
  terminate.SetParams({backend});
  terminate.Open();
  auto next = std::async(std::launch::async, [&] {
    try {
      CountPersons(c);
    } catch (const DbError&) {
      // Failing is as good as running, as long as it ends.
    }
  });
  const bool ended = next.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  locker.Rollback();
  EXPECT_TRUE(ended) << "the reconnect waited for the lock";
  next.get();
  EXPECT_EQ(CountPersons(c), 0);
}

// A server that stops answering altogether (every process of the cluster frozen): its own
// statement time-out cannot fire, the program cuts the statement a little after it, and the next
// statement's reopen gives up after the connect time-out. Once the server answers again, so does
// the connection.
TEST_F(DbReconnect, AStatementOnAServerThatStoppedAnsweringFailsAfterItsTimeOut) {
  Connection c;
  SessionLimits limits;
  limits.statementMs = 300;
  limits.connectMs = 1000;
  c.SetLimits(limits);
  c.Open({source_, "", ""});
  ASSERT_EQ(CountPersons(c), 0);
  cluster_.Freeze();
  bool ended = true;
  for (const char* step : {"the statement", "the reopen"}) {
    auto stuck = std::async(std::launch::async, [&] { return CountPersons(c); });
    const bool stepEnded = stuck.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!stepEnded) {
      ended = false;
      cluster_.Thaw();
    }
    EXPECT_TRUE(stepEnded) << step;
    EXPECT_THROW(stuck.get(), DbError) << step;
  }
  cluster_.Thaw();
  ASSERT_TRUE(ended);
  EXPECT_EQ(CountPersons(c), 0);
}

// The same behind a proxy (a pooler, a tunnel) whose network stops passing anything: the server
// sees the proxy's port, not the connection's, and the statement is still cut after its limit.
// The reopen after it fails, the statements after that fail at once with its error, and once the
// network passes again the next statement runs.
TEST_F(DbReconnect, AStatementBehindAProxyThatStoppedPassingFailsAfterItsTimeOut) {
  std::string database;
  const std::string direct = cluster_.CreateDatabase(&database);
  quiza_test::FreezableProxy proxy(cluster_.socketPath());
  Connection c;
  SessionLimits limits;
  limits.statementMs = 300;
  limits.connectMs = 1000;
  c.SetLimits(limits);
  c.Open({cluster_.AddTcpDataSource(database, "127.0.0.1", proxy.port()), "", ""});
  ASSERT_EQ(CountPersons(c), 0);
  proxy.Freeze();
  bool ended = true;
  std::string reason;
  for (const char* step : {"the statement", "the reopen"}) {
    auto stuck = std::async(std::launch::async, [&] { return CountPersons(c); });
    const bool stepEnded = stuck.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!stepEnded) {
      ended = false;
      proxy.Thaw();
    }
    ASSERT_TRUE(stepEnded) << step;
    try {
      stuck.get();
      ADD_FAILURE() << step << " did not fail";
    } catch (const DbError& e) {
      reason = e.what();
    }
  }
  ASSERT_TRUE(ended);
  const auto started = std::chrono::steady_clock::now();
  try {
    CountPersons(c);
    ADD_FAILURE() << "a statement ran on a frozen network";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()), reason);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  // The attempt under way when the network passes again goes through at once; the statements
  // after it run.
  proxy.Thaw();
  EXPECT_TRUE(RunsWithin(c, std::chrono::seconds(3)));
}

INSTANTIATE_TEST_SUITE_P(Db, DbRestart, ::testing::Values(Shutdown::Fast, Shutdown::Immediate),
                         ShutdownName);
