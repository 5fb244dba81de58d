#include "server/core/HTTPWebServServerSocket.h"

#include <fcntl.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "http/HTTPField.h"
#include "http/HTTPHeader.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPLimits.h"
#include "http/HTTPStatus.h"
#include "http/HTTPText.h"
#include "platform/base/FreedMemory.h"
#include "platform/net/Socket.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServStreamSocket.h"
#include "server/core/HTTPWebServTimeouts.h"

namespace {

// The stop flag of the server whose request this worker serves.
thread_local const std::atomic<bool>* CurrentStopFlag = nullptr;

// The reply to a connection that cannot be taken, as a worker's own error replies look.
const std::string& RefusedReply() {
  static const std::string Reply = [] {
    const std::string Body = HTTPStatusText(503) + "\r\n";
    return "HTTP/1.0 503 " + HTTPStatusText(503) +
           "\r\nContent-type: text/plain\r\nContent-length: " + std::to_string(Body.size()) +
           "\r\n\r\n" + Body;
  }();
  return Reply;
}

// Connections read until their peers close before they are closed: more are closed at once.
constexpr std::size_t MaxLingering = 4096;
// A connection waiting for its head brings no more than this before the head must be whole: a
// head longer than the longest allowed fails as such.
constexpr std::size_t MaxHeadBuffered = HTTPMaxHeadLength + 4096;
// Read from a socket at one time.
constexpr std::size_t ReadPiece = 16 * 1024;

// A worker's wake-up, raised by another thread. A POSIX semaphore sleeps in the kernel until it
// is raised or its time is up; the standard library's timed wait (GCC 12) polls instead.
class WakeType {
 public:
  WakeType() { ::sem_init(&Semaphore_, 0, 0); }
  WakeType(const WakeType&) = delete;
  WakeType& operator=(const WakeType&) = delete;
  ~WakeType() { ::sem_destroy(&Semaphore_); }

  void Raise() { ::sem_post(&Semaphore_); }
  void Wait() {
    while (::sem_wait(&Semaphore_) != 0 && errno == EINTR) {
    }
  }
  // False when it was not raised within Ms (measured on the wall clock, which the thread
  // sanitizer knows as a hand-over; a clock step only moves when an idle worker ends).
  bool WaitFor(std::uint32_t Ms) {
    timespec Until{};
    ::clock_gettime(CLOCK_REALTIME, &Until);
    Until.tv_sec += static_cast<time_t>(Ms / 1000);
    Until.tv_nsec += static_cast<long>(Ms % 1000) * 1000000L;
    if (Until.tv_nsec >= 1000000000L) {
      Until.tv_sec += 1;
      Until.tv_nsec -= 1000000000L;
    }
    int Result;
    while ((Result = ::sem_timedwait(&Semaphore_, &Until)) != 0 && errno == EINTR) {
    }
    return Result == 0;
  }

 private:
  sem_t Semaphore_;
};

// The bytes a connection brought, as the head parser reads them; tells whether it wanted more.
class BroughtStream : public HTTPInStreamClass {
 public:
  explicit BroughtStream(const std::string& Bytes) : Bytes_(Bytes) {}
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    if (Position_ >= Bytes_.size()) {
      RanOut = true;
      return 0;
    }
    const std::size_t Taken = std::min<std::size_t>(Count, Bytes_.size() - Position_);
    std::memcpy(Buffer, Bytes_.data() + Position_, Taken);
    Position_ += Taken;
    return static_cast<std::uint32_t>(Taken);
  }
  std::uint32_t Available() override {
    return static_cast<std::uint32_t>(Bytes_.size() - Position_);
  }
  std::size_t Position() const { return Position_; }
  bool RanOut = false;

 private:
  const std::string& Bytes_;
  std::size_t Position_ = 0;
};

class HeadOnlyRequest : public HTTPInRequestClass {
 public:
  using HTTPInRequestClass::HTTPInRequestClass;
  bool ParsesFormFields() const override { return false; }
};

// Whether the bytes hold a whole head (a good one or one that fails as a head), its length,
// and the length of a form that follows it and is to come whole before the request is.
struct HeadCheckType {
  bool Whole = false;
  std::size_t Length = 0;
  std::uint32_t FormLength = 0;
  std::string Client;  // the request's client, as a trusted balancer names it
};

HeadCheckType CheckHead(const std::string& Bytes, const HTTPWebServTrustedProxiesClass& Trusted,
                        const std::string& From) {
  BroughtStream Stream(Bytes);
  HeadOnlyRequest Request(&Stream);
  const int Result = Request.ReadHead();
  HeadCheckType Check;
  if (Stream.RanOut && Bytes.size() < MaxHeadBuffered) {
    return Check;
  }
  Check.Whole = true;
  Check.Length = Stream.Position();
  const auto& Head = Request.GetHead();
  Check.Client = From;
  if (Result == 0 && Trusted.Contains(From)) {
    Check.Client = Trusted.ClientOf(From, HTTPHeaderFieldListGet(Head.Fields, "X-Forwarded-For"));
  }
  // A form is parsed by the page that takes it, from memory: it comes whole first. Any other
  // body is the page's to read or left to be dropped after the reply.
  if (Result == 0 && Head.GetLine() != nullptr &&
      HTTPStrEqualNoCase(Head.GetLine()->GetMethod().c_str(), "POST") &&
      HTTPHeaderFieldListHas(Head.Fields, "Content-type") &&
      HTTPStrEqualNoCase(HTTPHeaderFieldListGet(Head.Fields, "Content-type").c_str(),
                         "application/x-www-form-urlencoded") &&
      Request.GetContentLength() <= HTTPMaxFormBodyLength) {
    Check.FormLength = Request.GetContentLength();
  }
  return Check;
}

