#pragma once

#include <chrono>
#include <functional>
#include <set>

namespace platform::db {

// The socket under a database connection, known by descriptor and inode: the descriptor number
// may be reused once the driver has closed it, the inode tells.
struct SocketIdentity {
  int fd = -1;
  unsigned long inode = 0;
  bool IsKnown() const { return fd >= 0; }
};

// The descriptors of the process that are sockets now.
std::set<int> OpenSockets();
// The identity of a descriptor that is a socket, or an unknown one.
SocketIdentity IdentifySocket(int fd);
// True when the descriptor no longer holds that socket (its owner closed it) or the peer has
// closed the connection. A database server that crashed or was restarted at once tells its
// sessions nothing: this is how their clients learn it.
bool SocketClosed(const SocketIdentity& socket);

// A database server that stops answering (a frozen process, a lost host) leaves the driver
// waiting on its socket without end: the server's own statement time-out cannot fire. The watch
// shuts down the socket of a statement that has run past its deadline; the driver then fails the
// statement as a lost connection. One thread for the process, started on first use.
class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Watches the socket until the ticket is given back; returns the ticket.
  static long Watch(const SocketIdentity& socket, Clock::time_point deadline);
  // Watches the sockets that appear after `before` was taken, for a driver that is connecting
  // and does not tell its socket: at the deadline, those that `isServer` takes for the
  // database server's are shut down.
  static long WatchNewSockets(std::set<int> before, std::function<bool(int fd)> isServer,
                              Clock::time_point deadline);
  // Ends the watch; true when it had shut a socket down.
  static bool Unwatch(long ticket);
  // Whether the watch has shut a socket down by now.
  static bool Fired(long ticket);
};

// Watches a socket for the life of the object (nothing when the socket is unknown).
class StallGuard {
 public:
  StallGuard(const SocketIdentity& socket, int limitMs);
  ~StallGuard();
  StallGuard(const StallGuard&) = delete;
  StallGuard& operator=(const StallGuard&) = delete;
  // True when the statement ran past its limit and its socket was shut down.
  bool Fired() const { return ticket_ != 0 && StallWatch::Fired(ticket_); }

 private:
  long ticket_ = 0;
};

}  // namespace platform::db
