#include "platform/ui/DisplayStartWatch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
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

// The TCP port of the X display that DISPLAY names ("host:N.S", "host/tcp:N", ":N" when its
// local socket is not there): 6000 + N, cut to 16 bits as libxcb takes it; 0 when DISPLAY names
// no number.
unsigned XDisplayTcpPort() {
  const char* Display = std::getenv("DISPLAY");
  if (Display == nullptr) {
    return 0;
  }
  const char* Colon = std::strrchr(Display, ':');
  if (Colon == nullptr || Colon[1] < '0' || Colon[1] > '9') {
    return 0;
  }
  char* End = nullptr;
  const unsigned long Number = std::strtoul(Colon + 1, &End, 10);
  if (*End != '\0' && *End != '.') {
    return 0;
  }
  return static_cast<unsigned>((6000 + Number) & 0xFFFF);
}

enum class Link { Other, Local, Tcp };

// How the socket reaches the display, or Other when its peer is not the display: the
// compositor's socket when Wayland is watched (WaylandPath not empty), otherwise an X server:
// its local socket (in the file system or the abstract name space), or the TCP port of the
// display DISPLAY names (XPort).
Link DisplayLink(int Fd, const std::string& WaylandPath, unsigned XPort) {
  sockaddr_storage Peer{};
  socklen_t Size = sizeof Peer;
  if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Size) != 0) {
    return Link::Other;
  }
  if (Peer.ss_family == AF_UNIX) {
    const auto& Local = reinterpret_cast<const sockaddr_un&>(Peer);
    const std::size_t Offset = offsetof(sockaddr_un, sun_path);
    if (Size <= Offset) {
      return Link::Other;
    }
    const std::string Path(Local.sun_path, Size - Offset);
    if (!WaylandPath.empty()) {
      // The same file, however either path is written (a slash after the runtime folder, a
      // whole path in WAYLAND_DISPLAY): the path as bound ends at its terminating zero.
      struct stat Bound {};
      struct stat Named {};
      bool Same = Path.c_str() == WaylandPath;
      if (::stat(Path.c_str(), &Bound) == 0 && ::stat(WaylandPath.c_str(), &Named) == 0) {
        Same = Bound.st_dev == Named.st_dev && Bound.st_ino == Named.st_ino;
      }
      return Same ? Link::Local : Link::Other;
    }
    return Path.find("/.X11-unix/X") != std::string::npos ? Link::Local : Link::Other;
  }
  if (!WaylandPath.empty() || XPort == 0) {
    return Link::Other;
  }
  unsigned Port = 0;
  if (Peer.ss_family == AF_INET) {
    Port = ntohs(reinterpret_cast<const sockaddr_in&>(Peer).sin_port);
  } else if (Peer.ss_family == AF_INET6) {
    Port = ntohs(reinterpret_cast<const sockaddr_in6&>(Peer).sin6_port);
  }
  return Port == XPort ? Link::Tcp : Link::Other;
}

// Bytes sent on a local socket that the peer has not read yet; on TCP, those the peer's system
// has not acknowledged.
int Unread(int Fd) {
  int Count = 0;
  return ::ioctl(Fd, SIOCOUTQ, &Count) == 0 ? Count : 0;
}

// What a TCP connection has carried, as its system counts it.
struct TcpTraffic {
  std::uint64_t Received = 0;              // bytes received from the peer
  std::uint64_t Written = 0;               // bytes the program wrote: acknowledged and still queued
  std::chrono::milliseconds SinceSent{0};  // since data last went out
  std::chrono::milliseconds SinceReceived{0};  // since data last came in
};

std::optional<TcpTraffic> ReadTcpTraffic(int Fd) {
  tcp_info Info{};
  socklen_t Size = sizeof Info;
  if (::getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &Size) != 0 ||
      Size < offsetof(tcp_info, tcpi_bytes_received) + sizeof Info.tcpi_bytes_received) {
    return std::nullopt;
  }
  TcpTraffic Traffic;
  Traffic.Received = Info.tcpi_bytes_received;
  Traffic.Written = Info.tcpi_bytes_acked + static_cast<std::uint64_t>(Unread(Fd));
  Traffic.SinceSent = std::chrono::milliseconds(Info.tcpi_last_data_sent);
  Traffic.SinceReceived = std::chrono::milliseconds(Info.tcpi_last_data_recv);
  return Traffic;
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
  XPort = Display == Watched::X ? XDisplayTcpPort() : 0;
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
  // For each new TCP connection, the bytes received at the last look, and the bytes written
  // when that count last grew.
  struct AnswerState {
    std::uint64_t Received = 0;
    std::uint64_t WrittenAtAnswer = 0;
  };
  std::map<ino_t, AnswerState> Answered;
  std::unique_lock<std::mutex> Guard(Lock);
  while (!Wake.wait_for(Guard, LookInterval, [this] { return Done; })) {
    const Clock::time_point Now = Clock::now();
    const bool StartTooLong = Now - Start >= Limits.Start;
    for (const auto& [Fd, Inode] : OpenSockets()) {
      if (Before.count(Inode) != 0) {
        continue;
      }
      const Link Way = DisplayLink(Fd, WaylandPath, XPort);
      if (Way == Link::Other) {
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
      // On TCP the server's system acknowledges what a frozen server never reads, so nothing
      // stays unread here: the server is judged by what it sends back. Data written since the
      // last it sent (by the counts between two looks, or by the times when both fell between
      // them) that has had nothing back for the answer limit says it stopped.
      if (const auto Traffic = Way == Link::Tcp ? ReadTcpTraffic(Fd) : std::nullopt) {
        // What was written before anything was received waits for the answer; once something
        // was, only the times tell the order.
        const auto [Found, New] = Answered.try_emplace(
            Inode, AnswerState{Traffic->Received, Traffic->Received == 0 ? 0 : Traffic->Written});
        if (!New && Traffic->Received != Found->second.Received) {
          Found->second = {Traffic->Received, Traffic->Written};
        }
        const bool Waiting = Traffic->Written > Found->second.WrittenAtAnswer ||
                             Traffic->SinceSent < Traffic->SinceReceived;
        CutNow = CutNow || (Waiting && Traffic->SinceSent >= Limits.Answer);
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
