/*
 * Tracks the sockets under database connections and runs one detached thread that shuts down any
 * watched socket whose deadline has passed. A socket is known by descriptor plus inode, so a
 * closed descriptor whose number is now reused is not mistaken for the watched one. Watch and
 * WatchNewSockets add entries to a process-wide map under one mutex and wake the thread. The
 * thread sleeps until the earliest armed deadline, shuts the socket down, marks the entry fired
 * and disarms it. The entry stays until Unwatch removes it and reports the flag, and StallGuard
 * pairs one Watch with one Unwatch for a scope.
 */
#include "platform/db/StallWatch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace platform::db {

std::set<int> OpenSockets() {
  std::set<int> sockets;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr)
    return sockets;
  // The listing also shows the descriptor that opendir itself holds, so it is skipped.
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // "." and ".." hold no digits, so strtol leaves end at the start and they are skipped.
    if (end == entry->d_name || *end != '\0' || fd == own)
      continue;
    struct stat info {};
    if (::fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
      sockets.insert(static_cast<int>(fd));
  }
  ::closedir(dir);
  return sockets;
}

SocketIdentity IdentifySocket(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
    return {};
  return {fd, static_cast<unsigned long>(info.st_ino)};
}

bool SocketClosed(const SocketIdentity& socket) {
  if (!socket.IsKnown())
    return false;
  // A descriptor that is closed, or no longer a socket, yields inode 0, which differs from the
  // stored inode.
  if (IdentifySocket(socket.fd).inode != socket.inode)
    return true;
  // A timeout of 0 polls without waiting, and POLLRDHUP reports that the peer has shut down its
  // side.
  pollfd p{socket.fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

namespace {

struct Watched {
  SocketIdentity socket;
  StallWatch::Clock::time_point deadline;
  // A connect's watch: the sockets not in `before` that isServer takes.
  std::set<int> before;
  std::function<bool(int)> isServer;
  bool fired = false;
};

struct WatchState {
  std::mutex lock;
  std::condition_variable wake;
  std::map<long, Watched> entries;
  long next = 1;
  bool started = false;
};

WatchState& State() {
  // Lives for the whole process: the watch thread may outlast every connection.
  static WatchState* state = new WatchState;
  return *state;
}

void WatchLoop() {
  WatchState& s = State();
  std::unique_lock guard(s.lock);
  for (;;) {
    auto next = StallWatch::Clock::time_point::max();
    const auto now = StallWatch::Clock::now();
    for (auto& [ticket, w] : s.entries) {
      // Entries already handled at their deadline have neither a socket nor a predicate, so they
      // are skipped until Unwatch erases them.
      if (!w.socket.IsKnown() && !w.isServer)
        continue;
      if (w.deadline <= now) {
        if (w.isServer) {
          for (int fd : OpenSockets()) {
            if (w.before.count(fd) == 0 && w.isServer(fd)) {
              ::shutdown(fd, SHUT_RDWR);
              w.fired = true;
            }
          }
          // Clearing the predicate here, and the socket below, makes every entry act once, even
          // when nothing was shut down.
          w.isServer = nullptr;
        } else if (IdentifySocket(w.socket.fd).inode == w.socket.inode) {
          // Only the socket it was: the same descriptor with the same inode.
          ::shutdown(w.socket.fd, SHUT_RDWR);
          w.fired = true;
        }
        w.socket = {};
      } else if (w.deadline < next) {
        next = w.deadline;
      }
    }
    // With nothing armed, the thread waits for Add's notify. A spurious wake only rescans the map.
    if (next == StallWatch::Clock::time_point::max())
      s.wake.wait(guard);
    else
      s.wake.wait_until(guard, next);
  }
}

}  // namespace

namespace {

long Add(Watched entry) {
  WatchState& s = State();
  std::lock_guard guard(s.lock);
  if (!s.started) {
    // The thread is started under the lock, so only the first Add starts it.
    std::thread(WatchLoop).detach();
    s.started = true;
  }
  // Tickets start at 1, so StallGuard can use 0 to mean that no watch exists.
  const long ticket = s.next++;
  s.entries[ticket] = std::move(entry);
  s.wake.notify_one();
  return ticket;
}

}  // namespace

long StallWatch::Watch(const SocketIdentity& socket, Clock::time_point deadline) {
  return Add({socket, deadline, {}, nullptr});
}

long StallWatch::WatchNewSockets(std::set<int> before, std::function<bool(int fd)> isServer,
                                 Clock::time_point deadline) {
  return Add({{}, deadline, std::move(before), std::move(isServer)});
}

bool StallWatch::Unwatch(long ticket) {
  WatchState& s = State();
  std::lock_guard guard(s.lock);
  const auto found = s.entries.find(ticket);
  if (found == s.entries.end())
    return false;
  // The flag is read before the erase, because the entry and its flag go together.
  const bool fired = found->second.fired;
  s.entries.erase(found);
  return fired;
}

bool StallWatch::Fired(long ticket) {
  WatchState& s = State();
  std::lock_guard guard(s.lock);
  const auto found = s.entries.find(ticket);
  return found != s.entries.end() && found->second.fired;
}

StallGuard::StallGuard(const SocketIdentity& socket, int limitMs) {
  // If the socket is unknown or limitMs is 0 or less, no watch is made and ticket_ stays 0.
  if (socket.IsKnown() && limitMs > 0)
    ticket_ =
        StallWatch::Watch(socket, StallWatch::Clock::now() + std::chrono::milliseconds(limitMs));
}

StallGuard::~StallGuard() {
  if (ticket_ != 0)
    StallWatch::Unwatch(ticket_);
}

}  // namespace platform::db
