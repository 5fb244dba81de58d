// Sharing the connections: idle ones make room for requests, within an address and among
// addresses, and a connection that cannot be taken is told so.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"

using namespace servertest;

namespace {

class RoomTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override {
    WriteFile(DocRoot() / "index.html", "<html>ok</html>");
    // Idle and half-sent connections stay while the test looks, however long opening them takes.
    Timeouts_.ReadMs = Timeouts_.HeadMs = Timeouts_.KeepAliveMs = 600000;
    HTTPWebServSetTimeouts(Timeouts_);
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
};

std::vector<std::unique_ptr<Client>> Open(std::uint16_t Port, const std::string& From, int Count) {
  std::vector<std::unique_ptr<Client>> Opened;
  for (int I = 0; I < Count; ++I) {
    Opened.push_back(std::make_unique<Client>(Port, From));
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

  // Requests in progress are never closed for room.
  std::vector<std::unique_ptr<Client>> Busy;
  for (int I = 0; I < 20; ++I) {
    Busy.push_back(std::make_unique<Client>(Port(), "127.0.1." + std::to_string(1 + I % 5)));
    Busy.back()->Send("GET / HTTP/1.0\r\n");  // a head still coming
    const int Held = std::min(19 + I + 1, 20);
    AwaitConnections(static_cast<std::uint32_t>(Held), Held - (I + 1));
  }
  ExpectUnavailable("127.0.0.6", "every connection busy");
  EXPECT_TRUE(Sink_->WaitForEvent("Connect:Refused", 1));
  for (auto& C : Busy) {
    C->Send("\r\n");
    HttpReply Reply;
    ASSERT_TRUE(C->ReadReply(Reply));
    EXPECT_EQ(Reply.Code, 200);
  }
  ExpectAnswered("127.0.0.6", "after the requests");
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

// The server's own sizes: 48 addresses hold 2,300 idle connections, more than the 2,000 it
// takes; then 300 keep-alive connections from one address and a new address are all answered;
// an address that opened 1,000 idle connections has its request answered.
TEST_F(RoomTest, IdleConnectionsNeverKeepARequestOutAtTheServersSizes) {
  if (!EnoughFiles(2400 + 2000)) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of the connections";
  }
  StartServer();
  std::vector<std::unique_ptr<Client>> Idle;
  int Opened = 0;
  for (int A = 0; A < 48 && Opened < 2300; ++A) {
    const int Count = A < 8 ? 256 : 7;
    for (auto& C : Open(Port(), "127.0.1." + std::to_string(A + 1), Count)) {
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

  auto Farm = Open(Port(), "127.0.4.1", 1000);
  ExpectAnswered("127.0.4.1", "the address of 1,000 idle connections");
  ExpectAnswered("127.0.4.2", "another address");
}

// An address allowed the whole cap (a load balancer's) holds 2,000 requests in progress.
TEST_F(RoomTest, ALimitAsHighAsTheCapGivesTheAddressTheWholeCap) {
  if (!EnoughFiles(2000 + 10)) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of the connections";
  }
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnectionsPerAddress = Options.MaxConnections;
  StartServer(Options);
  std::vector<std::unique_ptr<Client>> Balancer;
  for (int I = 0; I < 2000; ++I) {
    Balancer.push_back(std::make_unique<Client>(Port(), "127.0.5.1"));
    Balancer.back()->Send("GET / HTTP/1.0\r\n");  // a head still coming
  }
  AwaitConnections(2000, 0);
  ExpectUnavailable("127.0.5.1", "over the cap");
  for (int I = 0; I < 2000; I += 400) {
    Balancer[I]->Send("\r\n");
    HttpReply Reply;
    ASSERT_TRUE(Balancer[I]->ReadReply(Reply)) << I;
    EXPECT_EQ(Reply.Code, 200) << I;
  }
}

}  // namespace
