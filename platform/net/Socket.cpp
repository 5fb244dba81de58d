/*
 * Wraps the POSIX socket calls the program uses: descriptor ownership, waiting, address lookup,
 * accept, connect, send and receive. Each call that a signal can interrupt is retried on EINTR, so
 * callers see only a real result or failure. Only IPv4 is handled: ToAddress turns a
 * sockaddr_storage into dotted text and a host-order port and reports any other family as
 * unreadable. SocketHandle passes its descriptor on through Release, which leaves the source at
 * -1, so exactly one owner closes it.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

SocketError::SocketError(const std::string& Call, int ErrorNumber)
    : std::runtime_error(Call + ": " + std::strerror(ErrorNumber)), ErrorNumber_(ErrorNumber) {}

// Self-move is skipped because Close would shut the very descriptor that Release then hands back.
SocketHandle& SocketHandle::operator=(SocketHandle&& Other) noexcept {
  if (this != &Other) {
    Close();
    Descriptor_ = Other.Release();
  }
  return *this;
}

int SocketHandle::Release() {
  const int Descriptor = Descriptor_;
  Descriptor_ = -1;
  return Descriptor;
}

// Resetting to -1 makes a second Close, or the destructor after an explicit Close, do nothing
// instead of closing a number the system may have given to another open since.
void SocketHandle::Close() {
  if (Descriptor_ >= 0) {
    ::close(Descriptor_);
    Descriptor_ = -1;
  }
}

namespace {

// POLLHUP and POLLERR count as ready for either wait, so the caller learns of a hang-up or error
// from its next call rather than waiting out the time. A time-out or another poll failure gives
// false; a negative descriptor gives false without polling.
bool WaitFor(int Descriptor, short Events, int TimeoutMs) {
  if (Descriptor < 0) {
    return false;
  }
  pollfd Entry{Descriptor, Events, 0};
  for (;;) {
    const int Result = ::poll(&Entry, 1, TimeoutMs < 0 ? -1 : TimeoutMs);
    if (Result < 0 && errno == EINTR) {
      continue;  // a signal is no reason to give up the wait early
    }
    return Result > 0 && (Entry.revents & (Events | POLLHUP | POLLERR)) != 0;
  }
}

bool ToAddress(const sockaddr_storage& Storage, SocketAddress& Address) {
  if (Storage.ss_family != AF_INET) {
    return false;
  }
  // The cast is sound only because the family was checked to be AF_INET just above.
  const auto& In = reinterpret_cast<const sockaddr_in&>(Storage);
  char Text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &In.sin_addr, Text, sizeof(Text)) == nullptr) {
    return false;
  }
  Address.Address = Text;
  Address.Port = ntohs(In.sin_port);
  return true;
}

}  // namespace

bool SocketWaitReadable(int Descriptor, int TimeoutMs) {
  return WaitFor(Descriptor, POLLIN, TimeoutMs);
}

bool SocketWaitWritable(int Descriptor, int TimeoutMs) {
  return WaitFor(Descriptor, POLLOUT, TimeoutMs);
}

bool SocketLocalAddress(int Descriptor, SocketAddress& Address) {
  sockaddr_storage Storage{};
  socklen_t Length = sizeof(Storage);
  if (::getsockname(Descriptor, reinterpret_cast<sockaddr*>(&Storage), &Length) != 0) {
    return false;
  }
  return ToAddress(Storage, Address);
}

bool SocketPeerAddress(int Descriptor, SocketAddress& Address) {
  sockaddr_storage Storage{};
  socklen_t Length = sizeof(Storage);
  if (::getpeername(Descriptor, reinterpret_cast<sockaddr*>(&Storage), &Length) != 0) {
    return false;
  }
  return ToAddress(Storage, Address);
}

// SOCK_CLOEXEC is always set, so programs started later do not inherit the connection. A
// connection whose peer address cannot be read is still returned, with Peer reset to an empty
// address and port 0. On failure Peer is left untouched and errno stays as accept4 set it.
SocketHandle SocketAccept(int Listening, SocketAddress& Peer, bool NonBlocking) {
  sockaddr_storage Storage{};
  for (;;) {
    socklen_t Length = sizeof(Storage);
    const int Descriptor = ::accept4(Listening, reinterpret_cast<sockaddr*>(&Storage), &Length,
                                     SOCK_CLOEXEC | (NonBlocking ? SOCK_NONBLOCK : 0));
    if (Descriptor < 0 && errno == EINTR) {
      continue;
    }
    if (Descriptor >= 0 && !ToAddress(Storage, Peer)) {
      Peer = SocketAddress();
    }
    return SocketHandle(Descriptor);
  }
}

// Any throw after the socket is made closes it through Handle's destructor. inet_pton sets no
// errno for malformed text, hence the fixed EINVAL.
SocketHandle SocketConnect(const std::string& Address, std::uint16_t Port) {
  SocketHandle Handle(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!Handle.IsValid()) {
    throw SocketError("socket", errno);
  }
  sockaddr_in In{};
  In.sin_family = AF_INET;
  In.sin_port = htons(Port);
  if (::inet_pton(AF_INET, Address.c_str(), &In.sin_addr) != 1) {
    throw SocketError("inet_pton", EINVAL);
  }
  while (::connect(Handle.Get(), reinterpret_cast<sockaddr*>(&In), sizeof(In)) != 0) {
    if (errno != EINTR) {
      throw SocketError("connect", errno);
    }
  }
  return Handle;
}

long SocketSend(int Descriptor, const void* Data, std::size_t Count, bool NoWait) {
  for (;;) {
    const ssize_t Result =
        ::send(Descriptor, Data, Count, MSG_NOSIGNAL | (NoWait ? MSG_DONTWAIT : 0));
    if (Result < 0 && errno == EINTR) {
      continue;
    }
    return static_cast<long>(Result);
  }
}

long SocketReceive(int Descriptor, void* Buffer, std::size_t Count) {
  for (;;) {
    const ssize_t Result = ::recv(Descriptor, Buffer, Count, 0);
    if (Result < 0 && errno == EINTR) {
      continue;
    }
    return static_cast<long>(Result);
  }
}

// Only the soft limit moves; the hard limit is kept. With Wanted 65536 and a hard limit of 4096
// the soft limit becomes 4096. A failing setrlimit leaves the limit as it was.
void RaiseOpenFileLimit(unsigned long Wanted) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur >= Wanted) {
    return;
  }
  Limit.rlim_cur =
      Limit.rlim_max == RLIM_INFINITY ? Wanted : std::min<rlim_t>(Wanted, Limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &Limit);
}

}  // namespace platform
