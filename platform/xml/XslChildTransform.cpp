#include "platform/xml/XslChildTransform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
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
// Set when the text goes to a file (the child's standard output) of at most this many bytes.
constexpr std::string_view kChildMaxBytes = "QUIZA_XSLT_MAX_BYTES";
// The child's exit when its text would pass that bound.
constexpr int kTooLargeExit = 3;
// The most of a failed child's reason that is read back from its file.
constexpr std::size_t kMaxReason = 4096;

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

// The reason of a child writing to a file, in place of what it wrote.
void WriteReasonToFile(const std::string& Reason) {
  if (::ftruncate(STDOUT_FILENO, 0) == 0 && ::lseek(STDOUT_FILENO, 0, SEEK_SET) == 0)
    WriteAll(STDOUT_FILENO, Reason);
}

// The child's whole life: the text on standard output and exit 0, or the reason and exit 1;
// writing to a file of at most MaxBytes (when given), exit 3 when the text would pass them.
[[noreturn]] void RunChild(const char* XslPath, const char* XmlPath, const char* MaxBytes) {
  int Code = 1;
  std::string Error;
  try {
    const XslStylesheet Style = XslStylesheet::LoadFile(XslPath, &Error);
    if (!Style.IsNull()) {
      const XmlDocument Doc = XmlDocument::ParseFile(XmlPath, XmlParseOptions{false}, &Error);
      if (Doc.IsNull()) {
      } else if (MaxBytes != nullptr) {
        const TransformFileResult Result =
            Style.TransformToFile(Doc, STDOUT_FILENO, std::strtoull(MaxBytes, nullptr, 10), &Error);
        Code = Result == TransformFileResult::Written    ? 0
               : Result == TransformFileResult::TooLarge ? kTooLargeExit
                                                         : 1;
      } else if (const std::optional<std::string> Text = Style.TransformToText(Doc, &Error)) {
        Code = WriteAll(STDOUT_FILENO, *Text) ? 0 : 1;
      }
    }
  } catch (...) {
    Error.clear();
  }
  if (Code == 1) {
    const std::string Reason = Error.empty() ? std::string("transform failed") : Error;
    if (MaxBytes != nullptr)
      WriteReasonToFile(Reason);
    else
      WriteAll(STDOUT_FILENO, Reason);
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
  RunChild(Stylesheet, Data, ::getenv(kChildMaxBytes.data()));
}

// Starts the child with its standard output on Out (a file of at most MaxBytes when given); 0
// when none could be started.
pid_t StartChild(const std::string& XslPath, const std::string& XmlPath, int Out,
                 std::optional<std::size_t> MaxBytes, std::string* Error) {
  std::vector<std::string> Variables;
  for (char** Variable = environ; Variable != nullptr && *Variable != nullptr; ++Variable) {
    const std::string_view Text(*Variable);
    if (Text.rfind(kChildParent, 0) != 0 && Text.rfind(kChildData, 0) != 0 &&
        Text.rfind(kChildStylesheet, 0) != 0 && Text.rfind(kChildMaxBytes, 0) != 0)
      Variables.emplace_back(Text);
  }
  Variables.push_back(std::string(kChildParent) + "=" + std::to_string(::getpid()));
  Variables.push_back(std::string(kChildData) + "=" + XmlPath);
  Variables.push_back(std::string(kChildStylesheet) + "=" + XslPath);
  if (MaxBytes)
    Variables.push_back(std::string(kChildMaxBytes) + "=" + std::to_string(*MaxBytes));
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
  // A group of its own: a terminal's Ctrl+C or a hang-up goes to the program, which stops the
  // child itself, and not to the child behind the program's back.
  posix_spawnattr_setpgroup(&Attributes, 0);
  posix_spawnattr_setflags(&Attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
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
  const pid_t Child = StartChild(XslPath, XmlPath, Pipe[1], std::nullopt, Error);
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

ChildTransformEnd TransformFileToFileInChildProcess(const std::string& XslPath,
                                                    const std::string& XmlPath, int OutHandle,
                                                    std::size_t MaxBytes, XslTransformStop* Stop,
                                                    std::string* Error) {
  if (Stop != nullptr && Stop->Stopped()) {
    SetError(Error, "transform stopped");
    return ChildTransformEnd::Stopped;
  }
  const pid_t Child = StartChild(XslPath, XmlPath, OutHandle, MaxBytes, Error);
  if (Child == 0)
    return ChildTransformEnd::Failed;
  // The child's end is awaited on its process handle, looking at the stop in between; without
  // one (an old kernel), every twentieth of a second.
  const int Handle = static_cast<int>(::syscall(SYS_pidfd_open, Child, 0));
  bool Stopped = false;
  int Status = 0;
  for (;;) {
    if (!Stopped && Stop != nullptr && Stop->Stopped()) {
      Stopped = true;
      // Not yet reaped, so the number still names our child whatever it is doing.
      ::kill(Child, SIGKILL);
    }
    const pid_t Ended = ::waitpid(Child, &Status, Stopped ? 0 : WNOHANG);
    if (Ended == Child || (Ended < 0 && errno != EINTR))
      break;
    if (Ended == 0) {
      pollfd Wait{Handle, POLLIN, 0};
      ::poll(&Wait, 1, kStopPollMilliseconds);
    }
  }
  if (Handle >= 0)
    ::close(Handle);
  if (Stopped) {
    SetError(Error, "transform stopped");
    return ChildTransformEnd::Stopped;
  }
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
    return ChildTransformEnd::Written;
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == kTooLargeExit) {
    SetError(Error, "the transform's text is larger than " + std::to_string(MaxBytes) + " bytes");
    return ChildTransformEnd::TooLarge;
  }
  std::string Reason(kMaxReason, '\0');
  const ssize_t Read = ::pread(OutHandle, Reason.data(), Reason.size(), 0);
  Reason.resize(Read > 0 && WIFEXITED(Status) ? static_cast<std::size_t>(Read) : 0);
  SetError(Error, Reason.empty() ? std::string("transform failed") : Reason);
  return ChildTransformEnd::Failed;
}

}  // namespace platform