// Tags of the loop's own descriptors in epoll.
char ListenTag;
char WakeTag;

}  // namespace

bool HTTPWebServStopRequested() {
  return CurrentStopFlag != nullptr && CurrentStopFlag->load();
}

struct HTTPWebServServerSocketClass::ConnType {
  enum class StateType {
    Head,    // waits for a whole head (or the rest of a body to drop)
    Body,    // waits for the rest of a form
    Lent,    // a whole request at a worker, or waiting for one
    Linger,  // ended: read until the peer closes, then closed
  };
  platform::SocketHandle Socket;
  platform::SocketAddress Peer;
  std::string Client;         // the address the rules count it under
  bool Trusted = false;       // its peer is a trusted balancer
  bool ProxyChecked = false;  // a PROXY line at its start was looked for
  StateType State = StateType::Head;
  bool Counted = false;     // in Active_ and Held_
  bool Dead = false;        // closed; freed at the end of the loop's round
  unsigned Generation = 0;  // the start of the server it came in
  // What came and is not taken yet, and how far it was looked at for the end of a head.
  std::string In;
  std::size_t Scanned = 0;
  std::size_t LineStart = 0;
  bool SeenRequestLine = false;
  HeadCheckType Head;
  std::uint32_t DrainLeft = 0;  // of a body nobody read, still to come and be dropped
  std::int32_t Served = 0;
  std::int32_t ThreadNumber = 0;
  // The wait for the peer: since when, what came since, and when it ends.
  Clock::time_point IdleSince;
  std::uint64_t Brought = 0;
  // What came with the request after its head (its body, the next request's first bytes): what
  // the connection has brought already when the loop waits on it again.
  std::uint64_t CameWith = 0;
  Clock::time_point TimerAt{};
  bool HasTimer = false;
  Clock::time_point HeadDeadline;
  // Set by the worker: the connection is to close (after reading what the peer still sends).
  bool Close = false;
  bool Linger = false;
};

struct HTTPWebServServerSocketClass::WorkerType {
  HTTPWebServServerSocketClass* Owner = nullptr;
  std::list<WorkerType>::iterator Self;
  std::unique_ptr<THTTPWebServThread> Thread;
  std::int32_t Number = 0;
  pthread_t Handle{};
  ConnType* Job = nullptr;  // under the owner's lock
  bool Exit = false;        // under the owner's lock
  WakeType Wake;
};

HTTPWebServServerSocketClass::HTTPWebServServerSocketClass() = default;

HTTPWebServServerSocketClass::~HTTPWebServServerSocketClass() {
  Deactivate();
  // The workers held up past the stop time-out own parts of this object.
  for (WorkerType& Worker : Workers_) {
    pthread_join(Worker.Handle, nullptr);
  }
}

void HTTPWebServServerSocketClass::SetProcessor(HTTPProcClass* Processor) {
  Processor_ = Processor;
}

void HTTPWebServServerSocketClass::SetLog(HTTPInfoLogClass* Log) {
  Log_ = Log;
}

void HTTPWebServServerSocketClass::SetOptions(const OptionsType& Options) {
  Options_ = Options;
  Options_.MaxConnections = std::max<std::uint32_t>(Options_.MaxConnections, 1);
  Options_.MaxConnectionsPerAddress = std::max<std::uint32_t>(Options_.MaxConnectionsPerAddress, 1);
  Options_.MaxThreads = std::max<std::uint32_t>(Options_.MaxThreads, 1);
}

void HTTPWebServServerSocketClass::Activate(std::uint16_t Port) {
  if (LoopThread_.joinable()) {
    return;
  }
  Listener_.Open(Options_.Address, Port);
  const int Flags = ::fcntl(Listener_.Get(), F_GETFL);
  Epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  WakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event Listen{};
  Listen.events = EPOLLIN;
  Listen.data.ptr = &ListenTag;
  epoll_event Wake{};
  Wake.events = EPOLLIN;
  Wake.data.ptr = &WakeTag;
  if (Flags < 0 || ::fcntl(Listener_.Get(), F_SETFL, Flags | O_NONBLOCK) != 0 || Epoll_ < 0 ||
      WakeFd_ < 0 || ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, Listener_.Get(), &Listen) != 0 ||
      ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, WakeFd_, &Wake) != 0) {
    const int Error = errno;
    Deactivate();
    throw platform::SocketError("epoll", Error);
  }
  Stopping_ = false;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    LoopRunning_ = true;
    ++Generation_;
  }
  LoopThread_ = std::thread(&HTTPWebServServerSocketClass::Loop, this);
}

void HTTPWebServServerSocketClass::WakeLoop() {
  const std::uint64_t One = 1;
  [[maybe_unused]] const ssize_t Written = ::write(WakeFd_, &One, sizeof(One));
}

