// Sharing the connections: connections that wait for their peers (idle, or a request begun but
// not whole) make room for whole requests, within an address and among addresses, and a
// connection that cannot be taken is told so.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "http/HTTPStatus.h"

using namespace servertest;

namespace {

// Ways a connection waits for its peer with a request begun: the first bytes, then what follows
// later (still not the whole request).
struct BegunShape {
  const char* Name;
  std::string First;
  std::string Later;
  // The connection is taken as waiting once a reply came; else at once. A form is read whole
  // before the page that takes it is asked.
  bool Replied = false;
  bool Form = false;
};

const BegunShape BegunShapes[] = {
    {"one byte", "G", "E"},
    {"most of a head", "GET / HTTP/1.1\r\nHost: a\r\n", "X-Slow: 1\r\n"},
    {"a form announcing 256 KiB",
     "POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
     "Content-length: 262144\r\n\r\na",
     "=1", false, true},
    {"a body to drain after its reply",
     "POST /index.html HTTP/1.0\r\nConnection: keep-alive\r\nContent-length: 100000\r\n\r\nx", "yz",
     true},
    {"kept alive after a reply", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "", true},
};

class RoomTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override {
    WriteFile(DocRoot() / "index.html", "<html>ok</html>");
    // Idle and half-sent connections stay while the test looks, however long opening them takes.
    Timeouts_.ReadMs = Timeouts_.HeadMs = Timeouts_.KeepAliveMs = 600000;
    HTTPWebServSetTimeouts(Timeouts_);
    // "/hold": a whole request whose page takes until the gate opens. "/form": a page that reads
    // its form and tells how many fields came.
    Chain_->SetDispatcher([this](HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                 HTTPOutResponceClass* Responce, bool& Handled) {
      const std::string Path = Request->GetHead().GetLine()->GetDecodedPath();
      std::string Text;
      if (Path == "/hold") {
        std::unique_lock<std::mutex> Lock(GateLock_);
        GateChanged_.wait(Lock, [this] { return GateOpen_; });
        Text = "held";
      } else if (Path == "/form") {
        ++FormsAsked_;
        Text = Request->ReadFormFields() == 0
                   ? std::to_string(Request->GetFormFields().size()) + " fields"
                   : "no form";
      } else {
        return true;
      }
      Handled = true;
      return HTTPSendTextResponce(Log, Request, Responce, 200, Text.c_str(), "text/plain") == 0;
    });
  }

  void TearDown() override { OpenGate(); }

  void OpenGate() {
    {
      std::lock_guard<std::mutex> Guard(GateLock_);
      GateOpen_ = true;
    }
    GateChanged_.notify_all();
  }

  // A request on a new connection from the address, answered.
  void ExpectAnswered(const std::string& From, const std::string& Scene) {
    Client C(Port(), From);
    C.Send("GET / HTTP/1.0\r\n\r\n");
    HttpReply Reply;
    ASSERT_TRUE(C.ReadReply(Reply, false, std::chrono::seconds(20))) << Scene;
    EXPECT_EQ(Reply.Code, 200) << Scene;
    EXPECT_EQ(Reply.Body, "<html>ok</html>") << Scene;
  }

  // A new connection from the address is told that the server is full, and closed.
  void ExpectUnavailable(const std::string& From, const std::string& Scene) {
    Client C(Port(), From);
    C.Send("GET / HTTP/1.0\r\n\r\n");
    const HttpReply Reply = ParseReply(C.ReadAll(std::chrono::seconds(20)));
    EXPECT_EQ(Reply.Code, 503) << Scene;
    EXPECT_EQ(Reply.Body, "Service Unavailable\r\n") << Scene;
  }

