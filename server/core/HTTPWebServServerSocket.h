#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/HTTPInfoLog.h"
#include "platform/net/TcpListener.h"
#include "server/core/HTTPProc.h"
#include "server/core/HTTPWebServThread.h"

// The server's listening socket with its connection threads. Every accepted connection is
// served by a connection thread: an idle one from the thread cache, or a new one; a thread that
// ends a connection takes a connection already waiting itself, and a thread idle beyond the
// cache ends when no connection comes for it within a short while. Open connections are capped,
// in all and per peer address, and the last tenth below the cap (at most what one address may not
// take) is kept for addresses that hold only a few. Idle connections never keep a whole request
// out: a connection is idle while it waits for its peer (kept alive between requests, with no
// request yet or only part of its head, a form or a body to drain still coming). When the server
// is full, an idle connection of an address over its fair share is closed to make room, the one
// that has brought the least for the time it has waited, and an address at its own limit has
// such a connection of its own closed; only connections whose whole request is being served
// count against the limits in the end. A connection that cannot be taken even so is answered "503
// Service Unavailable" and closed (row "Connect:Refused"). Deactivate closes the listening socket,
// ends every connection and joins the threads that end within the stop time-out
// (HTTPWebServTimeoutsType::StopMs); a thread held up longer (inside the database) is joined once
// it ends. Destruction deactivates and joins every thread, so destroy this object before the
// processor and the log it was given.
class HTTPWebServServerSocketClass {
 public:
  struct OptionsType {
    std::string Address;                  // "": every interface
    std::uint32_t MaxConnections = 2000;  // connections served at once
    // Connections one peer address may hold at once. A browser keeps a few; many employees
    // behind one NAT or proxy share its address, and a load balancer in front of the server
    // needs about the whole cap.
    std::uint32_t MaxConnectionsPerAddress = 256;
    std::uint32_t ThreadCacheSize = 10;  // idle connection threads kept for reuse
    // A thread idle beyond the cache ends once it has had no connection for this long: under a
    // steady stream of short connections, threads are not ended and made again by the moment.
    std::uint32_t SpareThreadIdleMs = 2000;
    std::size_t StackSize = 1024 * 1024;  // of each connection thread
  };

  HTTPWebServServerSocketClass();
  HTTPWebServServerSocketClass(const HTTPWebServServerSocketClass&) = delete;
  HTTPWebServServerSocketClass& operator=(const HTTPWebServServerSocketClass&) = delete;
  ~HTTPWebServServerSocketClass();

  // Set while inactive; the connection threads use them.
  void SetProcessor(HTTPProcClass* Processor);
  void SetLog(HTTPInfoLogClass* Log);
  void SetOptions(const OptionsType& Options);

  // Listens on Port (0: a free port). Throws platform::SocketError, staying inactive.
  void Activate(std::uint16_t Port);
  void Deactivate();
  bool IsActive() const;
  std::uint16_t GetPort() const;
  // Connections being served, and connection threads alive (idle ones included).
  std::uint32_t GetConnectionCount();
  // Connections waiting for their peers among them (they may be closed to make room).
  std::uint32_t GetIdleConnectionCount();
  std::uint32_t GetThreadCount();

 private:
  friend bool HTTPWebServConnectionIdle(bool Idle, bool SinceRequestBegan, std::size_t Unread);
  friend void HTTPWebServNoteReceived(std::size_t Count);
  struct WorkerType;
  // The connections of one peer address.
  struct AddressType {
    std::uint32_t Held = 0;
    std::list<WorkerType*> Idle;  // its idle connections, the longest waiting first
  };

