#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/Socket.h"

namespace platform {

// A listening TCP socket (IPv4) with its own accept thread. Address reuse is on, so a port
// that was just closed can be opened again at once. Accepted connections send small segments
// at once (TCP_NODELAY, inherited from the listening socket).
class TcpListener {
 public:
  // Called on the accept thread for every accepted connection; it takes the socket over.
  using AcceptHandler = std::function<void(SocketHandle Connection)>;
  // The same, with the peer's address as the accept gave it.
  using PeerAcceptHandler = std::function<void(SocketHandle Connection, const SocketAddress& Peer)>;
  // Called on the accept thread about every TickMs while no connection arrives.
  using TickHandler = std::function<void()>;

  TcpListener() = default;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Binds Address ("" or "0.0.0.0": every interface) and Port (0: a free port the system
  // picks) and listens. Throws SocketError; the listener stays closed then.
  void Open(const std::string& Address, std::uint16_t Port, int Backlog = 1024);
  bool IsOpen() const { return Socket_.IsValid(); }
  // The listening socket, for an owner that also takes connections from it; -1 when closed.
  int Get() const { return Socket_.Get(); }
  // The port actually bound.
  std::uint16_t Port() const { return Port_; }

  // Accepted connections are non-blocking: their owner waits for them itself. Set before Start.
  void SetNonBlockingConnections(bool On) { NonBlocking_ = On; }

  // Starts the accept thread. The handlers run only on that thread.
  void Start(AcceptHandler OnAccept, TickHandler OnTick = {}, int TickMs = 1000);
  void Start(PeerAcceptHandler OnAccept, TickHandler OnTick = {}, int TickMs = 1000);
  // Stops the accept thread (waiting for a handler that runs) and closes the socket.
  void Close();

 private:
  void AcceptLoop(PeerAcceptHandler OnAccept, TickHandler OnTick, int TickMs);

  SocketHandle Socket_;
  SocketHandle WakeRead_;
  SocketHandle WakeWrite_;
  std::uint16_t Port_ = 0;
  std::thread Thread_;
  std::atomic<bool> Stopping_{false};
  bool NonBlocking_ = false;
};

}  // namespace platform