  // Waits until the server holds Count connections, Idle of them waiting for a request (any
  // number when negative).
  void AwaitConnections(std::uint32_t Count, int Idle = -1) {
    const auto Reached = [&] {
      return Server_->GetConnectionCount() == Count &&
             (Idle < 0 || Server_->GetIdleConnectionCount() == static_cast<std::uint32_t>(Idle));
    };
    const auto Until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!Reached() && std::chrono::steady_clock::now() < Until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Server_->GetConnectionCount(), Count);
    if (Idle >= 0) {
      ASSERT_EQ(Server_->GetIdleConnectionCount(), static_cast<std::uint32_t>(Idle));
    }
  }

  // Both ends of Connections loopback connections, the server's threads' files and some more.
  static bool EnoughFiles(rlim_t Connections) {
    rlimit Limit{};
    ::getrlimit(RLIMIT_NOFILE, &Limit);
    const rlim_t Wanted = 2 * Connections + 512;
    if (Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Wanted) {
      Limit.rlim_cur = Limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &Limit);
      ::getrlimit(RLIMIT_NOFILE, &Limit);
    }
    return Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Wanted;
  }

  // Count connections from the address that each began a request of the shape, one after the
  // other: each waits for its peer before the next is opened.
  std::vector<std::unique_ptr<Client>> OpenBegun(const std::string& From, int Count,
                                                 const BegunShape& Shape) {
    std::vector<std::unique_ptr<Client>> Opened;
    for (int I = 0; I < Count; ++I) {
      const std::uint32_t Idle = Server_->GetIdleConnectionCount();
      Opened.push_back(std::make_unique<Client>(Port(), From));
      Opened.back()->Send(Shape.First);
      if (Shape.Replied) {
        HttpReply Reply;
        EXPECT_TRUE(Opened.back()->ReadReply(Reply)) << I;
      }
      // Its whole head made it busy for a moment: it waits again once it is idle after that.
      const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Server_->GetIdleConnectionCount() != Idle + 1 &&
             std::chrono::steady_clock::now() < Until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return Opened;
  }

  std::atomic<int> FormsAsked_{0};
  std::mutex GateLock_;
  std::condition_variable GateChanged_;
  bool GateOpen_ = false;
};

// Count connections from the address, each having sent Sent.
std::vector<std::unique_ptr<Client>> Open(std::uint16_t Port, const std::string& From, int Count,
                                          const std::string& Sent = "") {
  std::vector<std::unique_ptr<Client>> Opened;
  for (int I = 0; I < Count; ++I) {
    Opened.push_back(std::make_unique<Client>(Port, From));
    if (!Sent.empty()) {
      Opened.back()->Send(Sent);
    }
  }
  return Opened;
}

// A full server closes the oldest idle connection of the address holding the most for a new
// one; when every connection has a request in progress, the new one is answered 503, not reset.
TEST_F(RoomTest, AFullServerClosesIdleConnectionsOfTheBiggestHolderFirst) {
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 20;
  StartServer(Options);
  auto Big = Open(Port(), "127.0.0.2", 8);
  auto Small = Open(Port(), "127.0.0.3", 6);
  auto Other = Open(Port(), "127.0.0.4", 6);
  AwaitConnections(20);
  ExpectAnswered("127.0.0.5", "a new address");
  AwaitConnections(19, 19);
  ExpectAnswered("127.0.0.3", "an address holding a few");
  AwaitConnections(19, 19);
  // The first request needed room, the second found the place the first had left.
  EXPECT_TRUE(Big[0]->WaitClosed(std::chrono::seconds(10)));
  EXPECT_FALSE(Big[1]->WaitClosed(std::chrono::milliseconds(1)));
  for (const auto* Group : {&Small, &Other}) {
    for (const auto& C : *Group) {
      EXPECT_FALSE(C->WaitClosed(std::chrono::milliseconds(1)));
    }
  }

  // Whole requests in progress are never closed for room.
  std::vector<std::unique_ptr<Client>> Busy;
  for (int I = 0; I < 20; ++I) {
    Busy.push_back(std::make_unique<Client>(Port(), "127.0.1." + std::to_string(1 + I % 5)));
    Busy.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
    const int Held = std::min(19 + I + 1, 20);
    AwaitConnections(static_cast<std::uint32_t>(Held), Held - (I + 1));
  }
  ExpectUnavailable("127.0.0.6", "every connection busy");
  EXPECT_TRUE(Sink_->WaitForEvent("Connect:Refused", 1));
  OpenGate();
  for (auto& C : Busy) {
    HttpReply Reply;
    ASSERT_TRUE(C->ReadReply(Reply));
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_EQ(Reply.Body, "held");
  }
  ExpectAnswered("127.0.0.6", "after the requests");
}

