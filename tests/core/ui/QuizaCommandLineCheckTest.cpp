// The command line of both windowed programs as a user types it, run against the real programs
// without a display, off screen and on a real X server: every refused option gives the usage and
// exit code 1, nothing aborts and nothing waits for ever.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// An X server of the test's own; it picks a free display itself.
class XServer {
 public:
  XServer() {
    int Pipe[2];
    if (::pipe(Pipe) != 0) {
      return;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 3);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    char Program[] = "Xvfb";
    char Fd[] = "-displayfd";
    char Three[] = "3";
    char Screen[] = "-screen";
    char Zero[] = "0";
    char Size[] = "1024x768x24";
    char NoTcp[] = "-nolisten";
    char Tcp[] = "tcp";
    // Without it the server resets whenever its last client leaves, and a program connecting
    // during that reset is refused.
    char NoReset[] = "-noreset";
    char* Argv[] = {Program, Fd, Three, Screen, Zero, Size, NoTcp, Tcp, NoReset, nullptr};
    if (posix_spawnp(&Pid, "Xvfb", &Actions, nullptr, Argv, environ) != 0) {
      Pid = 0;
    }
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Pipe[1]);
    char Buffer[32] = {};
    const ssize_t Count = Pid != 0 ? ::read(Pipe[0], Buffer, sizeof(Buffer) - 1) : 0;
    ::close(Pipe[0]);
    if (Count > 0) {
      Display = ":" + std::string(Buffer, Count - (Buffer[Count - 1] == '\n' ? 1 : 0));
    }
  }
  ~XServer() {
    if (Pid != 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  std::string Display;

 private:
  pid_t Pid = 0;
};

// A Wayland compositor of the test's own (weston without a screen), listening on a socket in a
// runtime folder of its own.
class WaylandCompositor {
 public:
  // The socket's path must fit a socket address: the runtime folder is a short one of its own.
  explicit WaylandCompositor(const fs::path& Folder) : RuntimeFolder(MakeRuntimeFolder()) {
    std::vector<std::string> Env = {"XDG_RUNTIME_DIR=" + RuntimeFolder.string()};
    for (char** E = environ; *E != nullptr; ++E) {
      const std::string Entry = *E;
      if (Entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && Entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
          Entry.rfind("DISPLAY=", 0) != 0) {
        Env.push_back(Entry);
      }
    }
    std::vector<std::string> Arguments = {"weston", "--backend=headless-backend.so",
                                          "--socket=" + Socket, "--idle-time=0", "--no-config"};
    std::vector<char*> Argv;
    for (std::string& A : Arguments) {
      Argv.push_back(A.data());
    }
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (std::string& E : Env) {
      Envp.push_back(E.data());
    }
    Envp.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string Log = (Folder / "weston.log").string();
    posix_spawn_file_actions_addopen(&Actions, 2, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&Pid, "weston", &Actions, nullptr, Argv.data(), Envp.data()) != 0) {
      Pid = 0;
    }
    posix_spawn_file_actions_destroy(&Actions);
    // Ready once its socket takes a connection.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Pid != 0 && !Ready && std::chrono::steady_clock::now() < Deadline &&
           ::waitpid(Pid, nullptr, WNOHANG) == 0) {
      Ready = SocketAnswers();
      if (!Ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  ~WaylandCompositor() {
    if (Pid != 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
    std::error_code Error;
    fs::remove_all(RuntimeFolder, Error);
  }
  // The variables that lead a program to this compositor.
  std::vector<std::string> Variables() const {
    return {"XDG_RUNTIME_DIR=" + RuntimeFolder.string(), "WAYLAND_DISPLAY=" + Socket};
  }
  const fs::path RuntimeFolder;
  const std::string Socket = "wayland-quiza-test";
  bool Ready = false;

 private:
  // Made 0700, as a runtime folder must be.
  static fs::path MakeRuntimeFolder() {
    std::string Pattern = "/tmp/quiza-wl-XXXXXX";
    return ::mkdtemp(Pattern.data()) != nullptr ? fs::path(Pattern) : fs::path("/nonexistent");
  }
  bool SocketAnswers() const {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string Path = (RuntimeFolder / Socket).string();
    if (Path.size() >= sizeof(Address.sun_path)) {
      return false;
    }
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    const int Handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool Connected =
        Handle >= 0 &&
        ::connect(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    if (Handle >= 0) {
      ::close(Handle);
    }
    return Connected;
  }
  pid_t Pid = 0;
};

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
    const fs::path Fake = Compositor.RuntimeFolder / "wayland-silent";
    const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, Fake.c_str(), Fake.string().size() + 1);
    ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)), 0);
    ASSERT_EQ(::listen(Listener, 8), 0);
    const auto Env = Environment({"XDG_RUNTIME_DIR=" + Compositor.RuntimeFolder.string(),
                                  "WAYLAND_DISPLAY=wayland-silent", "QT_QPA_PLATFORM=wayland"});
    for (const Program& P : Programs()) {
      const RunResult R = RunProgram(P.Path, {"-help"}, Env, Folder, std::chrono::seconds(60));
      EXPECT_EQ(R.ExitCode, 1) << P.Path << " signal " << R.Signal << "\n" << R.Errors;
      EXPECT_NE(R.Errors.find("Usage:"), std::string::npos) << P.Path << "\n" << R.Errors;
    }
    ::close(Listener);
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

}  // namespace
