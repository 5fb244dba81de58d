#pragma once

// A private user and ODBC environment for one test: HOME, the XDG folders, the user's odbc.ini
// and the driver list live in a fresh temporary folder, so nothing touches the real user.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Messages.h"
#include "setup/SetupMachineInfo.h"
#include "tests/UnusedTcpPort.h"

namespace setuptest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& Path, const std::string& Text) {
  fs::create_directories(Path.parent_path());
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File << Text;
}

inline constexpr const char* SQLite3DriverEntry =
    "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n"
    "Setup=libsqlite3odbc.so\nUsageCount=1\n";

inline constexpr const char* PostgreSQLDriverEntry =
    "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode version)\n"
    "Driver=psqlodbcw.so\nSetup=libodbcpsqlS.so\n";

// Answers every box with one button and keeps the texts.
class RecordingMessages : public platform::MessageInterface {
 public:
  platform::MessageResult Answer = platform::MessageResult::Yes;
  std::vector<std::string> Texts;

  platform::MessageResult ShowMessage(const std::string&, const std::string& Text,
                                      platform::MessageKind, platform::MessageButtons) override {
    Texts.push_back(Text);
    return Answer;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
};

class SetupEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "quiza-setup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    Root = Pattern;
    Home = Root / "home";
    SysIni = Root / "odbcsys";
    fs::create_directories(Home);
    fs::create_directories(SysIni);
    ::setenv("HOME", Home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home / ".config").c_str(), 1);
    ::setenv("ODBCSYSINI", SysIni.c_str(), 1);
    ::setenv("ODBCINI", (Home / ".odbc.ini").c_str(), 1);
    ::unsetenv("ODBCINSTINI");
    WriteFile(SysIni / "odbcinst.ini", SQLite3DriverEntry);
    WriteFile(SysIni / "odbc.ini", "");
    WriteFile(Root / "dpkg-status", "");
    SetupInstalledSoftwarePath = (Root / "dpkg-status").string();
    Messages = std::make_shared<RecordingMessages>();
    PreviousMessages = platform::SetMessages(Messages);
  }

  void TearDown() override {
    platform::SetMessages(PreviousMessages);
    std::error_code Error;
    fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, Error);
    fs::remove_all(Root, Error);
  }

  // Makes an install folder holding the two programs and the shipped database.
  fs::path MakeInstallFolder(bool WithDatabase = true, const fs::path& Folder = {}) {
    fs::path Install = Folder.empty() ? Root / "install" : Folder;
    WriteFile(Install / "Quiza", "#!/bin/sh\n");
    WriteFile(Install / "QuizaServ", "#!/bin/sh\n");
    fs::permissions(Install / "Quiza", fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(Install / "QuizaServ", fs::perms::owner_all, fs::perm_options::add);
    fs::create_directories(Install / "base");
    if (WithDatabase) {
      fs::create_directories(Install / "update/base");
      fs::copy_file(fs::path(QUIZA_WORKDIR) / "update/base/base.db",
                    Install / "update/base/base.db");
    }
    return Install;
  }

  fs::path Root;
  fs::path Home;
  fs::path SysIni;
  std::shared_ptr<RecordingMessages> Messages;
  std::shared_ptr<platform::MessageInterface> PreviousMessages;
};

}  // namespace setuptest

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace setuptest {

struct ProgramResult {
  int ExitCode = -1;
  std::string Output;  // standard output and standard error together
};

// Environment changes for one child: a value sets the variable, none removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// In a forked child: applies the environment changes and becomes the program (exit 127 when it
// cannot be started).
[[noreturn]] inline void ExecWith(const std::vector<std::string>& Arguments,
                                  const EnvironmentChanges& Changes) {
  for (const auto& [Name, Value] : Changes) {
    if (Value) {
      ::setenv(Name.c_str(), Value->c_str(), 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }
  std::vector<char*> Argv;
  for (const auto& Word : Arguments) {
    Argv.push_back(const_cast<char*>(Word.c_str()));
  }
  Argv.push_back(nullptr);
  ::execv(Argv[0], Argv.data());
  ::_exit(127);
}

// Runs a program with an argument list (no shell) and collects what it prints. A program still
// running after a minute is ended (SIGALRM), so a hang fails the test instead of stalling it.
inline ProgramResult RunAndCapture(const std::vector<std::string>& Arguments,
                                   const std::string& WorkingFolder = {},
                                   const EnvironmentChanges& Changes = {}) {
  ProgramResult Result;
  int Pipe[2];
  if (::pipe(Pipe) != 0) {
    return Result;
  }
  pid_t Pid = ::fork();
  if (Pid == 0) {
    ::dup2(Pipe[1], 1);
    ::dup2(Pipe[1], 2);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    if (!WorkingFolder.empty() && ::chdir(WorkingFolder.c_str()) != 0) {
      ::_exit(126);
    }
    ::alarm(60);
    ExecWith(Arguments, Changes);
  }
  ::close(Pipe[1]);
  char Buffer[4096];
  ssize_t Count;
  while ((Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
    Result.Output.append(Buffer, static_cast<std::size_t>(Count));
  }
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return Result;
}

// A program started in the background (no shell), its output in a file; ended with SIGTERM when
// the test is done with it, or SIGKILL when it does not end within a minute.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& Arguments, const std::string& WorkingFolder,
                    const fs::path& OutputFile, const EnvironmentChanges& Changes = {})
      : Output(OutputFile) {
    Pid = ::fork();
    if (Pid == 0) {
      const int Fd = ::open(OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
      if (::chdir(WorkingFolder.c_str()) != 0) {
        ::_exit(126);
      }
      ExecWith(Arguments, Changes);
    }
  }
  ~BackgroundProgram() { Stop(); }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Whether the program still runs.
  bool Running() {
    if (Pid <= 0 || Ended) {
      return false;
    }
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
      Ended = true;
      ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    return !Ended;
  }
  // Ends the program; its exit code.
  int Stop() {
    if (Pid > 0 && Running()) {
      ::kill(Pid, SIGTERM);
      for (int I = 0; I < 6000 && Running(); ++I) {
        ::usleep(10 * 1000);
      }
      if (Running()) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        Ended = true;
        ExitCode = 128 + SIGKILL;
      }
    }
    return ExitCode;
  }
  std::string OutputText() const { return ReadFile(Output); }

 private:
  fs::path Output;
  pid_t Pid = -1;
  bool Ended = false;
  int ExitCode = -1;
};

// Whether something accepts connections on 127.0.0.1:Port.
inline bool PortAnswers(std::uint16_t Port) {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool Connected =
      ::connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
  ::close(Fd);
  return Connected;
}

// A port nothing listens on now.
inline std::uint16_t FreeTcpPort() {
  return quiza_test::UnusedTcpPort();
}

// desktop-file-validate's verdict on a shortcut: empty when it is valid.
inline std::string DesktopFileProblems(const fs::path& Path) {
  ProgramResult Result = RunAndCapture({"/usr/bin/desktop-file-validate", Path.string()});
  if (Result.ExitCode == 0) {
    return {};
  }
  return Result.Output.empty() ? "exit code " + std::to_string(Result.ExitCode) : Result.Output;
}

}  // namespace setuptest

namespace setuptest {

// Copies the build's working folder as the build ships it into Target. What running the programs
// leaves there (a database, settings, logs) is no part of it and stays behind. Large files are
// hard-linked when they can be: the setup never writes to a file it finds.
inline void CopyShippedWorkFolder(const fs::path& Target) {
  const fs::path Source = QUIZA_WORKDIR;
  const std::vector<std::string> RunProducts = {"base", "setup.log", "quiza.ini.xml",
                                                "QuizaServ.out", "QuizaServ.pid"};
  fs::create_directories(Target);
  for (auto It = fs::recursive_directory_iterator(Source); It != fs::recursive_directory_iterator();
       ++It) {
    const fs::path Relative = fs::relative(It->path(), Source);
    if (It.depth() == 0 &&
        std::find(RunProducts.begin(), RunProducts.end(), Relative.string()) != RunProducts.end()) {
      It.disable_recursion_pending();
      continue;
    }
    const fs::path To = Target / Relative;
    if (It->is_directory()) {
      fs::create_directories(To);
      continue;
    }
    std::error_code Error;
    if (It->file_size() < 1024 * 1024) {
      fs::copy_file(It->path(), To, Error);
    } else {
      fs::create_hard_link(It->path(), To, Error);
      if (Error) {
        fs::copy_file(It->path(), To, Error);
      }
    }
    ASSERT_FALSE(Error) << To << ": " << Error.message();
    fs::permissions(To, It->status().permissions());
  }
}

}  // namespace setuptest