void HTTPWebServServerSocketClass::Deactivate() {
  if (LoopThread_.joinable()) {
    {
      std::lock_guard<std::mutex> Guard(Lock_);
      Stopping_ = true;
      for (ConnType* Conn : Lent_) {
        // Wakes a worker blocked on its connection; it then gives the connection up.
        ::shutdown(Conn->Socket.Get(), SHUT_RDWR);
      }
      for (WorkerType& Worker : Workers_) {
        Worker.Exit = true;
        Worker.Wake.Raise();
      }
    }
    WakeLoop();
    LoopThread_.join();
  }
  Listener_.Close();
  if (Epoll_ >= 0) {
    ::close(Epoll_);
    Epoll_ = -1;
  }
  if (WakeFd_ >= 0) {
    ::close(WakeFd_);
    WakeFd_ = -1;
  }
  timespec Until{};
  ::clock_gettime(CLOCK_REALTIME, &Until);
  const std::uint32_t StopMs = HTTPWebServGetTimeouts().StopMs;
  Until.tv_sec += static_cast<time_t>(StopMs / 1000);
  Until.tv_nsec += static_cast<long>(StopMs % 1000) * 1000000L;
  if (Until.tv_nsec >= 1000000000L) {
    Until.tv_sec += 1;
    Until.tv_nsec -= 1000000000L;
  }
  // The loop has ended, so nothing else makes workers now.
  std::vector<WorkerType*> Joined;
  for (WorkerType& Worker : Workers_) {
    if (pthread_timedjoin_np(Worker.Handle, nullptr, &Until) == 0) {
      Joined.push_back(&Worker);
    }
  }
  std::lock_guard<std::mutex> Guard(Lock_);
  for (WorkerType* Worker : Joined) {
    IdleWorkers_.erase(std::remove(IdleWorkers_.begin(), IdleWorkers_.end(), Worker),
                       IdleWorkers_.end());
    Finished_.erase(std::remove(Finished_.begin(), Finished_.end(), Worker), Finished_.end());
    Workers_.erase(Worker->Self);
  }
}

bool HTTPWebServServerSocketClass::IsActive() const {
  return Listener_.IsOpen();
}

std::uint16_t HTTPWebServServerSocketClass::GetPort() const {
  return Listener_.Port();
}

std::uint32_t HTTPWebServServerSocketClass::GetConnectionCount() {
  return Active_.load();
}

std::uint32_t HTTPWebServServerSocketClass::GetIdleConnectionCount() {
  return Idle_.load();
}

std::uint32_t HTTPWebServServerSocketClass::GetThreadCount() {
  std::lock_guard<std::mutex> Guard(Lock_);
  return static_cast<std::uint32_t>(Workers_.size() - Finished_.size());
}

// --- the event loop ---

void HTTPWebServServerSocketClass::Loop() {
  epoll_event Events[256];
  std::vector<ConnType*> Back;
  for (;;) {
    int WaitMs = 1000;
    if (!Timers_.empty()) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            Timers_.begin()->first - Clock::now())
                            .count() +
                        1;
      WaitMs = static_cast<int>(std::clamp<std::int64_t>(Left, 0, 1000));
    }
    const int Count = ::epoll_wait(Epoll_, Events, 256, WaitMs);
    for (int I = 0; I < Count && !Stopping_; ++I) {
      void* Tag = Events[I].data.ptr;
      if (Tag == &ListenTag) {
        AcceptAll();
      } else if (Tag == &WakeTag) {
        std::uint64_t Value = 0;
        [[maybe_unused]] const ssize_t Read = ::read(WakeFd_, &Value, sizeof(Value));
      } else {
        auto* Conn = static_cast<ConnType*>(Tag);
        // One closed, or handed to a worker, earlier in this round is not the loop's to read.
        if (!Conn->Dead && Conn->State != ConnType::StateType::Lent) {
          OnReadable(*Conn);
        }
      }
    }
    if (Stopping_) {
      break;
    }
    {
      std::lock_guard<std::mutex> Guard(Lock_);
      Back.swap(Back_);
    }
    for (ConnType* Conn : Back) {
      Returned(Conn);
    }
    Back.clear();
    const auto Now = Clock::now();
    while (!Timers_.empty() && Timers_.begin()->first <= Now) {
      ConnType* Conn = Timers_.begin()->second;
      Timers_.erase(Timers_.begin());
      Conn->HasTimer = false;
      OnTimer(*Conn);
    }
    Reap();
    // The closed connections are freed now that no event of this round can name them.
    for (ConnType* Conn : Graveyard_) {
      delete Conn;
    }
    Graveyard_.clear();
  }

  // Stopping: every connection the loop holds ends here; those at a worker end there.
  std::vector<ConnType*> Queued;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    LoopRunning_ = false;
    Back.swap(Back_);
    Queued.assign(Queue_.begin(), Queue_.end());
    Queue_.clear();
    for (ConnType* Conn : Queued) {
      Lent_.erase(Conn);
    }
    for (ConnType* Conn : Lent_) {
      Conns_.erase(Conn);  // the worker's from now on
    }
  }
  for (ConnType* Conn : Back) {
    End(*Conn, Conn->Close ? nullptr : "Keep-Alive:Disconect", 0, false);
  }
  for (ConnType* Conn : Queued) {
    End(*Conn, nullptr, 0, false);
  }
  const std::vector<ConnType*> Left(Conns_.begin(), Conns_.end());
  for (ConnType* Conn : Left) {
    if (Conn->State == ConnType::StateType::Linger) {
      Forget(*Conn);
      continue;
    }
    const bool KeptAlive = Conn->Served > 0 && Conn->In.empty() && Conn->DrainLeft == 0 &&
                           Conn->State == ConnType::StateType::Head;
    End(*Conn, KeptAlive ? "Keep-Alive:Disconect" : "Head:Disconect",
        KeptAlive ? 0 : RequestCount.load(), false);
  }
  for (ConnType* Conn : Graveyard_) {
    delete Conn;
  }
  Graveyard_.clear();
  Conns_.clear();
  Timers_.clear();
  Held_.clear();
  Lingering_ = 0;
  Active_ = 0;
  Idle_ = 0;
}

