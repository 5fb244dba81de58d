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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
  for (const Program& P : Programs()) {
    for (const auto& Env : Environments) {
      for (const auto& Arguments : RefusedCommandLines()) {
        const RunResult R = RunProgram(P.Path, Arguments, Env, Folder, std::chrono::seconds(60));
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
  const RunResult Office =
      RunProgram(QUIZA_PROGRAM, {}, Environment({}), Folder, std::chrono::seconds(60));
  EXPECT_EQ(Office.ExitCode, 1) << Office.Errors;
  EXPECT_NE(Office.Errors.find("DISPLAY"), std::string::npos) << Office.Errors;
  const RunResult Server = RunProgram(QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"},
                                      Environment({}), Folder, std::chrono::seconds(60));
  EXPECT_EQ(Server.ExitCode, 1) << Server.Errors;
  EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << Server.Errors;
}

TEST_F(CommandLineCheckTest, ADisplayThatCannotBeOpenedIsNoDisplay) {
  // The DISPLAY of a closed session, and a Wayland display this Qt cannot use.
  const std::vector<std::vector<std::string>> Environments = {
      Environment({"DISPLAY=" + quiza_test::UnusedDisplayName()}),
      Environment({"WAYLAND_DISPLAY=wayland-9"})};
  for (const auto& Env : Environments) {
    for (const Program& P : Programs()) {
      const RunResult R = RunProgram(P.Path, {"-help"}, Env, Folder, std::chrono::seconds(60));
      const std::string What = P.Path + " -help " + Env.back();
      EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << What << "\n" << R.Errors;
    }
    const RunResult Office =
        RunProgram(QUIZA_PROGRAM, {"-DBprompt", "hide"}, Env, Folder, std::chrono::seconds(60));
    EXPECT_EQ(Office.ExitCode, 1) << Env.back() << " signal " << Office.Signal << "\n"
                                  << Office.Errors;
    EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
        << Env.back() << "\n"
        << Office.Errors;
    // The server runs off screen and goes on to the database.
    const RunResult Server = RunProgram(QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"}, Env,
                                        Folder, std::chrono::seconds(60));
    EXPECT_EQ(Server.ExitCode, 1) << Env.back() << " signal " << Server.Signal << "\n"
                                  << Server.Errors;
    EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos)
        << Env.back() << "\n"
        << Server.Errors;
  }
}

TEST_F(CommandLineCheckTest, OnADisplayTheUsageIsABoxCaptionedWithTheTitle) {
  XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  // No GL integration: nothing here draws with GL, and no driver is loaded.
  const auto Env =
      Environment({"DISPLAY=" + X.Display, "QT_QPA_PLATFORM=xcb", "QT_XCB_GL_INTEGRATION=none"});
  for (const Program& P : Programs()) {
    for (const auto& Arguments :
         std::vector<std::vector<std::string>>{{"-help"}, {"-platform", "bogus"}, {"-reverse"}}) {
      bool Shown = false;
      const RunResult R = RunProgram(P.Path, Arguments, Env, Folder, std::chrono::seconds(60), [&] {
        Shown = WindowShown(X.Display, P.Title);
        return Shown;
      });
      const std::string What = P.Path + " " + Joined(Arguments);
      EXPECT_TRUE(Shown) << What << " exit " << R.ExitCode << " signal " << R.Signal << "\n"
                         << R.Errors;
    }
  }
}

// A Wayland session (the platform named, the compositor's socket live): the usage is a box on
// the compositor, seen in the client's own protocol trace. A platform this Qt cannot load is no
// display: the usage on standard error, and the server off screen.
TEST_F(CommandLineCheckTest, AWaylandSessionShowsTheUsageAndAnUnloadablePlatformIsNoDisplay) {
  WaylandCompositor Compositor(Folder);
  ASSERT_TRUE(Compositor.Ready) << "weston did not start\n" << ReadAll(Folder / "weston.log");
  for (const std::string Platform : {"wayland", "wayland;xcb"}) {
    std::vector<std::string> Variables = Compositor.Variables();
    Variables.push_back("QT_QPA_PLATFORM=" + Platform);
    Variables.push_back("WAYLAND_DEBUG=client");
    for (const Program& P : Programs()) {
      bool Shown = false;
      const RunResult R = RunProgram(
          P.Path, {"-help"}, Environment(Variables), Folder, std::chrono::seconds(60), [&] {
            Shown =
                ReadAll(Folder / "stderr.txt").find("set_title(\"" + P.Title) != std::string::npos;
            return Shown;
          });
      const std::string What = P.Path + " -help " + Platform;
      EXPECT_TRUE(Shown) << What << " exit " << R.ExitCode << " signal " << R.Signal;
    }
  }
  // A socket that takes the connection but never answers, as a frozen compositor: no display.
  {
    const SilentSocket Silent(Compositor.RuntimeFolder / "wayland-silent");
    ASSERT_TRUE(Silent.Listening());
    const auto Env = Environment({"XDG_RUNTIME_DIR=" + Compositor.RuntimeFolder.string(),
                                  "WAYLAND_DISPLAY=wayland-silent", "QT_QPA_PLATFORM=wayland"});
    for (const Program& P : Programs()) {
      const RunResult R = RunProgram(P.Path, {"-help"}, Env, Folder, std::chrono::seconds(60));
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
  for (const std::string Platform : {"bogus", "bogus;xcb"}) {
    for (const Program& P : Programs()) {
      const RunResult R =
          RunProgram(P.Path, {"-help"}, Unloadable(Platform), Folder, std::chrono::seconds(60));
      const std::string What = P.Path + " -help " + Platform;
      EXPECT_EQ(R.ExitCode, 1) << What << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << What << "\n" << R.Errors;
    }
  }
  const RunResult Office = RunProgram(QUIZA_PROGRAM, {"-DBprompt", "hide"}, Unloadable("bogus"),
                                      Folder, std::chrono::seconds(60));
  EXPECT_EQ(Office.ExitCode, 1) << "signal " << Office.Signal << "\n" << Office.Errors;
  EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
      << Office.Errors;
  // The server runs off screen and goes on to the database.
  const RunResult Server = RunProgram(QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"},
                                      Unloadable("bogus"), Folder, std::chrono::seconds(60));
  EXPECT_EQ(Server.ExitCode, 1) << "signal " << Server.Signal << "\n" << Server.Errors;
  EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << Server.Errors;
}

// The back office's message and the server off screen, going on to the database, as without a
// display; the usage on standard error for both programs.
void ExpectNoDisplay(const std::vector<std::string>& Env, const fs::path& Folder,
                     const std::string& What) {
  for (const Program& P : Programs()) {
    const RunResult R = RunProgram(P.Path, {"-help"}, Env, Folder, std::chrono::seconds(60));
    EXPECT_FALSE(R.Killed) << P.Path << " -help " << What;
    EXPECT_EQ(R.ExitCode, 1) << P.Path << " -help " << What << " signal " << R.Signal << "\n"
                             << R.Errors;
    EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << P.Path << " " << What << "\n"
                                                          << R.Errors;
  }
  const RunResult Office =
      RunProgram(QUIZA_PROGRAM, {"-DBprompt", "hide"}, Env, Folder, std::chrono::seconds(60));
  EXPECT_FALSE(Office.Killed) << What;
  EXPECT_EQ(Office.ExitCode, 1) << What << " signal " << Office.Signal << "\n" << Office.Errors;
  EXPECT_NE(Office.Errors.find("Нет дисплея для окон программы"), std::string::npos)
      << What << "\n"
      << Office.Errors;
  const RunResult Server = RunProgram(QUIZASERV_PROGRAM, {"-DSN", "QUIZA_NO_SUCH_SOURCE"}, Env,
                                      Folder, std::chrono::seconds(60));
  EXPECT_FALSE(Server.Killed) << What;
  EXPECT_EQ(Server.ExitCode, 1) << What << " signal " << Server.Signal << "\n" << Server.Errors;
  EXPECT_NE(Server.Errors.find("Ошибка подключения к БД"), std::string::npos) << What << "\n"
                                                                              << Server.Errors;
}

// An X server that takes the connection and never answers (a frozen server, a stale forwarded
// display): no display, whether X is named or taken by default.
TEST_F(CommandLineCheckTest, AnXDisplayThatNeverAnswersIsNoDisplay) {
  const SilentXDisplay Silent;
  ASSERT_FALSE(Silent.Display.empty());
  for (const std::string Platform : {"", "xcb"}) {
    std::vector<std::string> Variables = {"DISPLAY=" + Silent.Display};
    if (!Platform.empty()) {
      Variables.push_back("QT_QPA_PLATFORM=" + Platform);
    }
    ExpectNoDisplay(Environment(Variables), Folder, "silent X, platform \"" + Platform + "\"");
  }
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
      {QUIZA_PROGRAM, {"-DBprompt", "hide"}, "Нет дисплея для окон программы"},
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

// Platforms this Qt has but that cannot start here: no device for eglfs and minimalegl, no frame
// buffer for linuxfb. Each is tried in a child first; none ends the program.
TEST_F(CommandLineCheckTest, APlatformThatCannotStartHereIsNoDisplay) {
  for (const std::string Platform : {"eglfs", "linuxfb", "minimalegl"}) {
    ExpectNoDisplay(Environment({"QT_QPA_PLATFORM=" + Platform}), Folder, Platform);
  }
}

// A Wayland socket that never answers beside a live X display, and platforms that cannot start
// before X in the list: the programs start on X, which passed, and show the usage box there.
TEST_F(CommandLineCheckTest, ThePlatformThatPassedIsTheOneQtStartsOn) {
  XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const fs::path Runtime = Folder / "run";
  fs::create_directories(Runtime);
  fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  const SilentSocket Silent(Runtime / "wayland-silent");
  ASSERT_TRUE(Silent.Listening());
  const std::vector<std::string> OnX = {"DISPLAY=" + X.Display, "QT_XCB_GL_INTEGRATION=none",
                                        "XDG_RUNTIME_DIR=" + Runtime.string()};
  const std::vector<std::vector<std::string>> Cases = {
      {"WAYLAND_DISPLAY=wayland-silent"},
      {"WAYLAND_DISPLAY=wayland-silent", "QT_QPA_PLATFORM=wayland;xcb"},
      {"QT_QPA_PLATFORM=eglfs;minimalegl;xcb"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Variables = OnX;
    Variables.insert(Variables.end(), Case.begin(), Case.end());
    for (const Program& P : Programs()) {
      bool Shown = false;
      const RunResult R = RunProgram(P.Path, {"-help"}, Environment(Variables), Folder,
                                     std::chrono::seconds(60), [&] {
                                       Shown = WindowShown(X.Display, P.Title);
                                       return Shown;
                                     });
      EXPECT_TRUE(Shown) << P.Path << " -help " << Joined(Case) << "exit " << R.ExitCode
                         << " signal " << R.Signal << "\n"
                         << R.Errors;
    }
  }
}

}  // namespace
