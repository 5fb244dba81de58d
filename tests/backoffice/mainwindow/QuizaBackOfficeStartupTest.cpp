// The back office's start-up: the real program as a child process in a run without a display
// (messages on standard error), and in this process where the settings dialog or the main window
// must be answered.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/shell/MouseWheelFixUnit.h"
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "engine/QuizaReportWorkFolder.h"
#include "lib/NovixWebFolders.h"
#include "platform/db/Query.h"
#include "platform/ui/LoginDialog.h"
#include "platform/ui/QtMessages.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

// Declared for posix_spawn, which passes this process's environment to the child; the FIFO test
// relies on it to hand over the XDG_RUNTIME_DIR and TMPDIR values it sets.
extern char** environ;

using namespace backoffice_test;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;
namespace fs = std::filesystem;

namespace {

// Outcome of one child run: ExitCode stays -1 when the spawn fails or the child ends by a signal,
// so it never equals the expected 1; Errors is the captured standard error.
struct RunResult {
  int ExitCode = -1;
  std::string Errors;
};

// Copies the whole file through its stream buffer; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& Path) {
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Runs the program in the folder with its standard error captured; killed after a minute.
RunResult RunQuiza(const fs::path& Folder, std::vector<std::string> Arguments) {
  Arguments.insert(Arguments.begin(), QUIZA_PROGRAM);
  // Argv points into the strings of Arguments, which must live until posix_spawn returns; the null
  // pointer added after the loop ends the list.
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  const fs::path ErrorFile = Folder / "stderr.txt";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The child starts in the test folder, where the tests place and check the settings file;
  // addchdir_np is a glibc extension.
  posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  // Descriptor 2 goes to stderr.txt, created or truncated and owner-only, so each run replaces the
  // previous run's text; standard output is discarded on the next line.
  posix_spawn_file_actions_addopen(&Actions, 2, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  RunResult Result;
  const int Error = posix_spawn(&Pid, QUIZA_PROGRAM, &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // posix_spawn reports failure by its return value; the test is then marked failed and the
  // default result returned, so the caller's checks fail too.
  if (Error != 0) {
    ADD_FAILURE() << "cannot start " << QUIZA_PROGRAM;
    return Result;
  }
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int Status = 0;
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    // Past the deadline the child is killed and reaped with a blocking wait, so no zombie is left;
    // Status then holds the signal and ExitCode becomes -1.
    if (std::chrono::steady_clock::now() > Deadline) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      ADD_FAILURE() << "the program did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Errors = ReadAll(ErrorFile);
  return Result;
}

// Each test gets its own folder, named by process id and test name, so no two test processes or
// tests share it; an earlier run's leftover is removed first.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() /
             ("quiza-startup-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Folder;
};

// Every case must exit with 1 and show each of its expected fragments: help, an unknown option and
// a bare -DSN give usage, a missing source gives both the driver's and the connection error.
TEST_F(StartupTest, CommandLineAndDatabaseFailuresEndWithOne) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Expected;
  };
  const Case Cases[] = {
      {{"-help"}, {"Usage:", "Back office application"}},
      {{"/?"}, {"Usage:"}},
      {{"-bogus"}, {"Usage:"}},
      {{"-DSN"}, {"Usage:"}},
      {{"-DSN", "QUIZA_NO_SUCH_SOURCE"},
       {"Data source name not found", "Ошибка подключения к БД:"}},
      {{"-DSN", "A;B"},
       {"Недопустимое имя источника данных (символы ; { } в нём невозможны): A;B"}},
  };
  for (const Case& C : Cases) {
    const RunResult R = RunQuiza(Folder, C.Arguments);
    EXPECT_EQ(R.ExitCode, 1) << C.Arguments[0];
    for (const std::string& Text : C.Expected) {
      EXPECT_NE(R.Errors.find(Text), std::string::npos) << Text << "\n" << R.Errors;
    }
    // Neither the usage nor a failed connection writes a settings file.
    EXPECT_FALSE(fs::exists(Folder / SetupFileName));
  }
  // The exception box comes before the error list.
  const RunResult R = RunQuiza(Folder, {"-DSN", "QUIZA_NO_SUCH_SOURCE"});
  // find gives npos, the largest size_t, for a missing text, so a missing second text would pass
  // this check; the loop above checks that both are present.
  EXPECT_LT(R.Errors.find("Data source name not found"), R.Errors.find("Ошибка подключения к БД:"));
}

TEST_F(StartupTest, DatabaseWithoutVersionTableCannotStart) {
  TestDatabase Db(DbEngine::SQLite);
  { std::ofstream Empty(Folder / "empty.db"); }
  Db.AddSqliteDataSource("QUIZA_EMPTY_BASE", (Folder / "empty.db").string());
  const RunResult R = RunQuiza(Folder, {"-DSN", "QUIZA_EMPTY_BASE"});
  EXPECT_EQ(R.ExitCode, 1);
  // The database's own error, then the start-up error.
  EXPECT_LT(R.Errors.find("QZ_A_Ver"), R.Errors.find("Ошибка запуска приложения")) << R.Errors;
  EXPECT_NE(R.Errors.find("Ошибка запуска приложения"), std::string::npos) << R.Errors;
}

TEST_F(StartupTest, UnreadableSettingsWithoutADisplayEndWithOne) {
  // Nobody can answer the settings dialog without a display: it counts as cancelled.
  const std::string Broken = "<QuizaSetup><OrgName>Org</OrgName></QuizaSetup>";
  { std::ofstream(Folder / SetupFileName) << Broken; }
  const RunResult R = RunQuiza(Folder, {"-DSN", "QUIZA_NO_SUCH_SOURCE"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(R.Errors.find("Ошибка загрузки файла настроек"), std::string::npos) << R.Errors;
  // No connection error shows the run ended at the settings stage, before the data source was
  // tried.
  EXPECT_EQ(R.Errors.find("Ошибка подключения к БД:"), std::string::npos) << R.Errors;
  EXPECT_EQ(ReadAll(Folder / SetupFileName), Broken);
}

TEST_F(StartupTest, SettingsDataSourceNameDoesNotChooseTheConnection) {
  // The file names a good data source, the command line a missing one: the command line wins.
  TestDatabase Db(DbEngine::SQLite);
  QuizaSetupHeaderClass Setup;
  Setup.DataSourceName = Db.dataSource();
  // Had the file's good name chosen the connection, the run would have exited with 0 and shown no
  // connection error.
  ASSERT_TRUE(Setup.SaveToFile((Folder / SetupFileName).string()));
  const RunResult R = RunQuiza(Folder, {"-DSN", "QUIZA_NO_SUCH_SOURCE"});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(R.Errors.find("Ошибка подключения к БД:"), std::string::npos) << R.Errors;
}

// A FIFO standing as the lock of an ended run's report folder does not hold the start (opened for
// reading, it would wait for a writer before the window appears): it goes with that folder, and a
// FIFO beside the run folders stays, unopened. The temporary folder's "quiza-<uid>", where the
// work files lay before, is no longer looked at.
TEST_F(StartupTest, AFifoInTheReportWorkFolderDoesNotHoldTheStart) {
  // Under Runtime the report work folder holds the run folder 999999999 with a FIFO as its lock
  // and a loose FIFO beside it; both folders are owner-only, mode 0700.
  const fs::path Runtime = Folder / "runtime";
  fs::create_directories(Runtime / ReportUserWorkFolderName / "999999999");
  fs::permissions(Runtime, fs::perms::owner_all);
  fs::permissions(Runtime / ReportUserWorkFolderName, fs::perms::owner_all);
  ASSERT_EQ(::mkfifo((Runtime / ReportUserWorkFolderName / "999999999/lock").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((Runtime / ReportUserWorkFolderName / "fifo").c_str(), 0600), 0);
  // A quiza-<effective uid> folder under the folder given as TMPDIR, with its own FIFO lock, must
  // be left unopened and in place.
  const fs::path Old = Folder / ("quiza-" + std::to_string(::geteuid()));
  fs::create_directories(Old / "999999999");
  fs::permissions(Old, fs::perms::owner_all);
  ASSERT_EQ(::mkfifo((Old / "999999999/lock").c_str(), 0600), 0);
  ::setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
  ::setenv("TMPDIR", Folder.c_str(), 1);
  // Timed around the whole run: a start blocked on a FIFO would end only at RunQuiza's 60-second
  // kill and fail the 30-second bound.
  const auto Start = std::chrono::steady_clock::now();
  const RunResult R = RunQuiza(Folder, {"-DSN", "QUIZA_NO_SUCH_SOURCE"});
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("TMPDIR");
  // The environment was restored just above, before any check; the connection error shows the
  // start reached the connection step.
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_NE(R.Errors.find("Ошибка подключения к БД:"), std::string::npos) << R.Errors;
  EXPECT_LT(Seconds, 30.0);  // a generous bound: the start must end, not wait on the FIFO
  // The ended run's folder goes whole, FIFO included, while the loose FIFO and the folder under
  // TMPDIR stay.
  EXPECT_FALSE(fs::exists(Runtime / ReportUserWorkFolderName / "999999999"));
  EXPECT_TRUE(fs::is_fifo(Runtime / ReportUserWorkFolderName / "fifo"));
  EXPECT_TRUE(fs::is_fifo(Old / "999999999/lock"));
}

// In this process: the start-up with the given settings file text (none when empty).
class InProcessStartupTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  // App() comes first; the scratch folder lives in an optional so it is made here for each test
  // and destroyed in TearDown.
  void SetUp() override {
    App();
    Work.emplace("quiza-startup-in-");
    Folder = Work->Path();
  }
  void TearDown() override { Work.reset(); }
  int Run(const std::string& DataSource) { return RunBackOfficeStartupWithDataSource(DataSource); }
  // Closes the main window once it is shown, noting what it saw.
  void CloseMainWindowWhenShown() {
    WhenFound(
        []() -> QWidget* {
          return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
        },
        [this](QWidget* W) {
          MainWindowShown = true;
          // Read while the event loop runs because, once Run returns, the start-up has freed these
          // modules, as the good-start test checks.
          ModulesAtLoop = QuizaMailDataModule != nullptr && MouseWheelFixDataModule != nullptr &&
                          NovixDataSetPostCancelDataModule != nullptr &&
                          QuizaMainDataModule != nullptr && QuizaCoreDataModule != nullptr;
          TestBaseAtLoop = GetTestBasePath();
          ImageFolderAtLoop = ImageFolder;
          W->close();
        });
  }
  std::optional<ScratchWorkingFolder> Work;
  fs::path Folder;
  bool MainWindowShown = false;
  bool ModulesAtLoop = false;
  std::string TestBaseAtLoop;
  std::string ImageFolderAtLoop;
};

TEST_P(InProcessStartupTest, GoodStartRunsTheMainWindowAndEndsWithZero) {
  MessageRecorder Recorder;
  TestDatabase Db(GetParam());
  CloseMainWindowWhenShown();
  EXPECT_EQ(Run(Db.dataSource()), 0);
  EXPECT_TRUE(MainWindowShown);
  EXPECT_TRUE(ModulesAtLoop);
  // The relative test base and image folders are checked as seen while the window was open; the
  // document root keeps its value after the run.
  EXPECT_EQ(TestBaseAtLoop, "TestBase");
  EXPECT_EQ(ImageFolderAtLoop, "TestData/images/");
  EXPECT_EQ(DocumentRootFolder, "DocumentRoot/");
  // A missing settings file is no failure and is not written.
  EXPECT_FALSE(fs::exists(SetupFileName));
  EXPECT_TRUE(Recorder.Messages().empty());
  // Everything the start-up made is freed when the run ends.
  EXPECT_EQ(QuizaMainForm, nullptr);
  EXPECT_EQ(QuizaMailDataModule, nullptr);
  EXPECT_EQ(MouseWheelFixDataModule, nullptr);
  EXPECT_EQ(NovixDataSetPostCancelDataModule, nullptr);
  EXPECT_EQ(QuizaMainDataModule, nullptr);
}

// The unloadable file makes the start-up show the settings dialog; the action reads it while it is
// modal and cancels.
TEST_P(InProcessStartupTest, UnreadableSettingsOpenTheDialogWhereCancelEnds) {
  MessageRecorder Recorder;
  TestDatabase Db(GetParam());
  const std::string Broken = "<QuizaSetup><OrgName>Org</OrgName></QuizaSetup>";
  { std::ofstream(SetupFileName) << Broken; }
  bool Locked = false;
  std::string ShownOrgName;
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&](QWidget* W) {
              auto* Dialog = dynamic_cast<TQuizaSetupForm*>(W);
              ASSERT_NE(Dialog, nullptr);
              Locked = !Dialog->TestBasePathEdit->isEnabled();
              ShownOrgName = Dialog->OrgNameEdit->text().toStdString();
              Dialog->CancelButton->click();
            });
  EXPECT_EQ(Run(Db.dataSource()), 1);
  EXPECT_TRUE(Locked);
  EXPECT_EQ(ShownOrgName, "Org");
  // One message only: the application title, the load error, the file name and a request to
  // correct the settings, each on its own line; cancelling adds nothing.
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text,
            std::string(QuizaApplicationTitle) +
                "\nОшибка загрузки файла настроек\nquiza.ini.xml\n\nДля продолжения работы "
                "откорректируйте настройки\n");
  EXPECT_EQ(ReadAll(SetupFileName), Broken);
}

