/*
 * Runs one listening IPv4 socket and a single accept thread. Open creates, binds and listens on
 * the socket, reads back the bound port and makes a non-blocking pipe whose only use is to wake
 * the thread; Start then runs AcceptLoop on its own thread with the handlers. The thread polls the
 * listening socket and the pipe's read end together. Close sets Stopping_, writes one byte into
 * the pipe to end the wait, joins the thread, then closes every descriptor. Start does nothing
 * before Open or while the thread runs.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

TcpListener::~TcpListener() {
  Close();
}

// The socket stays in a local handle until every step has succeeded, so a throw closes it and
// leaves the members as the opening Close left them.
void TcpListener::Open(const std::string& Address, std::uint16_t Port, int Backlog) {
  Close();
  // Non-blocking: the accept loop takes every waiting connection after one wake-up.
  SocketHandle Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!Socket.IsValid()) {
    throw SocketError("socket", errno);
  }
  const int On = 1;
  if (::setsockopt(Socket.Get(), SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On)) != 0) {
    throw SocketError("setsockopt", errno);
  }
  // Set once here, it saves a call on every accepted connection, which inherits it.
  if (::setsockopt(Socket.Get(), IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On)) != 0) {
    throw SocketError("setsockopt", errno);
  }
  sockaddr_in In{};
  In.sin_family = AF_INET;
  In.sin_port = htons(Port);
  In.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!Address.empty() && ::inet_pton(AF_INET, Address.c_str(), &In.sin_addr) != 1) {
    throw SocketError("inet_pton", EINVAL);
  }
  if (::bind(Socket.Get(), reinterpret_cast<sockaddr*>(&In), sizeof(In)) != 0) {
    throw SocketError("bind", errno);
  }
  if (::listen(Socket.Get(), Backlog) != 0) {
    throw SocketError("listen", errno);
  }
  // Read back so that Port 0 yields the port the system actually chose.
  SocketAddress Bound;
  if (!SocketLocalAddress(Socket.Get(), Bound)) {
    throw SocketError("getsockname", errno);
  }
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw SocketError("pipe2", errno);
  }
  WakeRead_ = SocketHandle(Pipe[0]);
  WakeWrite_ = SocketHandle(Pipe[1]);
  Port_ = Bound.Port;
  Socket_ = std::move(Socket);
}

// Adapts a handler that wants no peer address by wrapping it in one that drops it.
void TcpListener::Start(AcceptHandler OnAccept, TickHandler OnTick, int TickMs) {
  Start(PeerAcceptHandler(
            [Handler = std::move(OnAccept)](SocketHandle Connection, const SocketAddress&) {
              Handler(std::move(Connection));
            }),
        std::move(OnTick), TickMs);
}

void TcpListener::Start(PeerAcceptHandler OnAccept, TickHandler OnTick, int TickMs) {
  if (!Socket_.IsValid() || Thread_.joinable()) {
    return;
  }
  // Reset because Close sets it and a listener may be opened and started again.
  Stopping_ = false;
  Thread_ =
      std::thread(&TcpListener::AcceptLoop, this, std::move(OnAccept), std::move(OnTick), TickMs);
}

// Stopping_ is set before the wake byte is written, so the loop, once poll returns, sees it and
// leaves without accepting more. Join waits for any handler that is running.
void TcpListener::Close() {
  Stopping_ = true;
  if (Thread_.joinable()) {
    const char Byte = 0;
    [[maybe_unused]] const ssize_t Written = ::write(WakeWrite_.Get(), &Byte, 1);
    Thread_.join();
  }
  Socket_.Close();
  WakeRead_.Close();
  WakeWrite_.Close();
  Port_ = 0;
}

void TcpListener::AcceptLoop(PeerAcceptHandler OnAccept, TickHandler OnTick, int TickMs) {
  while (!Stopping_) {
    pollfd Entries[2] = {{Socket_.Get(), POLLIN, 0}, {WakeRead_.Get(), POLLIN, 0}};
    // TickMs goes to poll unchanged; a negative value waits without ticks. A time-out or an
    // interrupted poll runs the tick.
    const int Ready = ::poll(Entries, 2, TickMs);
    if (Stopping_) {
      break;
    }
    if (Ready <= 0) {
      try {
        if (OnTick) {
          OnTick();
        }
      } catch (...) {
      }
      continue;
    }
    // Activity without POLLIN on the listening socket goes back to waiting.
    if ((Entries[0].revents & POLLIN) == 0) {
      continue;
    }
    // Every connection that waits, up to a batch, before the next wait.
    for (int Taken = 0; Taken < 64 && !Stopping_; ++Taken) {
      SocketAddress Peer;
      SocketHandle Connection = SocketAccept(Socket_.Get(), Peer, NonBlocking_);
      if (!Connection.IsValid()) {
        // errno is still accept4's, since SocketAccept leaves it as set.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: give the connections time to end instead of spinning.
          ::poll(nullptr, 0, 50);
        }
        break;
      }
      // A failure to take one connection closes that connection; listening goes on.
      try {
        OnAccept(std::move(Connection), Peer);
      } catch (...) {
      }
    }
    // The tick also runs after every batch, not only on time-outs.
    try {
      if (OnTick) {
        OnTick();
      }
    } catch (...) {
    }
  }
}

}  // namespace platform
