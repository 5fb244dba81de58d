#include "tests/platform/ui/DisplayTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace quiza_test {

namespace {

// A listening Unix socket at the path, or -1.
int ListenAt(const fs::path& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.string().size() >= sizeof(Address.sun_path)) {
    return -1;
  }
  std::memcpy(Address.sun_path, Path.c_str(), Path.string().size() + 1);
  const int Handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Handle < 0) {
    return -1;
  }
  if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0 ||
      ::listen(Handle, 64) != 0) {
    ::close(Handle);
    return -1;
  }
  return Handle;
}

bool Connects(const fs::path& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.string().size() >= sizeof(Address.sun_path)) {
    return false;
  }
  std::memcpy(Address.sun_path, Path.c_str(), Path.string().size() + 1);
  const int Handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool Connected =
      Handle >= 0 &&
      ::connect(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
  if (Handle >= 0) {
    ::close(Handle);
  }
  return Connected;
}

void EndProcess(pid_t Pid) {
  if (Pid != 0) {
    ::kill(Pid, SIGTERM);
    // A server a test has stopped takes the signal once it runs again.
    ::kill(Pid, SIGCONT);
    ::waitpid(Pid, nullptr, 0);
  }
}

}  // namespace

XServer::XServer() {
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

XServer::~XServer() {
  EndProcess(Pid);
}

namespace {

// Made 0700, as a runtime folder must be; short, so that the socket's path fits an address.
fs::path MakeRuntimeFolder() {
  std::string Pattern = "/tmp/quiza-wl-XXXXXX";
  return ::mkdtemp(Pattern.data()) != nullptr ? fs::path(Pattern) : fs::path("/nonexistent");
}

}  // namespace

WaylandCompositor::WaylandCompositor(const fs::path& LogFolder)
    : RuntimeFolder(MakeRuntimeFolder()) {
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
  const std::string Log = (LogFolder / "weston.log").string();
  posix_spawn_file_actions_addopen(&Actions, 2, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawnp(&Pid, "weston", &Actions, nullptr, Argv.data(), Envp.data()) != 0) {
    Pid = 0;
  }
  posix_spawn_file_actions_destroy(&Actions);
  // Ready once its socket takes a connection.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Pid != 0 && !Ready && std::chrono::steady_clock::now() < Deadline &&
         ::waitpid(Pid, nullptr, WNOHANG) == 0) {
    Ready = Connects(RuntimeFolder / Socket);
    if (!Ready) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

WaylandCompositor::~WaylandCompositor() {
  EndProcess(Pid);
  std::error_code Error;
  fs::remove_all(RuntimeFolder, Error);
}

std::vector<std::string> WaylandCompositor::Variables() const {
  return {"XDG_RUNTIME_DIR=" + RuntimeFolder.string(), "WAYLAND_DISPLAY=" + Socket};
}

SilentSocket::SilentSocket(const fs::path& SocketPath) : Path(SocketPath) {
  Handle = ListenAt(Path);
}

SilentSocket::~SilentSocket() {
  if (Handle >= 0) {
    ::close(Handle);
    std::error_code Error;
    fs::remove(Path, Error);
  }
}

namespace {

// A free X display number claimed as an X server claims one (its lock file), with a listening
// socket where the server's would be; the display stays empty when no number was free.
void ClaimXDisplay(std::string& Display, fs::path& Lock, fs::path& SocketPath, int& Handle) {
  std::error_code Error;
  fs::create_directories("/tmp/.X11-unix", Error);
  ::chmod("/tmp/.X11-unix", 01777);
  for (int Number = 3811; Number < 4811 && Display.empty(); ++Number) {
    const std::string Text = std::to_string(Number);
    const fs::path LockPath = "/tmp/.X" + Text + "-lock";
    const fs::path Path = "/tmp/.X11-unix/X" + Text;
    if (fs::exists(Path)) {
      continue;
    }
    // The lock file is the claim on the number, taken as an X server takes it.
    const int LockHandle = ::open(LockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (LockHandle < 0) {
      continue;
    }
    char Pid[16];
    const int Length = std::snprintf(Pid, sizeof Pid, "%10d\n", static_cast<int>(::getpid()));
    const bool Written = ::write(LockHandle, Pid, Length) == Length;
    ::close(LockHandle);
    Handle = Written ? ListenAt(Path) : -1;
    if (Handle < 0) {
      fs::remove(LockPath, Error);
      continue;
    }
    Lock = LockPath;
    SocketPath = Path;
    Display = ":" + Text;
  }
}

}  // namespace

SilentXDisplay::SilentXDisplay() {
  ClaimXDisplay(Display, Lock, SocketPath, Handle);
}

SilentXDisplay::~SilentXDisplay() {
  if (Handle >= 0) {
    ::close(Handle);
    std::error_code Error;
    fs::remove(SocketPath, Error);
    fs::remove(Lock, Error);
  }
}

namespace {

// Passes what one side sent, with the descriptors it sent beside the bytes: X clients and
// servers hand shared-memory segments over as descriptors, and a reply whose descriptor is lost
// leaves the client waiting for it for good. False when the side ended or the other refused.
bool PassOn(int From, int To) {
  char Buffer[65536];
  // Room for more descriptors than one X message carries.
  alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * 64)];
  iovec Part{Buffer, sizeof Buffer};
  msghdr Message{};
  Message.msg_iov = &Part;
  Message.msg_iovlen = 1;
  Message.msg_control = Control;
  Message.msg_controllen = sizeof Control;
  const ssize_t Got = ::recvmsg(From, &Message, MSG_CMSG_CLOEXEC);
  if (Got <= 0) {
    return false;
  }
  Part.iov_len = static_cast<std::size_t>(Got);
  if (Message.msg_controllen == 0) {
    Message.msg_control = nullptr;
  }
  const bool Passed = To < 0 || ::sendmsg(To, &Message, MSG_NOSIGNAL) == Got;
  for (cmsghdr* Header = CMSG_FIRSTHDR(&Message); Header != nullptr;
       Header = CMSG_NXTHDR(&Message, Header)) {
    if (Header->cmsg_level == SOL_SOCKET && Header->cmsg_type == SCM_RIGHTS) {
      const std::size_t Count = (Header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t I = 0; I < Count; ++I) {
        int Handle = -1;
        std::memcpy(&Handle, CMSG_DATA(Header) + I * sizeof(int), sizeof Handle);
        ::close(Handle);  // the other side holds its own copy now
      }
    }
  }
  return Passed;
}

// Copies both ways until either side ends; with Server -1, reads and drops what the client
// sends. Runs in a process of its own, so that one connection's wait holds up no other.
[[noreturn]] void Pump(int Client, int Server) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    pollfd Polls[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
    if (::poll(Polls, 2, -1) < 0) {
      continue;
    }
    for (int Side = 0; Side < 2; ++Side) {
      if (Polls[Side].revents == 0) {
        continue;
      }
      if (!PassOn(Side == 0 ? Client : Server, Side == 0 ? Server : Client)) {
        ::_exit(0);  // both sockets close with the process
      }
    }
  }
}

// The display's process: one thread and no heap, so that it runs whatever the test process
// held when it forked; each connection handed on or read is pumped by a process of its own,
// forked from this one. Held connections stay open here, never read. Ends with the test's
// process, and its pumps with it.
[[noreturn]] void ServeFlakyDisplay(int Listening, const sockaddr_un& Real,
                                    const std::function<FlakyXDisplay::Action(int)>& Plan,
                                    std::atomic<int>& Taken) {
  using Action = FlakyXDisplay::Action;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Pumps that ended are reaped by the system.
  ::signal(SIGCHLD, SIG_IGN);
  for (;;) {
    const int Client = ::accept4(Listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (Client < 0) {
      continue;
    }
    const Action What = Plan(Taken++);
    if (What == Action::HangUp) {
      ::close(Client);
      continue;
    }
    if (What == Action::Hold) {
      continue;  // kept open, never read
    }
    int Server = -1;
    if (What == Action::Forward) {
      Server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (Server < 0 ||
          ::connect(Server, reinterpret_cast<const sockaddr*>(&Real), sizeof Real) != 0) {
        if (Server >= 0) {
          ::close(Server);
        }
        ::close(Client);
        continue;
      }
    }
    if (::fork() == 0) {
      ::close(Listening);
      Pump(Client, Server);
    }
    ::close(Client);
    if (Server >= 0) {
      ::close(Server);
    }
  }
}

}  // namespace

namespace {

// A listening TCP socket on 127.0.0.1 at the X port of a free display number above 63, or -1;
// Display gets its name.
int ListenAtTcpXDisplay(std::string& Display) {
  for (int Number = 164; Number < 1164; ++Number) {
    const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Handle < 0) {
      return -1;
    }
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<std::uint16_t>(6000 + Number));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0 &&
        ::listen(Handle, 64) == 0) {
      Display = "127.0.0.1:" + std::to_string(Number);
      return Handle;
    }
    ::close(Handle);
  }
  return -1;
}

}  // namespace

