#include "platform/xml/XslChildTransform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslStylesheet.h"
#include "platform/xml/XslTransformStop.h"

extern char** environ;

namespace platform {

namespace {

// The environment of a child started to transform: the parent's process number, the data file
// and the stylesheet file.
constexpr std::string_view kChildParent = "QUIZA_XSLT_PARENT";
constexpr std::string_view kChildData = "QUIZA_XSLT_DATA";
constexpr std::string_view kChildStylesheet = "QUIZA_XSLT_STYLESHEET";
// The C library's settings, read when a process starts. The child's heap takes huge pages: a
// report's documents fill a gigabyte and more, which in small pages cost hundreds of thousands of
// page faults, a third of the transform.
constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
constexpr std::string_view kHugePageHeap = "glibc.malloc.hugetlb=1";

// How often the parent looks at the stop while the child works.
constexpr int kStopPollMilliseconds = 50;

void SetError(std::string* Error, const std::string& Text) {
  if (Error)
    *Error = Text;
}

bool WriteAll(int Handle, std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t Written = ::write(Handle, Text.data(), Text.size());
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written <= 0)
      return false;
    Text.remove_prefix(static_cast<std::size_t>(Written));
  }
  return true;
}

// The child's whole life: the text on standard output and exit 0, or the reason and exit 1.
[[noreturn]] void RunChild(const char* XslPath, const char* XmlPath) {
  int Code = 1;
  try {
    std::string Error;
    const XslStylesheet Style = XslStylesheet::LoadFile(XslPath, &Error);
    std::optional<std::string> Text;
    if (!Style.IsNull()) {
      const XmlDocument Doc = XmlDocument::ParseFile(XmlPath, XmlParseOptions{false}, &Error);
      if (!Doc.IsNull())
        Text = Style.TransformToText(Doc, &Error);
    }
    if (Text)
      Code = WriteAll(STDOUT_FILENO, *Text) ? 0 : 1;
    else
      WriteAll(STDOUT_FILENO, Error.empty() ? std::string("transform failed") : Error);
  } catch (...) {
    WriteAll(STDOUT_FILENO, "transform failed");
  }
  // The program's exit handlers and leak checks belong to the program, not to this child.
  ::_exit(Code);
}

// Runs before the program's own objects are made (the libraries are ready by then): a child
// started to transform never comes to the program's main.
[[gnu::constructor(101)]] void RunAsTransformChild() {
  const char* Parent = ::getenv(kChildParent.data());
  if (Parent == nullptr)
    return;
  // Killed when the thread that waits for it ends, the program with it; a parent already gone
  // is seen by the number.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const char* Data = ::getenv(kChildData.data());
  const char* Stylesheet = ::getenv(kChildStylesheet.data());
  if (std::to_string(::getppid()) != Parent || Data == nullptr || Stylesheet == nullptr)
    ::_exit(1);
  RunChild(Stylesheet, Data);
}

// Starts the child with its standard output on Out; 0 when none could be started.
pid_t StartChild(const std::string& XslPath, const std::string& XmlPath, int Out,
                 std::string* Error) {
  std::vector<std::string> Variables;
  bool Tuned = false;
  for (char** Variable = environ; Variable != nullptr && *Variable != nullptr; ++Variable) {
    const std::string_view Text(*Variable);
    if (Text.rfind(kTunables, 0) == 0) {
      // Settings of the user's own are kept; one of the heap's huge pages too.
      Tuned = true;
      Variables.emplace_back(Text);
      if (Text.find("glibc.malloc.hugetlb=") == std::string_view::npos)
        Variables.back() +=
            (Text.size() > kTunables.size() ? ":" : "") + std::string(kHugePageHeap);
    } else if (Text.rfind(kChildParent, 0) != 0 && Text.rfind(kChildData, 0) != 0 &&
               Text.rfind(kChildStylesheet, 0) != 0) {
      Variables.emplace_back(Text);
    }
  }
  if (!Tuned)
    Variables.push_back(std::string(kTunables) + std::string(kHugePageHeap));
  Variables.push_back(std::string(kChildParent) + "=" + std::to_string(::getpid()));
  Variables.push_back(std::string(kChildData) + "=" + XmlPath);
  Variables.push_back(std::string(kChildStylesheet) + "=" + XslPath);
  std::vector<char*> Environment;
  for (std::string& Variable : Variables)
    Environment.push_back(Variable.data());
  Environment.push_back(nullptr);
  char Name[] = "quiza-xslt";
  char* Arguments[] = {Name, nullptr};

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Out, STDOUT_FILENO);
  // Nothing else of the program's (its database sockets, its display) is the child's.
  posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1);
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  // The waiting thread may block signals that the child needs in their default behaviour.
  sigset_t None;
  sigemptyset(&None);
  sigset_t Defaults;
  sigemptyset(&Defaults);
  sigaddset(&Defaults, SIGPIPE);
  sigaddset(&Defaults, SIGTERM);
  posix_spawnattr_setsigmask(&Attributes, &None);
  posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t Child = 0;
  const int Failed =
      ::posix_spawn(&Child, "/proc/self/exe", &Actions, &Attributes, Arguments, Environment.data());
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  if (Failed != 0) {
    SetError(Error, std::string("no child process: ") + std::strerror(Failed));
    return 0;
  }
  return Child;
}

}  // namespace

std::optional<std::string> TransformFileInChildProcess(const std::string& XslPath,
                                                       const std::string& XmlPath,
                                                       XslTransformStop* Stop, std::string* Error) {
  if (Stop != nullptr && Stop->Stopped()) {
    SetError(Error, "transform stopped");
    return std::nullopt;
  }
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) {
    SetError(Error, std::string("no pipe: ") + std::strerror(errno));
    return std::nullopt;
  }
  const pid_t Child = StartChild(XslPath, XmlPath, Pipe[1], Error);
  ::close(Pipe[1]);
  if (Child == 0) {
    ::close(Pipe[0]);
    return std::nullopt;
  }

  std::string Text;
  bool Stopped = false;
  bool Failed = false;
  char Buffer[65536];
  for (;;) {
    if (Stop != nullptr && Stop->Stopped()) {
      Stopped = true;
      break;
    }
    pollfd Wait{Pipe[0], POLLIN, 0};
    const int Ready = ::poll(&Wait, 1, kStopPollMilliseconds);
    if (Ready < 0 && errno != EINTR) {
      Failed = true;
      break;
    }
    if (Ready <= 0)
      continue;
    const ssize_t Read = ::read(Pipe[0], Buffer, sizeof Buffer);
    if (Read < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (Read < 0) {
      Failed = true;
      break;
    }
    if (Read == 0)
      break;
    try {
      Text.append(Buffer, static_cast<std::size_t>(Read));
    } catch (...) {
      Failed = true;
      break;
    }
  }
  ::close(Pipe[0]);
  // Not yet reaped, so the number still names our child whatever it is doing.
  if (Stopped || Failed)
    ::kill(Child, SIGKILL);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (Stopped) {
    SetError(Error, "transform stopped");
    return std::nullopt;
  }
  if (Failed || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    SetError(Error, Failed || Text.empty() ? std::string("transform failed") : Text);
    return std::nullopt;
  }
  return Text;
}

}  // namespace platform