TEST_P(InProcessStartupTest, UnreadableSettingsRepairedInTheDialogGoOn) {
  MessageRecorder Recorder;
  TestDatabase Db(GetParam());
  { std::ofstream(SetupFileName) << "<QuizaSetup><WebServerPort>abc</WebServerPort></QuizaSetup>"; }
  // Here the port abc makes the file unloadable; the action puts the port back to its default,
  // renames the organisation and saves.
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&](QWidget* W) {
              auto* Dialog = dynamic_cast<TQuizaSetupForm*>(W);
              ASSERT_NE(Dialog, nullptr);
              Dialog->WebServerPortDefCheckBox->click();
              Dialog->OrgNameEdit->setText("Repaired");
              Dialog->SaveButton->click();
              // Watching for the main window starts only once the dialog is answered, in the order
              // the start-up shows them.
              CloseMainWindowWhenShown();
            });
  EXPECT_EQ(Run(Db.dataSource()), 0);
  EXPECT_TRUE(MainWindowShown);
  QuizaSetupHeaderClass Read;
  ASSERT_TRUE(Read.LoadFromFile(SetupFileName));
  EXPECT_EQ(Read.OrgName, "Repaired");
  EXPECT_EQ(Read.WebServerPort, "");
}

TEST_P(InProcessStartupTest, SettingsThatCannotBeWrittenAreReportedAndStartUpGoesOn) {
  MessageRecorder Recorder;
  TestDatabase Db(GetParam());
  // A folder in the file's place can be neither read nor replaced, even by root.
  fs::create_directories(fs::path(SetupFileName) / "inside");
  // Loading fails on the folder, so the dialog opens; its save fails too, yet the start-up goes on
  // to the main window.
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&](QWidget* W) {
              static_cast<TQuizaSetupForm*>(W)->SaveButton->click();
              CloseMainWindowWhenShown();
            });
  EXPECT_EQ(Run(Db.dataSource()), 0);
  EXPECT_TRUE(MainWindowShown);
  ASSERT_EQ(Recorder.Messages().size(), 2u);
  EXPECT_EQ(Recorder.Messages()[1].Text, "Ошибка сохранения файла quiza.ini.xml");
}

