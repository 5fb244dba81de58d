/*
 * Checks the version-information module, which answers whether a named column exists in a bound
 * table, on every database engine through the parameterised fixture. The fixture frees the module
 * before connecting and after each test. A column added after binding, by this connection or
 * another one, must be seen on the next question. Binding another name must close the open table.
 * A table that cannot be opened must make the question throw and leave the table closed.
 */
#include "lib/NovixBaseVersInfoDataModule.h"

#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class VersInfoTest : public quiza_test::ConnectedDatabaseTest {
 protected:
  void SetUp() override {
    // The module is freed before the connection is made, so no module from an earlier test is
    // still bound.
    FreeBaseVersInfoDataModule();
    ConnectedDatabaseTest::SetUp();
  }
  void TearDown() override { FreeBaseVersInfoDataModule(); }
};

}  // namespace

TEST_P(VersInfoTest, AnswersForColumnsIgnoringCaseAndRereadsEveryTime) {
  EXPECT_FALSE(IsBaseVersInfoBound());
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Ver_Schema"));  // before any bind

  ASSERT_TRUE(BindBaseVersInfoTable(c_.get(), "QZ_A_Ver"));
  EXPECT_TRUE(IsBaseVersInfoBound());
  EXPECT_TRUE(HasBaseVersInfoColumn("a_ver_schema"));
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
  EXPECT_TRUE(NovixBaseVersInfoDataModule->AVerTable.Active());  // stays open

  // The column is added in lower case and asked for in mixed case, so the answer is shown to
  // ignore case.
  c_->ExecuteDirect("alter table QZ_A_Ver add a_opt_ev_person_ro integer");
  EXPECT_TRUE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Opt_EV_PDep_RO"));

  // Another name closes the table; the next question reads the new one.
  ASSERT_TRUE(BindBaseVersInfoTable(c_.get(), "QZ_PDep"));
  EXPECT_FALSE(NovixBaseVersInfoDataModule->AVerTable.Active());
  EXPECT_TRUE(HasBaseVersInfoColumn("PERSONDEP_NAME"));
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
}

// Another system adds an option column while the back office runs: the next question sees it,
// also after the back office has read the register and the table over its own connection.
TEST_P(VersInfoTest, AColumnAddedByAnotherConnectionIsSeen) {
  ASSERT_TRUE(BindBaseVersInfoTable(c_.get(), "QZ_A_Ver"));
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
  EXPECT_FALSE(HasBaseVersInfoColumn("A_Opt_EV_PDep_RO"));
  platform::db::Query(*c_, "select * from QZ_PDep").Open();
  // A second connection makes the change, so the module's own connection can learn of it only by
  // reading again.
  const auto other = db_->Connect();
  other->ExecuteDirect("alter table QZ_A_Ver add A_Opt_EV_Person_RO integer");
  EXPECT_TRUE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
  other->ExecuteDirect("alter table QZ_A_Ver add A_Opt_EV_PDep_RO integer");
  EXPECT_TRUE(HasBaseVersInfoColumn("A_Opt_EV_PDep_RO"));
  EXPECT_TRUE(HasBaseVersInfoColumn("A_Opt_EV_Person_RO"));
}

TEST_P(VersInfoTest, MissingTableThrowsAndLeavesTheTableClosed) {
  // The second name carries a further statement; the count after the loop shows the table still
  // holds its one row, so that delete did not happen.
  for (const char* name : {"QZ_No_Such_Table", "QZ_A_Ver; delete from QZ_A_Ver"}) {
    SCOPED_TRACE(name);
    // Binding succeeds for any name; the failure comes only when the question opens the table.
    ASSERT_TRUE(BindBaseVersInfoTable(c_.get(), name));
    EXPECT_THROW(HasBaseVersInfoColumn("A_Ver_Schema"), platform::db::DbError);
    EXPECT_FALSE(NovixBaseVersInfoDataModule->AVerTable.Active());
  }
  EXPECT_EQ(platform::db::Query(*c_, "select * from QZ_A_Ver").Open().RecordCount(), 1u);
  // A null connection also binds without error but leaves the module unbound, and the question
  // then throws.
  ASSERT_TRUE(BindBaseVersInfoTable(nullptr, "QZ_A_Ver"));
  EXPECT_FALSE(IsBaseVersInfoBound());
  EXPECT_THROW(HasBaseVersInfoColumn("A_Ver_Schema"), platform::db::DbError);
}

INSTANTIATE_TEST_SUITE_P(Db, VersInfoTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
