#include "server/core/HTTPWebServThread.h"

#include <algorithm>
#include <chrono>

#include "http/HTTPDate.h"
#include "http/HTTPField.h"
#include "http/HTTPHeader.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPMethod.h"
#include "http/HTTPStatus.h"
#include "http/HTTPText.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServTimeouts.h"

namespace {

void SetThreadsPanel(std::int32_t Count) {
  SetStatusPanelText(HTTPWebServThreadsPanel, HTTPWebServThreadsPrefix + std::to_string(Count));
}

// The "Date" value of this second; formatted once a second per thread rather than per reply.
const std::string& DateNow() {
  thread_local std::time_t Second = -1;
  thread_local std::string Text;
  const std::time_t Now = HTTPTimeNow();
  if (Now != Second) {
    Text = HTTPFormatDate(Now, 1);
    Second = Now;
  }
  return Text;
}

// "HTTP/1.1 /a b?+3bytes": version, decoded path and the length of the query.
std::string RequestText(const HTTPHeaderLineRequestClass& Line) {
  std::string Text = "HTTP/" + std::to_string(Line.GetMajor()) + "." +
                     std::to_string(Line.GetMinor()) + " " + Line.GetDecodedPath();
  if (Line.HasQuery()) {
    Text += "?+" + std::to_string(Line.GetQueryLength()) + "bytes";
  }
  return HTTPStrTrim(Text);
}

// A reply the client can tell the end of without the connection closing: a "Content-length"
// that the body matches, or no body at all.
bool IsFramed(const HTTPInRequestClass& Request, HTTPOutResponceClass& Responce) {
  const bool Head = HTTPMethodIsHead(Request.GetHead().GetLine()->GetMethod());
  const std::uint32_t Written = Responce.GetBody()->GetCount();
  if (HTTPHeaderFieldListHas(Responce.GetHead().Fields, "Content-length")) {
    return Head ? Written == 0 : Written == Responce.GetContentLength();
  }
  return Written == 0 && (Head || HTTPStatusHasNoBody(Responce.GetHead().GetLine()->GetCode()));
}

// A request whose form body is left unread until a page that takes a form asks for it: a body
// sent to a static file or a page without a form is never parsed, only drained. The form must
// have come by the head's deadline, however slowly it trickles in (the server's event loop has
// read it whole before the request was handed over, unless its time ran out).
class HTTPWebServInRequestClass : public HTTPInRequestClass {
 public:
  HTTPWebServInRequestClass(HTTPWebServStreamSocketClass& Stream,
                            HTTPWebServStreamSocketClass::Clock::time_point Deadline)
      : HTTPInRequestClass(Stream.GetInStream()), Stream_(Stream), Deadline_(Deadline) {}
  bool ParsesFormFields() const override { return false; }
  int ReadFormFields() override {
    Stream_.SetReadDeadline(Deadline_);
    int Result = -1;
    try {
      Result = HTTPInRequestClass::ReadFormFields();
    } catch (...) {
      Stream_.SetReadDeadline(std::nullopt);
      throw;
    }
    Stream_.SetReadDeadline(std::nullopt);
    return Result;
  }

 private:
  HTTPWebServStreamSocketClass& Stream_;
  HTTPWebServStreamSocketClass::Clock::time_point Deadline_;
};

}  // namespace

std::string HTTPResponceReasonText(const HTTPHeaderLineResponceClass& Line) {
  if (Line.IsSimple()) {
    return HTTPStatusText(200);
  }
  return Line.GetReason();
}

int SendPlainErrorResponce(HTTPOutResponceClass& Responce, std::int32_t Code) {
  HTTPHeaderLineResponceClass& Line = *Responce.GetHead().GetLine();
  HTTPResponce(Line, Code, nullptr, 1, 0);
  const std::string Body = HTTPResponceReasonText(Line) + "\r\n";
  HTTPHeaderFieldListClass& Fields = Responce.GetHead().Fields;
  HTTPHeaderFieldListRemove(Fields, "Connection");
  HTTPHeaderFieldListSet(Fields, "Content-type", "text/plain");
  Responce.SetContentLength(static_cast<std::int32_t>(Body.size()));
  const int Result = Responce.SendHead();
  if (Result != 0) {
    return Result;
  }
  const auto Length = static_cast<std::uint32_t>(Body.size());
  return Responce.GetBody()->Write(Body.data(), Length) < Length ? -1 : 0;
}

