#include "server/core/HTTPWebServServerSocket.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <iterator>
#include <string>

#include "http/HTTPStatus.h"
#include "platform/base/FreedMemory.h"
#include "platform/net/Socket.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServOpenFileCache.h"
#include "server/core/HTTPWebServTimeouts.h"

namespace {

// The stop flag of the server whose connection this thread serves.
thread_local const std::atomic<bool>* CurrentStopFlag = nullptr;

// The reply to a connection that cannot be taken, as the connection thread's own error replies
// look.
const std::string& RefusedReply() {
  static const std::string Reply = [] {
    const std::string Body = HTTPStatusText(503) + "\r\n";
    return "HTTP/1.0 503 " + HTTPStatusText(503) +
           "\r\nContent-type: text/plain\r\nContent-length: " + std::to_string(Body.size()) +
           "\r\n\r\n" + Body;
  }();
  return Reply;
}

// Refused connections read until their peers close: more are closed at once.
constexpr std::size_t MaxRefusedLingering = 512;

// A thread's wake-up, raised by another thread. A POSIX semaphore sleeps in the kernel until it
// is raised or its time is up; the standard library's timed wait (GCC 12) polls instead, with
// yields and sleeps of up to 64 ms between looks.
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
  // False when it was not raised within Ms. Measured on the wall clock (sem_timedwait), which
  // the thread sanitizer knows as a hand-over, unlike sem_clockwait; a clock step only moves
  // when an idle thread ends.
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

}  // namespace

bool HTTPWebServStopRequested() {
  return CurrentStopFlag != nullptr && CurrentStopFlag->load();
}

namespace {
// The worker whose connection this thread serves.
thread_local void* CurrentWorker = nullptr;
}  // namespace

struct HTTPWebServServerSocketClass::WorkerType {
  HTTPWebServServerSocketClass* Owner = nullptr;
  std::list<WorkerType>::iterator Self;
  std::unique_ptr<THTTPWebServThread> Thread;
  pthread_t Handle{};
  platform::SocketHandle Connection;  // the connection being served; none while idle
  platform::SocketAddress Peer;       // its peer, as the accept gave it
  // Under the owner's lock: the connection waits for its peer (its place in its address's list
  // of idle connections, ordered by the time the wait began: IdleSince, kept while the request
  // is served), or it was closed to make room and is counted out already.
  bool Idle = false;
  bool Evicted = false;
  std::list<WorkerType*>::iterator IdleAt;
  std::chrono::steady_clock::time_point IdleSince;
  // Bytes read from the connection, and how many had come before its wait began (those the
  // requests before took): what it brought while it waited tells an upload that keeps sending
  // from a trickle.
  std::atomic<std::uint64_t> Received{0};
  std::uint64_t ReceivedAtWait = 0;
  std::atomic<bool> Exit{false};
  // Raised once a connection is handed over or the thread is to end: the accept thread wakes
  // exactly the thread it chose, and neither waits for the other on the shared lock.
  WakeType Wake;
};

HTTPWebServServerSocketClass::HTTPWebServServerSocketClass() = default;

bool HTTPWebServConnectionIdle(bool Idle, bool SinceRequestBegan, std::size_t Unread) {
  auto* Worker = static_cast<HTTPWebServServerSocketClass::WorkerType*>(CurrentWorker);
  if (Worker == nullptr) {
    return true;
  }
  const auto Now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> Guard(Worker->Owner->Lock_);
  if (Idle && !SinceRequestBegan) {
    // The bytes read already and not taken yet came for the request now awaited.
    const std::uint64_t Read = Worker->Received.load(std::memory_order_relaxed);
    Worker->ReceivedAtWait = Read - std::min<std::uint64_t>(Read, Unread);
  }
  // The wait for the request's head began at IdleSince, kept since.
  return Worker->Owner->SetIdle(*Worker, Idle, SinceRequestBegan ? Worker->IdleSince : Now);
}

void HTTPWebServNoteReceived(std::size_t Count) {
  auto* Worker = static_cast<HTTPWebServServerSocketClass::WorkerType*>(CurrentWorker);
  if (Worker != nullptr) {
    Worker->Received.fetch_add(Count, std::memory_order_relaxed);
  }
}

HTTPWebServServerSocketClass::~HTTPWebServServerSocketClass() {
  Deactivate();
  // The threads held up past the stop time-out own parts of this object.
  for (WorkerType& Worker : Workers_) {
    pthread_join(Worker.Handle, nullptr);
  }
  Workers_.clear();
}

