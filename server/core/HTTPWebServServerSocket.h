#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "http/HTTPInfoLog.h"
#include "platform/net/TcpListener.h"
#include "server/core/HTTPProc.h"
#include "server/core/HTTPWebServThread.h"
#include "server/core/HTTPWebServTrustedProxies.h"

// The server's listening socket, its event loop and its workers. One thread, the event loop,
// waits on every connection at once (epoll): it accepts, reads request heads and forms while they
// come, each into a buffer of what has arrived, and keeps connections alive between requests.
// A whole request goes to a worker, a thread of a bounded pool (an idle one from the thread
// cache, or a new one); the worker answers it and gives the connection back to the loop, which
// drops the rest of a body nobody read as it comes. So a connection costs a thread only while a
// whole request is at work, and an idle or trickling one costs its socket and its buffer.
// Room: an address may hold MaxConnectionsPerAddress connections (a trusted balancer any number),
// and at that limit its own idle connection goes first; the head, body and keep-alive time-outs
// end connections that wait too long; and only at MaxConnections the idle connection that has
// brought the least for the time it has waited is closed for a new one, never one younger than a
// second while an older one can go. A connection that cannot be taken is answered "503 Service
// Unavailable" and closed (row "Connect:Refused"). Deactivate ends every connection and joins the
// workers that end within the stop time-out (HTTPWebServTimeoutsType::StopMs); one held up longer
// (inside the database) is joined once it ends. Destruction deactivates and joins every thread, so
// destroy this object before the processor and the log it was given.
class HTTPWebServServerSocketClass {
 public:
  struct OptionsType {
    std::string Address;                   // "": every interface
    std::uint32_t MaxConnections = 20000;  // connections held at once
    // Connections one peer address may hold at once. A browser keeps a few; many employees
    // behind one NAT or proxy share its address. A trusted balancer is not bounded by it.
    std::uint32_t MaxConnectionsPerAddress = 256;
    std::uint32_t ThreadCacheSize = 10;  // idle workers kept for reuse
    // A worker idle beyond the cache ends once it has had no request for this long: under a
    // steady stream of requests, workers are not ended and made again by the moment.
    std::uint32_t SpareThreadIdleMs = 2000;
    // Workers at most; whole requests beyond them wait for one in turn. A worker still writes
    // its reply itself, so a peer that reads nothing holds one until the write time-out: the
    // pool is kept well above what a few addresses at their limit can hold this way (eight of
    // them to fill it, as the thread-per-connection server needed), and a worker made only when
    // a request needs it costs nothing while the server is quiet.
    std::uint32_t MaxThreads = 2048;
    std::size_t StackSize = 1024 * 1024;  // of each worker
    // The balancers in front of the server: their connections are bounded only by the cap, and
    // the client they name is the address of every rule, row and page.
    HTTPWebServTrustedProxiesClass TrustedProxies{};
  };

  HTTPWebServServerSocketClass();
  HTTPWebServServerSocketClass(const HTTPWebServServerSocketClass&) = delete;
  HTTPWebServServerSocketClass& operator=(const HTTPWebServServerSocketClass&) = delete;
  ~HTTPWebServServerSocketClass();

  // Set while inactive; the workers use them.
  void SetProcessor(HTTPProcClass* Processor);
  void SetLog(HTTPInfoLogClass* Log);
  void SetOptions(const OptionsType& Options);

  // Listens on Port (0: a free port). Throws platform::SocketError, staying inactive.
  void Activate(std::uint16_t Port);
  void Deactivate();
  bool IsActive() const;
  std::uint16_t GetPort() const;
  // Connections held (a whole request at work or waiting for a worker included).
  std::uint32_t GetConnectionCount();
  // Connections waiting for their peers among them (they may be closed to make room).
  std::uint32_t GetIdleConnectionCount();
  // Workers alive (idle ones included).
  std::uint32_t GetThreadCount();

 private:
  using Clock = std::chrono::steady_clock;
  struct ConnType;
  struct WorkerType;

