#include "server/core/HTTPWebServStreamSocket.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net/Socket.h"

namespace {

constexpr std::size_t kBufferSize = 16 * 1024;
// Writes up to this size are gathered; a larger one leaves at once, with what was gathered.
constexpr std::size_t kGatherSize = 16 * 1024;

}  // namespace

HTTPWebServStreamSocketClass::HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs)
    : Socket_(Socket), TimeoutMs_(TimeoutMs), Connected_(Socket >= 0), Buffer_(kBufferSize) {
  platform::SocketAddress Address;
  if (Connected_ && platform::SocketPeerAddress(Socket_, Address)) {
    RemoteAddress_ = Address.Address;
    RemotePort_ = Address.Port;
  } else {
    Connected_ = false;  // no peer: the connection is already gone
  }
}

HTTPWebServStreamSocketClass::~HTTPWebServStreamSocketClass() = default;

void HTTPWebServStreamSocketClass::ReadLocalAddress() const {
  if (LocalRead_) {
    return;
  }
  LocalRead_ = true;
  platform::SocketAddress Address;
  if (Socket_ >= 0 && platform::SocketLocalAddress(Socket_, Address)) {
    LocalAddress_ = Address.Address;
    LocalPort_ = Address.Port;
  }
}

const std::string& HTTPWebServStreamSocketClass::GetLocalAddress() const {
  ReadLocalAddress();
  return LocalAddress_;
}

std::uint16_t HTTPWebServStreamSocketClass::GetLocalPort() const {
  ReadLocalAddress();
  return LocalPort_;
}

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
  if (!Connected_ || !Flush()) {
    return false;
  }
  for (;;) {
    // Most reads find their bytes already there: wait only when there are none.
    const ssize_t Received = ::recv(Socket_, Buffer_.data(), Buffer_.size(), MSG_DONTWAIT);
    if (Received > 0) {
      Begin_ = 0;
      End_ = static_cast<std::size_t>(Received);
      return true;
    }
    if (Received < 0 && errno == EINTR) {
      continue;
    }
    if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!platform::SocketWaitReadable(Socket_, WaitMs())) {
        return false;  // a time-out leaves the connection as it is
      }
      continue;
    }
    Connected_ = false;
    return false;
  }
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
  if (!Connected_) {
    return 0;
  }
  const auto* Data = static_cast<const unsigned char*>(Buffer);
  if (Out_.size() + Count <= kGatherSize) {
    Out_.insert(Out_.end(), Data, Data + Count);
    return Count;
  }
  return SendGathered(Data, Count) ? Count : 0;
}

bool HTTPWebServStreamSocketClass::Flush() {
  return Out_.empty() || SendGathered(nullptr, 0);
}

bool HTTPWebServStreamSocketClass::SendGathered(const unsigned char* Data, std::size_t Count) {
  const std::size_t Gathered = Out_.size();
  std::size_t GatheredSent = 0;
  std::size_t DataSent = 0;
  bool Ok = true;
  while (Connected_ && (GatheredSent < Gathered || DataSent < Count)) {
    iovec Pieces[2];
    int Used = 0;
    if (GatheredSent < Gathered) {
      Pieces[Used++] = {Out_.data() + GatheredSent, Gathered - GatheredSent};
    }
    if (DataSent < Count) {
      Pieces[Used++] = {const_cast<unsigned char*>(Data) + DataSent, Count - DataSent};
    }
    msghdr Message{};
    Message.msg_iov = Pieces;
    Message.msg_iovlen = static_cast<std::size_t>(Used);
    const ssize_t Result = ::sendmsg(Socket_, &Message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (Result < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The peer's window is full: wait for room, no longer than a write may take.
        if (!platform::SocketWaitWritable(
                Socket_, static_cast<int>(std::min<std::uint32_t>(TimeoutMs_, 0x7FFFFFFF)))) {
          Ok = false;
          break;
        }
        continue;
      }
      Connected_ = false;
      break;
    }
    auto Sent = static_cast<std::size_t>(Result);
    const std::size_t FromGathered = std::min(Sent, Gathered - GatheredSent);
    GatheredSent += FromGathered;
    DataSent += Sent - FromGathered;
  }
  Ok = Ok && Connected_ && GatheredSent == Gathered && DataSent == Count;
  Out_.clear();
  if (!Ok) {
    // What was gathered counted as written: a reply that cannot go out ends the connection.
    Connected_ = false;
  }
  return Ok;
}

bool HTTPWebServStreamSocketClass::IsConnected() {
  return Connected_;
}

void HTTPWebServStreamSocketClass::Shutdown() {
  Flush();
  if (Connected_) {
    ::shutdown(Socket_, SHUT_WR);
  }
}

bool HTTPWebServStreamSocketClass::WaitForData(std::uint32_t Ms) {
  if (Begin_ < End_) {
    return true;
  }
  if (!Flush()) {
    return false;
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

bool HTTPWebServStreamSocketClass::NothingUnread() {
  if (Begin_ < End_) {
    return false;
  }
  if (!Connected_) {
    return true;
  }
  unsigned char Byte;
  ssize_t Result;
  do {
    Result = ::recv(Socket_, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (Result < 0 && errno == EINTR);
  // Nothing there yet, or the peer has closed its side.
  return Result == 0 || (Result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void HTTPWebServStreamSocketClass::DrainBeforeClose(std::uint32_t Ms) {
  Flush();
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