void HTTPWebServServerSocketClass::SetProcessor(HTTPProcClass* Processor) {
  Processor_ = Processor;
}

void HTTPWebServServerSocketClass::SetLog(HTTPInfoLogClass* Log) {
  Log_ = Log;
}

void HTTPWebServServerSocketClass::SetOptions(const OptionsType& Options) {
  Options_ = Options;
}

void HTTPWebServServerSocketClass::Activate(std::uint16_t Port) {
  if (Listener_.IsOpen()) {
    return;
  }
  // Every connection holds a descriptor, and its thread keeps a few files open; leave room for
  // archives and the database.
  platform::RaiseOpenFileLimit(
      Options_.MaxConnections * (1UL + HTTPWebServOpenFileCacheClass::Capacity) + 512UL);
  Listener_.Open(Options_.Address, Port);
  // A connection's stream waits only when a call would block, and a file body sent from the
  // file must not block past the write time-out.
  Listener_.SetNonBlockingConnections(true);
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    Stopping_ = false;
  }
  {
    std::unique_lock<std::shared_mutex> Guard(ListenLock_);
    ListenSocket_ = Listener_.Get();
  }
  Listener_.Start(
      [this](platform::SocketHandle Connection, const platform::SocketAddress& Peer) {
        OnAccept(std::move(Connection), Peer);
      },
      [this] {
        Reap();
        CloseRefused(false);
      },
      100);
}

void HTTPWebServServerSocketClass::Deactivate() {
  {
    std::unique_lock<std::shared_mutex> Guard(ListenLock_);
    ListenSocket_ = -1;  // no connection thread takes a connection after this
  }
  Listener_.Close();  // no accept runs after this
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    Stopping_ = true;
    for (WorkerType& Worker : Workers_) {
      if (Worker.Connection.IsValid()) {
        // Wakes a thread blocked on its connection; it then ends like a closed connection.
        ::shutdown(Worker.Connection.Get(), SHUT_RDWR);
      }
      Worker.Exit = true;
      Worker.Wake.Raise();
    }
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
  // The listener is closed, so nothing else changes the list of workers now.
  std::vector<WorkerType*> Joined;
  for (WorkerType& Worker : Workers_) {
    if (pthread_timedjoin_np(Worker.Handle, nullptr, &Until) == 0) {
      Joined.push_back(&Worker);
    }
  }
  CloseRefused(true);
  std::lock_guard<std::mutex> Guard(Lock_);
  for (WorkerType* Worker : Joined) {
    Idle_.erase(std::remove(Idle_.begin(), Idle_.end(), Worker), Idle_.end());
    Finished_.erase(std::remove(Finished_.begin(), Finished_.end(), Worker), Finished_.end());
    Workers_.erase(Worker->Self);
  }
  FinishedCount_ = Finished_.size();
}

bool HTTPWebServServerSocketClass::IsActive() const {
  return Listener_.IsOpen();
}

std::uint16_t HTTPWebServServerSocketClass::GetPort() const {
  return Listener_.Port();
}

std::uint32_t HTTPWebServServerSocketClass::GetConnectionCount() {
  std::lock_guard<std::mutex> Guard(Lock_);
  return Active_;
}

std::uint32_t HTTPWebServServerSocketClass::GetIdleConnectionCount() {
  std::lock_guard<std::mutex> Guard(Lock_);
  std::uint32_t Count = 0;
  for (const auto& [Name, Address] : Addresses_) {
    Count += static_cast<std::uint32_t>(Address.Idle.size());
  }
  return Count;
}

std::uint32_t HTTPWebServServerSocketClass::GetThreadCount() {
  std::lock_guard<std::mutex> Guard(Lock_);
  return static_cast<std::uint32_t>(Workers_.size() - Finished_.size());
}