void HTTPWebServServerSocketClass::AcceptAll() {
  for (int Taken = 0; Taken < 256; ++Taken) {
    platform::SocketAddress Peer;
    platform::SocketHandle Socket = platform::SocketAccept(Listener_.Get(), Peer, true);
    if (!Socket.IsValid()) {
      return;
    }
    OnAccept(std::move(Socket), Peer);
  }
}

void HTTPWebServServerSocketClass::OnAccept(platform::SocketHandle Socket,
                                            const platform::SocketAddress& Peer) {
  const std::string& Client = Peer.Address;
  const bool Trusted = Options_.TrustedProxies.Contains(Client);
  if (!Admit(Client, Trusted)) {
    Refuse(std::move(Socket), Client);
    return;
  }
  // A request will need a worker: one is made now when there is none, so that the connection's
  // rows name the worker that serves it. When none can be made (no memory, a log that fails),
  // this connection closes and the server goes on.
  bool Ready = true;
  std::int32_t ThreadNumber = 0;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    if (Workers_.size() == Finished_.size()) {
      Ready = MakeWorker(nullptr) != nullptr;
    }
    ThreadNumber = IdleWorkers_.empty() ? LastThreadNumber_ : IdleWorkers_.back()->Number;
  }
  if (!Ready) {
    --Active_;
    if (--Held_[Client] == 0) {
      Held_.erase(Client);
    }
    try {
      AppendLogRow(0, 0, Client, "Connect:Refused", "", "", 0, "", "");
    } catch (...) {
      // The log itself failed; the connection closes all the same.
    }
    return;
  }
  auto* Conn = new ConnType;
  Conn->Socket = std::move(Socket);
  Conn->Peer = Peer;
  Conn->Client = Client;
  Conn->Trusted = Trusted;
  Conn->ProxyChecked = !Trusted;
  Conn->Counted = true;
  Conn->ThreadNumber = ThreadNumber;
  Conn->Generation = Generation_;
  Conns_.insert(Conn);
  try {
    LogSocketConnect(Conn->ThreadNumber, Client, "");
  } catch (...) {
    // The log failed; the connection is served all the same.
  }
  const auto Now = Clock::now();
  Conn->IdleSince = Now;
  Conn->HeadDeadline = Now + std::chrono::milliseconds(HTTPWebServGetTimeouts().HeadMs);
  Wait(*Conn, false);
  SetTimer(*Conn, Conn->HeadDeadline);
}

bool HTTPWebServServerSocketClass::Admit(const std::string& Address, bool Trusted) {
  const auto Found = Held_.find(Address);
  const std::uint32_t Held = Found == Held_.end() ? 0 : Found->second;
  if (!Trusted && Held >= Options_.MaxConnectionsPerAddress) {
    if (!CloseIdle(&Address)) {
      return false;  // every connection of the address has a whole request
    }
  } else if (Active_ >= Options_.MaxConnections) {
    if (!CloseIdle(nullptr)) {
      return false;
    }
  }
  ++Held_[Address];
  ++Active_;
  return true;
}

bool HTTPWebServServerSocketClass::CloseIdle(const std::string* Address) {
  // Of the connections waiting for their peers, the one that has brought the least for the time
  // it has waited (counted over a second at least), the longest waiting of equals. One younger
  // than a second has not shown what it brings (a browser's preconnect, a head on its way): it
  // goes only when no older one can.
  const auto Now = Clock::now();
  ConnType* Victim = nullptr;
  bool VictimOld = false;
  double VictimRate = 0;
  for (ConnType* Conn : Conns_) {
    if (Conn->Dead ||
        (Conn->State != ConnType::StateType::Head && Conn->State != ConnType::StateType::Body) ||
        (Address != nullptr && Conn->Client != *Address)) {
      continue;
    }
    const double Age = std::chrono::duration<double>(Now - Conn->IdleSince).count();
    const bool Old = Age >= 1.0;
    const double Rate = static_cast<double>(Conn->Brought) / std::max(Age, 1.0);
    if (Victim == nullptr || (Old && !VictimOld) ||
        (Old == VictimOld &&
         (Rate < VictimRate || (Rate == VictimRate && Conn->IdleSince < Victim->IdleSince)))) {
      Victim = Conn;
      VictimOld = Old;
      VictimRate = Rate;
    }
  }
  if (Victim == nullptr) {
    return false;
  }
  const bool KeptAlive =
      Victim->Served > 0 && Victim->In.empty() && Victim->State == ConnType::StateType::Head;
  End(*Victim, KeptAlive ? "Keep-Alive:Disconect" : "Head:Disconect",
      KeptAlive ? 0 : RequestCount.load(), false);
  return true;
}

void HTTPWebServServerSocketClass::Wait(ConnType& Conn, bool Registered) {
  if (!Registered) {
    epoll_event Event{};
    Event.events = EPOLLIN;
    Event.data.ptr = &Conn;
    ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, Conn.Socket.Get(), &Event);
  }
  ++Idle_;
}

