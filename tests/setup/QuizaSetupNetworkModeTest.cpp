// The network mode against the test run's PostgreSQL server: the wizard's pages filled in like a
// user does, then the programs' start-up connects through the data source it wrote.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"
#include "setup/ODBCCatalogue.h"
#include "setup/QuizaSetupCoreForm.h"
#include "setup/SetupGlobals.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

using namespace setuptest;

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

class QuizaSetupNetworkModeTest : public SetupEnvironment {
 protected:
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
    // The registered drivers of the test run, PostgreSQL among them.
    WriteFile(SysIni / "odbcinst.ini",
              std::string(SQLite3DriverEntry) + "\n" + PostgreSQLDriverEntry);
    InitSetupGlobals(MakeInstallFolder().string());
  }

  void TearDown() override {
    FreeQuizaCoreDataModule();
    FreeQuizaMainDataModule();
    SetupEnvironment::TearDown();
  }

  static void Type(QLineEdit* Edit, const std::string& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, QString::fromStdString(Text));
  }
};

TEST_F(QuizaSetupNetworkModeTest, WritesAPostgreSQLDataSourceTheProgramsConnectThrough) {
  // A database of the test server with the schema applied, as the administrator prepares it. The
  // helper points ODBCINI at a user ini file of its own; the wizard writes there too.
  quiza_test::TestDatabase Database(quiza_test::DbEngine::PostgreSQL);
  const std::string DatabaseName = [&] {
    auto Connection = Database.Connect();
    platform::db::Query Query(*Connection, "SELECT current_database() AS name");
    return Query.Open().AsString("name");
  }();

  TQuizaSetupCoreForm Form;
  Form.show();
  QTest::mouseClick(Form.SetupModeInstallFullRadioButton, Qt::LeftButton);
  QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DSNPage);
  ASSERT_TRUE(Form.BaseModeMultiUserRadioButton->isEnabled());
  QTest::mouseClick(Form.BaseModeMultiUserRadioButton, Qt::LeftButton);
  ASSERT_TRUE(Form.BaseModeMultiUserRadioButton->isChecked());
  Type(Form.BaseServerNameEdit, Env("QUIZA_TEST_PG_HOST"));
  Type(Form.BaseServerPortEdit, Env("QUIZA_TEST_PG_PORT"));
  Type(Form.BaseServerDatabaseEdit, DatabaseName);
  QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::RunPage);
  QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);

  std::string Text;
  for (const auto& Line : Form.LogLines()) {
    Text += Line + "\n";
  }
  EXPECT_NE(Text.find("Создание сетевого источника данных QUIZA\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Источник данных создан успешно\n"), std::string::npos) << Text;
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  const std::string Ini = ReadFile(UserOdbcIniPath());
  EXPECT_NE(Ini.find("Driver=PostgreSQL Unicode"), std::string::npos) << Ini;
  EXPECT_NE(Ini.find("Database=" + DatabaseName), std::string::npos) << Ini;

  // "Quiza -DBuser <user>" and QuizaServ with the same options: connect and bind the version table.
  EXPECT_TRUE(ConnectDatabase(0, "QUIZA", Env("QUIZA_TEST_PG_USER"), ""))
      << (Messages->Texts.empty() ? std::string() : Messages->Texts.back());
  EXPECT_TRUE(CheckCoreData());
}

}  // namespace
