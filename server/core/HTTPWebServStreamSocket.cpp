#include "server/core/HTTPWebServStreamSocket.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net/Socket.h"
#include "server/core/HTTPWebServSock.h"

namespace {

constexpr std::size_t kBufferSize = 16 * 1024;
// Writes up to this size are gathered; a larger one leaves at once, with what was gathered.
constexpr std::size_t kGatherSize = 16 * 1024;

// sendfile cannot be told not to raise SIGPIPE for a peer that is gone, as send can: the
// signal goes to the calling thread, which keeps it blocked from its first file body on.
void BlockBrokenPipeSignal() {
  thread_local bool Blocked = false;
  if (!Blocked) {
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    Blocked = true;
  }
}

// Takes a SIGPIPE left pending on this thread by a failed sendfile, so that none is delivered
// if the thread ever unblocks it.
void DropPendingBrokenPipeSignal() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGPIPE);
  const timespec None{};
  while (sigtimedwait(&Signals, nullptr, &None) == SIGPIPE) {
  }
}

}  // namespace

HTTPWebServStreamSocketClass::HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs)
    : Socket_(Socket),
      TimeoutMs_(TimeoutMs),
      Connected_(Socket >= 0),
      // Not cleared: only bytes received are ever read from it.
      Buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {
  platform::SocketAddress Address;
  if (Connected_ && platform::SocketPeerAddress(Socket_, Address)) {
    RemoteAddress_ = Address.Address;
    RemotePort_ = Address.Port;
  } else {
    Connected_ = false;  // no peer: the connection is already gone
  }
}

HTTPWebServStreamSocketClass::HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs,
                                                           const platform::SocketAddress& Peer)
    : Socket_(Socket),
      TimeoutMs_(TimeoutMs),
      Connected_(Socket >= 0),
      Buffer_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)),
      RemoteAddress_(Peer.Address),
      RemotePort_(Peer.Port) {}

HTTPWebServStreamSocketClass::HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs,
                                                           const platform::SocketAddress& Peer,
                                                           const std::string& Read)
    : Socket_(Socket),
      TimeoutMs_(TimeoutMs),
      Connected_(Socket >= 0),
      Buffer_(std::make_unique_for_overwrite<unsigned char[]>(std::max(kBufferSize, Read.size()))),
      End_(Read.size()),
      RemoteAddress_(Peer.Address),
      RemotePort_(Peer.Port) {
  std::memcpy(Buffer_.get(), Read.data(), Read.size());
}

std::string HTTPWebServStreamSocketClass::TakeBuffered() {
  std::string Bytes(reinterpret_cast<const char*>(Buffer_.get()) + Begin_, End_ - Begin_);
  Begin_ = End_ = 0;
  return Bytes;
}

HTTPWebServStreamSocketClass::~HTTPWebServStreamSocketClass() {
  if (MadeBlocking_) {
    SockSetBlocking(Socket_, false);
  }
}

bool HTTPWebServStreamSocketClass::MakeBlocking() {
  if (Blocking_) {
    return true;
  }
  const int Flags = ::fcntl(Socket_, F_GETFL);
  if (Flags < 0) {
    return false;
  }
  if ((Flags & O_NONBLOCK) != 0) {
    if (SockSetBlocking(Socket_, true) != 0) {
      return false;
    }
    MadeBlocking_ = true;
  }
  Blocking_ = true;
  return true;
}

bool HTTPWebServStreamSocketClass::SetSocketTimeout(int Option, std::uint32_t Ms,
                                                    std::uint32_t& Set) {
  // 0 would mean no limit at all to the socket.
  Ms = std::max<std::uint32_t>(Ms, 1);
  if (Set == Ms) {
    return true;
  }
  timeval Value{};  // no limit leaves it zero, the socket's own "none"
  SockMsToTimeval(Value, Ms);
  if (::setsockopt(Socket_, SOL_SOCKET, Option, &Value, sizeof(Value)) != 0) {
    return false;
  }
  Set = Ms;
  return true;
}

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

int HTTPWebServStreamSocketClass::TryReceive() {
  for (;;) {
    const ssize_t Received = ::recv(Socket_, Buffer_.get(), kBufferSize, MSG_DONTWAIT);
    if (Received > 0) {
      Begin_ = 0;
      End_ = static_cast<std::size_t>(Received);
      return 1;
    }
    if (Received < 0 && errno == EINTR) {
      continue;
    }
    if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return -1;
    }
    Connected_ = false;
    return 0;
  }
}

