/*
 * Checks how the main data module connects. It covers the connection string built from the kept
 * data source, user and password; the error text for a failed connection; which modes ask for a
 * login; that a second connect keeps the first connection; and the session limits set on the
 * server. RecordingMessages replaces the global message sink for each test, so shown messages and
 * login prompts can be counted, and the previous sink is put back afterwards. Database tests run
 * once per engine against a fresh test database.
 */
#include "core/QuizaMainDataModule.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Messages.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

// Records every message and answers the login prompt as told.
class RecordingMessages : public platform::MessageInterface {
 public:
  struct Shown {
    std::string caption;
    std::string text;
    platform::MessageKind kind;
    platform::MessageButtons buttons;
  };
  std::vector<Shown> shown;
  std::vector<std::string> loginPrompts;
  bool acceptLogin = true;
  std::string loginUser;

  // Answers every message with Cancel, so code waiting on the answer goes on as if it were
  // dismissed.
  platform::MessageResult ShowMessage(const std::string& caption, const std::string& text,
                                      platform::MessageKind kind,
                                      platform::MessageButtons buttons) override {
    shown.push_back({caption, text, kind, buttons});
    return platform::MessageResult::Cancel;
  }
  // Logs the offered values as source|user|password, then answers with loginUser and the password
  // "typed"; setting acceptLogin to false acts as a cancelled dialog.
  bool PromptLogin(const std::string& dataSource, std::string& user,
                   std::string& password) override {
    loginPrompts.push_back(dataSource + "|" + user + "|" + password);
    user = loginUser;
    password = "typed";
    return acceptLogin;
  }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
};

class MainDataModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages_ = std::make_shared<RecordingMessages>();
    // SetMessages returns the sink it replaced, which TearDown restores after freeing the module.
    previous_ = platform::SetMessages(messages_);
  }
  void TearDown() override {
    FreeQuizaMainDataModule();
    platform::SetMessages(previous_);
  }
  std::shared_ptr<RecordingMessages> messages_;
  std::shared_ptr<platform::MessageInterface> previous_;
};