// A request begun but not whole (a head, a form or a body still coming, however recently its
// last byte came) keeps no whole request out: at an address's limit its own that has waited
// longest is closed; on a full server, that of the address holding the most.
TEST_F(RoomTest, BegunRequestsGiveWayToWholeRequests) {
  for (const BegunShape& Shape : BegunShapes) {
    SCOPED_TRACE(Shape.Name);
    HTTPWebServServerSocketClass::OptionsType Options;
    Options.MaxConnections = 20;
    Options.MaxConnectionsPerAddress = 6;
    StartServer(Options);

    // The same address, at its limit.
    auto Own = OpenBegun("127.0.0.2", 6, Shape);
    AwaitConnections(6, 6);
    for (auto& C : Own) {
      C->Send(Shape.Later);  // the oldest has brought as much: its wait still began first
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // read by the server
    ExpectAnswered("127.0.0.2", "the same address");
    EXPECT_TRUE(Own[0]->WaitClosed(std::chrono::seconds(10)));
    for (std::size_t I = 1; I < Own.size(); ++I) {
      EXPECT_FALSE(Own[I]->WaitClosed(std::chrono::milliseconds(1))) << I;
    }
    Own.clear();
    AwaitConnections(0);

    // A full server: the connection that has waited longest gives way, whichever address holds
    // it, however many that address holds.
    auto Early = OpenBegun("127.0.2.1", 4, Shape);
    auto Crowded = OpenBegun("127.0.2.2", 6, Shape);
    auto Others = OpenBegun("127.0.2.3", 5, Shape);
    auto More = OpenBegun("127.0.2.4", 5, Shape);
    AwaitConnections(20, 20);
    ExpectAnswered("127.0.2.5", "a new address");
    AwaitConnections(19);
    EXPECT_TRUE(Early[0]->WaitClosed(std::chrono::seconds(10)));
    int Closed = 0;
    for (const auto* Group : {&Early, &Crowded, &Others, &More}) {
      for (const auto& C : *Group) {
        Closed += C->WaitClosed(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(Closed, 1);
    StopServer();
  }
}

// A request begun on a kept-alive connection whose first bytes came with the request before it
// has brought them: at the address's limit a connection kept alive with nothing sent goes
// first, then one that brought a byte earlier, and the begun request stays.
TEST_F(RoomTest, BytesThatCameWithTheRequestBeforeCountAsBrought) {
  const std::string KeepAlive = "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
  for (const BegunShape& Shape : BegunShapes) {
    if (Shape.Later.empty()) {
      continue;  // nothing of a next request
    }
    SCOPED_TRACE(Shape.Name);
    HTTPWebServServerSocketClass::OptionsType Options;
    Options.MaxConnections = 20;
    Options.MaxConnectionsPerAddress = 3;
    StartServer(Options);
    const std::string From = "127.0.0.2";
    Client Byte(Port(), From);
    Byte.Send("G");
    AwaitConnections(1, 1);
    const int Forms = FormsAsked_;
    Client Begun(Port(), From);
    Begun.Send(KeepAlive + Shape.First);
    HttpReply Reply;
    ASSERT_TRUE(Begun.ReadReply(Reply));
    if (Shape.Replied) {
      ASSERT_TRUE(Begun.ReadReply(Reply));
    }
    AwaitConnections(2, 2);
    EXPECT_EQ(FormsAsked_, Forms);  // its page waits until the form is whole
    Client Kept(Port(), From);
    Kept.Send(KeepAlive);
    ASSERT_TRUE(Kept.ReadReply(Reply));
    AwaitConnections(3, 3);

    ExpectAnswered(From, "beside one kept alive");
    EXPECT_TRUE(Kept.WaitClosed(std::chrono::seconds(10)));
    EXPECT_FALSE(Begun.WaitClosed(std::chrono::milliseconds(1)));
    EXPECT_FALSE(Byte.WaitClosed(std::chrono::milliseconds(1)));

    // A whole request takes the third place: the byte, older than the begun request and no
    // more than it, goes next.
    AwaitConnections(2, 2);
    Client Held(Port(), From);
    Held.Send("GET /hold HTTP/1.0\r\n\r\n");
    AwaitConnections(3, 2);
    ExpectAnswered(From, "beside one byte");
    EXPECT_TRUE(Byte.WaitClosed(std::chrono::seconds(10)));
    EXPECT_FALSE(Begun.WaitClosed(std::chrono::milliseconds(1)));
    OpenGate();
    ASSERT_TRUE(Held.ReadReply(Reply));
    {
      std::lock_guard<std::mutex> Guard(GateLock_);
      GateOpen_ = false;
    }
    StopServer();
  }
}

// Every begun request gives way before a whole one of a new address is refused, whole requests in
// progress are never closed, and with one begun connection on each of many addresses the one that
// has waited longest (so brought the least for its age) goes first.
TEST_F(RoomTest, WholeRequestsStayAndBegunOnesGoLongestWaitingFirst) {
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 20;
  StartServer(Options);
  std::vector<std::unique_ptr<Client>> Begun;
  for (int I = 0; I < 20; ++I) {
    Begun.push_back(std::make_unique<Client>(Port(), "127.0.3." + std::to_string(1 + I)));
    Begun.back()->Send("G");
  }
  AwaitConnections(20, 20);
  for (auto& C : Begun) {
    C->Send("E");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // read by the server
  std::vector<std::unique_ptr<Client>> Whole;
  for (int I = 0; I < 20; ++I) {
    Whole.push_back(std::make_unique<Client>(Port(), "127.0.4." + std::to_string(1 + I)));
    Whole.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
    AwaitConnections(20, 19 - I);
    EXPECT_TRUE(Begun[I]->WaitClosed(std::chrono::seconds(10))) << I;
    if (I + 1 < 20) {
      EXPECT_FALSE(Begun[I + 1]->WaitClosed(std::chrono::milliseconds(1))) << I;
    }
  }
  ExpectUnavailable("127.0.3.1", "every request whole");
  OpenGate();
  for (auto& C : Whole) {
    HttpReply Reply;
    ASSERT_TRUE(C->ReadReply(Reply));
    EXPECT_EQ(Reply.Body, "held");
  }
}

// An address at its limit has its own oldest idle connection closed for its new one, so that idle
// connections never keep its requests out; a limit as high as the cap gives the whole cap.
TEST_F(RoomTest, AnAddressAtItsLimitClosesItsOwnOldestIdleConnection) {
  struct Case {
    std::uint32_t PerAddress;
    int Opened;
    std::uint32_t Held;
  };
  const Case Cases[] = {
      {10, 30, 10},  // over its share
      {40, 45, 40},  // a share as high as the cap (a load balancer's)
  };
  for (const Case& C : Cases) {
    const std::string Scene = std::to_string(C.PerAddress);
    HTTPWebServServerSocketClass::OptionsType Options;
    Options.MaxConnections = 40;
    Options.MaxConnectionsPerAddress = C.PerAddress;
    StartServer(Options);
    int Connects = 0;
    for (const auto& Entry : Sink_->Entries()) {
      Connects += Entry.Event == "Connect";
    }
    auto Idle = Open(Port(), "127.0.0.2", C.Opened);
    // Every connection was taken (each after the room for it was made).
    ASSERT_TRUE(Sink_->WaitForEvent("Connect", Connects + C.Opened)) << Scene;
    AwaitConnections(C.Held);
    // The oldest ones were closed (threads that end a connection take the next one themselves,
    // so neighbours may be taken in either order), the newest are held.
    int Closed = 0;
    for (int I = 0; I < C.Opened; ++I) {
      Closed += Idle[I]->WaitClosed(I < C.Opened - static_cast<int>(C.Held)
                                        ? std::chrono::seconds(10)
                                        : std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Closed, C.Opened - static_cast<int>(C.Held)) << Scene;
    EXPECT_TRUE(Idle[0]->WaitClosed(std::chrono::milliseconds(1))) << Scene;
    ExpectAnswered("127.0.0.2", Scene + ": the same address");
    ExpectAnswered("127.0.0.3", Scene + ": another address");
    StopServer();
  }
}

// The server's own sizes: 48 addresses open 2,300 connections that each sent one byte, more than
// the 2,000 it takes; then 300 keep-alive connections from one address and a new address are all
// answered; an address that opened 1,000 connections of one byte has its request answered.
TEST_F(RoomTest, IdleConnectionsNeverKeepARequestOutAtTheServersSizes) {
  if (!EnoughFiles(2400 + 2000)) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of the connections";
  }
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 2000;
  StartServer(Options);
  std::vector<std::unique_ptr<Client>> Idle;
  int Opened = 0;
  for (int A = 0; A < 48 && Opened < 2300; ++A) {
    const int Count = A < 8 ? 256 : 7;
    for (auto& C : Open(Port(), "127.0.1." + std::to_string(A + 1), Count, "G")) {
      Idle.push_back(std::move(C));
    }
    Opened += Count;
  }
  AwaitConnections(2000);

  std::vector<std::unique_ptr<Client>> KeptAlive;
  for (int I = 0; I < 300; ++I) {
    KeptAlive.push_back(std::make_unique<Client>(Port(), "127.0.2.1"));
    KeptAlive.back()->Send("GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\n\r\n");
    HttpReply Reply;
    ASSERT_TRUE(KeptAlive.back()->ReadReply(Reply, false, std::chrono::seconds(20))) << I;
    EXPECT_EQ(Reply.Code, 200) << I;
  }
  ExpectAnswered("127.0.3.1", "a new address");
  Idle.clear();
  KeptAlive.clear();

  auto Farm = Open(Port(), "127.0.4.1", 1000, "G");
  ExpectAnswered("127.0.4.1", "the address of 1,000 connections of one byte");
  ExpectAnswered("127.0.4.2", "another address");
}

// An address allowed the whole cap (a load balancer's) holds 2,000 requests in progress.
TEST_F(RoomTest, ALimitAsHighAsTheCapGivesTheAddressTheWholeCap) {
  if (!EnoughFiles(2000 + 10)) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of the connections";
  }
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 2000;
  Options.MaxConnectionsPerAddress = Options.MaxConnections;
  StartServer(Options);
  std::vector<std::unique_ptr<Client>> Balancer;
  for (int I = 0; I < 2000; ++I) {
    Balancer.push_back(std::make_unique<Client>(Port(), "127.0.5.1"));
    Balancer.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
  }
  AwaitConnections(2000, 0);
  ExpectUnavailable("127.0.5.1", "over the cap");
  OpenGate();
  for (int I = 0; I < 2000; I += 400) {
    HttpReply Reply;
    ASSERT_TRUE(Balancer[I]->ReadReply(Reply)) << I;
    EXPECT_EQ(Reply.Code, 200) << I;
  }
}

}  // namespace

// At the cap, a connection younger than a second has not shown what it brings (a browser's
// preconnect, a head on its way): it never goes while an older one can, however little that one
// brought. Whole requests are never closed for room.
TEST_F(RoomTest, AtTheCapAConnectionYoungerThanASecondStaysWhileAnOlderOneCanGo) {
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 20;
  StartServer(Options);
  // 8 older connections that each brought a byte, then 8 whole requests.
  std::vector<std::unique_ptr<Client>> Older;
  for (int I = 0; I < 8; ++I) {
    Older.push_back(std::make_unique<Client>(Port(), "127.0.3." + std::to_string(1 + I)));
    Older.back()->Send("G");
  }
  std::vector<std::unique_ptr<Client>> Whole;
  for (int I = 0; I < 8; ++I) {
    Whole.push_back(std::make_unique<Client>(Port(), "127.0.4." + std::to_string(1 + I)));
    Whole.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
  }
  AwaitConnections(16, 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // 4 new connections that sent nothing yet fill the server.
  std::vector<std::unique_ptr<Client>> Young;
  for (int I = 0; I < 4; ++I) {
    Young.push_back(std::make_unique<Client>(Port(), "127.0.5." + std::to_string(1 + I)));
  }
  AwaitConnections(20, 12);
  // Each new request closes an older one, the longest waiting first, never a young one.
  for (int I = 0; I < 8; ++I) {
    Whole.push_back(std::make_unique<Client>(Port(), "127.0.6." + std::to_string(1 + I)));
    Whole.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
    AwaitConnections(20, 11 - I);
    EXPECT_TRUE(Older[I]->WaitClosed(std::chrono::seconds(10))) << I;
  }
  for (auto& C : Young) {
    EXPECT_FALSE(C->WaitClosed(std::chrono::milliseconds(1)));
  }
  // Only young ones are left to go: one of them does, rather than a request being refused.
  Whole.push_back(std::make_unique<Client>(Port(), "127.0.8.1"));
  Whole.back()->Send("GET /hold HTTP/1.0\r\n\r\n");
  AwaitConnections(20, 3);
  int Closed = 0;
  for (auto& C : Young) {
    Closed += C->WaitClosed(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(Closed, 1);
  OpenGate();
  for (auto& C : Whole) {
    HttpReply Reply;
    ASSERT_TRUE(C->ReadReply(Reply));
    EXPECT_EQ(Reply.Body, "held");
  }
}

// A company's uploads that keep sending outlast connections that brought a byte: 12 addresses hold
// 168 older connections of one byte each; then the company's address begins 10 uploads of 10 KB
// at 10 KB/s each and opens 60 connections of one byte beside them, more than its share, while
// every other address tries to open more too. Each connection closed for room is the one that
// has brought the least for its age: the uploads all come in and are answered.
TEST_F(RoomTest, UploadsThatKeepSendingOutlastConnectionsOfOneByte) {
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnections = 200;
  Options.MaxConnectionsPerAddress = 64;
  StartServer(Options);
  std::vector<std::unique_ptr<Client>> Old;
  for (int A = 0; A < 12; ++A) {
    for (auto& C : Open(Port(), "127.0.1." + std::to_string(A + 1), 14, "G")) {
      Old.push_back(std::move(C));
    }
  }
  AwaitConnections(168, 168);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // older than the uploads

  const std::string Company = "127.0.9.1";
  constexpr int kUploads = 10;
  constexpr int kPieces = 10;
  const std::string Piece(1024, 'x');
  std::vector<std::unique_ptr<Client>> Uploads;
  for (int I = 0; I < kUploads; ++I) {
    Uploads.push_back(std::make_unique<Client>(Port(), Company));
    Uploads.back()->Send(
        "POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: " +
        std::to_string(2 + kPieces * Piece.size()) + "\r\n\r\na=");
  }
  std::vector<std::unique_ptr<Client>> Crowd;
  std::vector<std::unique_ptr<Client>> More;
  for (int Step = 0; Step < kPieces; ++Step) {
    for (auto& C : Uploads) {
      C->Send(Piece);
    }
    for (auto& C : Open(Port(), Company, 6, "G")) {
      Crowd.push_back(std::move(C));
    }
    for (int A = 0; A < 12; ++A) {
      More.push_back(std::make_unique<Client>(Port(), "127.0.1." + std::to_string(A + 1)));
      More.back()->Send("G");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int I = 0; I < kUploads; ++I) {
    HttpReply Reply;
    ASSERT_TRUE(Uploads[I]->ReadReply(Reply, false, std::chrono::seconds(20))) << I;
    EXPECT_EQ(Reply.Code, 200) << I;
    EXPECT_EQ(Reply.Body, "1 fields") << I;
  }
  EXPECT_LE(Server_->GetConnectionCount(), 200U);
}

// 2,000 addresses each holding a connection that brings a byte now and then cost no thread and
// keep nothing out: beside them, new addresses whose heads come 200 ms or a second after they
// connected (a browser's preconnect) and 4 uploads begun together are all answered.
TEST_F(RoomTest, TwoThousandTricklingAddressesKeepOutNeitherLateHeadsNorUploads) {
  if (!EnoughFiles(2000 + 20)) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of the connections";
  }
  StartServer();
  std::vector<std::unique_ptr<Client>> Trickling;
  for (int I = 0; I < 2000; ++I) {
    Trickling.push_back(std::make_unique<Client>(
        Port(), "127.1." + std::to_string(1 + I / 250) + "." + std::to_string(1 + I % 250)));
    Trickling.back()->Send("G");
  }
  AwaitConnections(2000, 2000);
  const std::string Form =
      "POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
      "Content-length: 10242\r\n\r\na=";
  std::vector<std::unique_ptr<Client>> Uploads;
  for (int I = 0; I < 4; ++I) {
    Uploads.push_back(std::make_unique<Client>(Port(), "127.2.0." + std::to_string(1 + I)));
    Uploads.back()->Send(Form);
  }
  struct LateType {
    std::unique_ptr<Client> Connection;
    std::chrono::milliseconds After;
  };
  std::vector<LateType> Late;
  for (int I = 0; I < 8; ++I) {
    Late.push_back({std::make_unique<Client>(Port(), "127.3.0." + std::to_string(1 + I)),
                    std::chrono::milliseconds(I < 4 ? 200 : 1000)});
  }
  const auto Began = std::chrono::steady_clock::now();
  // For about 1.2 s every trickling connection brings a byte each 400 ms, the uploads a KiB each
  // 120 ms, and the late heads come when their time is up.
  std::vector<bool> Sent(Late.size(), false);
  for (int Step = 0; Step < 10; ++Step) {
    if (Step % 3 == 0) {
      for (auto& C : Trickling) {
        C->Send("E");
      }
    }
    for (auto& C : Uploads) {
      C->Send(std::string(1024, 'x'));
    }
    for (std::size_t I = 0; I < Late.size(); ++I) {
      if (!Sent[I] && std::chrono::steady_clock::now() - Began >= Late[I].After) {
        Late[I].Connection->Send("GET / HTTP/1.0\r\n\r\n");
        Sent[I] = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  for (std::size_t I = 0; I < Late.size(); ++I) {
    if (!Sent[I]) {
      Late[I].Connection->Send("GET / HTTP/1.0\r\n\r\n");
    }
    HttpReply Reply;
    ASSERT_TRUE(Late[I].Connection->ReadReply(Reply, false, std::chrono::seconds(20))) << I;
    EXPECT_EQ(Reply.Code, 200) << I;
  }
  for (std::size_t I = 0; I < Uploads.size(); ++I) {
    HttpReply Reply;
    ASSERT_TRUE(Uploads[I]->ReadReply(Reply, false, std::chrono::seconds(20))) << I;
    EXPECT_EQ(Reply.Body, "1 fields") << I;
  }
  for (auto& C : Trickling) {
    EXPECT_FALSE(C->WaitClosed(std::chrono::milliseconds(0)));
  }
  // A whole request takes a worker only while it is at work.
  EXPECT_LE(Server_->GetThreadCount(), 20u);
}

// A connection thread held past the stop time-out whose page ends after the next start takes no
// connection from the new listener: every connection of a burst that comes meanwhile is answered.
TEST_F(RoomTest, AThreadHeldPastAStopTakesNothingAfterTheNextStart) {
  Timeouts_.StopMs = 100;
  HTTPWebServSetTimeouts(Timeouts_);
  StartServer();
  Client Held(Port(), "127.0.0.2");
  Held.Send("GET /hold HTTP/1.0\r\n\r\n");
  AwaitConnections(1, 0);
  StopServer();
  StartServer();
  constexpr int kBurst = 300;
  std::vector<std::unique_ptr<Client>> Burst;
  for (int I = 0; I < kBurst; ++I) {
    Burst.push_back(std::make_unique<Client>(Port(), "127.0.7." + std::to_string(1 + I % 200)));
    Burst.back()->Send("GET / HTTP/1.0\r\n\r\n");
    if (I == 20) {
      OpenGate();  // the held page ends while the burst comes
    }
  }
  for (int I = 0; I < kBurst; ++I) {
    const HttpReply Reply = ParseReply(Burst[I]->ReadAll(std::chrono::seconds(20)));
    EXPECT_EQ(Reply.Code, 200) << I;
  }
}
