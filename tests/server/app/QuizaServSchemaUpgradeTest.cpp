// A database made before the employee's acts had an index of their own gets it at the server's
// start, and his page's pieces are then read by it in their order, with no sort of all his acts;
// a database that has it is left as it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "server/app/QuizaServSchemaUpgrade.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

using quiza_test::DbEngine;

class SchemaUpgrade : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    Conn = Db->Connect();
  }

  bool IndexExists() {
    platform::db::Query Find(
        *Conn, GetParam() == DbEngine::SQLite
                   ? "select count(*) from sqlite_master where type = 'index' and "
                     "lower(name) = 'qz_act_person'"
                   : "select count(*) from pg_indexes where indexname = 'qz_act_person'");
    platform::db::Dataset Rows = Find.Open();
    Rows.First();
    return Rows.Get(std::size_t{0}).AsInteger() == 1;
  }

  // The plan of one piece of the employee's page, as text.
  std::string PiecePlan() {
    std::string Plan;
    const std::string Piece =
        "select * from QZ_Act where Person_Id = 'P1' and Act_Id > 0 and Act_Id <= 500"
        " order by Act_Id limit 501";
    if (GetParam() == DbEngine::SQLite) {
      platform::db::Query Explain(*Conn, "explain query plan " + Piece);
      platform::db::Dataset Rows = Explain.Open();
      for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        Plan += Rows.Get("detail").AsString() + "\n";
      }
      return Plan;
    }
    // The test's table is small: the planner is told to take an index where one serves.
    Conn->ExecuteDirect("set enable_seqscan = off");
    platform::db::Query Explain(*Conn, "explain " + Piece);
    platform::db::Dataset Rows = Explain.Open();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      Plan += Rows.Get(std::size_t{0}).AsString() + "\n";
    }
    return Plan;
  }

  std::unique_ptr<quiza_test::TestDatabase> Db;
  std::unique_ptr<platform::db::Connection> Conn;
};

TEST_P(SchemaUpgrade, AnEarlierDatabaseGetsTheIndexOfAnEmployeesActs) {
  ASSERT_TRUE(IndexExists()) << "the schema of a new database has it";
  std::string Failure;
  // Made already: nothing changes.
  EXPECT_TRUE(QuizaServUpgradeSchema(*Conn, &Failure)) << Failure;
  Conn->ExecuteDirect("drop index QZ_Act_Person");
  ASSERT_FALSE(IndexExists());
  EXPECT_TRUE(QuizaServUpgradeSchema(*Conn, &Failure)) << Failure;
  EXPECT_TRUE(IndexExists());
  const std::string Plan = PiecePlan();
  EXPECT_NE(Plan.find(GetParam() == DbEngine::SQLite ? "QZ_Act_Person" : "qz_act_person"),
            std::string::npos)
      << Plan;
  EXPECT_EQ(Plan.find(GetParam() == DbEngine::SQLite ? "TEMP B-TREE" : "Sort"), std::string::npos)
      << Plan;
}

INSTANTIATE_TEST_SUITE_P(Db, SchemaUpgrade, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
