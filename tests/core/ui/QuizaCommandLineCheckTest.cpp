// The command line of both windowed programs as a user types it, run against the real programs
// without a display, off screen and on a real X server: every refused option gives the usage and
// exit code 1, nothing aborts and nothing waits for ever.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/ui/DisplayTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* BackOfficeTitle = "ZolvTest - Система тестирования персонала";
constexpr const char* ServerTitle = "ZolvTest - Сервер";

std::string ReadAll(const fs::path& Path) {
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// This process's environment without the display variables and those given, plus the given ones.
std::vector<std::string> Environment(const std::vector<std::string>& Extra) {
  std::vector<std::string> Dropped = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE="};
  for (const std::string& Entry : Extra) {
    Dropped.push_back(Entry.substr(0, Entry.find('=') + 1));
  }
  std::vector<std::string> Result;
  for (char** E = environ; *E != nullptr; ++E) {
    const std::string Entry = *E;
    if (std::any_of(Dropped.begin(), Dropped.end(),
                    [&Entry](const std::string& Name) { return Entry.rfind(Name, 0) == 0; })) {
      continue;
    }
    Result.push_back(Entry);
  }
  Result.insert(Result.end(), Extra.begin(), Extra.end());
  return Result;
}

struct RunResult {
  bool Exited = false;
  int ExitCode = -1;
  int Signal = 0;
  bool Killed = false;
  std::string Errors;
};

// Runs a program in a folder of its own; `WhileRunning` is asked every 50 ms and may end the wait
// (the program is then killed); without an answer the program is killed after `Limit`.
RunResult RunProgram(const std::string& Program, std::vector<std::string> Arguments,
                     const std::vector<std::string>& Env, const fs::path& Folder,
                     std::chrono::seconds Limit, const std::function<bool()>& WhileRunning = {}) {
  Arguments.insert(Arguments.begin(), Program);
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  std::vector<std::string> EnvCopy = Env;
  std::vector<char*> Envp;
  for (std::string& E : EnvCopy) {
    Envp.push_back(E.data());
  }
  Envp.push_back(nullptr);
  const fs::path ErrorFile = Folder / "stderr.txt";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t Pid = 0;
  RunResult Result;
  const int Error = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) {
    ADD_FAILURE() << "cannot start " << Program;
    return Result;
  }
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  int Status = 0;
  while (::waitpid(Pid, &Status, WNOHANG) == 0) {
    if ((WhileRunning && WhileRunning()) || std::chrono::steady_clock::now() > Deadline) {
      Result.Killed = true;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!Result.Killed) {
    Result.Exited = WIFEXITED(Status);
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Result.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  }
  Result.Errors = ReadAll(ErrorFile);
  return Result;
}

// One run of a program: what RunSideBySide starts. WhileRunning is given the run's own folder.
struct ProgramRun {
  std::string Path;
  std::vector<std::string> Arguments;
  std::vector<std::string> Env;
  std::function<bool(const fs::path&)> WhileRunning = {};
};

// Most of a run is waiting (a sanitized program starting, a display that never answers), so the
// runs go side by side, each in a folder of its own under Folder, and their waits overlap instead
// of adding up; a few at a time keeps a loaded machine's memory. The results in the order of Runs.
std::vector<RunResult> RunSideBySide(const std::vector<ProgramRun>& Runs, const fs::path& Folder) {
  constexpr std::size_t AtOnce = 3;
  std::vector<RunResult> Results(Runs.size());
  std::atomic<std::size_t> Next{0};
  std::vector<std::thread> Workers;
  for (std::size_t W = 0; W < std::min(AtOnce, Runs.size()); ++W) {
    Workers.emplace_back([&] {
      for (std::size_t I = Next++; I < Runs.size(); I = Next++) {
        const ProgramRun& R = Runs[I];
        const fs::path Own = Folder / ("run-" + std::to_string(I));
        fs::create_directories(Own);
        std::function<bool()> WhileRunning;
        if (R.WhileRunning) {
          WhileRunning = [&R, Own] { return R.WhileRunning(Own); };
        }
        Results[I] =
            RunProgram(R.Path, R.Arguments, R.Env, Own, std::chrono::seconds(60), WhileRunning);
      }
    });
  }
  for (std::thread& W : Workers) {
    W.join();
  }
  return Results;
}

using quiza_test::SilentSocket;
using quiza_test::SilentXDisplay;
using quiza_test::WaylandCompositor;
using quiza_test::XServer;

// True when a window of that title is on the X server.
bool WindowShown(const std::string& Display, const std::string& Title) {
  const std::string Command = "DISPLAY=" + Display + " xwininfo -root -tree 2>/dev/null";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    return false;
  }
  std::string Text;
  char Buffer[4096];
  std::size_t Count = 0;
  while ((Count = std::fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) {
    Text.append(Buffer, Count);
  }
  ::pclose(Pipe);
  return Text.find("\"" + Title + "\"") != std::string::npos;
}

struct Program {
  std::string Path;
  std::string Title;
  std::string KindText;
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> List = {
      {QUIZA_PROGRAM, BackOfficeTitle, "Back office application"},
      {QUIZASERV_PROGRAM, ServerTitle, "Back office server"},
  };
  return List;
}

// The runs that tell a display from none, for each environment: "-help" of both programs, the
// back office asked for its window, and the server going on to a database that is not there.
std::vector<ProgramRun> NoDisplayRuns(const std::vector<std::vector<std::string>>& Environments) {
  std::vector<ProgramRun> Runs;
  for (const auto& Env : Environments) {
    for (const Program& P : Programs()) {
      Runs.push_back({P.Path, {"-help"}, Env});
    }
    Runs.push_back({QUIZA_PROGRAM, {"-DBprompt", "hide"}, Env});
    Runs.push_back({QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"}, Env});
  }
  return Runs;
}

// Options of the programs' own that are wrong, and Qt's options, which are not theirs.
const std::vector<std::vector<std::string>>& RefusedCommandLines() {
  static const std::vector<std::vector<std::string>> List = {
      {"-help"},
      {"/?"},
      {"-reverse"},
      {"-style", "Fusion"},
      {"-platform", "offscreen"},
      {"-platform", "bogus"},
      {"-qwindowtitle", "X"},
      {"-bogus"},
      {"-DSN"},
  };
  return List;
}

std::string Joined(const std::vector<std::string>& Arguments) {
  std::string Text;
  for (const std::string& A : Arguments) {
    Text += A + " ";
  }
  return Text;
}

class CommandLineCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = fs::temp_directory_path() /
             ("quiza-cmdline-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Folder;
};

TEST_F(CommandLineCheckTest, RefusedOptionsGiveTheUsageWithoutADisplayAndOffScreen) {
  const std::vector<std::vector<std::string>> Environments = {
      Environment({}), Environment({"QT_QPA_PLATFORM=offscreen"})};
  std::vector<ProgramRun> Runs;
  for (const Program& P : Programs()) {
    for (const auto& Env : Environments) {
      for (const auto& Arguments : RefusedCommandLines()) {
        Runs.push_back({P.Path, Arguments, Env});
      }
    }
  }
  const std::vector<RunResult> Results = RunSideBySide(Runs, Folder);
  std::size_t At = 0;
  for (const Program& P : Programs()) {
    for (const auto& Env : Environments) {
      for (const auto& Arguments : RefusedCommandLines()) {
        const RunResult& R = Results[At++];
        const std::string What = P.Path + " " + Joined(Arguments) + Env.back();
        EXPECT_FALSE(R.Killed) << What;
        EXPECT_EQ(R.ExitCode, 1) << What << "\n" << R.Errors;
        EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << What << "\n" << R.Errors;
        EXPECT_NE(R.Errors.find(P.KindText), std::string::npos) << What;
        // The box's caption is the application title.
        EXPECT_NE(R.Errors.find(P.Title + ": ZolvTest - Corporate"), std::string::npos)
            << What << "\n"
            << R.Errors;
      }
    }
  }
}

TEST_F(CommandLineCheckTest, AcceptedCommandLineStartsOrSaysWhyNot) {
  // Without a display the back office says so; the server starts off screen and goes on to
  // the database, whose failure it reports.
  const std::vector<RunResult> Results =
      RunSideBySide({{QUIZA_PROGRAM, {}, Environment({})},
                     {QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"}, Environment({})}},
                    Folder);
  const RunResult& Office = Results[0];
  EXPECT_EQ(Office.ExitCode, 1) << Office.Errors;
  EXPECT_NE(Office.Errors.find("DISPLAY"), std::string::npos) << Office.Errors;
  const RunResult& Server = Results[1];
  EXPECT_EQ(Server.ExitCode, 1) << Server.Errors;
  EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << Server.Errors;
}

TEST_F(CommandLineCheckTest, ADisplayThatCannotBeOpenedIsNoDisplay) {
  // The DISPLAY of a closed session, and a Wayland display this Qt cannot use.
  const std::vector<std::vector<std::string>> Environments = {
      Environment({"DISPLAY=" + quiza_test::UnusedDisplayName()}),
      Environment({"WAYLAND_DISPLAY=wayland-9"})};
  const std::vector<RunResult> Results = RunSideBySide(NoDisplayRuns(Environments), Folder);
  std::size_t At = 0;
  for (const auto& Env : Environments) {
    for (const Program& P : Programs()) {
      const RunResult& R = Results[At++];
      const std::string What = P.Path + " -help " + Env.back();
      EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << What << "\n" << R.Errors;
    }
    const RunResult& Office = Results[At++];
    EXPECT_EQ(Office.ExitCode, 1) << Env.back() << " signal " << Office.Signal << "\n"
                                  << Office.Errors;
    EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
        << Env.back() << "\n"
        << Office.Errors;
    // The server runs off screen and goes on to the database.
    const RunResult& Server = Results[At++];
    EXPECT_EQ(Server.ExitCode, 1) << Env.back() << " signal " << Server.Signal << "\n"
                                  << Server.Errors;
    EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos)
        << Env.back() << "\n"
        << Server.Errors;
  }
}

TEST_F(CommandLineCheckTest, OnADisplayTheUsageIsABoxCaptionedWithTheTitle) {
  const std::vector<std::vector<std::string>> CommandLines = {
      {"-help"}, {"-platform", "bogus"}, {"-reverse"}};
  // An X server of each command line's own, so that all the runs go side by side: a window is
  // told apart by its display and its program's title.
  std::vector<std::unique_ptr<XServer>> Xs;
  for (std::size_t C = 0; C < CommandLines.size(); ++C) {
    Xs.push_back(std::make_unique<XServer>());
    ASSERT_FALSE(Xs.back()->Display.empty()) << "Xvfb did not start";
  }
  std::vector<ProgramRun> Runs;
  std::vector<char> Shown(Programs().size() * CommandLines.size(), false);
  for (const Program& P : Programs()) {
    for (std::size_t C = 0; C < CommandLines.size(); ++C) {
      // No GL integration: nothing here draws with GL, and no driver is loaded.
      const auto Env = Environment(
          {"DISPLAY=" + Xs[C]->Display, "QT_QPA_PLATFORM=xcb", "QT_XCB_GL_INTEGRATION=none"});
      const std::size_t I = Runs.size();
      const std::string Display = Xs[C]->Display;
      Runs.push_back({P.Path, CommandLines[C], Env, [&, I, Display](const fs::path&) {
                        Shown[I] = WindowShown(Display, P.Title);
                        return Shown[I] != 0;
                      }});
    }
  }
  const std::vector<RunResult> Results = RunSideBySide(Runs, Folder);
  std::size_t At = 0;
  for (const Program& P : Programs()) {
    for (const auto& Arguments : CommandLines) {
      const RunResult& R = Results[At];
      const std::string What = P.Path + " " + Joined(Arguments);
      EXPECT_TRUE(Shown[At]) << What << " exit " << R.ExitCode << " signal " << R.Signal << "\n"
                             << R.Errors;
      ++At;
    }
  }
}

// A Wayland session (the platform named, the compositor's socket live): the usage is a box on
// the compositor, seen in the client's own protocol trace. A platform this Qt cannot load is no
// display: the usage on standard error, and the server off screen.
TEST_F(CommandLineCheckTest, AWaylandSessionShowsTheUsageAndAnUnloadablePlatformIsNoDisplay) {
  WaylandCompositor Compositor(Folder);
  ASSERT_TRUE(Compositor.Ready) << "weston did not start\n" << ReadAll(Folder / "weston.log");
  // Each run's trace is its own, so the runs go side by side.
  const std::vector<std::string> Wayland = {"wayland", "wayland;xcb"};
  std::vector<ProgramRun> Runs;
  std::vector<char> Shown(Wayland.size() * Programs().size(), false);
  for (const std::string& Platform : Wayland) {
    std::vector<std::string> Variables = Compositor.Variables();
    Variables.push_back("QT_QPA_PLATFORM=" + Platform);
    Variables.push_back("WAYLAND_DEBUG=client");
    for (const Program& P : Programs()) {
      const std::size_t I = Runs.size();
      Runs.push_back({P.Path, {"-help"}, Environment(Variables), [&, I](const fs::path& Own) {
                        Shown[I] = ReadAll(Own / "stderr.txt").find("set_title(\"" + P.Title) !=
                                   std::string::npos;
                        return Shown[I] != 0;
                      }});
    }
  }
  const std::vector<RunResult> Results = RunSideBySide(Runs, Folder);
  std::size_t At = 0;
  for (const std::string& Platform : Wayland) {
    for (const Program& P : Programs()) {
      const RunResult& R = Results[At];
      const std::string What = P.Path + " -help " + Platform;
      EXPECT_TRUE(Shown[At]) << What << " exit " << R.ExitCode << " signal " << R.Signal;
      ++At;
    }
  }
  // A socket that takes the connection but never answers, as a frozen compositor: no display.
  {
    const SilentSocket Silent(Compositor.RuntimeFolder / "wayland-silent");
    ASSERT_TRUE(Silent.Listening());
    const auto Env = Environment({"XDG_RUNTIME_DIR=" + Compositor.RuntimeFolder.string(),
                                  "WAYLAND_DISPLAY=wayland-silent", "QT_QPA_PLATFORM=wayland"});
    std::vector<ProgramRun> SilentRuns;
    for (const Program& P : Programs()) {
      SilentRuns.push_back({P.Path, {"-help"}, Env});
    }
    const std::vector<RunResult> SilentResults = RunSideBySide(SilentRuns, Folder);
    for (std::size_t I = 0; I < Programs().size(); ++I) {
      const Program& P = Programs()[I];
      const RunResult& R = SilentResults[I];
      EXPECT_EQ(R.ExitCode, 1) << P.Path << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << P.Path << "\n" << R.Errors;
    }
  }
  // Platforms that no plugin of this Qt offers, with the compositor still there.
  const auto Unloadable = [&Compositor](const std::string& Platform) {
    std::vector<std::string> Variables = Compositor.Variables();
    Variables.push_back("QT_QPA_PLATFORM=" + Platform);
    return Environment(Variables);
  };
  const std::vector<std::string> Bogus = {"bogus", "bogus;xcb"};
  std::vector<ProgramRun> UnloadableRuns;
  for (const std::string& Platform : Bogus) {
    for (const Program& P : Programs()) {
      UnloadableRuns.push_back({P.Path, {"-help"}, Unloadable(Platform)});
    }
  }
  UnloadableRuns.push_back({QUIZA_PROGRAM, {"-DBprompt", "hide"}, Unloadable("bogus")});
  UnloadableRuns.push_back(
      {QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"}, Unloadable("bogus")});
  const std::vector<RunResult> UnloadableResults = RunSideBySide(UnloadableRuns, Folder);
  At = 0;
  for (const std::string& Platform : Bogus) {
    for (const Program& P : Programs()) {
      const RunResult& R = UnloadableResults[At++];
      const std::string What = P.Path + " -help " + Platform;
      EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << What << "\n" << R.Errors;
    }
  }
  const RunResult& Office = UnloadableResults[At++];
  EXPECT_EQ(Office.ExitCode, 1) << "signal " << Office.Signal << "\n" << Office.Errors;
  EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
      << Office.Errors;
  // The server runs off screen and goes on to the database.
  const RunResult& Server = UnloadableResults[At++];
  EXPECT_EQ(Server.ExitCode, 1) << "signal " << Server.Signal << "\n" << Server.Errors;
  EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << Server.Errors;
}

// The back office's message and the server off screen, going on to the database, as without a
// display; the usage on standard error for both programs. Cases: each environment with what it is;
// all of their runs go side by side.
void ExpectNoDisplay(const std::vector<std::pair<std::vector<std::string>, std::string>>& Cases,
                     const fs::path& Folder) {
  std::vector<std::vector<std::string>> Environments;
  for (const auto& Case : Cases) {
    Environments.push_back(Case.first);
  }
  const std::vector<RunResult> Results = RunSideBySide(NoDisplayRuns(Environments), Folder);
  std::size_t At = 0;
  for (const auto& [Env, What] : Cases) {
    for (const Program& P : Programs()) {
      const RunResult& R = Results[At++];
      EXPECT_FALSE(R.Killed) << P.Path << " -help " << What;
      EXPECT_EQ(R.ExitCode, 1) << P.Path << " -help " << What << " signal " << R.Signal << "\n"
                               << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << P.Path << " " << What << "\n"
                                                            << R.Errors;
    }
    const RunResult& Office = Results[At++];
    EXPECT_FALSE(Office.Killed) << What;
    EXPECT_EQ(Office.ExitCode, 1) << What << " signal " << Office.Signal << "\n" << Office.Errors;
    EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
        << What << "\n"
        << Office.Errors;
    const RunResult& Server = Results[At++];
    EXPECT_FALSE(Server.Killed) << What;
    EXPECT_EQ(Server.ExitCode, 1) << What << " signal " << Server.Signal << "\n" << Server.Errors;
    EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << What << "\n"
                                                                                << Server.Errors;
  }
}

// An X server that takes the connection and never answers (a frozen server, a stale forwarded
// display): no display, whether X is named or taken by default.
TEST_F(CommandLineCheckTest, AnXDisplayThatNeverAnswersIsNoDisplay) {
  const SilentXDisplay Silent;
  ASSERT_FALSE(Silent.Display.empty());
  std::vector<std::pair<std::vector<std::string>, std::string>> Cases;
  for (const std::string Platform : {"", "xcb"}) {
    std::vector<std::string> Variables = {"DISPLAY=" + Silent.Display};
    if (!Platform.empty()) {
      Variables.push_back("QT_QPA_PLATFORM=" + Platform);
    }
    Cases.emplace_back(Environment(Variables), "silent X, platform \"" + Platform + "\"");
  }
  ExpectNoDisplay(Cases, Folder);
}

// A display lost between the check and the start: the check passes (its own connection and Qt's
// in a child), then the X server hangs up on every later connection. The usage asked for goes to
// standard error and the back office says it has no display and ends, instead of a box or a
// window off screen that nobody can close.
TEST_F(CommandLineCheckTest, ADisplayLostAfterTheCheckEndsWithTheTextOnStandardError) {
  using Action = quiza_test::FlakyXDisplay::Action;
  XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const auto LostAfterTheCheck = [](int N) { return N >= 2 ? Action::HangUp : Action::Forward; };
  const struct {
    std::string Path;
    std::vector<std::string> Arguments;
    const char* Said;
  } Cases[] = {
      {QUIZA_PROGRAM, {"-help"}, "Usage:"},
      {QUIZASERV_PROGRAM, {"-help"}, "Usage:"},
      {QUIZA_PROGRAM,
       {"-DBprompt", "hide"},
       "Нет дисплея для окон программы: дисплей пропал после проверки при запуске (или "
       "QT_QPA_PLATFORM=offscreen для работы без окон)"},
  };
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, LostAfterTheCheck);
    ASSERT_FALSE(Flaky.Display.empty());
    const std::string What = C.Path + " " + Joined(C.Arguments);
    const RunResult R =
        RunProgram(C.Path, C.Arguments,
                   Environment({"DISPLAY=" + Flaky.Display, "QT_XCB_GL_INTEGRATION=none"}), Folder,
                   std::chrono::seconds(60));
    EXPECT_FALSE(R.Killed) << What << "\n" << R.Errors;
    EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
    EXPECT_NE(R.Errors.find(C.Said), std::string::npos) << What << "\n" << R.Errors;
    EXPECT_GE(Flaky.Connections(), 4) << What << "\n" << R.Errors;
  }
}

// An X display over TCP, numbered above 63 (the port 6000 + the number), that passes the check
// (its own connection and Qt's in a child, handed on to a real server) and then holds every
// later connection unread, as a frozen server whose system still acknowledges what it is sent.
// Each program gets past the start within the watch's answer limit, far below its start limit,
// and says why: the server goes on off screen to the database, the back office says the display
// stopped answering, and the usage asked for goes to standard error.
TEST_F(CommandLineCheckTest, ATcpDisplayFrozenAfterTheCheckIsCutAndSaidSo) {
  using Action = quiza_test::FlakyXDisplay::Action;
  XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const auto FrozenAfterTheCheck = [](int N) { return N >= 2 ? Action::Hold : Action::Forward; };
  const struct {
    std::string Path;
    std::vector<std::string> Arguments;
    std::vector<std::string> Said;
  } Cases[] = {
      {QUIZASERV_PROGRAM,
       {"-DSN", "QUIZA_NO_SUCH_SOURCE"},
       {std::string(ServerTitle) +
            ": Running off screen: the display stopped answering after the start-up check",
        "Ошибка подключения к БД"}},
      {QUIZA_PROGRAM,
       {"-DBprompt", "hide"},
       {"Нет дисплея для окон программы: дисплей перестал отвечать после проверки при запуске "
        "(или QT_QPA_PLATFORM=offscreen для работы без окон)"}},
      {QUIZA_PROGRAM, {"-help"}, {"Usage:"}},
      {QUIZASERV_PROGRAM, {"-help"}, {"Usage:"}},
  };
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, FrozenAfterTheCheck,
                                          quiza_test::FlakyXDisplay::Transport::Tcp);
    ASSERT_FALSE(Flaky.Display.empty());
    const std::string What = C.Path + " " + Joined(C.Arguments) + Flaky.Display;
    const auto Start = std::chrono::steady_clock::now();
    const RunResult R =
        RunProgram(C.Path, C.Arguments,
                   Environment({"DISPLAY=" + Flaky.Display, "QT_XCB_GL_INTEGRATION=none"}), Folder,
                   std::chrono::seconds(60));
    const auto Took = std::chrono::steady_clock::now() - Start;
    EXPECT_FALSE(R.Killed) << What << "\n" << R.Errors;
    EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
    for (const std::string& Said : C.Said) {
      EXPECT_NE(R.Errors.find(Said), std::string::npos) << What << "\n" << R.Errors;
    }
    // The answer limit is 3 seconds; a start cut only by the start's limit would take its 30
    // seconds after the check and the program's own start, so anything below that was cut by the
    // answer limit, however loaded the machine.
    EXPECT_LT(Took, std::chrono::seconds(30)) << What;
    EXPECT_GE(Flaky.Connections(), 3) << What << "\n" << R.Errors;
  }
}

// The back office names why it has no display, as the server's log does: DISPLAY not set, the X
// server DISPLAY names silent, a silent compositor, platforms without a plugin, that show no
// widgets or that Qt cannot start on, each in its own words.
TEST_F(CommandLineCheckTest, TheBackOfficeNamesWhyItHasNoDisplay) {
  const SilentXDisplay Silent;
  ASSERT_FALSE(Silent.Display.empty());
  const fs::path Runtime = Folder / "run";
  fs::create_directories(Runtime);
  fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  const SilentSocket SilentWayland(Runtime / "wayland-silent");
  ASSERT_TRUE(SilentWayland.Listening());
  const std::string Lead = "Нет дисплея для окон программы: ";
  const std::string Tail = " (или QT_QPA_PLATFORM=offscreen для работы без окон)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
      {{}, "задайте DISPLAY"},
      {{"DISPLAY=" + Silent.Display}, "X-сервер дисплея " + Silent.Display + " не отвечает"},
      {{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-silent",
        "XDG_RUNTIME_DIR=" + Runtime.string()},
       "композитор Wayland не отвечает"},
      {{"QT_QPA_PLATFORM=vkkhrdisplay"}, "платформа vkkhrdisplay не показывает окна"},
      {{"QT_QPA_PLATFORM=bogus;eglfs"},
       "нет модуля Qt для платформы bogus; Qt не запускается на платформе eglfs"},
  };
  std::vector<ProgramRun> Runs;
  for (const auto& [Variables, Why] : Cases) {
    Runs.push_back({QUIZA_PROGRAM, {"-DBprompt", "hide"}, Environment(Variables)});
  }
  const std::vector<RunResult> Results = RunSideBySide(Runs, Folder);
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    const RunResult& R = Results[I];
    EXPECT_EQ(R.ExitCode, 1) << Cases[I].second << " signal " << R.Signal << "\n" << R.Errors;
    EXPECT_NE(R.Errors.find(Lead + Cases[I].second + Tail), std::string::npos)
        << Cases[I].second << "\n"
        << R.Errors;
  }
}