THTTPWebServThread::THTTPWebServThread(HTTPInfoLogClass* Log, HTTPProcClass* Processor)
    : ThreadNumber(++ThreadNumberCounter), Log(Log), Processor(Processor) {
  const std::int32_t Live = ++LiveThreadCount;
  try {
    AppendLogRow(0, ThreadNumber, "", "Thread start", "", "", 0, "", "");
    SetThreadsPanel(Live);
  } catch (...) {
    --LiveThreadCount;  // no destructor runs for an object that was never made
    throw;
  }
}

THTTPWebServThread::~THTTPWebServThread() {
  const std::int32_t Live = --LiveThreadCount;
  // A destructor must not throw: a log that fails (no memory) loses its row, not the process.
  try {
    SetThreadsPanel(Live);
    AppendLogRow(0, ThreadNumber, "", "Thread end", "", "", 0, "", "");
  } catch (...) {
  }
}

void THTTPWebServThread::ClientExecute(int Socket) {
  HTTPWebServStreamSocketClass Stream(Socket, HTTPWebServGetTimeouts().ReadMs);
  Serve(Stream);
}

void THTTPWebServThread::ClientExecute(int Socket, const platform::SocketAddress& Peer) {
  HTTPWebServStreamSocketClass Stream(Socket, HTTPWebServGetTimeouts().ReadMs, Peer);
  Serve(Stream);
}

void THTTPWebServThread::Serve(HTTPWebServStreamSocketClass& Stream) {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  if (!Stream.IsConnected()) {
    return;
  }
  const std::string& Client = Stream.GetRemoteAddress();
  std::int32_t Served = 0;
  bool Done = false;
  LogSocketConnect(ThreadNumber, Client, "");
  while (!Done && Stream.IsConnected()) {
    try {
      Done = ServeRequest(Stream, Served);
    } catch (...) {
      AppendLogRow(RequestCount.load(), ThreadNumber, Client, "Proc:Exception", "", "", 0, "", "");
      Done = true;
    }
  }
  LogSocketDisconnect(ThreadNumber, Client, "");
  // A client that asked for the close and sent nothing after its request has nothing a close
  // could reset its reply with: the close alone ends the connection. Otherwise the sending side
  // is shut down first and whatever the peer still sends is read and dropped.
  if (Stream.IsConnected() && (!ClientAskedClose || !Stream.NothingUnread())) {
    Stream.Shutdown();
    Stream.DrainBeforeClose(Timeouts.LingerMs);
  }
}

bool THTTPWebServThread::ServeRequest(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served) {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  const std::string& Client = Stream.GetRemoteAddress();
  const auto Begun = HTTPWebServStreamSocketClass::Clock::now();
  if (Served > 0) {
    if (!Stream.WaitForData(Timeouts.KeepAliveMs)) {
      AppendLogRow(0, ThreadNumber, Client, "Keep-Alive:Timeout", "", "", 0, "", "");
      return true;
    }
    if (!Stream.IsConnected()) {
      AppendLogRow(0, ThreadNumber, Client, "Keep-Alive:Disconect", "", "", 0, "", "");
      return true;
    }
  } else {
    Stream.WaitForData(Timeouts.HeadMs);  // what came, or did not, the head's read tells
  }
  // However slowly it trickles in, a head (and a form after it) must be complete within its time,
  // counted for a new connection from its start.
  const auto Deadline = (Served > 0 ? HTTPWebServStreamSocketClass::Clock::now() : Begun) +
                        std::chrono::milliseconds(Timeouts.HeadMs);
  return Answer(Stream, Served, Deadline, nullptr);
}

