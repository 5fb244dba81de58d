/*
 * Shared support for back-office tests. A gtest environment holds the single application object,
 * and a scratch folder gives each test a fresh current directory and a reset settings record.
 * Start-up can be run in-process with a data-source argument. RunCasesSideBySide re-launches this
 * same program once per case in parallel and reaps every child.
 */
#include "tests/backoffice/BackOfficeTestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "core/QuizaSetupHeader.h"

namespace backoffice_test {

namespace {

// Owned by the environment. It is null before SetUp and after TearDown, so App() may only be
// called while tests run.
TQuizaApplication* Application = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Kept static so that argc and argv stay valid for as long as the application object lives.
    static int Argc = 1;
    static char Name[] = "test_backoffice";
    static char* Argv[] = {Name, nullptr};
    Application = new TQuizaApplication(Argc, Argv);
  }
  void TearDown() override {
    delete Application;
    Application = nullptr;
  }
};

// Registering during static initialisation makes gtest run SetUp before the first test. gtest
// takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

TQuizaApplication& App() {
  return *Application;
}

// The pid in the name keeps parallel programs apart: prefix "bo_" with pid 4242 gives
// "<temp>/bo_4242". remove_all first clears anything left by an earlier run that had the same pid.
ScratchWorkingFolder::ScratchWorkingFolder(const std::string& Prefix)
    : Old(std::filesystem::current_path()),
      Folder(std::filesystem::temp_directory_path() / (Prefix + std::to_string(::getpid()))) {
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder / "TestBase");
  std::filesystem::current_path(Folder);
  SetupHeader = QuizaSetupHeaderClass();
}

ScratchWorkingFolder::~ScratchWorkingFolder() {
  // The old directory is restored before the removal, so the process is not left inside a deleted
  // folder. Errors are ignored so the destructor cannot throw.
  std::filesystem::current_path(Old);
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

int RunBackOfficeStartupWithDataSource(const std::string& DataSource) {
  std::vector<std::string> Arguments = {"Quiza", "-DSN", DataSource};
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    // The pointers point into Arguments, which outlives the call, and a null ends the list as in
    // main's argv.
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  return RunBackOfficeStartup(static_cast<int>(Arguments.size()), Argv.data());
}

void RunCasesSideBySide(const char* Variable, const std::string& Name, const std::string& Filter,
                        const std::vector<const char*>& Cases, std::chrono::milliseconds Limit) {
  const std::size_t N = Cases.size();
  std::vector<pid_t> Programs(N, 0);
  for (std::size_t K = 0; K < N; ++K) {
    ::setenv(Variable, Cases[K], 1);
    std::string Program = Name;
    std::string Argument = Filter;
    char* Arguments[] = {Program.data(), Argument.data(), nullptr};
    const int Started =
        ::posix_spawn(&Programs[K], "/proc/self/exe", nullptr, nullptr, Arguments, environ);
    ::unsetenv(Variable);
    EXPECT_EQ(Started, 0) << Cases[K];
    // A start that failed is marked 0 and counts as ended, so it is neither waited on nor judged.
    if (Started != 0)
      Programs[K] = 0;
  }
  std::vector<int> Status(N, 0);
  std::vector<bool> Ended(N);
  for (std::size_t K = 0; K < N; ++K)
    Ended[K] = Programs[K] == 0;
  const auto AllEnded = [&Ended] {
    return std::all_of(Ended.begin(), Ended.end(), [](bool E) { return E; });
  };
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  // Polls with WNOHANG every 20 ms until every child is reaped or Limit runs out.
  while (!AllEnded() && std::chrono::steady_clock::now() < Deadline) {
    for (std::size_t K = 0; K < N; ++K)
      if (!Ended[K] && ::waitpid(Programs[K], &Status[K], WNOHANG) == Programs[K])
        Ended[K] = true;
    if (!AllEnded())
      ::usleep(20000);
  }
  for (std::size_t K = 0; K < N; ++K) {
    SCOPED_TRACE(Cases[K]);
    if (Programs[K] == 0)
      continue;
    if (!Ended[K]) {
      ::kill(Programs[K], SIGKILL);
      ::waitpid(Programs[K], &Status[K], 0);
      ADD_FAILURE() << "the program did not end";
      continue;
    }
    // The program ran its case to the end (the signal was taken, not fatal) and it passed.
    EXPECT_TRUE(WIFEXITED(Status[K]));
    // A child that died from a signal yields -1 here, so only a normal exit with status 0 passes.
    EXPECT_EQ(WIFEXITED(Status[K]) ? WEXITSTATUS(Status[K]) : -1, 0);
  }
}

}  // namespace backoffice_test
