// A connection that the database server dropped (a restart) is opened again by the next
// statement, which then runs; an error that remains reaches the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestCluster.h"

using namespace platform::db;

namespace {

long CountPersons(Connection& c) {
  return static_cast<long>(Query(c, "select count(*) as N from QZ_Person").Open().AsInteger("N"));
}

class DbReconnect : public ::testing::Test {
 protected:
  quiza_test::TestCluster cluster_;
  std::string source_ = cluster_.CreateDatabase();
};

}  // namespace

TEST_F(DbReconnect, AStatementAfterARestartReopensAndRuns) {
  Connection c;
  c.Open({source_, "", ""});
  ASSERT_EQ(CountPersons(c), 0);
  cluster_.Restart();
  EXPECT_EQ(CountPersons(c), 0);
  EXPECT_EQ(c.FailureCount(), 0u);

  // A write and a transaction after the next restart: the transaction's first statement is
  // redone on the new connection inside a new transaction.
  cluster_.Restart();
  Query insert(c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  insert.SetParams({"P1", "Первый"});
  EXPECT_EQ(insert.Execute(), 1);
  cluster_.Restart();
  c.BeginTransaction();
  insert.SetParams({"P2", "Второй"});
  EXPECT_EQ(insert.Execute(), 1);
  c.Rollback();
  EXPECT_EQ(CountPersons(c), 1);
  EXPECT_EQ(c.FailureCount(), 0u);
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

TEST_F(DbReconnect, ATransactionThatHadDoneWorkFailsAndTheNextOneRuns) {
  Connection c;
  c.Open({source_, "", ""});
  Query insert(c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  c.BeginTransaction();
  insert.SetParams({"P1", "Первый"});
  insert.Execute();
  cluster_.Restart();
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

// A server that stops answering altogether (every process of the cluster frozen): its own
// statement time-out cannot fire, the program cuts the statement a little after it, and the
// reopen gives up after the connect time-out. Once the server answers again, so does the
// connection.
TEST_F(DbReconnect, AStatementOnAServerThatStoppedAnsweringFailsAfterItsTimeOut) {
  Connection c;
  SessionLimits limits;
  limits.statementMs = 300;
  limits.connectMs = 1000;
  c.SetLimits(limits);
  c.Open({source_, "", ""});
  ASSERT_EQ(CountPersons(c), 0);
  cluster_.Freeze();
  auto stuck = std::async(std::launch::async, [&] { return CountPersons(c); });
  const bool ended = stuck.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  cluster_.Thaw();
  ASSERT_TRUE(ended);
  EXPECT_THROW(stuck.get(), DbError);
  EXPECT_EQ(CountPersons(c), 0);
}