bool THTTPWebServThread::ServeWhole(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served,
                                    HTTPWebServStreamSocketClass::Clock::time_point Deadline,
                                    std::uint32_t& DrainLeft, bool& Linger) {
  const std::string& Client = Stream.GetRemoteAddress();
  DrainLeft = 0;
  bool Done = true;
  try {
    Done = Answer(Stream, Served, Deadline, &DrainLeft);
  } catch (...) {
    AppendLogRow(RequestCount.load(), ThreadNumber, Client, "Proc:Exception", "", "", 0, "", "");
  }
  Done = Done || !Stream.IsConnected();
  // A client that asked for the close and sent nothing after its request has nothing a close
  // could reset its reply with: the close alone ends the connection. Otherwise the sending side
  // is shut down first and whatever the peer still sends is read and dropped.
  Linger = Done && Stream.IsConnected() && (!ClientAskedClose || !Stream.NothingUnread());
  if (Linger) {
    Stream.Shutdown();
  }
  return Done;
}

bool THTTPWebServThread::Answer(HTTPWebServStreamSocketClass& Stream, std::int32_t& Served,
                                HTTPWebServStreamSocketClass::Clock::time_point Deadline,
                                std::uint32_t* DrainLeft) {
  const std::string& Client = Stream.GetRemoteAddress();
  ClientAskedClose = false;
  HTTPWebServInRequestClass Request(Stream, Deadline);
  HTTPOutResponceClass Responce(Stream.GetOutStream());
  Stream.SetReadDeadline(Deadline);
  const int HeadResult = Request.ReadHead();
  Stream.SetReadDeadline(std::nullopt);
  if (HeadResult != 0) {
    AppendLogRow(RequestCount.load(), ThreadNumber, Client,
                 Stream.IsConnected() ? "Head:ParseFail" : "Head:Disconect", "", "", 0, "", "");
    return true;
  }

  const std::int32_t Number = ++RequestCount;
  ++Served;
  const HTTPHeaderLineRequestClass& Line = *Request.GetHead().GetLine();
  // The texts of the log are made only for a log that takes them.
  const bool Logging = HTTPWebServLogIsWritten();
  const std::string Text = Logging ? RequestText(Line) : std::string();
  if (Logging) {
    SetStatusPanelText(HTTPWebServRequestsPanel,
                       HTTPWebServRequestsPrefix + std::to_string(Number));
    AppendLogRow(Number, ThreadNumber, Client, "Request N:" + std::to_string(Served), "", Text, 0,
                 "", "");
  }

  const bool Simple = Line.IsSimple();
  if (Simple) {
    Responce.SetSimple();
  } else {
    HTTPResponce(*Responce.GetHead().GetLine(), 200, nullptr, 1, 0);
    HTTPHeaderFieldListClass& Fields = Responce.GetHead().Fields;
    HTTPHeaderFieldListSet(Fields, "Date", DateNow());
    HTTPHeaderFieldListSet(Fields, "Server", "Gantry/1.0");
    // No reply is taken for another type than it says: a file sent as data never runs as script
    // or style, whatever a page that names it asks for.
    HTTPHeaderFieldListSet(Fields, "X-Content-Type-Options", "nosniff");
    if (HTTPHeaderIsKeepAlive(Request.GetHead())) {
      HTTPHeaderFieldListSet(Fields, "Connection", "keep-alive");
    }
  }

  bool Done = false;
  const auto CanReply = [&] { return Stream.IsConnected() && !Responce.IsHeadSent() && !Simple; };
  if (Processor != nullptr && Log != nullptr) {
    bool Handled = false;
    const bool Ok = Processor->Process(Log, &Request, &Responce, Handled);
    if (Ok && Handled) {
      Done = !(Responce.IsComplete() && HTTPHeaderIsKeepAlive(Request.GetHead()) &&
               HTTPHeaderIsKeepAlive(Responce.GetHead()) && IsFramed(Request, Responce));
    } else if (Ok) {
      AppendLogRow(Number, ThreadNumber, Client, "Proc:NotFound", "",
                   Logging ? Text : RequestText(Line), 0, "", "");
      Done = true;
      if (CanReply()) {
        SendPlainErrorResponce(Responce, 404);
      }
    } else {
      AppendLogRow(Number, ThreadNumber, Client, "Proc:Failed", "",
                   Logging ? Text : RequestText(Line), 0, "", "");
      Done = true;
      if (CanReply()) {
        SendPlainErrorResponce(Responce, 500);
      }
    }
  } else {
    Done = true;
    if (CanReply()) {
      SendPlainErrorResponce(Responce, 500);
    }
  }

  // The reply leaves now, whole, before the next request is awaited.
  if (!Stream.Flush()) {
    Done = true;
  }
  if (Responce.IsHeadSent()) {
    if (Logging) {
      AppendLogRow(Number, ThreadNumber, Client,
                   "Responce:" + std::to_string(Responce.GetHead().GetLine()->GetCode()), "", Text,
                   Responce.GetBody()->GetCount(), Request.GetHead().GetText(),
                   Responce.GetHead().GetText());
    }
  } else {
    Done = true;
    if (Logging) {
      AppendLogRow(Number, ThreadNumber, Client, "Responce:Abort", "", Text, 0,
                   Request.GetHead().GetText(), "");
    }
  }

  // Every request read has a body stream, an empty one when no length was given.
  ClientAskedClose = !HTTPHeaderIsKeepAlive(Request.GetHead()) && Request.GetContentLength() == 0;
  // A connection that stays open must start the next head exactly where this request ended.
  if (!Done && HTTPHeaderFieldListHas(Request.GetHead().Fields, "Transfer-Encoding")) {
    Done = true;  // a body this server cannot delimit
  }
  if (!Done && Request.HasBody()) {
    Done = DrainLeft != nullptr ? !DrainBuffered(Request, Stream, *DrainLeft)
                                : !DrainBody(Request, Stream);
  }
  return Done;
}

