// Sign-ins in Debian's Chromium (e2e/sign-in.mjs) against the application server of this process,
// on both engines: a sign-in link followed from another site while the id is flooded, a run
// posted while the server is too busy to check it, and one posted while the database is held. Run
// by e2e/sign-in.sh, which installs the browser driver and names its folder in QUIZA_E2E_NODE_DIR;
// skipped without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "AppTestSupport.h"
#include "http/HTTPText.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"
#include "server/app/QuizaWebServPageThread.h"

namespace fs = std::filesystem;
using apptest::AppServer;

namespace {

class SignInBrowser : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    const char* Dir = std::getenv("QUIZA_E2E_NODE_DIR");
    if (Dir == nullptr || *Dir == '\0') {
      GTEST_SKIP() << "run by e2e/sign-in.sh";
    }
    NodeDir = Dir;
    App = std::make_unique<AppServer>(GetParam());
    fs::copy(fs::path(QUIZA_WORKDIR) / "DocumentRoot", App->DocRoot(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Control = App->WorkDir() / "control";
    fs::create_directories(Control);
    QuizaServSignInThrottle().SetSettings({});  // as the server ships
  }
  void TearDown() override { App.reset(); }

  // Runs the scenario in the background; its exit code and output come with the future.
  std::future<std::pair<int, std::string>> Browse(const std::string& Scenario) {
    const fs::path Out = App->WorkDir() / ("node-" + Scenario + ".txt");
    const std::string Command = "node '" + NodeDir + "/sign-in.mjs' --scenario " + Scenario +
                                " --server http://127.0.0.1:" + std::to_string(App->Port()) +
                                " --person " + apptest::PersonId + " --code " + apptest::AuthCode +
                                " --test " + apptest::ExamTestId + " --control '" +
                                Control.string() + "' --out '" + NodeDir + "/../artifacts' > '" +
                                Out.string() + "' 2>&1";
    return std::async(std::launch::async, [Command, Out] {
      const int Status = std::system(Command.c_str());
      std::ifstream File(Out);
      std::stringstream Text;
      Text << File.rdbuf();
      return std::make_pair(Status, Text.str());
    });
  }
  bool WaitForFile(const char* Name) {
    for (int I = 0; I < 1200; ++I) {
      if (fs::exists(Control / Name)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Tell(const char* Name) { std::ofstream(Control / Name).put('\n'); }

  std::string NodeDir;
  fs::path Control;
  std::unique_ptr<AppServer> App;
};

// A sign-in link in a notice letter, opened from a mail page of another site while three other
// addresses flood wrong codes at the id: the browser that signed in before carries its device
// cookie with the link and the employee page comes at once, not after the id's shared turn.
TEST_P(SignInBrowser, ALinkFromAnotherSiteSignsInAtOnceDuringAFlood) {
  // The id's shared turn a minute long, so that at once and after the turn differ by tens of
  // seconds however loaded the machine is.
  QuizaServSignInThrottleClass::SettingsType Settings;
  Settings.FirstDelay = std::chrono::minutes(1);
  Settings.MaxDelay = std::chrono::minutes(1);
  Settings.MaxWait = std::chrono::minutes(2);
  QuizaServSignInThrottle().SetSettings(Settings);
  auto Run = Browse("link");
  ASSERT_EQ(Run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto [Status, Output] = Run.get();
  EXPECT_EQ(Status, 0) << Output;
  std::cout << Output;
}

// A run posted while the server is too busy to check it in time (the pages' turn held longer
// than a page waits for it): the employee stays on the test page with the answers and is told
// that they are being sent; the page sends them again by itself, and the run is stored and its
// result shown.
TEST_P(SignInBrowser, ARunTheServerCannotCheckInTimeStaysOnTheTestPage) {
  HTTPWebServTimeoutsType Timeouts = App->Timeouts();
  Timeouts.AppLockMs = 1000;
  App->SetTimeouts(Timeouts);
  auto Run = Browse("busy-run");
  ASSERT_TRUE(WaitForFile("ready"));
  {
    std::unique_lock<std::timed_mutex> Turn(QuizaWebServProcLock);
    Tell("locked");
    const bool Kept = WaitForFile("kept");
    Turn.unlock();
    Tell("free");
    EXPECT_TRUE(Kept);
  }
  ASSERT_EQ(Run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto [Status, Output] = Run.get();
  EXPECT_EQ(Status, 0) << Output;
  std::cout << Output;
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

// An employee finishes the test while another connection holds the database's write lock (as a
// restore does), with the server's own database wait: the run is answered "503" at once, the page
// says that the answers are being sent and sends them again by itself, and the run is stored
// once, within two seconds of the lock's end, and its result shown.
TEST_P(SignInBrowser, ARunPostedWhileTheDatabaseIsHeldIsStoredOnceAfterIt) {
  auto Run = Browse("db-busy");
  ASSERT_TRUE(WaitForFile("ready"));
  {
    apptest::DatabaseLock Lock(App->Db->dataSource(), {"QZ_Act"});
    Tell("locked");
    // Held until the page has been answered and has told the employee: longer than the wait.
    const bool Kept = WaitForFile("kept");
    Lock.Release();
    Tell("free");
    EXPECT_TRUE(Kept);
  }
  ASSERT_EQ(Run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto [Status, Output] = Run.get();
  EXPECT_EQ(Status, 0) << Output;
  std::cout << Output;
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

// The reply page of runs the held database did not take, in a browser without scripts: its button
// sends back the bytes that were posted, whatever they hold.
TEST_P(SignInBrowser, TheNotStoredPageSendsBackWhatWasPosted) {
  HTTPWebServTimeoutsType Timeouts = App->Timeouts();
  Timeouts.DbLockWaitMs = 100;
  App->SetTimeouts(Timeouts);
  auto Run = Browse("send-again");
  ASSERT_TRUE(WaitForFile("ready"));
  {
    apptest::DatabaseLock Lock(App->Db->dataSource(), {"QZ_Act"});
    Tell("locked");
    EXPECT_TRUE(WaitForFile("kept"));
  }
  ASSERT_EQ(Run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto [Status, Output] = Run.get();
  EXPECT_EQ(Status, 0) << Output;
  std::cout << Output;
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, SignInBrowser, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
