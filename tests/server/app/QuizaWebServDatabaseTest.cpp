// The application pages when the database fails, waits or restarts: a failure is told as one,
// never as a refused sign-in; every wait is bounded; a stop ends the waiting pages and stores
// nothing for them; a restarted database is reconnected.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "AppTestSupport.h"
#include "core/QuizaSetupHeader.h"
#include "http/HTTPText.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaWebServApp.h"
#include "server/app/QuizaWebServPageThread.h"
#include "tests/platform/db/FreezableProxy.h"
#include "tests/platform/db/TestCluster.h"

using apptest::AppServer;
using apptest::DatabaseLock;
using apptest::ExamTestId;
using servertest::HttpReply;

namespace {

std::string Reason(const HttpReply& Reply) {
  return platform::Cp1251ToUtf8(Reply.Body);
}

// A failed database is answered "503" with the time to come again; the other reasons "404".
bool Says(const HttpReply& Reply, const char* Text) {
  const bool Failed = std::string(Text) == QuizaReasonDatabaseFailed;
  return Reply.Code == (Failed ? 503 : 404) && Reply.HasField("Retry-After") == Failed &&
         Reason(Reply).find(Text) != std::string::npos;
}

// A run the server could not store now: "503" with the time to send it again, and a page that
// carries it.
bool ToldToSendAgain(const HttpReply& Reply) {
  return Reply.Code == 503 && Reply.HasField("Retry-After") &&
         Reason(Reply).find(QuizaRunNotStoredText) != std::string::npos &&
         Reply.Body.find("name=\"TestResult\"") != std::string::npos;
}

// A run of the sample test; runs of different durations are different runs, not one posted again.
std::string ResultBody(int Duration = 12) {
  const std::string Version = ExamTestId;  // the sample test's first version
  return std::string("TestId=") + ExamTestId + "&TestContentVer=" + Version +
         "&TestResult=" + URLEncode(apptest::ExamResult(Version, Duration).c_str()) + "&" +
         AppServer::SignIn();
}

class AppDatabase : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<AppServer>(GetParam()); }
  void TearDown() override { App.reset(); }
  std::uint16_t Port() const { return App->Port(); }
  std::string Source() const { return App->Db->dataSource(); }
  void Shorten(std::uint32_t LockWaitMs, std::uint32_t AppLockMs = 30000) {
    HTTPWebServTimeoutsType Timeouts = App->Timeouts();
    Timeouts.DbLockWaitMs = LockWaitMs;
    Timeouts.AppLockMs = AppLockMs;
    Timeouts.StopMs = 500;
    App->SetTimeouts(Timeouts);
  }
  // Waits until a page holds its turn (the store that waits for the database): the application
  // lock, or the page thread in the database with the lock given up.
  static bool WaitForTheTurnTaken() {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < Until) {
      if (QuizaWebServPageThread().InDatabase() || !QuizaWebServProcLock.try_lock()) {
        return true;
      }
      QuizaWebServProcLock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::future<HttpReply> PostInBackground() {
    return std::async(std::launch::async, [Port = Port()] {
      return apptest::Post(Port, "/Person_TestResult", ResultBody());
    });
  }

  std::unique_ptr<AppServer> App;
};

}  // namespace

TEST_P(AppDatabase, AFailingDatabaseIsAServerErrorNotARefusedSignIn) {
  App->Execute("ALTER TABLE QZ_PersonAuth RENAME TO QZ_PersonAuth_Away");
  for (const std::string& Target :
       {std::string("/Person?"), "/Person_Test?TestId=" + std::string(ExamTestId) + "&"}) {
    const HttpReply Reply = apptest::Get(Port(), Target + AppServer::SignIn());
    EXPECT_TRUE(Says(Reply, QuizaReasonDatabaseFailed)) << Target << Reason(Reply);
    EXPECT_FALSE(Says(Reply, QuizaReasonSignInRefused)) << Target;
  }
  App->Execute("ALTER TABLE QZ_PersonAuth_Away RENAME TO QZ_PersonAuth");
  EXPECT_EQ(apptest::Get(Port(), "/Person?" + AppServer::SignIn()).Code, 200);
  // A wrong code is still a refused sign-in.
  EXPECT_TRUE(Says(apptest::Get(Port(), "/Person?PersonId=P000000001&PersonAuthCode=WRONG"),
                   QuizaReasonSignInRefused));
}

