#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A socket error: the system's text for the failed call.
class SocketError : public std::runtime_error {
 public:
  SocketError(const std::string& Call, int ErrorNumber);
  int ErrorNumber() const { return ErrorNumber_; }

 private:
  int ErrorNumber_;
};

// Owns one socket descriptor; closes it when destroyed.
class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int Descriptor) : Descriptor_(Descriptor) {}
  SocketHandle(SocketHandle&& Other) noexcept : Descriptor_(Other.Release()) {}
  SocketHandle& operator=(SocketHandle&& Other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle() { Close(); }

  int Get() const { return Descriptor_; }
  bool IsValid() const { return Descriptor_ >= 0; }
  int Release();
  void Close();

 private:
  int Descriptor_ = -1;
};

// An IPv4 address in dotted form and a port in host order.
struct SocketAddress {
  std::string Address;
  std::uint16_t Port = 0;
};

// Waits until the socket is readable (data, end of stream or an error pending) or writable.
// A negative time-out waits without limit. Built on poll, so any descriptor number works.
bool SocketWaitReadable(int Descriptor, int TimeoutMs);
bool SocketWaitWritable(int Descriptor, int TimeoutMs);

// The two ends of a connected socket; false when the system cannot tell them.
bool SocketLocalAddress(int Descriptor, SocketAddress& Address);
bool SocketPeerAddress(int Descriptor, SocketAddress& Address);

// The next connection waiting on a listening socket, with the peer's address; an invalid handle
// (errno set) when none can be taken. NonBlocking: the connection is non-blocking.
SocketHandle SocketAccept(int Listening, SocketAddress& Peer, bool NonBlocking);

// A connected TCP socket to Address:Port (IPv4); throws SocketError.
SocketHandle SocketConnect(const std::string& Address, std::uint16_t Port);

// Send that never raises SIGPIPE for a peer that went away: the bytes sent, or -1. With
// NoWait it takes only what fits now (-1 and EAGAIN when nothing does).
long SocketSend(int Descriptor, const void* Data, std::size_t Count, bool NoWait = false);
// One receive: the bytes received, 0 at the end of the stream, -1 on failure.
long SocketReceive(int Descriptor, void* Buffer, std::size_t Count);

// Raises the process's limit of open descriptors to at least Wanted (as far as the hard limit
// allows), so that many connections can be served at once.
void RaiseOpenFileLimit(unsigned long Wanted);

}  // namespace platform
