// Malformed and hostile peers: the server keeps answering normal requests during and after.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <new>
#include <thread>

#include "ServerTestSupport.h"
#include "server/core/HTTPWebServCounters.h"

using namespace servertest;

namespace {

class HostileTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override { WriteFile(DocRoot() / "index.html", "<html>ok</html>"); }

  void ExpectNormalRequestAnswered() {
    const HttpReply Reply = ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_EQ(Reply.Body, "<html>ok</html>");
  }
};

TEST_F(HostileTest, MalformedHeadsCloseWithoutReply) {
  StartServer();
  const std::string Cases[] = {
      "GET /" + std::string(30000, 'a') + " HTTP/1.0\r\n\r\n",        // oversized line
      "GET / HTTP/1.0\r\nX: " + std::string(9000, 'b') + "\r\n\r\n",  // oversized field
      "GET / HTTP/1.0\r\n" +
          [] {  // oversized head
            std::string Fields;
            for (int I = 0; I < 200; ++I)
              Fields += "X-" + std::to_string(I) + ": " + std::string(500, 'c') + "\r\n";
            return Fields;
          }() +
          "\r\n",
      "POST / HTTP/1.0\r\nContent-length: abc\r\n\r\n",  // bad lengths
      "POST / HTTP/1.0\r\nContent-length: -1\r\n\r\n",
      "POST / HTTP/1.0\r\nContent-length: 99999999999\r\n\r\n",
      "POST / HTTP/1.0\r\nContent-length: 5\r\nContent-length: 6\r\n\r\n",
      std::string("\x01\x02\x03\r\n\r\n", 7),
      "GET / HTTP/1.0\r\nno colon here\r\n\r\n",
  };
  for (const std::string& Request : Cases) {
    EXPECT_EQ(Exchange(Port(), Request), "") << Request.substr(0, 60);
    ExpectNormalRequestAnswered();
  }
  ASSERT_TRUE(Sink_->WaitForEvent("Head:ParseFail", 1));
}

TEST_F(HostileTest, TruncatedBodyAndEarlyCloseAreSurvived) {
  // A big file to a client that leaves at once: writes fail, no signal ends the process.
  WriteFile(DocRoot() / "big.bin", std::string(4 * 1024 * 1024, 'z'));
  StartServer();
  for (int I = 0; I < 5; ++I) {
    Client Leaving(Port());
    Leaving.Send("GET /big.bin HTTP/1.0\r\n\r\n");
    char Piece[100];
    platform::SocketWaitReadable(Leaving.Get(), 5000);
    platform::SocketReceive(Leaving.Get(), Piece, sizeof(Piece));
  }
  {
    // A form body announced but cut short by the close.
    Client Short(Port());
    Short.Send(
        "POST / HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: 100\r\n\r\na=1");
  }
  ExpectNormalRequestAnswered();
  EXPECT_TRUE(Sink_->WaitForEvent("Responce:200", 2));
}

TEST_F(HostileTest, SlowTrickleHeadIsCutAtTheHeadTimeOut) {
  Timeouts_.HeadMs = 800;
  HTTPWebServSetTimeouts(Timeouts_);
  StartServer();
  Client Slow(Port());
  const std::string Head =
      "GET / HTTP/1.0\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n";
  // Every byte comes well within the read time-out of 5 s, and at least 50 ms after the one
  // before: the whole head would take longer than the head time-out allows.
  std::size_t Sent = 0;
  bool Cut = false;
  for (char C : Head) {
    Slow.Send(std::string(1, C));
    ++Sent;
    const auto Next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    ExpectNormalRequestAnswered();
    const auto Left = Next - std::chrono::steady_clock::now();
    if (Slow.WaitClosed(std::max<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Left),
            std::chrono::milliseconds(1)))) {
      Cut = true;
      break;
    }
  }
  EXPECT_TRUE(Cut);
  EXPECT_LT(Sent, Head.size());                               // cut before the head was complete
  EXPECT_EQ(Slow.ReadAll(std::chrono::milliseconds(1)), "");  // and no reply came
  EXPECT_TRUE(Sink_->WaitForEvent("Head:ParseFail"));
}

TEST_F(HostileTest, AThousandIdleConnectionsDoNotStopTheServer) {
  rlimit Limit{};
  ::getrlimit(RLIMIT_NOFILE, &Limit);
  if (Limit.rlim_max != RLIM_INFINITY && Limit.rlim_max < 2200) {
    GTEST_SKIP() << "this machine allows too few open files for both ends of 1000 connections";
  }
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.MaxConnectionsPerAddress = Options.MaxConnections;  // as for a load balancer
  StartServer(Options);
  const int BaseThreads = ProcessThreadCount();
  std::vector<std::unique_ptr<Client>> Idle;
  for (int I = 0; I < 1000; ++I) {
    Idle.push_back(std::make_unique<Client>(Port()));
    if (I % 250 == 0) {
      ExpectNormalRequestAnswered();
    }
  }
  ASSERT_TRUE(Sink_->WaitForEvent("Connect", 1000 + 4));
  ExpectNormalRequestAnswered();
  EXPECT_LE(ProcessThreadCount(), BaseThreads + 1000 + 10 + 5);
  EXPECT_LE(Server_->GetThreadCount(), 2000u + 10u);
  Idle.clear();
  ExpectNormalRequestAnswered();
}

