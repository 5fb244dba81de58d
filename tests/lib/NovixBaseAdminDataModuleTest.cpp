/*
 * Checks the set-up class of the base administration module and the global module built when a
 * connection is bound with a set-up. It covers the defaults of a new set-up, the limit on the
 * table list, the script folder prefix, and how binding takes ownership of the set-up. The fixture
 * frees the global module before and after each test, so each test starts without one.
 * CountedSetup counts destructions in the file-level counter, which shows when a bound set-up is
 * replaced or freed.
 */
#include "lib/NovixBaseAdminDataModule.h"

#include <gtest/gtest.h>

#include "platform/db/Connection.h"

namespace {

class BaseAdminTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeBaseAdminDataModule(); }
  void TearDown() override { FreeBaseAdminDataModule(); }
};

// Counts destroyed set-ups.
int destroyed = 0;
class CountedSetup : public NovixBaseAdminSetupClass {
 public:
  ~CountedSetup() override { ++destroyed; }
};

}  // namespace

TEST_F(BaseAdminTest, DefaultsOfANewSetup) {
  NovixBaseAdminSetupClass s;
  EXPECT_EQ(s.TableCount, 0);
  EXPECT_EQ(s.Tables.size(), 500u);
  EXPECT_EQ(s.Tables[499].TableName, "");
  EXPECT_EQ(s.VersionTableName, "");
  EXPECT_EQ(s.DateFormat, "yyyymmddhhnnss");
  EXPECT_EQ(s.ArchiveNameFormat, "base_%s");
  EXPECT_EQ(s.ArchiveExtension, ".zip");
  EXPECT_EQ(s.ArchiveFolder, "archive");
  EXPECT_EQ(s.WorkFolder, "archive");
  EXPECT_EQ(s.SaveCommand, "basesave  %s %s");
  EXPECT_EQ(s.LoadCommand, "baseload  %s %s");
  EXPECT_EQ(s.CleanCommand, "baseclean %s %s");
  EXPECT_FALSE(s.FullBackupForced);
  EXPECT_FALSE(s.RestoreExternalTables);
}

TEST_F(BaseAdminTest, AddTableStopsAtFiveHundred) {
  NovixBaseAdminSetupClass s;
  EXPECT_TRUE(s.AddTable("", false));
  EXPECT_TRUE(s.AddTable("", false));  // duplicates and empty names are taken
  // Even indices become external, so entry 498 is external and entry 499 is not.
  for (int i = 2; i < 500; ++i)
    ASSERT_TRUE(s.AddTable("T" + std::to_string(i), i % 2 == 0));
  EXPECT_EQ(s.TableCount, 500);
  // The 501st table is refused, and the list is left as it was.
  EXPECT_FALSE(s.AddTable("T500", true));
  EXPECT_EQ(s.TableCount, 500);
  EXPECT_EQ(s.Tables[499].TableName, "T499");
  EXPECT_FALSE(s.Tables[499].External);
  EXPECT_TRUE(s.Tables[498].External);
}

TEST_F(BaseAdminTest, ScriptFolderReplacesTheEarlierOne) {
  NovixBaseAdminSetupClass s;
  s.SetScriptFolder("update");
  EXPECT_EQ(s.SaveCommand, "update/basesave  %s %s");
  EXPECT_EQ(s.LoadCommand, "update/baseload  %s %s");
  EXPECT_EQ(s.CleanCommand, "update/baseclean %s %s");
  // The second folder replaces the first instead of being added to it, and its trailing '/' is not
  // doubled.
  s.SetScriptFolder("/opt/quiza/scripts/");
  EXPECT_EQ(s.SaveCommand, "/opt/quiza/scripts/basesave  %s %s");
  EXPECT_EQ(s.LoadCommand, "/opt/quiza/scripts/baseload  %s %s");
  EXPECT_EQ(s.CleanCommand, "/opt/quiza/scripts/baseclean %s %s");
}

TEST_F(BaseAdminTest, BindOwnsTheSetupAndReplacesIt) {
  EXPECT_FALSE(IsBaseAdminSetupReady());
  platform::db::Connection first;
  platform::db::Connection second;
  // The counter is reset here because the fixture does not clear it.
  destroyed = 0;

  std::unique_ptr<NovixBaseAdminSetupClass> a = std::make_unique<CountedSetup>();
  auto* aRaw = a.get();
  // The unique_ptr is moved in, so a is left empty and the module now owns the object.
  ASSERT_TRUE(BindBaseAdminSetup(&first, std::move(a)));
  EXPECT_EQ(a, nullptr);
  EXPECT_TRUE(IsBaseAdminSetupReady());
  EXPECT_EQ(NovixBaseAdminDataModule->BaseAdminSetup.get(), aRaw);

  ASSERT_TRUE(BindBaseAdminSetup(&second, std::make_unique<CountedSetup>()));
  // Binding again destroys the first set-up and points all three queries at the new connection.
  EXPECT_EQ(destroyed, 1);
  EXPECT_NE(NovixBaseAdminDataModule->BaseAdminSetup.get(), aRaw);
  EXPECT_EQ(NovixBaseAdminDataModule->ActionSelectTable.connection(), &second);
  EXPECT_EQ(NovixBaseAdminDataModule->ActionInsertQuery.connection(), &second);
  EXPECT_EQ(NovixBaseAdminDataModule->ActionDeleteQuery.connection(), &second);

  // Binding with a null connection still succeeds and replaces the set-up, destroying the second
  // one.
  ASSERT_TRUE(BindBaseAdminSetup(nullptr, std::make_unique<CountedSetup>()));
  EXPECT_EQ(destroyed, 2);
  EXPECT_FALSE(IsBaseAdminSetupReady());  // no connection
  // Freeing the module destroys the last set-up.
  FreeBaseAdminDataModule();
  EXPECT_EQ(destroyed, 3);
}