void HTTPWebServServerSocketClass::SetTimer(ConnType& Conn, Clock::time_point At) {
  if (Conn.HasTimer) {
    Timers_.erase({Conn.TimerAt, &Conn});
  }
  Conn.TimerAt = At;
  Conn.HasTimer = true;
  Timers_.insert({At, &Conn});
}

void HTTPWebServServerSocketClass::OnReadable(ConnType& Conn) {
  char Piece[ReadPiece];
  std::size_t Want = sizeof(Piece);
  if (Conn.State == ConnType::StateType::Head && Conn.DrainLeft == 0) {
    // A head longer than allowed fails as soon as that much came: no more is taken for it.
    Want = std::min(Want, MaxHeadBuffered + 1 - std::min(Conn.In.size(), MaxHeadBuffered));
  }
  ssize_t Received;
  do {
    Received = ::recv(Conn.Socket.Get(), Piece, Want, MSG_DONTWAIT);
  } while (Received < 0 && errno == EINTR);
  if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return;
  }
  if (Conn.State == ConnType::StateType::Linger) {
    if (Received <= 0) {
      Forget(Conn);
    }
    return;  // dropped
  }
  if (Received <= 0) {
    // The peer closed (or the connection failed) while the request was not whole.
    if (Conn.State == ConnType::StateType::Body) {
      Dispatch(Conn);  // the page finds its form short
      return;
    }
    const bool KeptAlive = Conn.Served > 0 && Conn.In.empty() && Conn.DrainLeft == 0;
    if (Conn.DrainLeft > 0) {
      End(Conn, nullptr, 0, false);
    } else {
      End(Conn, KeptAlive ? "Keep-Alive:Disconect" : "Head:Disconect",
          KeptAlive ? 0 : RequestCount.load(), false);
    }
    return;
  }
  auto Count = static_cast<std::size_t>(Received);
  Conn.Brought += Count;
  const char* Data = Piece;
  if (Conn.DrainLeft > 0) {
    const std::size_t Dropped = std::min<std::size_t>(Conn.DrainLeft, Count);
    Conn.DrainLeft -= static_cast<std::uint32_t>(Dropped);
    Data += Dropped;
    Count -= Dropped;
    if (Conn.DrainLeft == 0 && Count == 0) {
      // The body is dropped: the next request is waited for as after any reply.
      SetTimer(Conn,
               Clock::now() + std::chrono::milliseconds(HTTPWebServGetTimeouts().KeepAliveMs));
      return;
    }
  }
  if (Count == 0) {
    return;
  }
  if (Conn.In.empty() && Conn.Served > 0 && Conn.State == ConnType::StateType::Head) {
    // The first bytes of a next request: its head has its time from now on.
    Conn.HeadDeadline = Clock::now() + std::chrono::milliseconds(HTTPWebServGetTimeouts().HeadMs);
    SetTimer(Conn, Conn.HeadDeadline);
  }
  Conn.In.append(Data, Count);
  Advance(Conn);
}

bool HTTPWebServServerSocketClass::TakeProxyLine(ConnType& Conn) {
  static const std::string Word = "PROXY ";
  const std::size_t Compared = std::min(Conn.In.size(), Word.size());
  if (Conn.In.compare(0, Compared, Word, 0, Compared) != 0) {
    Conn.ProxyChecked = true;  // a request straight from the balancer
    return true;
  }
  const std::size_t LineEnd = Conn.In.find('\n');
  // The longest line the protocol allows is 107 bytes with its line end.
  if (LineEnd == std::string::npos && Conn.In.size() < 108) {
    return true;
  }
  std::string Source;
  if (LineEnd == std::string::npos || LineEnd == 0 || Conn.In[LineEnd - 1] != '\r' ||
      !HTTPWebServTrustedProxiesClass::ProxyLineSource(Conn.In.substr(0, LineEnd - 1), Source)) {
    End(Conn, "Head:ParseFail", RequestCount.load(), false);
    return false;
  }
  Conn.ProxyChecked = true;
  Conn.In.erase(0, LineEnd + 1);
  // The connection is the client's now, and counts against the client's limit.
  const auto Found = Held_.find(Conn.Client);
  if (Found != Held_.end() && --Found->second == 0) {
    Held_.erase(Found);
  }
  --Active_;
  Conn.Counted = false;
  const auto Had = Held_.find(Source);
  const std::uint32_t Held = Had == Held_.end() ? 0 : Had->second;
  // Room is made before the connection takes the client's name, so that it is not its own.
  if (!Options_.TrustedProxies.Contains(Source) && Held >= Options_.MaxConnectionsPerAddress &&
      !CloseIdle(&Source)) {
    End(Conn, "Connect:Refused", 0, false);
    return false;
  }
  Conn.Client = Source;
  ++Held_[Source];
  ++Active_;
  Conn.Counted = true;
  return true;
}