void HTTPWebServServerSocketClass::OnAccept(platform::SocketHandle Connection,
                                            const platform::SocketAddress& Peer) {
  if (FinishedCount_.load(std::memory_order_relaxed) > 0) {
    Reap();
  }
  std::unique_lock<std::mutex> Lock(Lock_);
  if (Stopping_) {
    return;
  }
  if (!Admit(Peer.Address)) {
    Lock.unlock();
    Refuse(std::move(Connection), Peer.Address);
    return;
  }
  if (!Idle_.empty()) {
    WorkerType* Worker = Idle_.back();
    Idle_.pop_back();
    Worker->Connection = std::move(Connection);
    Worker->Peer = Peer;
    Worker->Received = 0;
    Worker->ReceivedAtWait = 0;
    SetIdle(*Worker, true, std::chrono::steady_clock::now());
    Lock.unlock();
    Worker->Wake.Raise();
    return;
  }
  Lock.unlock();

  // A new connection thread; its constructor runs here, on the accept thread. When it cannot be
  // made (no memory, a log that fails), this connection closes and the server goes on.
  std::unique_ptr<THTTPWebServThread> Thread;
  WorkerType* Made = nullptr;
  try {
    Thread = std::make_unique<THTTPWebServThread>(Log_, Processor_);
    Lock.lock();
    WorkerType& Worker = Workers_.emplace_back();
    Worker.Owner = this;
    Worker.Self = std::prev(Workers_.end());
    Worker.Thread = std::move(Thread);
    Worker.Connection = std::move(Connection);
    Worker.Peer = Peer;
    Made = &Worker;
    SetIdle(Worker, true, std::chrono::steady_clock::now());
    Lock.unlock();
  } catch (...) {
    if (!Lock.owns_lock()) {
      Lock.lock();
    }
    if (Made != nullptr) {
      SetIdle(*Made, false);
      Made->Thread.reset();
      Connection = std::move(Made->Connection);
      Workers_.erase(Made->Self);
    }
    Leave(Peer.Address);
    Lock.unlock();
    // Nothing that throws follows its hand-over. The connection closes here; the half-made
    // thread object is freed.
    NoteRefused(Peer.Address);
    return;
  }
  WorkerType& Worker = *Made;

  pthread_attr_t Attributes;
  pthread_attr_init(&Attributes);
  pthread_attr_setstacksize(&Attributes, Options_.StackSize);
  const int Created = pthread_create(&Worker.Handle, &Attributes, &WorkerMain, &Worker);
  pthread_attr_destroy(&Attributes);
  if (Created != 0) {
    Lock.lock();
    SetIdle(Worker, false);
    if (!Worker.Evicted) {
      Leave(Peer.Address);
    }
    std::unique_ptr<THTTPWebServThread> Unused = std::move(Worker.Thread);
    Workers_.erase(Worker.Self);  // closes the connection
    Lock.unlock();
    Unused.reset();
    NoteRefused(Peer.Address);
  }
}

bool HTTPWebServServerSocketClass::Admit(const std::string& Address) {
  // A browser keeps up to six connections to a server: an address holding fewer than this many
  // may take the connections kept in reserve below the cap. No more is kept than one address
  // may not take: an address allowed the whole cap (a load balancer's) gets the whole cap.
  constexpr std::uint32_t FewConnections = 8;
  const std::uint32_t Reserve =
      std::min(Options_.MaxConnections / 10,
               Options_.MaxConnections -
                   std::min(Options_.MaxConnections, Options_.MaxConnectionsPerAddress));
  const auto Found = Addresses_.find(Address);
  const std::uint32_t Held = Found == Addresses_.end() ? 0 : Found->second.Held;
  if (Held >= Options_.MaxConnectionsPerAddress) {
    if (!CloseIdle(Address, true)) {
      return false;  // every connection of the address has a request in progress
    }
  } else if (Active_ >= Options_.MaxConnections ||
             (Active_ >= Options_.MaxConnections - Reserve && Held >= FewConnections)) {
    if (!CloseIdle(Address, false)) {
      return false;
    }
  }
  ++Addresses_[Address].Held;
  ++Active_;
  return true;
}

