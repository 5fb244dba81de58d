#include "platform/ui/DisplayProbes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ui/QtStartup.h"

namespace platform {

namespace {

std::mutex LimitsLock;
DisplayTimeLimitsType Limits;

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

int MillisecondsLeft(std::chrono::steady_clock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
      Deadline - std::chrono::steady_clock::now());
  return Left.count() > 0 ? static_cast<int>(Left.count()) : 0;
}

enum class ChildOutcome {
  Succeeded,
  Failed,   // the child ended, or said no, within the limit
  TimedOut  // the child was killed at the limit
};

// Runs Step in a child process with its output silenced and no core file; Succeeded when Step
// returns 0 within Limit, and the child is killed at the limit. The child says so through a pipe
// rather than its exit status, which a program started with SIGCHLD ignored never sees, and ends
// with _exit: nothing of the program's own ending runs twice.
ChildOutcome RunInChild(const std::function<int()>& Step, std::chrono::milliseconds Limit) {
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) {
    return ChildOutcome::Failed;
  }
  const pid_t Child = ::fork();
  if (Child < 0) {
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    return ChildOutcome::Failed;
  }
  if (Child == 0) {
    ::close(Pipe[0]);
    const int Null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (Null >= 0) {
      ::dup2(Null, STDOUT_FILENO);
      ::dup2(Null, STDERR_FILENO);
    }
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    const int Code = Step();
    if (Code == 0) {
      [[maybe_unused]] const ssize_t Written = ::write(Pipe[1], "1", 1);
    }
    ::_exit(Code);
  }
  ::close(Pipe[1]);
  // The answer, or the end of the pipe when the child ends without one, or the limit.
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  pollfd Poll{Pipe[0], POLLIN, 0};
  int Ready = 0;
  do {
    Ready = ::poll(&Poll, 1, MillisecondsLeft(Deadline));
  } while (Ready < 0 && errno == EINTR);
  char Answer = 0;
  const bool Succeeded = Ready > 0 && ::read(Pipe[0], &Answer, 1) == 1 && Answer == '1';
  ::close(Pipe[0]);
  if (Ready <= 0) {
    ::kill(Child, SIGKILL);
  }
  while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (Succeeded) {
    return ChildOutcome::Succeeded;
  }
  return Ready == 0 ? ChildOutcome::TimedOut : ChildOutcome::Failed;
}

// An X server busy with several new clients at once may hang up on one before it answers: a
// step that fails that way is tried once more. One that ran out of its limit is not: the
// display does not answer, and a second wait would only double the user's.
bool SucceedsInChildTwice(const std::function<int()>& Step, std::chrono::milliseconds Limit) {
  const ChildOutcome First = RunInChild(Step, Limit);
  if (First != ChildOutcome::Failed) {
    return First == ChildOutcome::Succeeded;
  }
  return RunInChild(Step, Limit) == ChildOutcome::Succeeded;
}

// Whether the peer speaks Wayland: it answers wl_display.sync (object 1, request 0, new callback
// object 2) with that callback's done event (object 2, event 0). Messages are 32-bit words in the
// host's order: object id, then size << 16 | opcode.
bool CompositorAnswersOn(int Socket) {
  const std::uint32_t Sync[3] = {1, (12u << 16) | 0u, 2};
  if (::send(Socket, Sync, sizeof Sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof Sync)) {
    return false;
  }
  const auto Deadline = std::chrono::steady_clock::now() + DisplayGetTimeLimits().Answer;
  std::vector<unsigned char> Received;
  for (;;) {
    // Whole messages first: the callback's done event ends the wait.
    while (Received.size() >= 8) {
      std::uint32_t Header[2];
      std::memcpy(Header, Received.data(), sizeof Header);
      if (Header[0] == 2 && (Header[1] & 0xFFFF) == 0) {
        return true;
      }
      const std::size_t Size = Header[1] >> 16;
      if (Size < 8 || Received.size() < Size) {
        break;
      }
      Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(Size));
    }
    const int Left = MillisecondsLeft(Deadline);
    pollfd Poll{Socket, POLLIN, 0};
    const int Ready = Left > 0 ? ::poll(&Poll, 1, Left) : 0;
    if (Ready < 0 && errno == EINTR) {
      continue;
    }
    if (Ready <= 0) {
      return false;
    }
    unsigned char Buffer[256];
    const ssize_t Count = ::recv(Socket, Buffer, sizeof Buffer, 0);
    if (Count <= 0 || Received.size() > 4096) {
      return false;
    }
    Received.insert(Received.end(), Buffer, Buffer + Count);
  }
}

}  // namespace

DisplayTimeLimitsType DisplayGetTimeLimits() {
  const std::lock_guard<std::mutex> Guard(LimitsLock);
  return Limits;
}

void DisplaySetTimeLimits(const DisplayTimeLimitsType& NewLimits) {
  const std::lock_guard<std::mutex> Guard(LimitsLock);
  Limits = NewLimits;
}

std::string WaylandSocketPath() {
  std::string Name = Variable("WAYLAND_DISPLAY");
  if (Name.empty()) {
    Name = "wayland-0";
  }
  if (Name.front() == '/') {
    return Name;
  }
  const std::string Folder = Variable("XDG_RUNTIME_DIR");
  return Folder.empty() ? std::string() : Folder + "/" + Name;
}

bool WaylandCompositorAnswers() {
  const std::string Path = WaylandSocketPath();
  if (Path.empty()) {
    return false;
  }
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.size() >= sizeof(Address.sun_path)) {
    return false;
  }
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) {
    return false;
  }
  const bool Answers =
      ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0 &&
      CompositorAnswersOn(Socket);
  ::close(Socket);
  return Answers;
}

bool XServerAnswers() {
  if (Variable("DISPLAY").empty()) {
    return false;
  }
  // libxcb waits for the server's setup reply without a limit: the wait is a child's.
  return SucceedsInChildTwice(
      [] {
        xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(Connection) == 0 ? 0 : 1;
      },
      DisplayGetTimeLimits().Answer);
}

bool PlatformStarts(const std::string& Entry, const char* ProgramPath) {
  const std::string Held = HeldPlatformList(Entry);
  const ChildOutcome Outcome = RunInChild(
      [&Held, ProgramPath] {
        ::setenv("QT_QPA_PLATFORM", Held.c_str(), 1);
        QtProgramArguments Arguments(ProgramPath);
        QGuiApplication Application(Arguments.Count(), Arguments.Vector());
        // A platform whose screen could not be set up (a frame buffer that is not there) lets
        // the application be made, and the first window ends the program.
        return QGuiApplication::primaryScreen() != nullptr ? 0 : 1;
      },
      DisplayGetTimeLimits().Start);
  return Outcome == ChildOutcome::Succeeded;
}

std::string HeldPlatformList(const std::string& Entry) {
  std::string Name = Entry.substr(0, Entry.find(':'));
  std::transform(Name.begin(), Name.end(), Name.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Name == "xcb" ? Entry + ";" + Entry : Entry;
}

}  // namespace platform