bool HTTPWebServStreamSocketClass::Fill() {
  if (!Connected_ || !Flush()) {
    return false;
  }
  for (;;) {
    // Most reads find their bytes already there: wait only when there are none.
    const int Received = TryReceive();
    if (Received >= 0) {
      return Received > 0;
    }
    if (!platform::SocketWaitReadable(Socket_, WaitMs())) {
      return false;  // a time-out leaves the connection as it is
    }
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
  if (Count == 1) {
    // Heads are read a byte at a time.
    *static_cast<unsigned char*>(Buffer) = Buffer_[Begin_++];
    return 1;
  }
  const std::size_t Taken = std::min<std::size_t>(Count, End_ - Begin_);
  std::memcpy(Buffer, Buffer_.get() + Begin_, Taken);
  Begin_ += Taken;
  return static_cast<std::uint32_t>(Taken);
}

std::uint32_t HTTPWebServStreamSocketClass::Available() {
  std::size_t There = End_ - Begin_;
  int Queued = 0;
  if (Connected_ && ::ioctl(Socket_, FIONREAD, &Queued) == 0 && Queued > 0) {
    There += static_cast<std::size_t>(Queued);
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(There, 0xFFFFFFFFu));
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

std::uint32_t HTTPWebServStreamSocketClass::WriteFile(int File, std::uint64_t Offset,
                                                      std::uint32_t Count) {
  if (!Connected_ || Count == 0) {
    return 0;
  }
  if (Out_.size() + Count <= kGatherSize) {
    // Read straight behind what was gathered: head and body leave in one call.
    const std::size_t Start = Out_.size();
    Out_.resize(Start + Count);
    std::size_t Got = 0;
    while (Got < Count) {
      const ssize_t Result =
          ::pread(File, Out_.data() + Start + Got, Count - Got, static_cast<off_t>(Offset + Got));
      if (Result < 0 && errno == EINTR) {
        continue;
      }
      if (Result <= 0) {
        break;  // the file ended early or cannot be read
      }
      Got += static_cast<std::size_t>(Result);
    }
    Out_.resize(Start + Got);
    return static_cast<std::uint32_t>(Got);
  }
  // The head waits in the socket for the first file bytes instead of leaving on its own.
  if (!Out_.empty() && !SendGathered(nullptr, 0, true)) {
    return 0;
  }
  return SendFileBytes(File, Offset, Count);
}

std::uint32_t HTTPWebServStreamSocketClass::SendFileBytes(int File, std::uint64_t Offset,
                                                          std::uint32_t Count) {
  BlockBrokenPipeSignal();
  // On a socket made blocking, each call waits for room no longer than a write may take.
  if (Blocking_ && !SetSocketTimeout(SO_SNDTIMEO, TimeoutMs_, SendTimeoutMs_)) {
    Connected_ = false;
    return 0;
  }
  std::uint32_t Sent = 0;
  while (Connected_ && Sent < Count) {
    auto Position = static_cast<off_t>(Offset + Sent);
    const ssize_t Result = ::sendfile(Socket_, File, &Position, Count - Sent);
    if (Result > 0) {
      Sent += static_cast<std::uint32_t>(Result);
      continue;
    }
    if (Result == 0) {
      break;  // the file is shorter than it was: the body stays short
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A blocking call has waited its time already.
      if (Blocking_ || !WaitWritable()) {
        break;
      }
      continue;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file the system cannot send from (some special file systems): copy the rest.
      return Sent + HTTPOutStreamClass::WriteFile(File, Offset + Sent, Count - Sent);
    }
    if (errno == EPIPE) {
      DropPendingBrokenPipeSignal();
    }
    Connected_ = false;  // the peer is gone, or the file cannot be read
    break;
  }
  if (Sent < Count) {
    Connected_ = false;  // a body short of its length cannot be followed by anything
  }
  return Sent;
}

bool HTTPWebServStreamSocketClass::Flush() {
  return Out_.empty() || SendGathered(nullptr, 0);
}

bool HTTPWebServStreamSocketClass::WaitWritable() {
  // The peer's window is full: wait for room, no longer than a write may take.
  return platform::SocketWaitWritable(
      Socket_, static_cast<int>(std::min<std::uint32_t>(TimeoutMs_, 0x7FFFFFFF)));
}

bool HTTPWebServStreamSocketClass::SendGathered(const unsigned char* Data, std::size_t Count,
                                                bool More) {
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
    const ssize_t Result =
        ::sendmsg(Socket_, &Message, MSG_NOSIGNAL | MSG_DONTWAIT | (More ? MSG_MORE : 0));
    if (Result < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!WaitWritable()) {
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
  if (!Flush() || !Connected_) {
    return false;
  }
  if (Ms > 0 && WaitByReceive(Ms)) {
    return true;
  }
  // A client that keeps its connection busy has its next request there already.
  if (TryReceive() < 0) {
    if (!platform::SocketWaitReadable(Socket_,
                                      static_cast<int>(std::min<std::uint32_t>(Ms, 0x7FFFFFFF)))) {
      return false;
    }
    // Readable with nothing to read: the peer has closed its side (Connected_ is then false).
    TryReceive();
  }
  return true;
}

bool HTTPWebServStreamSocketClass::WaitByReceive(std::uint32_t& Ms) {
  if (!MakeBlocking() || !SetSocketTimeout(SO_RCVTIMEO, Ms, ReceiveTimeoutMs_)) {
    return false;  // the wait is left to poll
  }
  const Clock::time_point Start = Clock::now();
  const ssize_t Received = ::recv(Socket_, Buffer_.get(), kBufferSize, 0);
  if (Received > 0) {
    Begin_ = 0;
    End_ = static_cast<std::size_t>(Received);
    return true;
  }
  if (Received < 0 && errno == EINTR) {
    // A signal cut the wait short: poll waits out the rest.
    const auto Waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
    Ms = Waited >= Ms ? 0 : Ms - static_cast<std::uint32_t>(Waited);
    return false;
  }
  if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    Ms = 0;  // the time passed; poll only looks once more
    return false;
  }
  Connected_ = false;  // the peer closed, or the socket failed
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
    TryReceive();  // the bytes are dropped; the end of the stream ends the loop
    Begin_ = End_ = 0;
  }
}