// "Quiza -showlogin": the login dialog asks in the programs' language; what is typed into it
// (keys, then Enter) is the connection's user, and the start-up goes on to the main window.
TEST_P(InProcessStartupTest, ShowLoginAsksInTheProgramsLanguageAndConnectsAsTyped) {
  TestDatabase Db(GetParam());
  // On PostgreSQL the user comes from QUIZA_TEST_PG_USER, empty when unset; the other engines take
  // a fixed name that is typed but never checked.
  const char* ServerUser = std::getenv("QUIZA_TEST_PG_USER");
  const std::string User =
      GetParam() == DbEngine::PostgreSQL ? (ServerUser != nullptr ? ServerUser : "") : "anna";
  // The Qt message handler makes the real login dialog appear; the previous handler is kept and
  // put back right after the run.
  const auto Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  QString Title;
  QStringList Texts;
  WhenFound(
      []() -> QWidget* {
        return dynamic_cast<platform::LoginDialog*>(QApplication::activeModalWidget());
      },
      [&](QWidget* W) {
        auto* Dialog = static_cast<platform::LoginDialog*>(W);
        Title = Dialog->windowTitle();
        // All label and button texts are gathered so the checks after the run can look for each
        // caption in any order.
        for (const QLabel* Label : Dialog->findChildren<QLabel*>()) {
          Texts << Label->text();
        }
        for (const QAbstractButton* Button : Dialog->findChildren<QAbstractButton*>()) {
          Texts << Button->text();
        }
        QTest::keyClicks(Dialog->userEdit(), QString::fromStdString(User));
        QTest::keyClicks(Dialog->passwordEdit(), "secret");
        QTest::keyClick(Dialog->passwordEdit(), Qt::Key_Return);
      });
  std::string ConnectedAs;
  // Closes the main window; on PostgreSQL it first asks the server which user the main connection
  // uses, read from column 0 of the first row.
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget* W) {
        if (GetParam() == DbEngine::PostgreSQL) {
          platform::db::Query Who(QuizaMainDataModule->MainConnection, "select current_user");
          ConnectedAs = Who.Open().Get(std::size_t{0}).AsString();
        }
        W->close();
      });
  // Built as main would get it, program name first and a trailing null; Argv points into
  // Arguments, which must outlive the call.
  std::vector<std::string> Arguments = {"Quiza", "-showlogin", "-DSN", Db.dataSource()};
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  const int ExitCode = RunBackOfficeStartup(static_cast<int>(Arguments.size()), Argv.data());
  platform::SetMessages(Previous);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(Title, "Подключение к базе данных");
  for (const char* Text : {"База данных:", "Пользователь:", "Пароль:", "OK", "Отмена"}) {
    EXPECT_TRUE(Texts.contains(Text)) << Text << ": " << Texts.join("|").toStdString();
  }
  EXPECT_TRUE(Texts.contains(QString::fromStdString(Db.dataSource())));
  if (GetParam() == DbEngine::PostgreSQL && !User.empty()) {
    EXPECT_EQ(ConnectedAs, User);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, InProcessStartupTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