// Another program holds the acts: the store waits the server's lock wait, then fails as a
// database failure, and nothing is stored.
TEST_P(AppDatabase, AStoreBehindALockFailsAfterTheLockWait) {
  Shorten(300);
  DatabaseLock Lock(Source(), {"QZ_Act"});
  auto Store = PostInBackground();
  ASSERT_EQ(Store.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Lock.Release();
  const HttpReply Reply = Store.get();
  EXPECT_TRUE(ToldToSendAgain(Reply)) << Reply.Code << Reason(Reply);
  EXPECT_EQ(Reply.Field("Retry-After"), "1");
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
  // The next store goes through.
  EXPECT_EQ(apptest::Post(Port(), "/Person_TestResult", ResultBody()).Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

// No page waits for a lock another session holds, however long the server's database wait: a
// store that meets it is told at once to send its run again, a page that needs no database is
// served, and once the lock is gone the run is stored.
TEST_P(AppDatabase, APageWaitsForNoLockOfTheDatabase) {
  Shorten(20000, 300);
  DatabaseLock Lock(Source(), {"QZ_Act"});
  const auto Sent = std::chrono::steady_clock::now();
  const HttpReply Told = PostInBackground().get();
  EXPECT_LT(std::chrono::steady_clock::now() - Sent, std::chrono::seconds(10));
  EXPECT_EQ(Told.Code, 503) << Reason(Told);
  EXPECT_EQ(Told.Field("Retry-After"), "1");
  const HttpReply Test = apptest::Get(Port(), std::string("/Test?TestId=") + ExamTestId);
  EXPECT_EQ(Test.Code, 200) << Reason(Test);
  Lock.Release();
  EXPECT_EQ(PostInBackground().get().Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

// Stop while a store waits for its turn (the pages' turn held): the stop returns, and the store
// stores nothing for its connection, which is being closed.
TEST_P(AppDatabase, StopStoresNothingForTheConnectionsItCloses) {
  Shorten(20000, 20000);
  std::unique_lock<std::timed_mutex> Turn(QuizaWebServProcLock);
  auto Waiting = PostInBackground();
  // It has come in (its request read) and waits for its turn.
  ASSERT_TRUE(App->Sink_->WaitForEvent("Request N:1", 1));
  auto Stop = std::async(std::launch::async, [this] { App->Stop(); });
  EXPECT_EQ(Stop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(Waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  Turn.unlock();
  Stop.get();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, AppDatabase, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

// The server's clock ten and more hours ahead of the database server's: a plan that ended an hour
// ago by the program's clock is no longer waiting on the employee's page, one that ends in an
// hour still is.
TEST_P(AppDatabase, WaitingPlansEndByTheProgramsClock) {
  App.reset();
  const char* OldZone = std::getenv("TZ");
  const std::string Kept = OldZone == nullptr ? "" : OldZone;
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  App = std::make_unique<AppServer>(GetParam());
  const auto Stamp = [](std::time_t At) {
    std::tm Local{};
    ::localtime_r(&At, &Local);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", &Local);
    return std::string(Text);
  };
  const std::time_t Now = std::time(nullptr);
  const std::string Ended = Stamp(Now - 3600);
  const std::string Ends = Stamp(Now + 3600);
  int PlanId = 1;
  for (const std::string& End : {Ended, Ends}) {
    const std::string Id = std::to_string(PlanId++);
    App->Execute(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
        "values (" +
        Id + ", '" + Stamp(Now - 86400) + "', '" + End + "', 'plan')");
    App->Execute("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (" + Id +
                 ", 'P000000001')");
    App->Execute("insert into QZ_PlanTest (Plan_Id, Test_Id) values (" + Id + ", '" +
                 std::string(ExamTestId) + "')");
  }
  const HttpReply Page = apptest::Get(Port(), "/Person?" + AppServer::SignIn());
  if (OldZone == nullptr) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", Kept.c_str(), 1);
  }
  ::tzset();
  ASSERT_EQ(Page.Code, 200);
  const std::string Text = Reason(Page);
  EXPECT_NE(Text.find("Пройти до " + Ends), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Пройти до " + Ended), std::string::npos) << Text;
}

using Shutdown = quiza_test::TestCluster::Shutdown;

// A restart of the database server under the running server, in order or as after a crash of one
// of its processes: the run posted first after it is stored, and so is the first sign-in's page;
// while the server is down, pages say the database failed.
class AppDatabaseRestarts : public ::testing::TestWithParam<Shutdown> {};

TEST_P(AppDatabaseRestarts, TheRunPostedFirstAfterARestartIsStored) {
  quiza_test::TestCluster Cluster;
  AppServer App(Cluster.CreateDatabase());
  const std::string SignIn = "/Person?" + AppServer::SignIn();
  ASSERT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
  Cluster.Restart(GetParam());
  const HttpReply Stored = apptest::Post(App.Port(), "/Person_TestResult", ResultBody());
  EXPECT_EQ(Stored.Code, 200) << Reason(Stored);
  EXPECT_EQ(App.Count("select count(*) from QZ_Act"), 1);
  Cluster.Restart(GetParam());
  const HttpReply Page = apptest::Get(App.Port(), SignIn);
  EXPECT_EQ(Page.Code, 200) << Reason(Page);
  Cluster.Stop();
  const HttpReply Down = apptest::Get(App.Port(), SignIn);
  EXPECT_TRUE(Says(Down, QuizaReasonDatabaseFailed)) << Reason(Down);
  Cluster.Start();
  EXPECT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
  EXPECT_EQ(apptest::Post(App.Port(), "/Person_TestResult", ResultBody(13)).Code, 200);
  EXPECT_EQ(App.Count("select count(*) from QZ_Act"), 2);
}

INSTANTIATE_TEST_SUITE_P(Db, AppDatabaseRestarts,
                         ::testing::Values(Shutdown::Fast, Shutdown::Immediate),
                         [](const ::testing::TestParamInfo<Shutdown>& Info) {
                           return std::string(Info.param == Shutdown::Fast ? "Fast" : "Immediate");
                         });

// Another session holds the catalogue that the driver reads while it connects, and the database
// ends the server's session: the page that reconnects ends within the server's limits, with the
// lock still held, and a page that needs no database is served meanwhile; once the lock is gone,
// sign-ins go through.
TEST(AppDatabaseRestart, AReconnectBehindALockedCatalogueHoldsNoPageWithoutLimit) {
  quiza_test::TestCluster Cluster;
  const std::string Source = Cluster.CreateDatabase();
  AppServer App(Source);
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbLockWaitMs = 500;
  Timeouts.DbConnectMs = 2000;
  App.SetTimeouts(Timeouts);
  const std::string SignIn = "/Person?" + AppServer::SignIn();
  ASSERT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);

  platform::db::Connection Locker;
  Locker.Open({Source, "", ""});
  Locker.BeginTransaction();
  Locker.ExecuteDirect("lock table pg_catalog.pg_type in access exclusive mode");
  Locker.ExecuteDirect(
      "select pg_terminate_backend(pid) from pg_stat_activity where datname = "
      "current_database() and pid <> pg_backend_pid() and backend_type = 'client backend'");
  auto Person = std::async(std::launch::async, [&] { return apptest::Get(App.Port(), SignIn); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sign-in holds the turn
  const HttpReply Test = apptest::Get(App.Port(), std::string("/Test?TestId=") + ExamTestId);
  const bool Ended = Person.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  Locker.Rollback();
  EXPECT_TRUE(Ended) << "the page waited for the lock";
  Person.get();
  EXPECT_EQ(Test.Code, 200) << Reason(Test);
  EXPECT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
}

// A database server that stops answering altogether: the page that was in it fails as a database
// failure after the statement time-out, and the pages after it are served.
TEST(AppDatabaseRestart, AFrozenDatabaseServerHoldsNoPageWithoutLimit) {
  quiza_test::TestCluster Cluster;
  AppServer App(Cluster.CreateDatabase());
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbStatementMs = 300;
  Timeouts.DbConnectMs = 1000;
  App.SetTimeouts(Timeouts);
  const std::string SignIn = "/Person?" + AppServer::SignIn();
  ASSERT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
  Cluster.Freeze();
  auto Person = std::async(std::launch::async, [&] { return apptest::Get(App.Port(), SignIn); });
  const bool Ended = Person.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  const HttpReply Test = apptest::Get(App.Port(), std::string("/Test?TestId=") + ExamTestId);
  Cluster.Thaw();
  ASSERT_TRUE(Ended);
  const HttpReply Failed = Person.get();
  EXPECT_TRUE(Says(Failed, QuizaReasonDatabaseFailed)) << Reason(Failed);
  EXPECT_EQ(Test.Code, 200);
  EXPECT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
}

// The database's host stops answering (its network frozen behind a proxy). The page that was in
// the database fails after the statement limit, and meanwhile, from the first second on, the pages
// and the administration that need no database are answered within a second; the next database
// page fails within the wait for the reopen, which runs on a thread of its own. While further
// reopens are tried, the database pages fail as a database failure within a second; once the host
// answers again, the first database page is served.
TEST(AppDatabaseRestart, AnUnreachableDatabaseHostHoldsUpNoOtherPage) {
  quiza_test::TestCluster Cluster;
  std::string Database;
  Cluster.CreateDatabase(&Database);
  quiza_test::FreezableProxy Proxy(Cluster.socketPath());
  const std::string Source = Cluster.AddTcpDataSource(Database, "127.0.0.1", Proxy.port());
  AppServer App(Source);
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbStatementMs = 300;
  Timeouts.DbConnectMs = 1000;
  App.SetTimeouts(Timeouts);
  // The settings a reload reads: the server's own.
  QuizaSetupHeaderClass Settings;
  Settings.TestBasePath = "TestBase";
  Settings.WebAdminPassword = "Secret Pw";
  ASSERT_TRUE(Settings.SaveToFile((App.WorkDir() / SetupFileName).string()));
  const std::string SignIn = "/Person?" + AppServer::SignIn();
  ASSERT_EQ(apptest::Get(App.Port(), SignIn).Code, 200);
  const auto Ask = [&](const std::string& Kind) {
    if (Kind == "database page") {
      return apptest::Get(App.Port(), SignIn);
    }
    if (Kind == "test page") {
      return apptest::Get(App.Port(), std::string("/Test?TestId=") + ExamTestId);
    }
    return apptest::Post(App.Port(), Kind == "status" ? "/Admin_status.txt" : "/Admin_reload.txt",
                         "AdminPassword=Secret+Pw");
  };
  // The answer, when it comes before the deadline.
  const auto AnsweredWithin = [&](const std::string& Kind, std::chrono::milliseconds Deadline) {
    auto Reply = std::async(std::launch::async, [&Ask, Kind] { return Ask(Kind); });
    std::optional<HttpReply> Answer;
    if (Reply.wait_for(Deadline) == std::future_status::ready) {
      Answer = Reply.get();
    }
    return Answer;
  };
  const std::chrono::seconds Second(1);

  Proxy.Freeze();
  // The page in the database when it stopped answering waits there for its statement limit.
  auto Stuck = std::async(std::launch::async, [&] { return Ask("database page"); });
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!QuizaWebServPageThread().InDatabase() && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const char* Kind : {"test page", "status", "reload"}) {
    const std::optional<HttpReply> Reply = AnsweredWithin(Kind, Second);
    ASSERT_TRUE(Reply) << Kind << " while a page waits for the frozen database";
    EXPECT_EQ(Reply->Code, 200) << Kind << Reason(*Reply);
  }
  ASSERT_EQ(Stuck.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const HttpReply Failed = Stuck.get();
  EXPECT_TRUE(Says(Failed, QuizaReasonDatabaseFailed)) << Reason(Failed);

  // Long enough for the attempts after the failed reopen to run (each takes libpq's 2 s).
  const auto RoundsUntil = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int Rounds = 0;
  while (std::chrono::steady_clock::now() < RoundsUntil) {
    ++Rounds;
    for (const char* Kind : {"database page", "test page", "status", "reload"}) {
      const std::optional<HttpReply> Reply = AnsweredWithin(Kind, Second);
      ASSERT_TRUE(Reply) << Kind << " in round " << Rounds;
      if (std::string(Kind) == "database page") {
        EXPECT_TRUE(Says(*Reply, QuizaReasonDatabaseFailed)) << Reason(*Reply);
      } else {
        EXPECT_EQ(Reply->Code, 200) << Kind << Reason(*Reply);
      }
    }
  }
  // The host answers again: a client of its own opens a session through the same network (on a
  // loaded machine that alone can take longer than a page waits for the reopen under way). The
  // server's reopen, under way meanwhile, has gone through, and the first database page is served.
  Proxy.Thaw();
  {
    platform::db::Connection Client;
    Client.Open({Source, "", ""});
  }
  // A page that comes while the reopen is still under way is told to come again at once.
  HttpReply Back = apptest::Get(App.Port(), SignIn);
  for (int Try = 0; Try < 20 && Back.Code == 503; ++Try) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Back = apptest::Get(App.Port(), SignIn);
  }
  EXPECT_EQ(Back.Code, 200) << Reason(Back);
}
