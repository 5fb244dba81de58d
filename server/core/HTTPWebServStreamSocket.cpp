#include "server/core/HTTPWebServStreamSocket.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net/Socket.h"

namespace {

constexpr std::size_t kBufferSize = 16 * 1024;

}  // namespace

HTTPWebServStreamSocketClass::HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs)
    : Socket_(Socket), TimeoutMs_(TimeoutMs), Connected_(Socket >= 0), Buffer_(kBufferSize) {
  platform::SocketAddress Address;
  if (Connected_ && platform::SocketLocalAddress(Socket_, Address)) {
    LocalAddress_ = Address.Address;
    LocalPort_ = Address.Port;
  }
  if (Connected_ && platform::SocketPeerAddress(Socket_, Address)) {
    RemoteAddress_ = Address.Address;
    RemotePort_ = Address.Port;
  } else {
    Connected_ = false;  // no peer: the connection is already gone
  }
}

HTTPWebServStreamSocketClass::~HTTPWebServStreamSocketClass() = default;

int HTTPWebServStreamSocketClass::WaitMs() const {
  auto Ms = static_cast<std::int64_t>(TimeoutMs_);
  if (Deadline_) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*Deadline_ - Clock::now()).count();
    Ms = std::min<std::int64_t>(Ms, std::max<std::int64_t>(Left, 0));
  }
  return static_cast<int>(std::min<std::int64_t>(Ms, 0x7FFFFFFF));
}

bool HTTPWebServStreamSocketClass::Fill() {
  if (!Connected_) {
    return false;
  }
  if (!platform::SocketWaitReadable(Socket_, WaitMs())) {
    return false;  // a time-out leaves the connection as it is
  }
  const long Received = platform::SocketReceive(Socket_, Buffer_.data(), Buffer_.size());
  if (Received <= 0) {
    Connected_ = false;
    return false;
  }
  Begin_ = 0;
  End_ = static_cast<std::size_t>(Received);
  return true;
}

std::uint32_t HTTPWebServStreamSocketClass::Read(void* Buffer, std::uint32_t Count) {
  if (Count == 0) {
    return 0;
  }
  if (Begin_ == End_ && !Fill()) {
    ++ReadFailures_;
    return 0;
  }
  const std::size_t Taken = std::min<std::size_t>(Count, End_ - Begin_);
  std::memcpy(Buffer, Buffer_.data() + Begin_, Taken);
  Begin_ += Taken;
  return static_cast<std::uint32_t>(Taken);
}

void HTTPWebServStreamSocketClass::SetTimeout(std::uint32_t Ms) {
  if (Connected_) {
    TimeoutMs_ = Ms;
  }
}

std::uint32_t HTTPWebServStreamSocketClass::Write(const void* Buffer, std::uint32_t Count) {
  const auto* Data = static_cast<const unsigned char*>(Buffer);
  std::uint32_t Sent = 0;
  while (Connected_ && Sent < Count) {
    if (!platform::SocketWaitWritable(
            Socket_, static_cast<int>(std::min<std::uint32_t>(TimeoutMs_, 0x7FFFFFFF)))) {
      break;
    }
    const long Result = platform::SocketSend(Socket_, Data + Sent, Count - Sent, true);
    if (Result < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        continue;
      }
      Connected_ = false;
      break;
    }
    Sent += static_cast<std::uint32_t>(Result);
  }
  return Sent;
}

bool HTTPWebServStreamSocketClass::IsConnected() {
  return Connected_;
}

void HTTPWebServStreamSocketClass::Shutdown() {
  if (Connected_) {
    ::shutdown(Socket_, SHUT_WR);
  }
}

bool HTTPWebServStreamSocketClass::WaitForData(std::uint32_t Ms) {
  if (Begin_ < End_) {
    return true;
  }
  if (!Connected_ || !platform::SocketWaitReadable(
                         Socket_, static_cast<int>(std::min<std::uint32_t>(Ms, 0x7FFFFFFF)))) {
    return false;
  }
  // Readable with nothing to read: the peer has closed its side.
  unsigned char Byte;
  const ssize_t Result = ::recv(Socket_, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (Result == 0 || (Result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Connected_ = false;
  }
  return true;
}

HTTPInStreamClass* HTTPWebServStreamSocketClass::GetInStream() {
  return this;
}

HTTPOutStreamClass* HTTPWebServStreamSocketClass::GetOutStream() {
  return this;
}

void HTTPWebServStreamSocketClass::SetReadDeadline(std::optional<Clock::time_point> Deadline) {
  Deadline_ = Deadline;
}

void HTTPWebServStreamSocketClass::DrainBeforeClose(std::uint32_t Ms) {
  const auto Until = Clock::now() + std::chrono::milliseconds(Ms);
  Begin_ = End_ = 0;
  while (Connected_) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Until - Clock::now()).count();
    if (Left <= 0 || !platform::SocketWaitReadable(Socket_, static_cast<int>(Left))) {
      break;
    }
    if (platform::SocketReceive(Socket_, Buffer_.data(), Buffer_.size()) <= 0) {
      Connected_ = false;
    }
  }
}