bool THTTPWebServThread::DrainBuffered(HTTPInRequestClass& Request,
                                       HTTPWebServStreamSocketClass& Stream,
                                       std::uint32_t& DrainLeft) {
  // What came already is dropped here; the rest is dropped by the server's event loop as it
  // comes, without a thread waiting for it.
  unsigned char Piece[4096];
  while (Stream.GetBufferedCount() > 0 && Request.GetBody()->GetLeft() > 0) {
    const auto Count =
        static_cast<std::uint32_t>(std::min<std::size_t>(sizeof(Piece), Stream.GetBufferedCount()));
    if (Request.GetBody()->Read(Piece, Count) == 0) {
      break;
    }
  }
  DrainLeft = Request.GetBody()->GetLeft();
  return DrainLeft <= HTTPWebServMaxDrainLength;
}

bool THTTPWebServThread::DrainBody(HTTPInRequestClass& Request,
                                   HTTPWebServStreamSocketClass& Stream) {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  const std::uint64_t FailuresBefore = Stream.GetReadFailureCount();
  // The rest of a body comes at once or not at all: no longer than a keep-alive wait in all,
  // however slowly it trickles in.
  Stream.SetTimeout(Timeouts.KeepAliveMs);
  Stream.SetReadDeadline(HTTPWebServStreamSocketClass::Clock::now() +
                         std::chrono::milliseconds(Timeouts.KeepAliveMs));
  unsigned char Piece[4096];
  std::uint32_t Drained = 0;
  bool Ok = true;
  for (;;) {
    const std::uint32_t Count = Request.GetBody()->Read(Piece, sizeof(Piece));
    if (Count == 0) {
      break;
    }
    Drained += Count;
    if (Drained > HTTPWebServMaxDrainLength) {
      Ok = false;
      break;
    }
  }
  Stream.SetReadDeadline(std::nullopt);
  Stream.SetTimeout(Timeouts.ReadMs);
  return Ok && Stream.GetReadFailureCount() == FailuresBefore;
}
