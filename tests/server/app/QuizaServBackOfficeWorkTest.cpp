// Runs posted over real sockets while the back office does its long work on the same database, in
// a process of its own as it runs beside the server: a plan's notices queued again, a plan deleted
// with its members, employees moved into a plan, the mail run marking letters. The server waits a
// short time for the database, so runs meet the work's locks and are told to send again (the work
// begins only once every client's runs are under way); every answered run is stored exactly once.
// The work runs in this program started again with the work's name in QUIZA_BACKOFFICE_WORK, on a
// register of 600 employees: a few seconds of work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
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
#include "core/QuizaMainDataModule.h"
#include "http/HTTPText.h"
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
  static const std::vector<std::string> Names = {"notices", "plan-deleted", "employees-moved",
                                                 "letters-marked"};
  return Names;
}

constexpr int Employees = 600;

std::string Employee(int Index) {
  return "E" + std::to_string(100000000 + Index);
}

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
  // The employees with their codes, two plans (the first with every employee) and letters
  // waiting for the first 100 of them.
  InsertRows(Conn, "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_EMail)",
             Employees, [](int P) -> std::vector<platform::db::Value> {
               return {Employee(P), "T" + std::to_string(P), "Сотрудник " + std::to_string(P),
                       "e" + std::to_string(P) + "@example.com"};
             });
  InsertRows(Conn, "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code)", Employees,
             [](int P) -> std::vector<platform::db::Value> {
               return {Employee(P), "CODE0001"};
             });
  InsertRows(Conn, "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text)",
             2, [](int P) -> std::vector<platform::db::Value> {
               return {P + 1, platform::db::DateTime::Now(), platform::db::DateTime::Now(),
                       "План " + std::to_string(P + 1)};
             });
  InsertRows(Conn, "insert into QZ_PlanPerson (Plan_Id, Person_Id)", Employees,
             [](int P) -> std::vector<platform::db::Value> {
               return {1, Employee(P)};
             });
  QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
  std::vector<std::pair<std::string, std::string>> Waiting;
  for (int P = 0; P < 100; ++P) {
    Waiting.emplace_back(ExamTestId, Employee(P));
  }
  QueuePlanMails(1, Waiting);
  const std::string W = Work;
  // Ready: the work begins once the runs are under way.
  const fs::path ControlPath = std::getenv(ControlVariable);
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
  } else if (W == "letters-marked") {
    TQuizaMailSendForm Form(nullptr);
    QuizaMailMessageHeaderArrayClass Letters;
    Form.LoadLetterList(Letters);
    ASSERT_EQ(Letters.size(), 100u);
    for (const auto& Letter : Letters) {
      Form.MarkLetter(*Letter, 1);
    }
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

std::string ClientPerson(int Client) {
  return "P00000020" + std::to_string(Client);
}

std::string RunBody(int Client, int Duration) {
  return std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
         "&TestResult=" + URLEncode(apptest::ExamResult(ExamTestId, Duration).c_str()) +
         "&PersonId=" + ClientPerson(Client) + "&PersonAuthCode=" + apptest::AuthCode;
}

constexpr int Clients = 3;

class RunsDuringBackOfficeWork
    : public ::testing::TestWithParam<std::tuple<quiza_test::DbEngine, std::string>> {};

TEST_P(RunsDuringBackOfficeWork, EveryAnsweredRunIsStoredExactlyOnce) {
  AppServer App(std::get<0>(GetParam()));
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbLockWaitMs = 100;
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
  std::atomic<int> Posted = 0;  // runs answered (stored or told to send again)
  std::vector<std::future<std::map<int, int>>> Posting;
  for (int C = 0; C < Clients; ++C) {
    Posting.push_back(std::async(std::launch::async, [&, C] {
      // Runs one after another, each sent until stored, for as long as the work goes on.
      std::map<int, int> Stored;
      for (int R = 0; R < 1000 && (R < 2 || !WorkEnded); ++R) {
        const int Duration = 1000 + C * 1000 + R;
        for (int Try = 0; Try < 600; ++Try) {
          const HttpReply Reply =
              apptest::Post(App.Port(), "/Person_TestResult", RunBody(C, Duration));
          ++Posted;
          if (Reply.Code == 200) {
            ++Stored[Duration];
            break;
          }
          EXPECT_EQ(Reply.Code, 503) << platform::Cp1251ToUtf8(Reply.Body);
          ++Told;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
  std::optional<int> Code;
  for (int I = 0; I < 2400 && !(Code = Work.Ended()); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  WorkEnded = true;
  ASSERT_EQ(Code, std::optional<int>(0)) << Work.Output();
  const std::string Output = Work.Output();
  const std::size_t Took = Output.rfind(std::get<1>(GetParam()) + ": ");
  std::cout << (Took == std::string::npos ? Output
                                          : Output.substr(Took, Output.find('\n', Took) - Took))
            << "\n";
  std::map<int, int> Answered;
  for (auto& Client : Posting) {
    ASSERT_EQ(Client.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    for (const auto& [Duration, Times] : Client.get()) {
      Answered[Duration] += Times;
    }
  }
  // The acts of the runs, read once: each answered run stored once, and nothing else stored.
  std::map<int, long> Acts;
  {
    platform::db::Connection Reader;
    Reader.Open({App.Db->dataSource(), "", ""});
    platform::db::Query Read(Reader,
                             "select Act_Duration, count(*) from QZ_Act where Person_Id like "
                             "'P00000020%' group by Act_Duration");
    platform::db::Dataset Rows = Read.Open();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      Acts[static_cast<int>(Rows.Get(std::size_t{0}).AsInteger())] =
          static_cast<long>(Rows.Get(std::size_t{1}).AsInteger());
    }
  }
  for (const auto& [Duration, Times] : Answered) {
    EXPECT_EQ(Times, 1) << "run " << Duration;
    EXPECT_EQ(Acts[Duration], 1) << "run " << Duration;
  }
  EXPECT_EQ(Acts.size(), Answered.size());
  std::cout << std::get<1>(GetParam()) << ": " << Answered.size() << " runs stored, " << Told.load()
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