// Platforms this Qt has but that cannot start here: no device for eglfs and minimalegl, no frame
// buffer for linuxfb. Each is tried in a child first; none ends the program.
TEST_F(CommandLineCheckTest, APlatformThatCannotStartHereIsNoDisplay) {
  std::vector<std::pair<std::vector<std::string>, std::string>> Cases;
  for (const std::string Platform : {"eglfs", "linuxfb", "minimalegl"}) {
    Cases.emplace_back(Environment({"QT_QPA_PLATFORM=" + Platform}), Platform);
  }
  ExpectNoDisplay(Cases, Folder);
}

// A Wayland socket that never answers beside a live X display, and platforms that cannot start
// before X in the list: the programs start on X, which passed, and show the usage box there.
TEST_F(CommandLineCheckTest, ThePlatformThatPassedIsTheOneQtStartsOn) {
  const fs::path Runtime = Folder / "run";
  fs::create_directories(Runtime);
  fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  const SilentSocket Silent(Runtime / "wayland-silent");
  ASSERT_TRUE(Silent.Listening());
  const std::vector<std::vector<std::string>> Cases = {
      {"WAYLAND_DISPLAY=wayland-silent"},
      {"WAYLAND_DISPLAY=wayland-silent", "QT_QPA_PLATFORM=wayland;xcb"},
      {"QT_QPA_PLATFORM=eglfs;minimalegl;xcb"},
  };
  // An X server of each case's own, so that all the runs go side by side: a window is told apart
  // by its display and its program's title.
  std::vector<std::unique_ptr<XServer>> Xs;
  for (std::size_t C = 0; C < Cases.size(); ++C) {
    Xs.push_back(std::make_unique<XServer>());
    ASSERT_FALSE(Xs.back()->Display.empty()) << "Xvfb did not start";
  }
  std::vector<ProgramRun> Runs;
  std::vector<char> Shown(Cases.size() * Programs().size(), false);
  for (std::size_t C = 0; C < Cases.size(); ++C) {
    std::vector<std::string> Variables = {"DISPLAY=" + Xs[C]->Display, "QT_XCB_GL_INTEGRATION=none",
                                          "XDG_RUNTIME_DIR=" + Runtime.string()};
    Variables.insert(Variables.end(), Cases[C].begin(), Cases[C].end());
    for (const Program& P : Programs()) {
      const std::size_t I = Runs.size();
      const std::string Display = Xs[C]->Display;
      Runs.push_back({P.Path, {"-help"}, Environment(Variables), [&, I, Display](const fs::path&) {
                        Shown[I] = WindowShown(Display, P.Title);
                        return Shown[I] != 0;
                      }});
    }
  }
  const std::vector<RunResult> Results = RunSideBySide(Runs, Folder);
  std::size_t At = 0;
  for (const auto& Case : Cases) {
    for (const Program& P : Programs()) {
      const RunResult& R = Results[At];
      EXPECT_TRUE(Shown[At]) << P.Path << " -help " << Joined(Case) << "exit " << R.ExitCode
                             << " signal " << R.Signal << "\n"
                             << R.Errors;
      ++At;
    }
  }
}

}  // namespace