  void OnAccept(platform::SocketHandle Connection, const platform::SocketAddress& Peer);
  // Under Lock_: counts a new connection of the address in, closing an idle connection to make
  // room where the address holds its share already, or the cap is near and the address is not
  // one of those holding a few; false when no idle connection could be closed for it.
  bool Admit(const std::string& Address);
  // Under Lock_: closes an idle connection to make room for a new one of the address: of the
  // address itself (OwnOnly, or when it would hold more than its fair share), or of an address
  // over its fair share holding at least as many as it will; only when none of those has one, a
  // connection with nothing of a request sent, or a begun request of an address within its share
  // holding more than it will. Of those, the one that has brought the least for the time it has
  // waited. False when there is none.
  bool CloseIdle(const std::string& Address, bool OwnOnly);
  // Under Lock_: the bytes that came from the worker's peer since its wait began, as the system
  // counts them on the socket: those its thread has read, those it took and has still to count,
  // and those waiting to be read.
  static std::uint64_t CameSince(const WorkerType& Worker);
  // Under Lock_: counts an ended connection of the address out.
  void Leave(const std::string& Address);
  // Under Lock_: the worker's connection waits for its peer since Since (it may be closed for
  // room), or a whole request is being served on it. False when it was closed for room meanwhile
  // and is to end.
  bool SetIdle(WorkerType& Worker, bool Idle, std::chrono::steady_clock::time_point Since = {});
  // Logs a connection that was closed unserved; a failing log changes nothing.
  static void NoteRefused(const std::string& Address);
  // Answers a connection that could not be taken, and logs it; a failing log changes nothing.
  void Refuse(platform::SocketHandle Connection, const std::string& Address);
  // Closes the refused connections that are done (their peers closed, or their time is up).
  void CloseRefused(bool All);
  void Reap();
  void Serve(WorkerType& Worker);
  // The idle wait of a thread beyond the cache: true when a connection was handed to it, false
  // when none came within SpareThreadIdleMs and the thread is to end.
  bool WaitAsSpare(WorkerType& Worker);
  // A connection waiting on the listening socket, taken without waiting; none when none waits.
  platform::SocketHandle TakeWaitingConnection(platform::SocketAddress& Peer);
  static void* WorkerMain(void* Argument);

  OptionsType Options_;
  HTTPProcClass* Processor_ = nullptr;
  HTTPInfoLogClass* Log_ = nullptr;
  platform::TcpListener Listener_;
  std::mutex Lock_;
  std::list<WorkerType> Workers_;
  std::vector<WorkerType*> Idle_;
  std::vector<WorkerType*> Finished_;
  std::uint32_t Active_ = 0;
  std::unordered_map<std::string, AddressType> Addresses_;
  // Refused connections, answered and shut for sending, read until their peers close.
  struct RefusedType {
    platform::SocketHandle Connection;
    std::chrono::steady_clock::time_point Until;
  };
  std::mutex RefusedLock_;
  std::list<RefusedType> Refused_;
  std::atomic<bool> Stopping_{false};
  // The heap last given back, and threads ended since (the accept thread's).
  std::chrono::steady_clock::time_point LastTrim_;
  bool TrimDue_ = false;
  std::atomic<std::size_t> FinishedCount_{0};  // Finished_.size(), read without the lock
  // The listening socket as connection threads use it; -1 once deactivating. Shared while a
  // thread takes a connection from it, exclusive while it is set.
  std::shared_mutex ListenLock_;
  int ListenSocket_ = -1;
};

// True on a connection thread whose server is being stopped: its connection is being closed,
// and nothing more is to be done for it (an application page checks it once it may run).
bool HTTPWebServStopRequested();
// On a connection thread: its connection now waits for its peer (Idle true: for a request, of
// which Unread bytes were read already, or, SinceRequestBegan, for the rest of the request being
// served, as it has since the wait for that request's head began; it may be closed to make room
// for another, the longest waiting first), or a whole request is being served on it. False when
// the connection was closed to make room and is to end. True off the server's threads.
bool HTTPWebServConnectionIdle(bool Idle, bool SinceRequestBegan = false, std::size_t Unread = 0);

// On a connection thread: Count bytes came from its peer (what a waiting connection brings tells
// which one gives way first). Nothing off the server's threads.
void HTTPWebServNoteReceived(std::size_t Count);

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
