#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DbStatementCache : public quiza_test::ConnectedDatabaseTest {};

std::string NameOf(Query& select, const std::string& id) {
  select.SetParam("Id", id);
  Dataset rows = select.Open();
  return rows.Eof() ? "<none>" : rows.AsString("Person_FullName");
}

}  // namespace

// A kept statement runs again and again with new values, a run that fails is not kept, and the
// statements end with their connection: a new connection prepares them afresh.
TEST_P(DbStatementCache, KeptStatementsServeEveryRunAndEndWithTheirConnection) {
  Query insert(*c_, "insert into QZ_Person (Person_Id, Person_FullName) values (:Id, :Name)");
  Query select(*c_, "select Person_FullName from QZ_Person where Person_Id = :Id");
  insert.SetKeepPrepared(true);
  select.SetKeepPrepared(true);
  const std::pair<const char*, const char*> People[] = {
      {"K1", "Первый"}, {"K2", "O'Brien"}, {"K3", ""}};
  for (const auto& [Id, Name] : People) {
    insert.SetParam("Id", Id);
    insert.SetParam("Name", Name);
    EXPECT_EQ(insert.Execute(), 1);
  }
  for (const auto& [Id, Name] : People) {
    EXPECT_EQ(NameOf(select, Id), Name);
  }
  EXPECT_EQ(NameOf(select, "K9"), "<none>");
  EXPECT_EQ(c_->statements().Size(), 2u);

  // A duplicate key: the failed statement is freed, the next run prepares it again.
  insert.SetParam("Id", "K1");
  insert.SetParam("Name", "again");
  EXPECT_THROW(insert.Execute(), DbError);
  EXPECT_EQ(c_->statements().Size(), 1u);
  insert.SetParam("Id", "K4");
  EXPECT_EQ(insert.Execute(), 1);
  EXPECT_EQ(NameOf(select, "K4"), "again");

  c_->Close();
  EXPECT_EQ(c_->statements().Size(), 0u);
  std::unique_ptr<Connection> other = db_->Connect();
  select.SetConnection(other.get());
  EXPECT_EQ(NameOf(select, "K2"), "O'Brien");
  EXPECT_EQ(other->statements().Size(), 1u);
}

// Statements that are not kept leave nothing on the connection.
TEST_P(DbStatementCache, StatementsAreNotKeptUnlessAsked) {
  Query select(*c_, "select Person_FullName from QZ_Person where Person_Id = :Id");
  EXPECT_EQ(NameOf(select, "K1"), "<none>");
  EXPECT_EQ(c_->statements().Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Db, DbStatementCache, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