void HTTPWebServServerSocketClass::Advance(ConnType& Conn) {
  if (!Conn.ProxyChecked && (!TakeProxyLine(Conn) || !Conn.ProxyChecked)) {
    return;  // ended, or the line is not whole yet
  }
  if (Conn.State == ConnType::StateType::Head) {
    // The head is parsed when it may be whole: at the end of its first line (a request with no
    // version has no more), at an empty line after it, or when it is longer than any allowed.
    bool Try = Conn.In.size() >= MaxHeadBuffered;
    for (std::size_t I = Conn.Scanned; I < Conn.In.size(); ++I) {
      if (Conn.In[I] != '\n') {
        continue;
      }
      std::size_t End = I;
      if (End > Conn.LineStart && Conn.In[End - 1] == '\r') {
        --End;
      }
      const bool Empty = End == Conn.LineStart;
      if (!Empty && !Conn.SeenRequestLine) {
        Conn.SeenRequestLine = true;
        Try = true;
      } else if (Empty && Conn.SeenRequestLine) {
        Try = true;
      }
      Conn.LineStart = I + 1;
    }
    Conn.Scanned = Conn.In.size();
    if (!Try) {
      return;
    }
    Conn.Head = CheckHead(Conn.In, Options_.TrustedProxies, Conn.Client);
    if (!Conn.Head.Whole) {
      return;
    }
    if (Conn.Head.FormLength == 0) {
      Dispatch(Conn);
      return;
    }
    Conn.State = ConnType::StateType::Body;
  }
  if (Conn.State == ConnType::StateType::Body &&
      Conn.In.size() >= Conn.Head.Length + Conn.Head.FormLength) {
    Dispatch(Conn);
  }
}

void HTTPWebServServerSocketClass::OnTimer(ConnType& Conn) {
  if (Conn.Dead) {
    return;
  }
  switch (Conn.State) {
    case ConnType::StateType::Linger:
      Forget(Conn);
      return;
    case ConnType::StateType::Body:
      Dispatch(Conn);  // the page finds its form short
      return;
    case ConnType::StateType::Lent:
      return;
    case ConnType::StateType::Head:
      break;
  }
  if (Conn.DrainLeft > 0) {
    End(Conn, nullptr, 0, true);
  } else if (Conn.Served > 0 && Conn.In.empty()) {
    End(Conn, "Keep-Alive:Timeout", 0, true);
  } else {
    End(Conn, "Head:ParseFail", RequestCount.load(), true);
  }
}

void HTTPWebServServerSocketClass::Dispatch(ConnType& Conn) {
  ::epoll_ctl(Epoll_, EPOLL_CTL_DEL, Conn.Socket.Get(), nullptr);
  if (Conn.HasTimer) {
    Timers_.erase({Conn.TimerAt, &Conn});
    Conn.HasTimer = false;
  }
  --Idle_;
  Conn.State = ConnType::StateType::Lent;
  bool Failed = false;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    Lent_.insert(&Conn);
    if (!IdleWorkers_.empty()) {
      WorkerType* Worker = IdleWorkers_.back();
      IdleWorkers_.pop_back();
      Worker->Job = &Conn;
      Worker->Wake.Raise();
    } else if (Workers_.size() - Finished_.size() < Options_.MaxThreads) {
      if (MakeWorker(&Conn) == nullptr) {
        Failed = Workers_.size() == Finished_.size();
        if (!Failed) {
          Queue_.push_back(&Conn);
        }
      }
    } else {
      Queue_.push_back(&Conn);
    }
    if (Failed) {
      Lent_.erase(&Conn);
    }
  }
  if (Failed) {
    End(Conn, nullptr, 0, false);
  }
}

void HTTPWebServServerSocketClass::Returned(ConnType* Conn) {
  if (Conn->Close) {
    End(*Conn, nullptr, 0, Conn->Linger);
    return;
  }
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  const auto Now = Clock::now();
  Conn->State = ConnType::StateType::Head;
  Conn->Scanned = 0;
  Conn->LineStart = 0;
  Conn->SeenRequestLine = false;
  Conn->Head = {};
  Conn->IdleSince = Now;
  // Bytes of the body and of the next request that came with this one are what it brought.
  Conn->Brought = std::max<std::uint64_t>(Conn->CameWith, Conn->In.size());
  Wait(*Conn, false);
  if (Conn->In.empty() || Conn->DrainLeft > 0) {
    // Waits for the next request, or for the rest of a body to drop: no longer than a
    // keep-alive wait, however slowly it trickles in.
    SetTimer(*Conn, Now + std::chrono::milliseconds(Timeouts.KeepAliveMs));
  } else {
    Conn->HeadDeadline = Now + std::chrono::milliseconds(Timeouts.HeadMs);
    SetTimer(*Conn, Conn->HeadDeadline);
    Advance(*Conn);
  }
}

void HTTPWebServServerSocketClass::End(ConnType& Conn, const char* Event,
                                       std::int32_t RequestNumber, bool Linger) {
  try {
    if (Event != nullptr) {
      AppendLogRow(RequestNumber, Conn.ThreadNumber, Conn.Client, Event, "", "", 0, "", "");
    }
    LogSocketDisconnect(Conn.ThreadNumber, Conn.Client, "");
  } catch (...) {
    // The log itself failed; the connection ends all the same.
  }
  const bool Registered =
      Conn.State == ConnType::StateType::Head || Conn.State == ConnType::StateType::Body;
  if (Registered) {
    --Idle_;
  }
  if (Conn.Counted) {
    Conn.Counted = false;
    --Active_;
    const auto Found = Held_.find(Conn.Client);
    if (Found != Held_.end() && --Found->second == 0) {
      Held_.erase(Found);
    }
  }
  TrimDue_ = true;
  Conn.In = std::string();
  if (Linger && Lingering_ < MaxLingering && !Stopping_) {
    // The sending side is shut and whatever the peer still sends is read and dropped, so that
    // the close resets nothing the peer has still to read.
    ::shutdown(Conn.Socket.Get(), SHUT_WR);
    Conn.State = ConnType::StateType::Linger;
    ++Lingering_;
    if (!Registered) {
      epoll_event Ev{};
      Ev.events = EPOLLIN;
      Ev.data.ptr = &Conn;
      ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, Conn.Socket.Get(), &Ev);
    }
    SetTimer(Conn, Clock::now() + std::chrono::milliseconds(HTTPWebServGetTimeouts().LingerMs));
    return;
  }
  Conn.State = ConnType::StateType::Linger;
  ++Lingering_;
  Forget(Conn);
}

