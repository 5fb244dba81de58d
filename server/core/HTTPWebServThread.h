#pragma once

#include <cstdint>
#include <string>

#include "http/HTTPHeaderLine.h"
#include "http/HTTPInfoLog.h"
#include "http/HTTPOutResponce.h"
#include "platform/net/Socket.h"
#include "server/core/HTTPProc.h"
#include "server/core/HTTPWebServStreamSocket.h"

// One connection thread's work: it reads request heads one after the other from a connection,
// hands each request with its default response to the processor, keeps the connection alive
// where both sides asked for it and the reply is framed, and logs every event. The server's
// listening socket runs it on a thread of its own and may reuse it for later connections.
class THTTPWebServThread {
 public:
  // Takes the next thread number, counts the thread and logs "Thread start". Runs on the
  // accept thread before the connection thread begins.
  THTTPWebServThread(HTTPInfoLogClass* Log, HTTPProcClass* Processor);
  THTTPWebServThread(const THTTPWebServThread&) = delete;
  THTTPWebServThread& operator=(const THTTPWebServThread&) = delete;
  // Uncounts the thread and logs "Thread end".
  virtual ~THTTPWebServThread();

  // Serves one connection until it closes. The socket stays open; its owner closes it.
  virtual void ClientExecute(int Socket);
  // The same for a connection whose peer the accept already named.
  void ClientExecute(int Socket, const platform::SocketAddress& Peer);

  // Serves one whole request whose bytes the stream holds, read by the server's event loop
  // (Deadline bounds the reads of a head or form that is not whole after all); Served counts
  // the connection's requests. False when the connection stays open for the next request,
  // after DrainLeft more bytes of this one's body are dropped; true when it is to close, having
  // its sending side shut down first where the peer may still send (Linger).
  bool ServeWhole(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served,
                  HTTPWebServStreamSocketClass::Clock::time_point Deadline,
                  std::uint32_t& DrainLeft, bool& Linger);

  std::int32_t GetThreadNumber() const { return ThreadNumber; }

 private:
  void Serve(HTTPWebServStreamSocketClass& Stream);
  // Steps of one request; true when the connection is done.
  bool ServeRequest(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served);
  // Reads the head and answers it; DrainLeft: the body left unread is drained by the caller.
  bool Answer(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served,
              HTTPWebServStreamSocketClass::Clock::time_point Deadline, std::uint32_t* DrainLeft);
  // Drops what the stream holds of the body the processor left unread; DrainLeft the rest.
  // False when the rest is too long to drain and the connection must close.
  bool DrainBuffered(HTTPInRequestClass& Request, HTTPWebServStreamSocketClass& Stream,
                     std::uint32_t& DrainLeft);
  // Reads and drops the part of a request body the processor left unread, so that it is not
  // taken for the next head; false when that could not be done and the connection must close.
  bool DrainBody(HTTPInRequestClass& Request, HTTPWebServStreamSocketClass& Stream);

  std::int32_t ThreadNumber;
  HTTPInfoLogClass* Log;
  HTTPProcClass* Processor;
  // The last request asked for the connection to close and carried no body.
  bool ClientAskedClose = false;
};

// The thread's own error reply: the status line "HTTP/1.0 <Code> <reason>", no "Connection"
// field, a "text/plain" body of the reason and CR LF. 0, the head's failure code or -1.
int SendPlainErrorResponce(HTTPOutResponceClass& Responce, std::int32_t Code);
// "OK" for a simple (HTTP/0.9) status line, else the line's own reason text.
std::string HTTPResponceReasonText(const HTTPHeaderLineResponceClass& Line);

// The largest unread request body drained to keep a connection alive; a larger one closes it.
inline constexpr std::uint32_t HTTPWebServMaxDrainLength = 1024 * 1024;
