// The network mode against real PostgreSQL servers, on a copy of the working folder as the build
// ships it: the wizard's pages and its login dialog filled in like a user does, then the data
// source file, the start-up shortcut, the password file and the log read back, and the programs
// started from the install connect through what the setup wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "setup/NetworkLoginForm.h"
#include "setup/ODBCCatalogue.h"
#include "setup/QuizaSetupCoreForm.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupShell.h"
#include "tests/platform/db/TestCluster.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

using namespace setuptest;

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

std::string S(const QString& Text) {
  return Text.toStdString();
}

// What the administrator types into the login dialog; Confirm false presses "Отмена".
struct Login {
  std::string Server, Port, Database, User, Password;
  bool Confirm = true;
};

class QuizaSetupNetworkModeTest : public SetupEnvironment {
 protected:
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
    // Only the PostgreSQL driver is registered, and the build ships no SQLite driver installer:
    // the single-user mode cannot work here.
    WriteFile(SysIni / "odbcinst.ini", PostgreSQLDriverEntry);
    Install = fs::path(QUIZA_WORKDIR).parent_path() / ("setup-net-" + Root.filename().string());
    CopyShippedWorkFolder(Install);
    InitSetupGlobals(Install.string());
  }

  void TearDown() override {
    FreeQuizaCoreDataModule();
    FreeQuizaMainDataModule();
    std::error_code Error;
    fs::remove_all(Install, Error);
    SetupEnvironment::TearDown();
  }

  static void Type(QLineEdit* Edit, const std::string& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, QString::fromStdString(Text));
  }

  // Answers the login dialog when it opens; Shown gets the values it showed.
  void AnswerLogin(const Login& Answer, Login& Shown, bool& Opened) {
    Opened = false;
    WhenDialogOpens<TNetworkLoginForm>([&Shown, &Opened, Answer](TNetworkLoginForm& Dialog) {
      Opened = true;
      Shown = {S(Dialog.ServerEdit->text()), S(Dialog.PortEdit->text()),
               S(Dialog.DatabaseEdit->text()), S(Dialog.UserEdit->text()), ""};
      Type(Dialog.ServerEdit, Answer.Server);
      Type(Dialog.PortEdit, Answer.Port);
      Type(Dialog.DatabaseEdit, Answer.Database);
      Type(Dialog.UserEdit, Answer.User);
      Type(Dialog.PasswordEdit, Answer.Password);
      QTest::mouseClick(Answer.Confirm ? Dialog.OkButton : Dialog.CancelButton, Qt::LeftButton);
    });
  }

  // The full path through the pages in the network mode, with the start-up shortcut asked for.
  void ClickThroughNetworkMode(TQuizaSetupCoreForm& Form, const Login& Answer, bool AutoRun) {
    Form.show();
    QTest::mouseClick(Form.UpdateMode ? Form.SetupModeUpdateFullRadioButton
                                      : Form.SetupModeInstallFullRadioButton,
                      Qt::LeftButton);
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DSNPage);
    ASSERT_TRUE(Form.BaseModeMultiUserRadioButton->isChecked());
    Type(Form.BaseServerNameEdit, Answer.Server);
    Type(Form.BaseServerPortEdit, Answer.Port);
    Type(Form.BaseServerDatabaseEdit, Answer.Database);
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::RunPage);
    if (Form.SetupMakeServAutoLinkCheckBox->isChecked() != AutoRun) {
      QTest::mouseClick(Form.SetupMakeServAutoLinkCheckBox, Qt::LeftButton);
    }
    Login Shown;
    bool Opened = false;
    AnswerLogin(Answer, Shown, Opened);
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_TRUE(Opened);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
    EXPECT_EQ(Shown.Server, Answer.Server);
    EXPECT_EQ(Shown.Database, Answer.Database);
  }

  static std::string LogText(const TQuizaSetupCoreForm& Form) {
    std::string Text;
    for (const auto& Line : Form.LogLines()) {
      Text += Line + "\n";
    }
    return Text;
  }

  std::string SetupLogText() const {
    return platform::Cp1251ToUtf8(ReadFile(Install / "setup.log"));
  }

  // A free port for the server's pages, in the install's settings file.
  std::uint16_t WriteWebPort() const {
    const std::uint16_t WebPort = FreeTcpPort();
    QuizaSetupHeaderClass Settings;
    Settings.WebServerPort = std::to_string(WebPort);
    EXPECT_TRUE(Settings.SaveToFile((Install / SetupFileName).string()));
    return WebPort;
  }

  // Runs the start-up shortcut's command as the desktop runs it (its program and arguments, in
  // its folder): the server connects and opens its port; then it is stopped.
  void ExpectAutoRunServerStarts(std::uint16_t WebPort) const {
    ASSERT_TRUE(ServerAutoRunLink.Exists());
    std::vector<std::string> Command = {ReadShellLinkTarget(ServerAutoRunLink.LinkPath)};
    const std::vector<std::string> Arguments = ReadShellLinkArguments(ServerAutoRunLink.LinkPath);
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    BackgroundProgram Server(
        Command, Install.string(), Root / "server.out",
        {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    bool Listening = false;
    for (int I = 0; I < 6000 && !Listening && Server.Running(); ++I) {
      Listening = PortAnswers(WebPort);
      if (!Listening) {
        ::usleep(10 * 1000);
      }
    }
    EXPECT_TRUE(Listening) << Server.OutputText();
    EXPECT_EQ(Server.Stop(), 0) << Server.OutputText();
  }

  fs::path Install;
};

// One click on the fast path never writes a network data source nobody saw: the dialog shows
// the values, and closing it without confirming writes nothing and is a failure.
TEST_F(QuizaSetupNetworkModeTest, FastPathShowsTheServerValuesAndWritesNothingUnconfirmed) {
  TQuizaSetupCoreForm Form;
  ASSERT_FALSE(Form.BaseModeMonoUserRadioButton->isEnabled());
  ASSERT_TRUE(Form.BaseModeMultiUserRadioButton->isChecked());
  Form.show();
  Login Shown;
  bool Opened = false;
  AnswerLogin({"localhost", "5432", "quiza", "", "", false}, Shown, Opened);
  QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
  ASSERT_TRUE(Opened);
  EXPECT_EQ(Shown.Server, "localhost");
  EXPECT_EQ(Shown.Port, "5432");
  EXPECT_EQ(Shown.Database, "quiza");
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);

  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find(" * Ошибка создания источника данных: параметры источника не подтверждены\n"),
            std::string::npos)
      << Text;
  EXPECT_EQ(Text.find("Источник данных создан успешно"), std::string::npos) << Text;
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  EXPECT_EQ(ReadFile(UserOdbcIniPath()).find("[QUIZA]"), std::string::npos);
  EXPECT_NE(SetupLogText().find("параметры источника не подтверждены"), std::string::npos);
}

