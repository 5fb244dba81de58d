#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HTTPStream.h"
#include "platform/net/Socket.h"

// The byte stream of one client connection, both the input and the output of the HTTP library.
// Reads are buffered: bytes that arrive after a request head stay here for its body or for the
// next pipelined request. Writes are gathered too, so that a reply's head and body leave in one
// call: Flush sends them, and so does every wait for input. Reads and writes fail (0 bytes)
// after the time-out, when the peer is gone, or when the socket fails; a write that is gathered
// counts as written, and a later failure to send it ends the connection. A call waits for the
// socket only when it would block, so the socket may be non-blocking (and must be, for a file
// body to be bounded by the time-out). The stream does not own the socket.
class HTTPWebServStreamSocketClass : public HTTPInStreamClass, public HTTPOutStreamClass {
 public:
  using Clock = std::chrono::steady_clock;

  // The peer is asked of the socket; a socket without one is not connected.
  HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs);
  // The peer as the accept gave it.
  HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs,
                               const platform::SocketAddress& Peer);
  // The same, with bytes the server's event loop read from the socket already: they are read
  // first, before anything else the socket brings.
  HTTPWebServStreamSocketClass(int Socket, std::uint32_t TimeoutMs,
                               const platform::SocketAddress& Peer, const std::string& Read);
  HTTPWebServStreamSocketClass(const HTTPWebServStreamSocketClass&) = delete;
  HTTPWebServStreamSocketClass& operator=(const HTTPWebServStreamSocketClass&) = delete;
  ~HTTPWebServStreamSocketClass() override;

  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  // The bytes buffered here and those waiting in the socket, without waiting or reading.
  std::uint32_t Available() override;
  // The time-out of later reads and writes; only while connected.
  virtual void SetTimeout(std::uint32_t Ms);
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override;
  // A small file part is gathered like any write; a larger one follows what was gathered
  // straight from the file (sendfile), without passing through this process's memory.
  std::uint32_t WriteFile(int File, std::uint64_t Offset, std::uint32_t Count) override;
  // Sends what Write gathered; false when it could not all be sent.
  virtual bool Flush();
  // False once a read found the end of the stream or a read or write failed; WaitForData
  // also notices a peer that closed.
  virtual bool IsConnected();
  // Shuts down the sending direction.
  virtual void Shutdown();
  // True when bytes are buffered or the socket becomes readable within Ms (also when it is
  // readable because the peer closed; IsConnected then gives false). The wait is a blocking
  // receive: the socket is made blocking from then on, with its reads and file bodies bounded
  // by the socket's own time-outs; the stream makes it non-blocking again when it ends.
  virtual bool WaitForData(std::uint32_t Ms);
  virtual HTTPInStreamClass* GetInStream();
  HTTPOutStreamClass* GetOutStream();

  // A point in time after which no read waits any longer (none: only the time-out counts);
  // it bounds the time a whole request head may take.
  void SetReadDeadline(std::optional<Clock::time_point> Deadline);
  // Reads that ended without data (time-out, deadline, end of stream or failure).
  std::uint64_t GetReadFailureCount() const { return ReadFailures_; }
  // After Shutdown: reads and drops what the peer still sends, until it closes or Ms pass, so
  // that closing the socket does not reset a reply the peer has not read yet.
  void DrainBeforeClose(std::uint32_t Ms);
  // True when nothing the peer sent waits unread, here or in the socket: closing then resets
  // nothing.
  bool NothingUnread();
  // Bytes read from the socket that no read has taken yet.
  std::size_t GetBufferedCount() const { return End_ - Begin_; }
  // Those bytes, taken out of the stream (for the next request on the connection).
  std::string TakeBuffered();

  // Asked of the socket on first use: most connections never need it.
  const std::string& GetLocalAddress() const;
  std::uint16_t GetLocalPort() const;
  const std::string& GetRemoteAddress() const { return RemoteAddress_; }
  std::uint16_t GetRemotePort() const { return RemotePort_; }

 private:
  int WaitMs() const;
  bool Fill();
  // One receive into the empty buffer without waiting: 1 bytes came, 0 the peer closed or the
  // socket failed (Connected_ is then false), -1 nothing there yet.
  int TryReceive();
  // Waits until the socket takes more bytes, no longer than a write may take; false when it
  // did not.
  bool WaitWritable();
  // Sends the gathered bytes and then Count bytes of Data, in as few calls as the socket takes.
  // More: more bytes follow at once, so the last segment may wait for them.
  bool SendGathered(const unsigned char* Data, std::size_t Count, bool More = false);
  // Count bytes of File from Offset: the bytes sent; fewer when the file ended or sending failed.
  std::uint32_t SendFileBytes(int File, std::uint64_t Offset, std::uint32_t Count);
  // Makes the socket blocking (remembering to undo it); false when that failed.
  bool MakeBlocking();
  // Sets a socket time-out (SO_RCVTIMEO, SO_SNDTIMEO) unless Set holds it already.
  bool SetSocketTimeout(int Option, std::uint32_t Ms, std::uint32_t& Set);
  // Waits for data in one blocking receive: true when it came or the connection ended; false
  // when the wait is to go on by poll, for the Ms left (0 when the time passed).
  bool WaitByReceive(std::uint32_t& Ms);

  int Socket_;
  std::uint32_t TimeoutMs_;
  std::optional<Clock::time_point> Deadline_;
  bool Connected_;
  std::unique_ptr<unsigned char[]> Buffer_;
  std::size_t Begin_ = 0;
  std::size_t End_ = 0;
  std::vector<unsigned char> Out_;  // gathered, not yet sent
  std::uint64_t ReadFailures_ = 0;
  bool Blocking_ = false;               // known to be blocking; until then taken as non-blocking
  bool MadeBlocking_ = false;           // made blocking here: non-blocking again at the end
  std::uint32_t ReceiveTimeoutMs_ = 0;  // the socket time-outs as set here; 0: not set
  std::uint32_t SendTimeoutMs_ = 0;
  void ReadLocalAddress() const;
  mutable bool LocalRead_ = false;
  mutable std::string LocalAddress_;
  mutable std::uint16_t LocalPort_ = 0;
  std::string RemoteAddress_;
  std::uint16_t RemotePort_ = 0;
};