bool HTTPWebServServerSocketClass::CloseIdle(const std::string& Address, bool OwnOnly) {
  // The fair share of an address: the cap over the addresses holding connections, this one
  // counted in.
  const auto Found = Addresses_.find(Address);
  const std::uint64_t Sharers = Addresses_.size() + (Found == Addresses_.end() ? 1 : 0);
  const std::uint32_t After = (Found == Addresses_.end() ? 0 : Found->second.Held) + 1;
  const auto OverShare = [&](std::uint32_t Held) {
    return std::uint64_t{Held} * Sharers > Options_.MaxConnections;
  };
  // Whoever takes more than its share makes the room: its own connections, and those of addresses
  // over their share holding at least as many as it will (tier 1). Only when none of those waits,
  // a connection with nothing of a request sent yet, of any address, or a begun request of an
  // address within its share that holds more than it will (tier 2): a begun request of an
  // address within its share never gives way to one that would hold more.
  const bool AfterOver = OverShare(After);
  const auto Tier = [&](const std::string& Name, const AddressType& Item, bool Begun) {
    if (Name == Address) {
      return OwnOnly || AfterOver ? 1 : 0;
    }
    if (OwnOnly) {
      return 0;
    }
    if (Item.Held >= After && OverShare(Item.Held)) {
      return 1;
    }
    return !Begun || (!AfterOver && Item.Held > After) ? 2 : 0;
  };
  // Within a tier, the connection that has brought the least for the time it has waited: one
  // that waits for a request with nothing of it sent first, then a byte a minute before an upload
  // that keeps sending; of equals, that of the address holding the most, then the oldest.
  const auto Now = std::chrono::steady_clock::now();
  AddressType* From = nullptr;
  WorkerType* Victim = nullptr;
  int VictimTier = 0;
  double VictimRate = 0;
  for (auto& [Name, Item] : Addresses_) {
    for (WorkerType* Worker : Item.Idle) {
      // Counted over a second at least: a connection that has just sent its first bytes has not
      // shown a rate yet.
      const double Age = std::chrono::duration<double>(Now - Worker->IdleSince).count();
      const auto Goes = [&](std::uint64_t Brought, int& WorkerTier, double& WorkerRate) {
        WorkerTier = Tier(Name, Item, Brought > 0);
        WorkerRate = static_cast<double>(Brought) / std::max(Age, 1.0);
        return WorkerTier != 0 &&
               (Victim == nullptr || WorkerTier < VictimTier ||
                (WorkerTier == VictimTier &&
                 (WorkerRate < VictimRate ||
                  (WorkerRate == VictimRate &&
                   (Item.Held > From->Held ||
                    (Item.Held == From->Held && Worker->IdleSince < Victim->IdleSince))))));
      };
      // What its thread has counted is at most what came: only a connection that would go even
      // so is asked of the system. The thread counts the bytes it took from the socket only
      // after taking them, while a thread the processor left between the two has them neither
      // in the socket nor in its count: an upload whose thread was interrupted there would pass
      // for a connection with nothing sent.
      int WorkerTier = 0;
      double WorkerRate = 0;
      if (!Goes(Worker->Received.load(std::memory_order_relaxed) - Worker->ReceivedAtWait,
                WorkerTier, WorkerRate) ||
          !Goes(CameSince(*Worker), WorkerTier, WorkerRate)) {
        continue;
      }
      From = &Item;
      Victim = Worker;
      VictimTier = WorkerTier;
      VictimRate = WorkerRate;
    }
  }
  if (Victim == nullptr) {
    return false;
  }
  From->Idle.erase(Victim->IdleAt);
  Victim->Idle = false;
  Victim->Evicted = true;
  // Its thread wakes from the wait for its peer and ends the connection.
  ::shutdown(Victim->Connection.Get(), SHUT_RDWR);
  Leave(Victim->Peer.Address);
  return true;
}

std::uint64_t HTTPWebServServerSocketClass::CameSince(const WorkerType& Worker) {
  const std::uint64_t Counted =
      Worker.Received.load(std::memory_order_relaxed) - Worker.ReceivedAtWait;
  tcp_info Info{};
  socklen_t Length = sizeof(Info);
  if (::getsockopt(Worker.Connection.Get(), IPPROTO_TCP, TCP_INFO, &Info, &Length) != 0 ||
      Length < offsetof(tcp_info, tcpi_bytes_received) + sizeof(Info.tcpi_bytes_received)) {
    return Counted;
  }
  // The system counts the peer's close as a byte: a waiting connection past the established
  // state is taken to have had its peer close. One whose own thread began the close (it waits
  // for the peer's last bytes) or whose peer reset it counts a byte short; it is ending anyway.
  // (The names of the states come with glibc's header, whose tcp_info lacks the count.)
  constexpr std::uint8_t Established = 1;  // TCP_ESTABLISHED
  std::uint64_t Came = Info.tcpi_bytes_received;
  if (Info.tcpi_state != Established && Came > 0) {
    --Came;
  }
  return std::max(Counted, Came - std::min(Came, Worker.ReceivedAtWait));
}

