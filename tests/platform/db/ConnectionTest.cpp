#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DbConnection : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override { db_ = std::make_unique<TestDatabase>(GetParam()); }
  std::unique_ptr<TestDatabase> db_;
};

long CountPersons(Connection& c) {
  Query q(c, "select count(*) as N from QZ_Person");
  return static_cast<long>(q.Open().AsInteger("n"));
}

}  // namespace

TEST_P(DbConnection, ConnectsByDataSourceName) {
  Connection c;
  c.Open(db_->params());
  EXPECT_TRUE(c.IsOpen());
  EXPECT_TRUE(c.LastErrors().empty());
  EXPECT_EQ(c.engine(), GetParam() == DbEngine::SQLite ? Engine::SQLite : Engine::PostgreSQL);
  EXPECT_EQ(CountPersons(c), 0);
  c.Close();
  EXPECT_FALSE(c.IsOpen());
}

TEST_P(DbConnection, FailedConnectionListsTheDriversErrors) {
  Connection c;
  try {
    c.Open({"QUIZA_NO_SUCH_SOURCE", "", ""});
    FAIL() << "connected to a missing data source";
  } catch (const DbError& e) {
    ASSERT_FALSE(e.records().empty());
    EXPECT_FALSE(e.records().front().text.empty());
    EXPECT_EQ(e.records().front().sqlState.size(), 5u);
    EXPECT_EQ(c.LastErrors().size(), e.records().size());
  }
  EXPECT_FALSE(c.IsOpen());
  // The same connection object still connects afterwards.
  c.Open(db_->params());
  EXPECT_TRUE(c.LastErrors().empty());
}

TEST_P(DbConnection, RollbackLeavesNoRowCommitKeepsIt) {
  auto c = db_->Connect();
  c->BeginTransaction();
  EXPECT_TRUE(c->InTransaction());
  EXPECT_THROW(c->BeginTransaction(), DbError);
  Query insert(*c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  insert.SetParams({"P1", "Первый"});
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_EQ(CountPersons(*c), 1);  // visible inside the transaction
  c->Rollback();
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(CountPersons(*c), 0);
  EXPECT_THROW(c->Commit(), DbError);

  c->BeginTransaction();
  insert.Execute();
  c->Commit();
  auto other = db_->Connect();
  EXPECT_EQ(CountPersons(*other), 1);
}

TEST_P(DbConnection, ClosingWithAnOpenTransactionRollsBack) {
  {
    auto c = db_->Connect();
    c->BeginTransaction();
    Query(*c, "insert into QZ_PDep (Person_Dep) values ('D')").Execute();
  }
  auto c = db_->Connect();
  EXPECT_EQ(Query(*c, "select count(*) from QZ_PDep").Open().Get(0).AsInteger(), 0);
}

TEST_P(DbConnection, TwoConnectionsWritingAtOnceBothSucceed) {
  // Each writer holds its transaction open for a while, so the other one has to wait for it.
  auto writer = [this](std::string id, std::string* error) {
    try {
      auto c = db_->Connect();
      c->BeginTransaction();
      Query q(*c, "select count(*) from QZ_Person");
      q.Open();
      Query insert(*c, "insert into QZ_Person (Person_Id) values (:Id)");
      insert.SetParam("Id", id);
      insert.Execute();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c->Commit();
    } catch (const std::exception& e) {
      *error = e.what();
    }
  };
  std::string e1, e2;
  std::thread t1(writer, "A", &e1);
  std::thread t2(writer, "B", &e2);
  t1.join();
  t2.join();
  EXPECT_EQ(e1, "");
  EXPECT_EQ(e2, "");
  auto c = db_->Connect();
  EXPECT_EQ(CountPersons(*c), 2);
}

INSTANTIATE_TEST_SUITE_P(Db, DbConnection, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

TEST(DbConnectionSQLite, MissingDatabaseFileFailsInsteadOfCreatingOne) {
  TestDatabase db(DbEngine::SQLite);
  const std::string missing = db.folder() + "/absent/base.db";
  const std::string missingHere = db.folder() + "/none.db";
  db.AddSqliteDataSource("QUIZA_MISSING_DIR", missing);
  db.AddSqliteDataSource("QUIZA_MISSING_FILE", missingHere);
  for (const char* dsn : {"QUIZA_MISSING_DIR", "QUIZA_MISSING_FILE"}) {
    SCOPED_TRACE(dsn);
    Connection c;
    EXPECT_THROW(c.Open({dsn, "", ""}), DbError);
    EXPECT_FALSE(c.LastErrors().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(missingHere));
}

TEST(DbConnectionSQLite, ForeignKeysHoldWhateverTheDataSourceSays) {
  // A data source written by hand, without the driver's foreign-key option: deleting an act
  // still takes its rows along, and a row without its act is still refused.
  TestDatabase db(DbEngine::SQLite);
  db.AddDataSource("QUIZA_PLAIN_SQLITE",
                   "Driver=SQLite3\nDatabase=" + db.folder() + "/base.db\nNoCreat=1\n");
  Connection c;
  c.Open({"QUIZA_PLAIN_SQLITE", "", ""});
  EXPECT_THROW(Query(c,
                     "insert into QZ_ActStep (Person_Id, Test_Id, Act_Id, TestStep_Id) "
                     "values ('P', 'T', 1, '1')")
                   .Execute(),
               DbError);
  Query(c,
        "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime) "
        "values ('P', 'T', 1, '2026-01-02 03:04:05')")
      .Execute();
  Query(c,
        "insert into QZ_ActStep (Person_Id, Test_Id, Act_Id, TestStep_Id) "
        "values ('P', 'T', 1, '1')")
      .Execute();
  EXPECT_EQ(Query(c, "delete from QZ_Act").Execute(), 1);
  EXPECT_TRUE(Query(c, "select * from QZ_ActStep").Open().IsEmpty());
}

TEST(DbConnectionPostgreSQL, MissingDatabaseFails) {
  TestDatabase db(DbEngine::PostgreSQL);
  Connection c;
  c.Open(db.params());
  c.Close();
  db.AddPostgresDataSource("QUIZA_MISSING_PG", "quiza_no_such_database");
  EXPECT_THROW(c.Open({"QUIZA_MISSING_PG", "", ""}), DbError);
  ASSERT_FALSE(c.LastErrors().empty());
  EXPECT_NE(c.LastErrors().front().text.find("quiza_no_such_database"), std::string::npos)
      << c.LastErrors().front().text;
}