// A wrong password is shown and logged as a failure and writes nothing; the right one writes the
// data source and a start-up shortcut whose server connects.
TEST_F(QuizaSetupNetworkModeTest, TheLoginIsCheckedAndTheStartUpShortcutsServerConnects) {
  quiza_test::TestCluster Cluster;
  std::string DatabaseName;
  Cluster.CreateDatabase(&DatabaseName);
  const std::string User = "quiza_setup_login";
  Cluster.AddPasswordRole(User, "right-Secret 1");
  const std::uint16_t WebPort = WriteWebPort();

  {
    TQuizaSetupCoreForm Form;
    ClickThroughNetworkMode(
        Form, {Cluster.folder(), Cluster.port(), DatabaseName, User, "wrong-secret"}, true);
    const std::string Text = LogText(Form);
    EXPECT_NE(Text.find(" * Ошибка подключения к серверу PostgreSQL: "), std::string::npos) << Text;
    EXPECT_NE(Text.find("password authentication failed"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Ярлык автозапуска сервера: Неуспешное создание\n"), std::string::npos)
        << Text;
    EXPECT_EQ(Text.find("Источник данных создан успешно"), std::string::npos) << Text;
    ASSERT_EQ(Messages->Texts.size(), 1u);
    EXPECT_EQ(Messages->Texts[0].rfind("Ошибка подключения к серверу базы данных\n", 0), 0u)
        << Messages->Texts[0];
    EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
  }
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  EXPECT_EQ(ReadFile(UserOdbcIniPath()).find("[QUIZA]"), std::string::npos);
  EXPECT_FALSE(ServerAutoRunLink.Exists());
  EXPECT_FALSE(fs::exists(ServerPasswordFilePath));
  EXPECT_NE(SetupLogText().find("password authentication failed"), std::string::npos);

  // The second run (an update now) with the right password.
  Messages->Texts.clear();
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.UpdateMode);
  ClickThroughNetworkMode(
      Form, {Cluster.folder(), Cluster.port(), DatabaseName, User, "right-Secret 1"}, true);
  const std::string Text = LogText(Form);
  EXPECT_NE(
      Text.find("Подключение к серверу PostgreSQL: Успешно\nИсточник данных создан успешно\n"),
      std::string::npos)
      << Text;
  EXPECT_NE(Text.find("Ярлык автозапуска сервера: Создан\n   Сервер запускается с параметрами "
                      "-DBuser " +
                      User + " -DBpassfile " + ServerPasswordFilePath),
            std::string::npos)
      << Text;
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  EXPECT_EQ(Text.find("указывает не на базу данных"), std::string::npos) << Text;
  EXPECT_TRUE(Messages->Texts.empty());
  // Page 2 says what the log says: the start-up shortcut takes -DBuser and -DBpassfile.
  EXPECT_TRUE(Form.SetupMakeServStartupTextLabel->text().contains("-DBuser, -DBpassfile"));

  // The data source names the server, never the password.
  const std::string Ini = ReadFile(UserOdbcIniPath());
  EXPECT_NE(Ini.find("Driver=PostgreSQL Unicode"), std::string::npos) << Ini;
  EXPECT_NE(Ini.find("Servername=" + Cluster.folder()), std::string::npos) << Ini;
  EXPECT_NE(Ini.find("Database=" + DatabaseName), std::string::npos) << Ini;
  EXPECT_EQ(Ini.find("right-Secret"), std::string::npos) << Ini;

  // The password file: the first line, readable by its owner only.
  struct stat Status {};
  ASSERT_EQ(::stat(ServerPasswordFilePath.c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(ServerPasswordFilePath), "right-Secret 1\n");

  // The start-up shortcut: the install's server with the user and the password file, never the
  // password itself.
  ASSERT_TRUE(ServerAutoRunLink.Exists());
  EXPECT_EQ(DesktopFileProblems(ServerAutoRunLink.LinkPath), "");
  const std::string Entry = ReadFile(ServerAutoRunLink.LinkPath);
  EXPECT_EQ(Entry.find("right-Secret"), std::string::npos) << Entry;
  EXPECT_EQ(ReadShellLinkTarget(ServerAutoRunLink.LinkPath), (Install / "QuizaServ").string());
  const std::vector<std::string> Arguments = ReadShellLinkArguments(ServerAutoRunLink.LinkPath);
  EXPECT_EQ(Arguments,
            (std::vector<std::string>{"-DBuser", User, "-DBpassfile", ServerPasswordFilePath}));
  EXPECT_NE(Entry.find("Path=" + Install.string() + "\n"), std::string::npos) << Entry;

  ExpectAutoRunServerStarts(WebPort);
}

// A login the server takes without a password (trust, peer): the start-up shortcut names the
// user alone, no password file is written, and the server it starts connects.
TEST_F(QuizaSetupNetworkModeTest, ALoginWithoutPasswordGetsAStartUpShortcutThatStarts) {
  quiza_test::TestCluster Cluster;
  std::string DatabaseName;
  Cluster.CreateDatabase(&DatabaseName);
  const std::string User = "quiza_setup_trusted";
  Cluster.AddRoleWithoutPassword(User);
  const std::uint16_t WebPort = WriteWebPort();

  TQuizaSetupCoreForm Form;
  ClickThroughNetworkMode(Form, {Cluster.folder(), Cluster.port(), DatabaseName, User, ""}, true);
  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find("Ярлык автозапуска сервера: Создан\n   Сервер запускается с параметрами "
                      "-DBuser " +
                      User + " (пароль не требуется)\n"),
            std::string::npos)
      << Text;
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена");
  EXPECT_FALSE(fs::exists(ServerPasswordFilePath));
  EXPECT_EQ(ReadShellLinkArguments(ServerAutoRunLink.LinkPath),
            (std::vector<std::string>{"-DBuser", User}));
  ExpectAutoRunServerStarts(WebPort);
}

// Every later run knows the data source the network mode wrote as this install's own, by its
// server, port and database: nothing on the data-source page, on the Done page or in setup.log
// calls it another database's. Pointed at another database, it is named as such.
TEST_F(QuizaSetupNetworkModeTest, AnUpdateKnowsTheNetworkDataSourceItWrote) {
  quiza_test::TestCluster Cluster;
  std::string DatabaseName;
  Cluster.CreateDatabase(&DatabaseName);
  const std::string User = "quiza_setup_update";
  Cluster.AddRoleWithoutPassword(User);
  {
    TQuizaSetupCoreForm Form;
    ClickThroughNetworkMode(Form, {Cluster.folder(), Cluster.port(), DatabaseName, User, ""},
                            false);
    ASSERT_TRUE(Form.FailedSteps().empty()) << LogText(Form);
  }
  const std::string Foreign = "указывает не на базу данных этой установки";
  {
    TQuizaSetupCoreForm Form;
    ASSERT_TRUE(Form.UpdateMode);
    ASSERT_TRUE(Form.BaseModeSkipSetupRadioButton->isChecked());
    EXPECT_FALSE(Form.BaseModeSkipSetupLabel->text().contains(QString::fromStdString(Foreign)));
    Form.show();
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
    const std::string Text = LogText(Form);
    EXPECT_NE(Text.find("Соединение с базой данных не изменялось\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find(Foreign), std::string::npos) << Text;
    EXPECT_EQ(S(Form.InfoAddLabel->text()).find(Foreign), std::string::npos);
    EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  }
  EXPECT_EQ(SetupLogText().find(Foreign), std::string::npos);

  // The install's record names the server, port and database it was set up for; a data source
  // that names another database of the same server is another install's.
  const fs::path Record = Install / "base/network-database.ini";
  const std::string Recorded = ReadFile(Record);
  ASSERT_EQ(Recorded, "Servername=" + Cluster.folder() + "\nPort=" + Cluster.port() +
                          "\nDatabase=" + DatabaseName + "\n");
  WriteFile(Record,
            "Servername=" + Cluster.folder() + "\nPort=" + Cluster.port() + "\nDatabase=other\n");
  TQuizaSetupCoreForm Form;
  EXPECT_TRUE(Form.BaseModeSkipSetupLabel->text().contains(
      QString::fromStdString(Foreign + ": сервер PostgreSQL " + Cluster.folder() + ", порт " +
                             Cluster.port() + ", база данных " + DatabaseName)))
      << S(Form.BaseModeSkipSetupLabel->text());
}

// The port field follows the rule of every other port field: digits only, from 1 to 65535,
// whatever the leading zeros. Typed into the page, refused ones end the step before any
// connection. One with leading zeros, ten or eleven characters long (the driver keeps nine of
// a port's characters: cut, "0000018310" names no port and "00000018310" port 183), connects
// to the number it is, and that number is what the page shows, the log says and the data
// source and the install's record hold.
TEST_F(QuizaSetupNetworkModeTest, ThePortFieldTakesLeadingZerosAsEveryPortFieldDoes) {
  quiza_test::TestCluster Cluster;
  std::string DatabaseName;
  Cluster.CreateDatabase(&DatabaseName);
  const std::string User = "quiza_setup_port";
  Cluster.AddRoleWithoutPassword(User);
  const std::string Refused =
      " * Создание невозможно: Неверно указаны сервер, порт или база данных";
  for (const std::string Port :
       {"0", "00000", "65536", "0065536", "00000065536", "0000000000", "54x2", "+5432", "-1"}) {
    TQuizaSetupCoreForm Form;
    ClickThroughNetworkMode(Form, {Cluster.folder(), Port, DatabaseName, User, ""}, false);
    const std::string Text = LogText(Form);
    EXPECT_NE(Text.find(Refused), std::string::npos) << Port << "\n" << Text;
    EXPECT_FALSE(DataSourceExists("QUIZA")) << Port;
  }
  const std::string Number = Cluster.port();
  ASSERT_LE(Number.size(), 5u);
  const std::uint16_t WebPort = WriteWebPort();
  for (const std::size_t Length : {std::size_t{10}, std::size_t{11}}) {
    // The first asks for the start-up shortcut, whose server connects through the data source.
    const bool AutoRun = Length == 10;
    const std::string Zeros = std::string(Length - Number.size(), '0') + Number;
    ASSERT_TRUE(RemoveUserDataSource("QUIZA"));
    std::error_code Error;
    fs::remove(Install / "base" / "network-database.ini", Error);
    TQuizaSetupCoreForm Form;
    ClickThroughNetworkMode(Form, {Cluster.folder(), Zeros, DatabaseName, User, ""}, AutoRun);
    const std::string Text = LogText(Form);
    EXPECT_EQ(Text.find(Refused), std::string::npos) << Zeros << "\n" << Text;
    EXPECT_NE(
        Text.find("Подключение к серверу PostgreSQL: Успешно\nИсточник данных создан успешно\n"),
        std::string::npos)
        << Zeros << "\n"
        << Text;
    EXPECT_NE(Text.find(", порт " + Number + ", база данных "), std::string::npos) << Zeros << "\n"
                                                                                   << Text;
    EXPECT_EQ(Text.find(Zeros), std::string::npos) << Text;
    EXPECT_EQ(S(Form.BaseServerPortEdit->text()), Number);
    const std::string Ini = ReadFile(UserOdbcIniPath());
    EXPECT_NE(Ini.find("\nPort=" + Number + "\n"), std::string::npos) << Ini;
    EXPECT_EQ(ReadDataSourceTarget("QUIZA").Port, Number);
    EXPECT_NE(ReadFile(Install / "base" / "network-database.ini").find("\nPort=" + Number + "\n"),
              std::string::npos);
    EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
    if (AutoRun) {
      ExpectAutoRunServerStarts(WebPort);
    }
  }
}

}  // namespace
