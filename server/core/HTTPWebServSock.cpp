/*
 * Thin POSIX socket helpers: IPv4 address parsing and formatting with ports kept in network byte
 * order, poll-based readiness waits, and receive and send loops bounded by a time-out on each
 * step. WaitFor is the shared core: it restarts poll after signals and maps its result to ready,
 * timed out or failed. SockRecvTimeout and SockSendTimeout call it before every recv or send and
 * prefer returning a partial count over an error. A time-out of 0xFFFFFFFF means no limit
 * throughout.
 */
#include "server/core/HTTPWebServSock.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

int PollTimeout(std::uint32_t Ms) {
  // No limit becomes -1, poll's endless wait; any other value is clamped to INT_MAX, so 0x80000000
  // waits 0x7FFFFFFF ms.
  return Ms == kNoLimit ? -1 : static_cast<int>(Ms > 0x7FFFFFFF ? 0x7FFFFFFF : Ms);
}

// 1 when the event came, 0 on time-out, -1 on failure; Error set when the socket has one.
int WaitFor(int Socket, short Events, std::uint32_t Ms, bool* Error = nullptr) {
  pollfd Entry{Socket, Events, 0};
  int Result;
  // A signal restarts poll with the full time-out again, so interruptions can lengthen the total
  // wait.
  do {
    Result = ::poll(&Entry, 1, PollTimeout(Ms));
  } while (Result < 0 && errno == EINTR);
  if (Error != nullptr) {
    *Error = Result > 0 && (Entry.revents & (POLLERR | POLLNVAL)) != 0;
  }
  if (Result <= 0) {
    return Result;
  }
  // POLLHUP counts as ready so a waiter on a closed peer wakes; its next recv then returns 0.
  return (Entry.revents & (Events | POLLHUP)) != 0 ? 1 : 0;
}

}  // namespace

int SockStartup() {
  return 0;
}

int SockCleanup() {
  return 0;
}

int SockParseAddress(std::uint8_t Address[4], std::uint16_t& Port, const std::string& Text) {
  unsigned Parts[4] = {};
  unsigned short HostPort = 0;
  if (std::sscanf(Text.c_str(), "%3u.%3u.%3u.%3u:%5hu", &Parts[0], &Parts[1], &Parts[2], &Parts[3],
                  &HostPort) != 5) {
    HostPort = 0;
    if (std::sscanf(Text.c_str(), "%3u.%3u.%3u.%3u", &Parts[0], &Parts[1], &Parts[2], &Parts[3]) !=
        4) {
      return -1;
    }
  }
  for (int I = 0; I < 4; ++I) {
    Address[I] = static_cast<std::uint8_t>(Parts[I]);
  }
  // Port 80 is stored as htons(80), matching SockMakeAddress, which copies the port without
  // converting it.
  Port = htons(HostPort);
  return 0;
}

std::string SockFormatIP(std::string& Text, const std::uint8_t Address[4]) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof(Buffer), "%hu.%hu.%hu.%hu", static_cast<unsigned short>(Address[0]),
                static_cast<unsigned short>(Address[1]), static_cast<unsigned short>(Address[2]),
                static_cast<unsigned short>(Address[3]));
  Text = Buffer;
  return Text;
}

std::string SockFormatPort(std::string& Text, std::uint16_t NetworkPort) {
  Text = std::to_string(ntohs(NetworkPort));
  return Text;
}

std::string SockFormatAddress(std::string& Text, const std::uint8_t Address[4],
                              std::uint16_t NetworkPort) {
  std::string IP;
  std::string Port;
  Text = SockFormatIP(IP, Address) + ":" + SockFormatPort(Port, NetworkPort);
  return Text;
}

void SockMakeAddress(sockaddr_in& SocketAddress, const std::uint8_t Address[4],
                     std::uint16_t NetworkPort) {
  std::memset(&SocketAddress, 0, sizeof(SocketAddress));
  SocketAddress.sin_family = AF_INET;
  std::memcpy(&SocketAddress.sin_addr, Address, 4);
  SocketAddress.sin_port = NetworkPort;
}

std::uint16_t SockHostToNetShort(std::uint16_t Value) {
  return htons(Value);
}

std::uint16_t SockNetToHostShort(std::uint16_t Value) {
  return ntohs(Value);
}

timeval* SockMsToTimeval(timeval& Record, std::uint32_t Ms) {
  if (Ms == kNoLimit) {
    return nullptr;
  }
  Record.tv_sec = static_cast<time_t>(Ms / 1000);
  // 1500 ms gives 1 s and 500000 µs.
  Record.tv_usec = static_cast<suseconds_t>((Ms % 1000) * 1000);
  return &Record;
}

int SockSetBlocking(int Socket, bool Blocking) {
  // FIONBIO turns non-blocking mode on for a nonzero value and off for zero.
  int NonBlocking = Blocking ? 0 : 1;
  return ::ioctl(Socket, FIONBIO, &NonBlocking);
}

bool SockWaitReadable(int Socket, std::uint32_t Ms) {
  return WaitFor(Socket, POLLIN, Ms) > 0;
}

bool SockWaitWritable(int Socket, std::uint32_t Ms) {
  return WaitFor(Socket, POLLOUT, Ms) > 0;
}

bool SockPeerClosed(int Socket) {
  // A zero wait only checks the current state and never blocks.
  if (!SockWaitReadable(Socket, 0)) {
    return false;
  }
  char Byte;
  // MSG_PEEK leaves the byte queued for later reads; 0 means an orderly close, and a failure
  // counts as closed too.
  return ::recv(Socket, &Byte, 1, MSG_PEEK) <= 0;
}

int SockRecvTimeout(int Socket, void* Buffer, int Size, int Flags, std::uint32_t Ms) {
  auto* Bytes = static_cast<char*>(Buffer);
  int Received = 0;
  while (Received < Size) {
    bool Error = false;
    const int Ready = WaitFor(Socket, POLLIN, Ms, &Error);
    if (Ready < 0) {
      // Bytes already received are returned in preference to the error.
      return Received > 0 ? Received : Ready;
    }
    if (Error) {
      return Received > 0 ? Received : -1;
    }
    if (Ready == 0) {
      // A time-out returns the bytes so far, which may be 0.
      return Received;
    }
    const ssize_t Result = ::recv(Socket, Bytes + Received, Size - Received, Flags);
    if (Result <= 0) {
      // A close (0) returns the count so far even when it is 0; only a failure with nothing
      // received is negative.
      return Received > 0 || Result == 0 ? Received : static_cast<int>(Result);
    }
    Received += static_cast<int>(Result);
  }
  return Received;
}

int SockSendTimeout(int Socket, const void* Data, int Size, int Flags, std::uint32_t Ms) {
  const auto* Bytes = static_cast<const char*>(Data);
  int Sent = 0;
  while (Sent < Size) {
    bool Error = false;
    const int Ready = WaitFor(Socket, POLLOUT, Ms, &Error);
    if (Ready < 0) {
      return Sent > 0 ? Sent : Ready;
    }
    if (Error) {
      return Sent > 0 ? Sent : -1;
    }
    if (Ready == 0) {
      return Sent;
    }
    const ssize_t Result =
        ::send(Socket, Bytes + Sent, Size - Sent, Flags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (Result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket filled up between poll and send, so the loop polls again with a fresh time-out.
      continue;
    }
    if (Result <= 0) {
      return Sent > 0 || Result == 0 ? Sent : static_cast<int>(Result);
    }
    Sent += static_cast<int>(Result);
  }
  return Sent;
}