class MainDataModuleDbTest : public MainDataModuleTest,
                             public ::testing::WithParamInterface<DbEngine> {
 protected:
  void SetUp() override {
    MainDataModuleTest::SetUp();
    db_ = std::make_unique<TestDatabase>(GetParam());
  }
  // The user the test server accepts (ignored by SQLite).
  std::string ServerUser() const {
    const char* u = std::getenv("QUIZA_TEST_PG_USER");
    return GetParam() == DbEngine::PostgreSQL && u ? u : "";
  }
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace

TEST_F(MainDataModuleTest, ConnectionValuesFromTheKeptOnes) {
  using platform::db::BuildConnectionString;
  struct Case {
    std::string dsn, user, password, expected;
  };
  // An empty data source falls back to QUIZA, and an empty user or password leaves out UID or PWD.
  // A value holding ';' or '}' is wrapped in braces, with each '}' doubled.
  const Case cases[] = {
      {"", "", "", "DSN=QUIZA;"},
      {"OTHER", "user", "", "DSN=OTHER;UID=user;"},
      {"", "", "pw", "DSN=QUIZA;PWD=pw;"},
      {"", "a;b", "x}y", "DSN=QUIZA;UID={a;b};PWD={x}}y};"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A data source that does not exist: the values are kept although the connection fails.
    const std::string dsn = c.dsn.empty() ? "" : "QUIZA_NOT_DEFINED_" + c.dsn;
    ConnectDatabase(0, dsn, c.user, c.password);
    std::string expected = c.expected;
    if (!c.dsn.empty())
      expected.replace(4, c.dsn.size(), dsn);
    EXPECT_EQ(BuildConnectionString(MakeMainConnectionParams()), expected);
    // The failed connection must leave no module behind.
    EXPECT_EQ(QuizaMainDataModule, nullptr);
  }
}

TEST_F(MainDataModuleTest, ErrorTextListsErrorsAndWarnsOfAnUnopenableFile) {
  using platform::db::DiagRecord;
  // No diagnostic records give an empty text. Otherwise the text is the title, a header line, and
  // one line per record with its native code in brackets; the SQL state is left out.
  EXPECT_EQ(MakeConnectErrorText("T", {}), "");
  EXPECT_EQ(MakeConnectErrorText("T", {{"first", 12, "HY000"}, {"second", -3, "08001"}}),
            "T\nОшибка подключения к БД:\nfirst (12)\nsecond (-3)");
  const std::string warned = MakeConnectErrorText("T", {{"[SQLite]connect failed", 14, "HY000"}});
  EXPECT_EQ(warned,
            "T\nОшибка подключения к БД:\n[SQLite]connect failed (14)\n\n"
            "ВОЗМОЖНО, ИСПОЛЬЗУЕТСЯ ОДНОПОЛЬЗОВАТЕЛЬСКИЙ РЕЖИМ ODBC ИСТОЧНИКА ДАННЫХ \n"
            "И БАЗА ДАННЫХ ЗАНЯТА (УЖЕ ИСПОЛЬЗУЕТСЯ) ДРУГОЙ ПРОГРАММОЙ. \n"
            "Для одновременной работы нескольких задач необходимо использовать сервер БД \n"
            "и соответственно настроить ODBC источник данных.");
  // The warning is added when any record's message contains "connect failed", not only the first
  // record's. The match is case-sensitive, so "Connect Failed" adds nothing.
  EXPECT_NE(
      MakeConnectErrorText("T", {{"a", 1, ""}, {"x connect failed y", 2, ""}}).find("ВОЗМОЖНО"),
      std::string::npos);
  EXPECT_EQ(MakeConnectErrorText("T", {{"[SQLite]Connect Failed", 14, ""}}).find("ВОЗМОЖНО"),
            std::string::npos);
}

TEST_F(MainDataModuleTest, UnknownDataSourceShowsTheErrorThenTheList) {
  // Modes 0 and 9 must both show the connect error, then the error list with only a Cancel button,
  // and never open the login dialog.
  for (int mode : {0, 9}) {
    SCOPED_TRACE(mode);
    messages_->shown.clear();
    EXPECT_FALSE(ConnectDatabase(mode, "QUIZA_UNKNOWN_SOURCE", "", ""));
    EXPECT_EQ(QuizaMainDataModule, nullptr);
    ASSERT_EQ(messages_->shown.size(), 2u);  // mode 9: the second attempt shows nothing itself
    EXPECT_EQ(messages_->shown[0].kind, platform::MessageKind::Error);
    const auto& list = messages_->shown[1];
    EXPECT_EQ(list.kind, platform::MessageKind::Error);
    EXPECT_EQ(list.buttons, platform::MessageButtons::Cancel);
    // rfind with position 0 can only match at the start, so this checks that the list text begins
    // with the module title and the header.
    EXPECT_EQ(list.text.rfind(GetQuizaMainDataModuleTitle() + "\nОшибка подключения к БД:\n", 0),
              0u)
        << list.text;
    EXPECT_TRUE(messages_->loginPrompts.empty());
  }
}

// A data source whose SQLite file does not exist must fail with the single-user warning, and the
// failed attempt must not create the file.
TEST_F(MainDataModuleTest, MissingSQLiteFileWarnsOfSingleUserMode) {
  TestDatabase db(DbEngine::SQLite);
  const std::string file = db.folder() + "/gone.db";
  db.AddSqliteDataSource("QUIZA_GONE_FILE", file);
  EXPECT_FALSE(ConnectDatabase(0, "QUIZA_GONE_FILE", "", ""));
  ASSERT_EQ(messages_->shown.size(), 2u);
  EXPECT_NE(messages_->shown[1].text.find("ВОЗМОЖНО, ИСПОЛЬЗУЕТСЯ"), std::string::npos)
      << messages_->shown[1].text;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_P(MainDataModuleDbTest, ConnectsOnceAndKeepsTheConnection) {
  ASSERT_TRUE(ConnectDatabase(0, db_->dataSource(), ServerUser(), ""));
  ASSERT_NE(QuizaMainDataModule, nullptr);
  EXPECT_TRUE(QuizaMainDataModule->MainConnection.IsOpen());
  EXPECT_TRUE(messages_->shown.empty());
  // A fresh test database holds one row in QZ_A_Ver.
  platform::db::Query q(QuizaMainDataModule->MainConnection, "select * from QZ_A_Ver");
  EXPECT_EQ(q.Open().RecordCount(), 1u);

  // A second call changes nothing, not even the kept values.
  auto* module = QuizaMainDataModule;
  // Mode 1 would normally prompt for a login, so the empty prompt list below also shows the
  // existing connection was reused before any dialog.
  EXPECT_TRUE(ConnectDatabase(1, "QUIZA_OTHER", "x", "y"));
  EXPECT_EQ(QuizaMainDataModule, module);
  EXPECT_EQ(MakeMainConnectionParams().dataSource, db_->dataSource());
  EXPECT_TRUE(messages_->loginPrompts.empty());
}

TEST_P(MainDataModuleDbTest, LoginDialogOnlyInModeOne) {
  messages_->loginUser = ServerUser();
  ASSERT_TRUE(ConnectDatabase(1, db_->dataSource(), "proposed", ""));
  ASSERT_EQ(messages_->loginPrompts.size(), 1u);
  // The dialog is offered the proposed user and an empty password; the recorder then answers with
  // the server's user.
  EXPECT_EQ(messages_->loginPrompts[0], db_->dataSource() + "|proposed|");
  FreeQuizaMainDataModule();

  // Mode 9 connects without a dialog, so the prompt count stays at one.
  ASSERT_TRUE(ConnectDatabase(9, db_->dataSource(), ServerUser(), ""));
  EXPECT_EQ(messages_->loginPrompts.size(), 1u);
  FreeQuizaMainDataModule();

  messages_->acceptLogin = false;
  // A refused dialog makes the connect fail, with no message and no module left.
  EXPECT_FALSE(ConnectDatabase(1, db_->dataSource(), "", ""));
  EXPECT_EQ(messages_->loginPrompts.size(), 2u);
  EXPECT_TRUE(messages_->shown.empty());  // a cancelled dialog reports nothing
  EXPECT_EQ(QuizaMainDataModule, nullptr);
}

// The connection runs with the setting's limits from its first statement: by default the back
// office's statement limit of five minutes; a changed setting applies to the open connection.
TEST_P(MainDataModuleDbTest, TheConnectionRunsWithTheSettingsLimits) {
  if (GetParam() == DbEngine::SQLite)
    GTEST_SKIP() << "SQLite runs in the program; its only wait is the lock wait";
  const auto Setting = [] {
    platform::db::Query q(QuizaMainDataModule->MainConnection,
                          "select current_setting('statement_timeout')");
    // The column index is passed as std::size_t rather than a plain 0, which C++ also treats as a
    // null pointer and which could then match a form taking a name.
    return q.Open().Get(std::size_t{0}).AsString();
  };
  ASSERT_TRUE(ConnectDatabase(0, db_->dataSource(), ServerUser(), ""));
  // PostgreSQL reports 300000 ms as "5min". 1500 ms is not a whole number of seconds, so it is
  // shown as "1500ms".
  EXPECT_EQ(Setting(), "5min");
  const platform::db::SessionLimits Kept = GetQuizaMainConnectionLimits();
  platform::db::SessionLimits Shorter = Kept;
  Shorter.statementMs = 1500;
  SetQuizaMainConnectionLimits(Shorter);
  EXPECT_EQ(Setting(), "1500ms");
  // Puts the kept limits back so later tests start from the default.
  SetQuizaMainConnectionLimits(Kept);
}

INSTANTIATE_TEST_SUITE_P(Db, MainDataModuleDbTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