bool HTTPWebServServerSocketClass::SetIdle(WorkerType& Worker, bool Idle,
                                           std::chrono::steady_clock::time_point Since) {
  if (Worker.Evicted) {
    return false;
  }
  if (Worker.Idle == Idle) {
    return true;
  }
  const auto Found = Addresses_.find(Worker.Peer.Address);
  if (Found == Addresses_.end()) {
    return true;  // not counted in (a connection handed over outside the count)
  }
  if (Idle) {
    // Mostly the newest: the rest of a request is waited for as of the request's start, which
    // is later than that of most connections waiting already.
    std::list<WorkerType*>& List = Found->second.Idle;
    auto At = List.end();
    while (At != List.begin() && (*std::prev(At))->IdleSince > Since) {
      --At;
    }
    Worker.IdleSince = Since;
    Worker.IdleAt = List.insert(At, &Worker);
  } else {
    Found->second.Idle.erase(Worker.IdleAt);
  }
  Worker.Idle = Idle;
  return true;
}

void HTTPWebServServerSocketClass::Leave(const std::string& Address) {
  --Active_;
  const auto Found = Addresses_.find(Address);
  if (Found != Addresses_.end() && --Found->second.Held == 0) {
    Addresses_.erase(Found);
  }
}

void HTTPWebServServerSocketClass::Refuse(platform::SocketHandle Connection,
                                          const std::string& Address) {
  // The reply fits an empty send buffer: it goes out at once or not at all. Whatever the peer
  // sends is read afterwards, so that the close resets nothing the peer has still to read.
  const std::string& Reply = RefusedReply();
  if (::send(Connection.Get(), Reply.data(), Reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
      static_cast<ssize_t>(Reply.size())) {
    ::shutdown(Connection.Get(), SHUT_WR);
    const auto Until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(HTTPWebServGetTimeouts().LingerMs);
    std::list<RefusedType> Dropped;
    {
      std::lock_guard<std::mutex> Guard(RefusedLock_);
      Refused_.push_back({std::move(Connection), Until});
      if (Refused_.size() > MaxRefusedLingering) {
        Dropped.splice(Dropped.end(), Refused_, Refused_.begin());
      }
    }
  }
  NoteRefused(Address);
}

void HTTPWebServServerSocketClass::CloseRefused(bool All) {
  std::list<RefusedType> Done;
  {
    std::lock_guard<std::mutex> Guard(RefusedLock_);
    const auto Now = std::chrono::steady_clock::now();
    for (auto It = Refused_.begin(); It != Refused_.end();) {
      bool Ended = All || Now >= It->Until;
      char Piece[4096];
      for (int Reads = 0; !Ended && Reads < 16; ++Reads) {
        const ssize_t Count = ::recv(It->Connection.Get(), Piece, sizeof(Piece), MSG_DONTWAIT);
        if (Count > 0) {
          continue;
        }
        Ended = Count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
      }
      const auto Next = std::next(It);
      if (Ended) {
        Done.splice(Done.end(), Refused_, It);
      }
      It = Next;
    }
  }
  // Closed here, outside the lock.
}

void HTTPWebServServerSocketClass::NoteRefused(const std::string& Address) {
  try {
    AppendLogRow(0, 0, Address, "Connect:Refused", "", "", 0, "", "");
  } catch (...) {
    // The log itself failed; the refusal stands.
  }
}

void* HTTPWebServServerSocketClass::WorkerMain(void* Argument) {
  auto* Worker = static_cast<WorkerType*>(Argument);
  // A connection thread sleeps and wakes once per request. As a batch thread it keeps its share
  // of the processor but does not preempt the thread whose send woke it: the ready connections
  // are served in turn instead of each wake-up costing a switch (and the peer on this machine a
  // preemption). Where the policy cannot be set, the thread runs as it was made.
  const sched_param Priority{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &Priority);
  Worker->Owner->Serve(*Worker);
  return nullptr;
}

platform::SocketHandle HTTPWebServServerSocketClass::TakeWaitingConnection(
    platform::SocketAddress& Peer) {
  std::shared_lock<std::shared_mutex> Guard(ListenLock_);
  if (ListenSocket_ < 0) {
    return {};
  }
  return platform::SocketAccept(ListenSocket_, Peer, true);
}

void HTTPWebServServerSocketClass::Serve(WorkerType& Worker) {
  // A new thread starts with its first connection already handed over.
  bool HasConnection = true;
  bool Spare = false;  // idle beyond the thread cache
  for (;;) {
    if (!HasConnection) {
      if (!Spare) {
        Worker.Wake.Wait();
      } else if (!WaitAsSpare(Worker)) {
        break;  // no connection came for it
      }
    }
    HasConnection = false;
    // The connection was set before the wake-up; it changes only on this thread from here on.
    if (!Worker.Connection.IsValid()) {
      break;  // woken to end
    }
    CurrentStopFlag = &Stopping_;
    CurrentWorker = &Worker;
    try {
      Worker.Thread->ClientExecute(Worker.Connection.Get(), Worker.Peer);
    } catch (...) {
      // A failure of one connection never ends the process.
    }
    CurrentStopFlag = nullptr;
    CurrentWorker = nullptr;
    // A thread neither waits idle nor ends while a connection waits: it takes that connection
    // itself, and the accept thread need not wake or make a thread for it. The connection
    // stays in the count of connections, in the place of the one that ended.
    platform::SocketHandle Next;
    platform::SocketAddress NextPeer;
    // A thread held past a stop keeps its exit flag through a new start: it takes nothing from
    // the new listener.
    if (!Stopping_ && !Worker.Exit) {
      Next = TakeWaitingConnection(NextPeer);
    }
    platform::SocketHandle Ended;
    bool Refused = false;
    bool End = false;
    {
      std::lock_guard<std::mutex> Guard(Lock_);
      Ended = std::move(Worker.Connection);  // closed below, outside the lock
      SetIdle(Worker, false);
      if (!Worker.Evicted) {
        Leave(Worker.Peer.Address);
      }
      Worker.Evicted = false;
      if (Next.IsValid()) {
        // The connection taken here is counted in as the accept thread counts it; one taken as
        // the server stopped is answered as a refused one, never closed unanswered.
        Refused = Stopping_ || Worker.Exit || !Admit(NextPeer.Address);
        if (!Refused) {
          Worker.Connection = std::move(Next);
          Worker.Peer = std::move(NextPeer);
          Worker.Received = 0;
          Worker.ReceivedAtWait = 0;
          HasConnection = true;
          SetIdle(Worker, true, std::chrono::steady_clock::now());
        }
      }
      if (!HasConnection) {
        Spare = Idle_.size() >= Options_.ThreadCacheSize;
        End = Stopping_ || Worker.Exit || (Spare && Options_.SpareThreadIdleMs == 0);
        if (!End) {
          Idle_.push_back(&Worker);
        }
      }
    }
    if (Refused) {
      Refuse(std::move(Next), NextPeer.Address);
    }
    if (End) {
      break;
    }
  }
  Worker.Thread.reset();  // "Thread end", on the thread that ends
  std::lock_guard<std::mutex> Guard(Lock_);
  Finished_.push_back(&Worker);
  ++FinishedCount_;
}

bool HTTPWebServServerSocketClass::WaitAsSpare(WorkerType& Worker) {
  if (Worker.Wake.WaitFor(Options_.SpareThreadIdleMs)) {
    return true;
  }
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    const auto It = std::find(Idle_.begin(), Idle_.end(), &Worker);
    if (It != Idle_.end()) {
      Idle_.erase(It);
      return false;
    }
  }
  // Chosen for a connection as its time ran out: the wake-up is on its way.
  Worker.Wake.Wait();
  return true;
}

void HTTPWebServServerSocketClass::Reap() {
  std::vector<WorkerType*> Done;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    Done.swap(Finished_);
    FinishedCount_ = 0;
  }
  for (WorkerType* Worker : Done) {
    pthread_join(Worker->Handle, nullptr);
    std::lock_guard<std::mutex> Guard(Lock_);
    Workers_.erase(Worker->Self);
  }
  // What the ended threads' connections held lies free in the heap's per-thread arenas, between
  // blocks still in use, where the heap gives nothing back by itself: after a crowd of
  // connections, such as requests begun and never finished, the server would keep its memory.
  // Given back here once threads have ended, at most once a second: it takes a walk over the
  // free blocks.
  TrimDue_ = TrimDue_ || !Done.empty();
  const auto Now = std::chrono::steady_clock::now();
  if (TrimDue_ && Now - LastTrim_ >= std::chrono::seconds(1)) {
    LastTrim_ = Now;
    TrimDue_ = false;
    platform::GiveBackFreedMemory();
  }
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