void HTTPWebServServerSocketClass::Forget(ConnType& Conn) {
  if (Conn.HasTimer) {
    Timers_.erase({Conn.TimerAt, &Conn});
    Conn.HasTimer = false;
  }
  if (Conn.State == ConnType::StateType::Linger) {
    --Lingering_;
  }
  if (Conn.Socket.IsValid() && Epoll_ >= 0) {
    ::epoll_ctl(Epoll_, EPOLL_CTL_DEL, Conn.Socket.Get(), nullptr);
  }
  Conn.Socket = platform::SocketHandle();
  Conn.Dead = true;
  Conns_.erase(&Conn);
  Graveyard_.push_back(&Conn);
}

void HTTPWebServServerSocketClass::Refuse(platform::SocketHandle Socket,
                                          const std::string& Address) {
  // The reply fits an empty send buffer: it goes out at once or not at all. Whatever the peer
  // sends is read afterwards, so that the close resets nothing the peer has still to read.
  const std::string& Reply = RefusedReply();
  if (Lingering_ < MaxLingering &&
      ::send(Socket.Get(), Reply.data(), Reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
          static_cast<ssize_t>(Reply.size())) {
    ::shutdown(Socket.Get(), SHUT_WR);
    auto* Conn = new ConnType;
    Conn->Socket = std::move(Socket);
    Conn->Client = Address;
    Conn->State = ConnType::StateType::Linger;
    Conns_.insert(Conn);
    ++Lingering_;
    epoll_event Event{};
    Event.events = EPOLLIN;
    Event.data.ptr = Conn;
    ::epoll_ctl(Epoll_, EPOLL_CTL_ADD, Conn->Socket.Get(), &Event);
    SetTimer(*Conn, Clock::now() + std::chrono::milliseconds(HTTPWebServGetTimeouts().LingerMs));
  }
  try {
    AppendLogRow(0, 0, Address, "Connect:Refused", "", "", 0, "", "");
  } catch (...) {
    // The log itself failed; the refusal stands.
  }
}

void HTTPWebServServerSocketClass::Reap() {
  std::vector<WorkerType*> Done;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    if (Finished_.empty() && !TrimDue_) {
      return;
    }
    Done.swap(Finished_);
  }
  for (WorkerType* Worker : Done) {
    pthread_join(Worker->Handle, nullptr);
    std::lock_guard<std::mutex> Guard(Lock_);
    Workers_.erase(Worker->Self);
  }
  // What ended workers and closed connections held lies free in the heap, between blocks still
  // in use, where the heap gives nothing back by itself: after a crowd of connections the
  // server would keep its memory. Given back at most once a second: it takes a walk over the
  // free blocks.
  TrimDue_ = TrimDue_ || !Done.empty();
  const auto Now = Clock::now();
  if (TrimDue_ && Now - LastTrim_ >= std::chrono::seconds(1)) {
    LastTrim_ = Now;
    TrimDue_ = false;
    platform::GiveBackFreedMemory();
  }
}

// --- the workers ---

HTTPWebServServerSocketClass::WorkerType* HTTPWebServServerSocketClass::MakeWorker(ConnType* Job) {
  std::unique_ptr<THTTPWebServThread> Thread;
  try {
    Thread = std::make_unique<THTTPWebServThread>(Log_, Processor_);
  } catch (...) {
    return nullptr;
  }
  WorkerType& Worker = Workers_.emplace_back();
  Worker.Owner = this;
  Worker.Self = std::prev(Workers_.end());
  Worker.Number = Thread->GetThreadNumber();
  Worker.Thread = std::move(Thread);
  Worker.Job = Job;
  if (Job == nullptr) {
    IdleWorkers_.push_back(&Worker);
  }
  pthread_attr_t Attributes;
  pthread_attr_init(&Attributes);
  pthread_attr_setstacksize(&Attributes, Options_.StackSize);
  const int Created = pthread_create(&Worker.Handle, &Attributes, &WorkerMain, &Worker);
  pthread_attr_destroy(&Attributes);
  if (Created != 0) {
    if (Job == nullptr) {
      IdleWorkers_.pop_back();
    }
    std::unique_ptr<THTTPWebServThread> Unused = std::move(Worker.Thread);
    Workers_.erase(Worker.Self);
    return nullptr;
  }
  LastThreadNumber_ = Worker.Number;
  return &Worker;
}

void* HTTPWebServServerSocketClass::WorkerMain(void* Argument) {
  auto* Worker = static_cast<WorkerType*>(Argument);
  // A worker sleeps and wakes once per request. As a batch thread it keeps its share of the
  // processor but does not preempt the thread whose send woke it. Where the policy cannot be
  // set, the thread runs as it was made.
  const sched_param Priority{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &Priority);
  Worker->Owner->Serve(*Worker);
  return nullptr;
}