  void Loop();
  // Accepts what waits on the listening socket.
  void AcceptAll();
  void OnAccept(platform::SocketHandle Socket, const platform::SocketAddress& Peer);
  // Counts a new connection of the address in, closing an idle connection to make room where
  // the address or the server is at its limit; false when none could go.
  bool Admit(const std::string& Address, bool Trusted);
  // A trusted balancer's PROXY line at the start of the connection: the connection is the
  // client's from then on. False when the connection ended (a bad line, or no room for it).
  bool TakeProxyLine(ConnType& Conn);
  // Closes the idle connection that has brought the least for the time it has waited (of the
  // address only, when one is given); false when there is none.
  bool CloseIdle(const std::string* Address);
  // What came on a connection the loop waits on; the connection may end or go to a worker.
  void OnReadable(ConnType& Conn);
  // Looks whether the bytes that came make a whole request, and hands it over then.
  void Advance(ConnType& Conn);
  void OnTimer(ConnType& Conn);
  void SetTimer(ConnType& Conn, Clock::time_point At);
  // The loop waits for the connection's peer (again).
  void Wait(ConnType& Conn, bool Registered);
  void Dispatch(ConnType& Conn);
  // A connection given back by a worker.
  void Returned(ConnType* Conn);
  // Ends a connection the loop holds: Event (a row before "Disconnect", none when empty),
  // then the close, after reading what the peer still sends when Linger.
  void End(ConnType& Conn, const char* Event, std::int32_t RequestNumber, bool Linger);
  void Forget(ConnType& Conn);
  // Answers a connection that could not be taken, and logs it.
  void Refuse(platform::SocketHandle Socket, const std::string& Address);
  // Under Lock_: makes a worker (its "Thread start" row) for Job (none: idle); null on failure.
  WorkerType* MakeWorker(ConnType* Job);
  void Serve(WorkerType& Worker);
  void ServeOne(WorkerType& Worker, ConnType& Conn);
  bool WaitAsSpare(WorkerType& Worker);
  static void* WorkerMain(void* Argument);
  void Reap();
  void WakeLoop();

  OptionsType Options_;
  HTTPProcClass* Processor_ = nullptr;
  HTTPInfoLogClass* Log_ = nullptr;
  platform::TcpListener Listener_;
  std::thread LoopThread_;
  int Epoll_ = -1;
  int WakeFd_ = -1;
  std::atomic<bool> Stopping_{false};

  // The loop's own: the connections it holds or lent to a worker, the addresses' counts, the
  // time-outs in order, connections lingering before their close.
  std::unordered_set<ConnType*> Conns_;
  std::vector<ConnType*> Graveyard_;  // closed this round; freed at its end
  std::unordered_map<std::string, std::uint32_t> Held_;
  std::set<std::pair<Clock::time_point, ConnType*>> Timers_;
  std::size_t Lingering_ = 0;
  std::atomic<std::uint32_t> Active_{0};
  std::atomic<std::uint32_t> Idle_{0};
  Clock::time_point LastTrim_;
  bool TrimDue_ = false;

  // Shared with the workers.
  std::mutex Lock_;
  std::list<WorkerType> Workers_;
  std::vector<WorkerType*> IdleWorkers_;
  std::vector<WorkerType*> Finished_;
  std::deque<ConnType*> Queue_;         // whole requests waiting for a worker
  std::vector<ConnType*> Back_;         // connections given back, for the loop
  std::unordered_set<ConnType*> Lent_;  // connections at a worker or waiting for one
  bool LoopRunning_ = false;
  unsigned Generation_ = 0;  // counts the starts
  std::int32_t LastThreadNumber_ = 0;
};

// True on a worker whose server is being stopped: its connection is being closed, and nothing
// more is to be done for it (an application page checks it once it may run).
bool HTTPWebServStopRequested();

enum class HTTPWebServStartResult {
  Started,
  FailedApp,  // the socket could not listen; the error text is the system's
  FailedGen,  // any other failure; the error text is "Failed to start server"
};

// The Start command: thread numbers begin again at 1, the row "Server start", then the
// listening socket on Port; a failure deactivates it and writes "Server stop: Start failed
// (app)" or "(gen)".
HTTPWebServStartResult HTTPWebServStart(HTTPWebServServerSocketClass& Server, std::uint16_t Port,
                                        std::string& ErrorText);
// The Stop command: "Server shutdown", every connection ended, "Server stop".
void HTTPWebServStop(HTTPWebServServerSocketClass& Server);
