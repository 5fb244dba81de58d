#include "platform/ui/DisplayStartWatch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often the watch looks at the connections: small beside the answer limit, and few looks in
// an honest start of a few tenths of a second.
constexpr std::chrono::milliseconds LookInterval(50);

// The sockets of the process, each as its descriptor and inode.
std::vector<std::pair<int, ino_t>> OpenSockets() {
  std::vector<std::pair<int, ino_t>> Sockets;
  DIR* Folder = ::opendir("/proc/self/fd");
  if (Folder == nullptr) {
    return Sockets;
  }
  const int Own = ::dirfd(Folder);
  while (const dirent* Entry = ::readdir(Folder)) {
    char* End = nullptr;
    const long Fd = std::strtol(Entry->d_name, &End, 10);
    struct stat Info {};
    if (End == Entry->d_name || *End != '\0' || Fd == Own ||
        ::fstat(static_cast<int>(Fd), &Info) != 0 || !S_ISSOCK(Info.st_mode)) {
      continue;
    }
    Sockets.emplace_back(static_cast<int>(Fd), Info.st_ino);
  }
  ::closedir(Folder);
  return Sockets;
}

// Whether the socket's peer is the display: the compositor's socket when Wayland is watched
// (WaylandPath not empty), otherwise an X server: its local socket (in the file system or the
// abstract name space), or a TCP port of X displays.
bool PeerIsDisplay(int Fd, const std::string& WaylandPath) {
  sockaddr_storage Peer{};
  socklen_t Size = sizeof Peer;
  if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Size) != 0) {
    return false;
  }
  if (Peer.ss_family == AF_UNIX) {
    const auto& Local = reinterpret_cast<const sockaddr_un&>(Peer);
    const std::size_t Offset = offsetof(sockaddr_un, sun_path);
    if (Size <= Offset) {
      return false;
    }
    const std::string Path(Local.sun_path, Size - Offset);
    if (!WaylandPath.empty()) {
      // The same file, however either path is written (a slash after the runtime folder, a
      // whole path in WAYLAND_DISPLAY): the path as bound ends at its terminating zero.
      struct stat Bound {};
      struct stat Named {};
      if (::stat(Path.c_str(), &Bound) == 0 && ::stat(WaylandPath.c_str(), &Named) == 0) {
        return Bound.st_dev == Named.st_dev && Bound.st_ino == Named.st_ino;
      }
      return Path.c_str() == WaylandPath;
    }
    return Path.find("/.X11-unix/X") != std::string::npos;
  }
  if (!WaylandPath.empty()) {
    return false;
  }
  unsigned Port = 0;
  if (Peer.ss_family == AF_INET) {
    Port = ntohs(reinterpret_cast<const sockaddr_in&>(Peer).sin_port);
  } else if (Peer.ss_family == AF_INET6) {
    Port = ntohs(reinterpret_cast<const sockaddr_in6&>(Peer).sin6_port);
  }
  return Port >= 6000 && Port < 6064;
}

// Bytes sent on a local socket that the peer has not read yet.
int Unread(int Fd) {
  int Count = 0;
  return ::ioctl(Fd, SIOCOUTQ, &Count) == 0 ? Count : 0;
}

enum class Watched { Nothing, X, Wayland };

// The display Qt is held to: the first platform of QT_QPA_PLATFORM. Qt takes platform names in
// any case ("XCB" is X), and so does the watch.
Watched HeldDisplay() {
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  if (Platform == nullptr) {
    return Watched::Nothing;
  }
  const std::string First(Platform, std::strcspn(Platform, ":;"));
  if (::strcasecmp(First.c_str(), "xcb") == 0) {
    return Watched::X;
  }
  return ::strncasecmp(First.c_str(), "wayland", 7) == 0 ? Watched::Wayland : Watched::Nothing;
}

}  // namespace

DisplayStartWatch::DisplayStartWatch(std::string ProgramTitle) : Program(std::move(ProgramTitle)) {
  const Watched Display = HeldDisplay();
  if (Display == Watched::Nothing) {
    return;
  }
  if (Display == Watched::Wayland) {
    WaylandPath = WaylandSocketPath();
    if (WaylandPath.empty()) {
      return;
    }
  }
  Limits = DisplayGetTimeLimits();
  for (const auto& Socket : OpenSockets()) {
    Before.insert(Socket.second);
  }
  Thread = std::thread([this] { Watch(); });
}

DisplayStartWatch::~DisplayStartWatch() {
  Finished();
}

void DisplayStartWatch::Finished() {
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    Done = true;
  }
  Wake.notify_all();
  if (Thread.joinable()) {
    Thread.join();
  }
}

void DisplayStartWatch::Watch() {
  const Clock::time_point Start = Clock::now();
  // Since when each new connection has had requests the server did not read, and how many
  // bytes were unread at the last look.
  struct UnreadState {
    Clock::time_point Since;
    int Count = 0;
  };
  std::map<ino_t, UnreadState> UnreadSince;
  std::unique_lock<std::mutex> Guard(Lock);
  while (!Wake.wait_for(Guard, LookInterval, [this] { return Done; })) {
    const Clock::time_point Now = Clock::now();
    const bool StartTooLong = Now - Start >= Limits.Start;
    for (const auto& [Fd, Inode] : OpenSockets()) {
      if (Before.count(Inode) != 0 || !PeerIsDisplay(Fd, WaylandPath)) {
        continue;
      }
      bool CutNow = StartTooLong || Cut;
      if (const int Count = Unread(Fd); Count > 0) {
        // A queue that shrank since the last look is being read (a busy server, a slow link):
        // only bytes that stay unread for the answer limit say the server stopped.
        const auto [Found, New] = UnreadSince.try_emplace(Inode, UnreadState{Now, Count});
        if (!New && Count < Found->second.Count) {
          Found->second.Since = Now;
        }
        Found->second.Count = Count;
        CutNow = CutNow || Now - Found->second.Since >= Limits.Answer;
      } else {
        UnreadSince.erase(Inode);
      }
      // The descriptor may have been closed and reused since it was listed: only the
      // connection looked at is shut down.
      struct stat Info {};
      if (CutNow && ::fstat(Fd, &Info) == 0 && Info.st_ino == Inode) {
        // Qt's Wayland plugin ends the process when its connection breaks, with a question of
        // its own ("Did the Wayland compositor die?"): the reason is said first.
        if (!WaylandPath.empty() && !Cut) {
          std::fprintf(stderr, "%s: %s\n", Program.c_str(), WaylandStoppedText);
        }
        // Qt's wait on the server ends with the connection; the socket stays Qt's to close.
        ::shutdown(Fd, SHUT_RDWR);
        Before.insert(Inode);
        Cut = true;
      }
    }
  }
}

}  // namespace platform