void HTTPWebServServerSocketClass::ServeOne(WorkerType& Worker, ConnType& Conn) {
  Conn.ThreadNumber = Worker.Number;
  platform::SocketAddress Peer = Conn.Peer;
  Peer.Address = Conn.Head.Client.empty() ? Conn.Client : Conn.Head.Client;
  CurrentStopFlag = &Stopping_;
  try {
    HTTPWebServStreamSocketClass Stream(Conn.Socket.Get(), HTTPWebServGetTimeouts().ReadMs, Peer,
                                        Conn.In);
    Conn.CameWith = Conn.In.size() - std::min(Conn.In.size(), Conn.Head.Length);
    Conn.In = std::string();
    std::uint32_t DrainLeft = 0;
    bool Linger = false;
    Conn.Close =
        Worker.Thread->ServeWhole(Stream, Conn.Served, Conn.HeadDeadline, DrainLeft, Linger);
    Conn.DrainLeft = DrainLeft;
    Conn.Linger = Linger;
    Conn.In = Stream.TakeBuffered();
  } catch (...) {
    // A failure of one request never ends the process.
    Conn.Close = true;
    Conn.Linger = false;
  }
  CurrentStopFlag = nullptr;
}

void HTTPWebServServerSocketClass::Serve(WorkerType& Worker) {
  ConnType* Job = nullptr;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    Job = Worker.Job;
    Worker.Job = nullptr;
  }
  bool Spare = false;  // idle beyond the thread cache
  for (;;) {
    if (Job == nullptr) {
      if (!Spare) {
        Worker.Wake.Wait();
      } else if (!WaitAsSpare(Worker)) {
        break;  // no request came for it
      }
      std::lock_guard<std::mutex> Guard(Lock_);
      Job = Worker.Job;
      Worker.Job = nullptr;
      if (Job == nullptr) {
        if (!Worker.Exit && !Stopping_) {
          continue;  // a wake-up left over from a request it took at its start
        }
        IdleWorkers_.erase(std::remove(IdleWorkers_.begin(), IdleWorkers_.end(), &Worker),
                           IdleWorkers_.end());
        break;  // woken to end
      }
    }
    ServeOne(Worker, *Job);
    ConnType* EndHere = nullptr;
    bool Wake = false;
    bool End = false;
    {
      std::lock_guard<std::mutex> Guard(Lock_);
      Lent_.erase(Job);
      if (LoopRunning_ && Job->Generation == Generation_) {
        Back_.push_back(Job);
        Wake = true;
      } else {
        EndHere = Job;  // the server stopped meanwhile: the connection is this worker's
      }
      Job = nullptr;
      if (Stopping_ || Worker.Exit) {
        End = true;
      } else if (!Queue_.empty()) {
        Job = Queue_.front();
        Queue_.pop_front();
      } else {
        Spare = IdleWorkers_.size() >= Options_.ThreadCacheSize;
        End = Spare && Options_.SpareThreadIdleMs == 0;
        if (!End) {
          IdleWorkers_.push_back(&Worker);
        }
      }
    }
    if (Wake) {
      WakeLoop();
    }
    if (EndHere != nullptr) {
      try {
        if (!EndHere->Close) {
          AppendLogRow(0, EndHere->ThreadNumber, EndHere->Client, "Keep-Alive:Disconect", "", "", 0,
                       "", "");
        }
        LogSocketDisconnect(EndHere->ThreadNumber, EndHere->Client, "");
      } catch (...) {
      }
      delete EndHere;
    }
    if (End) {
      break;
    }
  }
  Worker.Thread.reset();  // "Thread end", on the thread that ends
  std::lock_guard<std::mutex> Guard(Lock_);
  Finished_.push_back(&Worker);
}

bool HTTPWebServServerSocketClass::WaitAsSpare(WorkerType& Worker) {
  if (Worker.Wake.WaitFor(Options_.SpareThreadIdleMs)) {
    return true;
  }
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    const auto It = std::find(IdleWorkers_.begin(), IdleWorkers_.end(), &Worker);
    if (It != IdleWorkers_.end()) {
      IdleWorkers_.erase(It);
      return false;
    }
  }
  // Chosen for a request as its time ran out: the wake-up is on its way.
  Worker.Wake.Wait();
  return true;
}

HTTPWebServStartResult HTTPWebServStart(HTTPWebServServerSocketClass& Server, std::uint16_t Port,
                                        std::string& ErrorText) {
  ErrorText.clear();
  ThreadNumberCounter = 0;
  AppendLogRow(0, 0, "", "Server start", "", "", 0, "", "");
  try {
    Server.Activate(Port);
    return HTTPWebServStartResult::Started;
  } catch (const platform::SocketError& Error) {
    ErrorText = Error.what();
    Server.Deactivate();
    AppendLogRow(0, 0, "", "Server stop: Start failed (app)", "", "", 0, "", "");
    return HTTPWebServStartResult::FailedApp;
  } catch (...) {
    ErrorText = "Failed to start server";
    Server.Deactivate();
    AppendLogRow(0, 0, "", "Server stop: Start failed (gen)", "", "", 0, "", "");
    return HTTPWebServStartResult::FailedGen;
  }
}

void HTTPWebServStop(HTTPWebServServerSocketClass& Server) {
  AppendLogRow(0, 0, "", "Server shutdown", "", "", 0, "", "");
  Server.Deactivate();
  AppendLogRow(0, 0, "", "Server stop", "", "", 0, "", "");
}
