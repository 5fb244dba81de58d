// Runs posted over real sockets while the back office does its long work on the same database, in
// a process of its own as it runs beside the server: a plan's notices queued again, a plan deleted
// with its members, employees moved into a plan, the mail run marking letters, the protected
// restore of the company's backup. The server waits a short time for the database, so runs meet
// the work's locks and are told to send again (the work begins only once every client's runs are
// under way); every answered run is stored exactly once. The restore replaces the data with the
// backup's, which holds none of the runs but more acts of the posting employees than the database
// holds when the restore begins (a run stored amid the restore would take an act number of the
// backup's and make it fail): a run stored before its deletes is replaced with the rest, runs
// posted while it runs are told to send again, and every run stored by a post sent after its
// deletes is there once at the end, after the backup's acts. The restore is run a second time
// while eight clients post runs nonstop. The work runs in this program started again
// with the work's name in QUIZA_BACKOFFICE_WORK, on a register of 600 employees (300 for the
// restore): a few seconds of work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AppTestSupport.h"
#include "ServerTestSupport.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailQueue.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "http/HTTPText.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"
#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"

namespace fs = std::filesystem;
using apptest::AppServer;
using apptest::ExamTestId;
using servertest::HttpReply;

namespace {

constexpr const char* WorkVariable = "QUIZA_BACKOFFICE_WORK";
constexpr const char* DataSourceVariable = "QUIZA_BACKOFFICE_DSN";
constexpr const char* ControlVariable = "QUIZA_BACKOFFICE_CONTROL";

const std::vector<std::string>& WorkNames() {
  static const std::vector<std::string> Names = {"notices",
                                                 "plan-deleted",
                                                 "employees-moved",
                                                 "letters-marked",
                                                 "many-letters-marked",
                                                 "restore",
                                                 "restore-posted-nonstop"};
  return Names;
}

constexpr int Employees = 600;

std::string Employee(int Index) {
  return "E" + std::to_string(100000000 + Index);
}

// The restore while more clients post runs with no pause, a new one as soon as the last was
// answered and a run told to send again at once: some run is always under way, and the restore
// must still get its table locks within its lock wait.
bool PostedNonstop(const std::string& Work) {
  return Work == "restore-posted-nonstop";
}

bool IsRestore(const std::string& Work) {
  return Work == "restore" || PostedNonstop(Work);
}

// The employees who post runs, made by the runs' test before the work's process starts.
int ClientsOf(const std::string& Work) {
  return PostedNonstop(Work) ? 8 : 3;
}

std::string ClientPerson(int Client) {
  return "P00000020" + std::to_string(Client);
}

// The acts of each posting employee that the restore's backup holds and the database no longer
// does, their durations from this on (above any run's). Few enough that the acts of the restore's
// company stay within one of its batches (see the restore's company below).
constexpr int BackupActs = 20;
constexpr int BackupDuration = 500000;

// Rows of (?, ?, ...) inserted twenty a statement, in one transaction.
void InsertRows(platform::db::Connection& Conn, const std::string& Head, int Rows,
                const std::function<std::vector<platform::db::Value>(int)>& Row) {
  Conn.BeginTransaction();
  for (int From = 0; From < Rows; From += 20) {
    std::string Sql = Head + " values ";
    std::vector<platform::db::Value> Params;
    for (int R = From; R < std::min(Rows, From + 20); ++R) {
      std::vector<platform::db::Value> Values = Row(R);
      Sql += R == From ? "(" : ", (";
      for (std::size_t V = 0; V < Values.size(); ++V) {
        Sql += V == 0 ? "?" : ", ?";
      }
      Sql += ")";
      Params.insert(Params.end(), Values.begin(), Values.end());
    }
    platform::db::Query Insert(Conn, Sql);
    Insert.SetParams(Params);
    Insert.Execute();
  }
  Conn.Commit();
}

bool FindPlan(TQuizaPlanDataModule& Plans, int PlanId) {
  for (Plans.PlanGridDataSet.First(); !Plans.PlanGridDataSet.Eof(); Plans.PlanGridDataSet.Next()) {
    if (Plans.PlanGridDataSet.Get("PLAN_ID").AsInteger() == PlanId) {
      return true;
    }
  }
  return false;
}

// The back office's side, in the process started for it: the company made, then "ready" in the
// control folder; once the runs are under way ("go"), the work as the windows do it.
TEST(BackOfficeWorkProcess, DoesTheNamedWork) {
  const char* Work = std::getenv(WorkVariable);
  if (Work == nullptr) {
    GTEST_SKIP() << "the work of a process started by the runs' test";
  }
  int Argc = 1;
  char Name[] = "test";
  char* Argv[] = {Name, nullptr};
  QApplication App(Argc, Argv);
  ASSERT_TRUE(ConnectDatabase(0, std::getenv(DataSourceVariable), "", ""));
  platform::db::Connection& Conn = QuizaMainDataModule->MainConnection;
  const std::string W = Work;
  // The restore's company is three times as large: its locks are then held long enough that the
  // runs it meets outlast the server's wait.
  const int People = IsRestore(W) ? 3 * Employees : Employees;
  const int Clients = ClientsOf(W);
  // The employees with their codes, two plans (the first with every employee) and letters
  // waiting for the first 100 of them.
  InsertRows(Conn, "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_EMail)",
             People, [](int P) -> std::vector<platform::db::Value> {
               return {Employee(P), "T" + std::to_string(P), "Сотрудник " + std::to_string(P),
                       "e" + std::to_string(P) + "@example.com"};
             });
  InsertRows(Conn, "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code)", People,
             [](int P) -> std::vector<platform::db::Value> {
               return {Employee(P), "CODE0001"};
             });
  InsertRows(Conn, "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text)",
             2, [](int P) -> std::vector<platform::db::Value> {
               return {P + 1, platform::db::DateTime::Now(), platform::db::DateTime::Now(),
                       "План " + std::to_string(P + 1)};
             });
  InsertRows(Conn, "insert into QZ_PlanPerson (Plan_Id, Person_Id)", People,
             [](int P) -> std::vector<platform::db::Value> {
               return {1, Employee(P)};
             });
  QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
  std::vector<std::pair<std::string, std::string>> Waiting;
  const int Queued = W == "many-letters-marked" ? Employees / 2 : 100;
  for (int P = 0; P < Queued; ++P) {
    Waiting.emplace_back(ExamTestId, Employee(P));
  }
  QueuePlanMails(1, Waiting);
  const fs::path ControlPath = std::getenv(ControlVariable);
  std::string Archive;
  if (IsRestore(W)) {
    // Two acts an employee, and the company's backup, made before any run is posted.
    InsertRows(Conn,
               "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
               "Test_ContentVer)",
               2 * People, [People](int A) -> std::vector<platform::db::Value> {
                 return {Employee(A % People),          ExamTestId, A / People + 1,
                         platform::db::DateTime::Now(), A,          ExamTestId};
               });
    ASSERT_TRUE(BuildTableList());
    NovixBaseAdminSetupClass& Setup = *NovixBaseAdminDataModule->BaseAdminSetup;
    fs::create_directories(ControlPath / "work");
    Setup.WorkFolder = ControlPath / "work";
    Setup.ArchiveFolder = ControlPath;
    Setup.SetScriptFolder(std::string(QUIZA_WORKDIR) + "/update");
    InsertRows(Conn,
               "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
               "Test_ContentVer)",
               Clients * BackupActs, [Clients](int A) -> std::vector<platform::db::Value> {
                 return {ClientPerson(A % Clients),     ExamTestId,         A / Clients + 1,
                         platform::db::DateTime::Now(), BackupDuration + A, ExamTestId};
               });
    TNovixBaseAdminBackupForm Backup;
    Archive = Backup.ArchiveFileNameEdit->text().toStdString() + ".zip";
    Backup.OkActionExecute();
    ASSERT_EQ(Backup.StatusSignLabel->text(), QString("Архивация выполнена успешно"));
    // The runs posted from now on take the act numbers that the backup's acts have.
    platform::db::Query Forget(Conn, "delete from QZ_Act where Person_Id like 'P00000020%'");
    Forget.Execute();
  }
  // Ready: the work begins once the runs are under way.
  std::ofstream(ControlPath / "ready").put('\n');
  for (int I = 0; I < 6000 && !fs::exists(ControlPath / "go"); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(ControlPath / "go"));
  const auto Begin = std::chrono::steady_clock::now();
  if (W == "notices") {
    // A plan's start moved: its notices queued again in one step, half the employees at a test.
    std::vector<std::pair<std::string, std::string>> Pairs;
    for (int P = 0; P < Employees / 2; ++P) {
      Pairs.emplace_back("T0000000000000001", Employee(P));
    }
    QueuePlanMails(1, Pairs);
  } else if (W == "plan-deleted") {
    // The plan of every employee, as the plans window deletes it.
    TQuizaPlanDataModule Plans;
    Plans.OpenPlanGrid();
    ASSERT_TRUE(FindPlan(Plans, 1));
    Plans.DeletePlan();
  } else if (W == "employees-moved") {
    // Every employee moved into the second plan, as the plan editor saves its members.
    TQuizaPlanDataModule Plans;
    Plans.OpenPlanGrid();
    ASSERT_TRUE(FindPlan(Plans, 2));
    platform::db::Query Staff(Conn, "select * from QZ_Person where Person_Id like 'E%'");
    platform::db::Dataset Chosen = Staff.Open();
    Plans.ReplacePlanPersons(&Chosen);
  } else if (W == "letters-marked" || W == "many-letters-marked") {
    TQuizaMailSendForm Form(nullptr);
    QuizaMailMessageHeaderArrayClass Letters;
    Form.LoadLetterList(Letters);
    ASSERT_EQ(Letters.size(), static_cast<std::size_t>(Queued));
    for (const auto& Letter : Letters) {
      Form.MarkLetter(*Letter, 1);
    }
  } else if (IsRestore(W)) {
    // As the restore window runs it, in one transaction. Its tables are emptied before it loads
    // the first: from then on ("began" in the control folder) a run stored stays stored.
    TNovixBaseAdminRestoreForm Restore;
    ASSERT_TRUE(Restore.ArchiveTranModeCheckBox->isChecked());
    Restore.ArchiveAutosaveCheckBox->setChecked(false);
    Restore.ArchiveFileNameEdit->setText(QString::fromStdString(Archive));
    const auto Began = [&ControlPath] {
      if (!fs::exists(ControlPath / "began")) {
        std::ofstream(ControlPath / "began").put('\n');
      }
    };
    // Its log's first line names the first table loaded, after every table was emptied.
    QObject::connect(Restore.LogMemo, &QPlainTextEdit::textChanged, Began);
    Restore.OkActionExecute();
    ASSERT_EQ(Restore.StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
        << Restore.LogMemo->toPlainText().toStdString();
    ASSERT_TRUE(fs::exists(ControlPath / "began"));
    // The company is the backup's again.
    platform::db::Query Count(Conn, "select count(*) from QZ_Act where Person_Id like 'E%'");
    platform::db::Dataset Counted = Count.Open();
    Counted.First();
    EXPECT_EQ(Counted.Get(std::size_t{0}).AsInteger(), 2 * People);
    FreeBaseAdminDataModule();
  } else {
    FAIL() << "no work " << W;
  }
  delete QuizaMailDataModule;
  std::cout << W << ": "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - Begin).count()
            << " s\n";
}

// This program again, for the back office's work on the data source.
class WorkProcess {
 public:
  WorkProcess(const std::string& Work, const std::string& DataSource, const fs::path& Control)
      : Out_(Control / "work.txt") {
    Pid_ = ::fork();
    if (Pid_ < 0) {
      throw std::runtime_error("cannot start the work's process");
    }
    if (Pid_ == 0) {
      const int Fd = ::open(Out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
      ::setenv(WorkVariable, Work.c_str(), 1);
      ::setenv(DataSourceVariable, DataSource.c_str(), 1);
      ::setenv(ControlVariable, Control.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      ::execl("/proc/self/exe", "test", "--gtest_filter=BackOfficeWorkProcess.*",
              static_cast<char*>(nullptr));
      ::_exit(98);
    }
  }
  ~WorkProcess() {
    if (Pid_ > 0 && !Ended_) {
      ::kill(Pid_, SIGKILL);
      ::waitpid(Pid_, nullptr, 0);
    }
  }
  // The exit code once ended, or nothing while it runs.
  std::optional<int> Ended() {
    int Status = 0;
    if (!Ended_ && ::waitpid(Pid_, &Status, WNOHANG) == Pid_) {
      Ended_ = true;
      Code_ = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    return Ended_ ? std::optional<int>(Code_) : std::nullopt;
  }
  std::string Output() const {
    std::ifstream In(Out_);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }

 private:
  fs::path Out_;
  pid_t Pid_ = -1;
  bool Ended_ = false;
  int Code_ = -1;
};

std::string RunBody(int Client, int Duration) {
  return std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
         "&TestResult=" + URLEncode(apptest::ExamResult(ExamTestId, Duration).c_str()) +
         "&PersonId=" + ClientPerson(Client) + "&PersonAuthCode=" + apptest::AuthCode;
}

class RunsDuringBackOfficeWork
    : public ::testing::TestWithParam<std::tuple<quiza_test::DbEngine, std::string>> {};

TEST_P(RunsDuringBackOfficeWork, EveryAnsweredRunIsStoredExactlyOnce) {
  const int Clients = ClientsOf(std::get<1>(GetParam()));
  const bool Nonstop = PostedNonstop(std::get<1>(GetParam()));
  AppServer App(std::get<0>(GetParam()));
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  // The server's own database wait: a page waits a tenth of a second at most for a lock
  // whatever it is, and a run that meets one is told to send again at once. The restore of this
  // small company holds its locks for a tenth of a second or so: a shorter wait still lets the
  // runs it meets be told to send again.
  Timeouts.DbLockWaitMs =
      IsRestore(std::get<1>(GetParam())) && !Nonstop ? 20 : HTTPWebServTimeoutsType{}.DbLockWaitMs;
  Timeouts.StopMs = 500;
  App.SetTimeouts(Timeouts);
  for (int C = 0; C < Clients; ++C) {
    App.Execute("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values ('" +
                ClientPerson(C) + "', 'T-20" + std::to_string(C) + "', 'Client')");
    App.Execute("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('" +
                ClientPerson(C) + "', '" + apptest::AuthCode + "')");
  }
  servertest::TempFolder Control;
  WorkProcess Work(std::get<1>(GetParam()), App.Db->dataSource(), Control.Path());
  for (int I = 0; I < 6000 && !fs::exists(Control.Path() / "ready") && !Work.Ended(); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(Control.Path() / "ready")) << Work.Output();
  std::atomic<bool> WorkEnded = false;
  std::atomic<int> Told = 0;
  // Posts told to send again once the restore's tables were emptied.
  std::atomic<int> ToldAmidRestore = 0;
  std::atomic<int> Posted = 0;  // runs answered (stored or told to send again)
  // Of each client: how many times each run was answered as stored, and the runs stored by a
  // post sent once the restore's tables were emptied (every run, for the other works).
  using Runs = std::pair<std::map<int, int>, std::vector<int>>;
  const bool Restore = IsRestore(std::get<1>(GetParam()));
  const fs::path Began = Control.Path() / "began";
  std::vector<std::future<Runs>> Posting;
  // The longest wait for any reply to a run, and for another employee's page meanwhile, in ms.
  std::atomic<long> LongestRunMs = 0;
  std::atomic<long> LongestPageMs = 0;
  const auto Note = [](std::atomic<long>& Longest, std::chrono::steady_clock::time_point Sent) {
    const long Ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - Sent)
                                          .count());
    long Before = Longest.load();
    while (Ms > Before && !Longest.compare_exchange_weak(Before, Ms)) {
    }
  };
  for (int C = 0; C < Clients; ++C) {
    Posting.push_back(std::async(std::launch::async, [&, C] {
      std::mt19937 Random(static_cast<unsigned>(C));
      // Runs one after another, each sent until stored, for as long as the work goes on.
      Runs Stored;
      // Two runs more once the work has ended: a run posted after the restore is kept.
      int After = 0;
      // Each run's duration its own, below the backup's acts.
      for (int R = 0; R < (BackupDuration - 1000) / Clients && (R < 2 || !WorkEnded || After++ < 2);
           ++R) {
        const int Duration = 1000 + R * Clients + C;
        for (int Try = 0; Try < 600; ++Try) {
          const bool Kept = !Restore || fs::exists(Began);
          const auto Sent = std::chrono::steady_clock::now();
          const HttpReply Reply =
              apptest::Post(App.Port(), "/Person_TestResult", RunBody(C, Duration));
          Note(LongestRunMs, Sent);
          ++Posted;
          if (Reply.Code == 200) {
            ++Stored.first[Duration];
            if (Kept) {
              Stored.second.push_back(Duration);
            }
            break;
          }
          EXPECT_EQ(Reply.Code, 503) << platform::Cp1251ToUtf8(Reply.Body);
          ++Told;
          if (!WorkEnded && fs::exists(Began)) {
            ++ToldAmidRestore;
          }
          if (!Nonstop) {
            // As the test page sends it again: the seconds the server names, cut by up to a half.
            const int Named = std::max(1, std::atoi(Reply.Field("Retry-After").c_str()));
            std::uniform_int_distribution<int> Cut(Named * 500, Named * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(Cut(Random)));
          }
        }
      }
      return Stored;
    }));
  }
  // The work begins with every client's runs under way.
  for (int I = 0; I < 6000 && Posted < 2 * Clients; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ofstream(Control.Path() / "go").put('\n');
  // Another employee's page, again and again while the work goes on: answered (on PostgreSQL a
  // restore's locked tables make it "503", told at once) within a bound a loaded machine keeps.
  std::atomic<bool> Paging = true;
  std::atomic<int> PagesNotAnswered = 0;
  auto Pages = std::async(std::launch::async, [&] {
    while (Paging) {
      const auto Sent = std::chrono::steady_clock::now();
      const int Code = apptest::Get(App.Port(), "/Person?" + AppServer::SignIn()).Code;
      Note(LongestPageMs, Sent);
      if (Code != 200 && Code != 503) {
        ++PagesNotAnswered;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::optional<int> Code;
  for (int I = 0; I < 2400 && !(Code = Work.Ended()); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  WorkEnded = true;
  Paging = false;
  Pages.get();
  EXPECT_EQ(PagesNotAnswered, 0);
  EXPECT_LT(LongestPageMs, 2000);
  ASSERT_EQ(Code, std::optional<int>(0)) << Work.Output();
  const std::string Output = Work.Output();
  const std::size_t Took = Output.rfind(std::get<1>(GetParam()) + ": ");
  std::cout << (Took == std::string::npos ? Output
                                          : Output.substr(Took, Output.find('\n', Took) - Took))
            << "\n";
  std::map<int, int> Answered;
  std::vector<int> MustBeThere;
  for (auto& Client : Posting) {
    ASSERT_EQ(Client.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const Runs Stored = Client.get();
    for (const auto& [Duration, Times] : Stored.first) {
      Answered[Duration] += Times;
    }
    MustBeThere.insert(MustBeThere.end(), Stored.second.begin(), Stored.second.end());
  }
  // The acts of the runs, read once: each run answered once, each stored at most once and only
  // when answered, and every run that must be there is there once.
  std::map<int, long> Acts;
  long FromBackup = 0;
  {
    platform::db::Connection Reader;
    Reader.Open({App.Db->dataSource(), "", ""});
    platform::db::Query Read(Reader,
                             "select Act_Duration, count(*) from QZ_Act where Person_Id like "
                             "'P00000020%' group by Act_Duration");
    platform::db::Dataset Rows = Read.Open();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      const int Duration = static_cast<int>(Rows.Get(std::size_t{0}).AsInteger());
      const long Times = static_cast<long>(Rows.Get(std::size_t{1}).AsInteger());
      if (Duration >= BackupDuration) {
        FromBackup += Times;
      } else {
        Acts[Duration] = Times;
      }
    }
  }
  for (const auto& [Duration, Times] : Answered) {
    EXPECT_EQ(Times, 1) << "run " << Duration;
  }
  for (const auto& [Duration, Times] : Acts) {
    EXPECT_EQ(Times, 1) << "run " << Duration;
    EXPECT_EQ(Answered.count(Duration), 1u) << "run " << Duration << " stored unanswered";
  }
  for (const int Duration : MustBeThere) {
    EXPECT_EQ(Acts.count(Duration), 1u) << "run " << Duration;
  }
  if (!Restore) {
    EXPECT_EQ(MustBeThere.size(), Answered.size());
  } else {
    // The runs met the restore and were stored after it, beside the backup's acts of the same
    // employees. On PostgreSQL those posted while it ran were told to send again (on SQLite its
    // small company's load is often over within the server's wait). Runs posted nonstop are
    // told to send again and sent at once, until the restore has its tables and after.
    EXPECT_FALSE(MustBeThere.empty());
    if (std::get<0>(GetParam()) == quiza_test::DbEngine::PostgreSQL && !Nonstop) {
      EXPECT_GT(ToldAmidRestore, 0);
    }
    EXPECT_EQ(FromBackup, Clients * BackupActs);
  }
  EXPECT_LT(LongestRunMs, 6000);
  std::cout << std::get<1>(GetParam()) << ": " << Answered.size() << " runs stored ("
            << MustBeThere.size() << " to keep, " << Acts.size() << " kept), " << Told.load()
            << " posts told to send again\n";
}

INSTANTIATE_TEST_SUITE_P(
    Db, RunsDuringBackOfficeWork,
    ::testing::Combine(quiza_test::AllDbEngines(), ::testing::ValuesIn(WorkNames())),
    [](const ::testing::TestParamInfo<std::tuple<quiza_test::DbEngine, std::string>>& Info) {
      std::string Work = std::get<1>(Info.param);
      std::erase(Work, '-');
      return quiza_test::DbEngineName(std::get<0>(Info.param)) + "_" + Work;
    });

}  // namespace