FlakyXDisplay::FlakyXDisplay(const std::string& RealDisplay, std::function<Action(int)> Plan,
                             Transport Over) {
  sockaddr_un Real{};
  Real.sun_family = AF_UNIX;
  const std::string RealPath = "/tmp/.X11-unix/X" + RealDisplay.substr(RealDisplay.find(':') + 1);
  if (RealPath.size() >= sizeof Real.sun_path) {
    return;
  }
  std::memcpy(Real.sun_path, RealPath.c_str(), RealPath.size() + 1);
  void* Shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED) {
    return;
  }
  Taken = new (Shared) std::atomic<int>(0);
  int Handle = -1;
  if (Over == Transport::Tcp) {
    Handle = ListenAtTcpXDisplay(Display);
  } else {
    ClaimXDisplay(Display, Lock, SocketPath, Handle);
  }
  if (Handle < 0) {
    Display.clear();
    return;
  }
  Pid = ::fork();
  if (Pid == 0) {
    ServeFlakyDisplay(Handle, Real, Plan, *Taken);
  }
  ::close(Handle);
  if (Pid < 0) {
    Pid = 0;
    Display.clear();
  }
}

FlakyXDisplay::~FlakyXDisplay() {
  if (Pid != 0) {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
  if (!SocketPath.empty()) {
    std::error_code Error;
    fs::remove(SocketPath, Error);
    fs::remove(Lock, Error);
  }
  if (Taken != nullptr) {
    ::munmap(Taken, sizeof(std::atomic<int>));
  }
}

int ThreadsOfThisProcess() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("Threads:", 0) == 0) {
      return std::atoi(Line.c_str() + 8);
    }
  }
  return 0;
}

}  // namespace quiza_test
