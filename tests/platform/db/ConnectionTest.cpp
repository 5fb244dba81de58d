/*
 * Tests platform::db::Connection on each engine from AllDbEngines: opening by data source name,
 * error records from a failed open, transactions and their isolation, concurrent writers, and
 * Table's stored-value read. The fixture makes a fresh TestDatabase per test from the engine
 * parameter. Connect() gives further connections to the same database, and CountPersons counts
 * QZ_Person rows through whichever connection it is handed, so counts show what each session sees.
 * The engine-specific tests at the end build their own TestDatabase with extra data sources to
 * check missing files and databases and SQLite foreign keys.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DbConnection : public ::testing::TestWithParam<DbEngine> {
 protected:
  // A new database for every test, so row counts start at zero.
  void SetUp() override { db_ = std::make_unique<TestDatabase>(GetParam()); }
  std::unique_ptr<TestDatabase> db_;
};

long CountPersons(Connection& c) {
  Query q(c, "select count(*) as N from QZ_Person");
  // The alias N is read back as n, so the field lookup here must not depend on letter case.
  return static_cast<long>(q.Open().AsInteger("n"));
}

}  // namespace

TEST_P(DbConnection, ConnectsByDataSourceName) {
  Connection c;
  c.Open(db_->params());
  EXPECT_TRUE(c.IsOpen());
  EXPECT_TRUE(c.LastErrors().empty());
  // Maps the test's own engine enum to the engine the connection reports.
  EXPECT_EQ(c.engine(), GetParam() == DbEngine::SQLite ? Engine::SQLite : Engine::PostgreSQL);
  EXPECT_EQ(CountPersons(c), 0);
  c.Close();
  EXPECT_FALSE(c.IsOpen());
}

TEST_P(DbConnection, FailedConnectionListsTheDriversErrors) {
  Connection c;
  try {
    // An unknown data source name, with empty user and password.
    c.Open({"QUIZA_NO_SUCH_SOURCE", "", ""});
    FAIL() << "connected to a missing data source";
  } catch (const DbError& e) {
    ASSERT_FALSE(e.records().empty());
    EXPECT_FALSE(e.records().front().text.empty());
    // Each record carries a five-character SQLSTATE and a text, and LastErrors holds as many
    // records as the exception.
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
  // Beginning inside an open transaction throws rather than nesting.
  EXPECT_THROW(c->BeginTransaction(), DbError);
  Query insert(*c, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
  insert.SetParams({"P1", "Первый"});
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_EQ(CountPersons(*c), 1);  // visible inside the transaction
  c->Rollback();
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(CountPersons(*c), 0);
  // Commit with no transaction open throws as well.
  EXPECT_THROW(c->Commit(), DbError);

  c->BeginTransaction();
  // Reuses the parameters set earlier, so row P1 goes in again after the rollback.
  insert.Execute();
  c->Commit();
  auto other = db_->Connect();
  // A separate connection sees the row only because it was committed.
  EXPECT_EQ(CountPersons(*other), 1);
}

TEST_P(DbConnection, ClosingWithAnOpenTransactionRollsBack) {
  {
    auto c = db_->Connect();
    c->BeginTransaction();
    // The scope ends with the transaction still open, so destroying the connection must roll back
    // this insert.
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
  // Two rows, A and B, show that both commits landed.
  EXPECT_EQ(CountPersons(*c), 2);
}

// A read transaction sees the database as at its first read while another session writes and
// commits at once (no write lock is held, nothing waits).
TEST_P(DbConnection, ReadTransactionSeesOneMomentAndHoldsUpNoWriter) {
  auto reader = db_->Connect();
  auto writer = db_->Connect();
  Query(*writer, "insert into QZ_Person (Person_Id) values ('A')").Execute();
  // The reader's snapshot is fixed at its first read, which comes after row A was inserted.
  reader->BeginReadTransaction();
  EXPECT_TRUE(reader->InTransaction());
  // A read transaction counts as open too, so beginning another one throws.
  EXPECT_THROW(reader->BeginTransaction(), DbError);
  EXPECT_EQ(CountPersons(*reader), 1);
  writer->BeginTransaction();
  Query(*writer, "insert into QZ_Person (Person_Id) values ('B')").Execute();
  writer->Commit();
  EXPECT_EQ(CountPersons(*writer), 2);
  EXPECT_EQ(CountPersons(*reader), 1);  // still the first moment
  reader->Commit();
  // Once the reader commits, its next read sees the writer's commit.
  EXPECT_EQ(CountPersons(*reader), 2);
  // An ordinary transaction afterwards writes as before.
  reader->BeginTransaction();
  Query(*reader, "insert into QZ_Person (Person_Id) values ('C')").Execute();
  reader->Commit();
  // Row C, written through the former reader, is visible from the other connection, giving 3.
  EXPECT_EQ(CountPersons(*writer), 3);
}

// SQLite keeps any value in any column; a table read in stored values gives each one back as it
// is held, where the typed read changes it.
TEST_P(DbConnection, TableReadInStoredValues) {
  if (GetParam() != DbEngine::SQLite)
    GTEST_SKIP() << "PostgreSQL holds every column to its declared type";
  auto c = db_->Connect();
  // Puts text into the date and grade columns, a blob into Person_Notes, an integer into the date
  // column and a real with a long fraction into the grade column.
  c->ExecuteDirect(
      "insert into QZ_Person (Person_Id, Person_FullName, Person_BDate, Person_Grade, "
      "Person_Notes) values ('P1', cast(x'C8E2E0ED' as text), '1980-05-12 10:00:00.5', 'abc', "
      "x'00FF'), ('P2', 'Ok', '1980-05-12', 3.5, null), ('P3', '', 7, 0.30000000000000004, 'x')");
  Table table;
  table.SetConnection(c.get());
  table.SetTableName("QZ_Person");
  // With stored values on, each cell comes back as it was written: text stays text, 3.5 stays a
  // real, 7 stays an integer, and blob bytes, including the zero byte, stay whole.
  table.SetStoredValues(true);
  table.Open();
  Dataset& rows = table.Data();
  ASSERT_EQ(rows.RecordCount(), 3u);
  EXPECT_EQ(rows.ValueAt(0, rows.FieldIndex("Person_FullName")), Value("\xC8\xE2\xE0\xED"));
  EXPECT_EQ(rows.ValueAt(0, rows.FieldIndex("Person_BDate")), Value("1980-05-12 10:00:00.5"));
  EXPECT_EQ(rows.ValueAt(0, rows.FieldIndex("Person_Grade")), Value("abc"));
  EXPECT_EQ(rows.ValueAt(0, rows.FieldIndex("Person_Notes")), Value(std::string("\0\xFF", 2)));
  EXPECT_EQ(rows.ValueAt(1, rows.FieldIndex("Person_BDate")), Value("1980-05-12"));
  EXPECT_EQ(rows.ValueAt(1, rows.FieldIndex("Person_Grade")), Value(3.5));
  EXPECT_TRUE(rows.ValueAt(1, rows.FieldIndex("Person_Notes")).IsNull());
  EXPECT_EQ(rows.ValueAt(2, rows.FieldIndex("Person_FullName")), Value(""));
  EXPECT_EQ(rows.ValueAt(2, rows.FieldIndex("Person_BDate")), Value(7));
  EXPECT_EQ(rows.ValueAt(2, rows.FieldIndex("Person_Grade")), Value(0.30000000000000004));
  // binaryCells lists the row and column of each blob cell; only P1's Person_Notes was written as
  // a blob.
  EXPECT_EQ(
      table.binaryCells(),
      (std::vector<std::pair<std::size_t, std::size_t>>{{0, rows.FieldIndex("Person_Notes")}}));
  // The typed read keeps a text stored in an integer column too (never NULL, never the number it
  // starts with), and reads a whole number as a number.
  const std::size_t grade = rows.FieldIndex("Person_Grade");
  // The typed read keeps the text abc in the grade column, gives 3.5 back with the string form
  // "3.5", and reports no binary cells.
  table.SetStoredValues(false);
  table.Open();
  EXPECT_EQ(table.Data().ValueAt(0, grade), Value("abc"));
  EXPECT_EQ(table.Data().ValueAt(1, grade).AsString(), "3.5");
  EXPECT_TRUE(table.binaryCells().empty());
  c->ExecuteDirect("update QZ_Person set Person_Grade = 12 where Person_Id = 'P3'");
  table.Open();
  // After the update, the typed read returns 12 as an integer, not a real.
  EXPECT_TRUE(table.Data().ValueAt(2, grade).IsInteger());
  EXPECT_EQ(table.Data().ValueAt(2, grade), Value(12));
}

// Each TEST_P above runs once per engine, named by DbEngineParamName.
INSTANTIATE_TEST_SUITE_P(Db, DbConnection, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

TEST(DbConnectionSQLite, MissingDatabaseFileFailsInsteadOfCreatingOne) {
  TestDatabase db(DbEngine::SQLite);
  // One path lies in a folder that does not exist, the other is a missing file in an existing
  // folder; both opens must fail and neither file may appear.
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
  // The act goes in first, so the step inserted after it meets its foreign key.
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
  // Opening and closing once first shows the server is reachable, so the failure below comes down
  // to the database name.
  c.Open(db.params());
  c.Close();
  db.AddPostgresDataSource("QUIZA_MISSING_PG", "quiza_no_such_database");
  EXPECT_THROW(c.Open({"QUIZA_MISSING_PG", "", ""}), DbError);
  ASSERT_FALSE(c.LastErrors().empty());
  // The driver's first error text must name the missing database.
  EXPECT_NE(c.LastErrors().front().text.find("quiza_no_such_database"), std::string::npos)
      << c.LastErrors().front().text;
}