TEST_F(HostileTest, IdleConnectionIsDroppedAfterTheHeadTimeOut) {
  Timeouts_.HeadMs = 300;
  HTTPWebServSetTimeouts(Timeouts_);
  StartServer();
  Client Idle(Port());
  EXPECT_TRUE(Idle.WaitClosed());
  EXPECT_TRUE(Sink_->WaitForEvent("Head:ParseFail"));
}

TEST_F(HostileTest, ATricklingBodyIsDrainedNoLongerThanAKeepAliveWait) {
  Timeouts_.KeepAliveMs = 600;
  HTTPWebServSetTimeouts(Timeouts_);
  StartServer();
  Client Slow(Port());
  Slow.Send(
      "POST /index.html HTTP/1.0\r\nConnection: keep-alive\r\nContent-length: 100000\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Slow.ReadReply(Reply));
  EXPECT_EQ(Reply.Code, 200);
  // One byte every 100 ms, each well within a read's time-out: the drain still ends.
  bool Closed = false;
  for (int I = 0; I < 100 && !Closed; ++I) {
    Slow.Send("x");
    Closed = Slow.WaitClosed(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Closed);
  ExpectNormalRequestAnswered();
}

TEST_F(HostileTest, APeerThatStopsReadingAFileBodyIsCutAtTheWriteTimeOut) {
  Timeouts_.ReadMs = 300;
  HTTPWebServSetTimeouts(Timeouts_);
  // Far more than the socket buffers of both ends hold.
  WriteFile(DocRoot() / "big.bin", std::string(16 * 1024 * 1024, 'b'));
  StartServer();
  // The first request of a connection, and one after a kept reply, when the connection thread
  // has waited for it.
  int Disconnects = 0;
  for (const bool AfterKeptReply : {false, true}) {
    Client Stalled(Port());
    if (AfterKeptReply) {
      Stalled.Send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
      HttpReply Reply;
      ASSERT_TRUE(Stalled.ReadReply(Reply));
      EXPECT_EQ(Reply.Field("Connection"), "keep-alive");
    }
    Stalled.Send("GET /big.bin HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(Sink_->WaitForEvent("Disconnect", ++Disconnects)) << AfterKeptReply;
    ExpectNormalRequestAnswered();
    ++Disconnects;
  }
}

TEST_F(HostileTest, HugeHeadsLeaveShortLogRows) {
  StartServer();
  std::string Fields;
  for (int I = 0; I < 8; ++I) {
    Fields += "X-" + std::to_string(I) + ": " + std::string(7000, 'h') + "\r\n";
  }
  const HttpReply Reply = ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\n" + Fields + "\r\n"));
  EXPECT_EQ(Reply.Code, 200);
  ASSERT_TRUE(Sink_->WaitForEvent("Responce:200"));
  for (const HTTPWebServLogEntryType& Entry : Sink_->Entries()) {
    EXPECT_LE(Entry.Request.size(), HTTPWebServLogMaxHeadText + 8);
  }
}

// A log that fails while a connection is taken (no memory for its thread's row) costs that
// connection only; the listener goes on and the next connection is served.
class FailingThreadLogSink : public RecordingLogSink {
 public:
  void Post(HTTPWebServLogEntryType Entry) override {
    if ((Entry.Event == "Thread start" && FailStart.exchange(false)) ||
        (Entry.Event == "Thread end" && FailEnd.exchange(false))) {
      throw std::bad_alloc();
    }
    RecordingLogSink::Post(std::move(Entry));
  }
  std::atomic<bool> FailStart{true};
  std::atomic<bool> FailEnd{true};
};

TEST_F(HostileTest, AFailureWhileTakingAConnectionEndsOnlyThatConnection) {
  auto Failing = std::make_shared<FailingThreadLogSink>();
  SetHTTPWebServLogSink(Failing);
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.ThreadCacheSize = 0;  // every connection makes a new thread, and ends it
  Options.SpareThreadIdleMs = 0;
  StartServer(Options);
  EXPECT_TRUE(Client(Port()).WaitClosed());  // its thread could not be made
  EXPECT_FALSE(Failing->FailStart.load());
  ExpectNormalRequestAnswered();
  // That connection's thread fails to log its end, on its own thread; the process goes on.
  for (int I = 0; I < 200 && Failing->FailEnd.load(); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(Failing->FailEnd.load());
  ExpectNormalRequestAnswered();
}

}  // namespace
