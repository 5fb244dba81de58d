// The server core over raw sockets: files, replies of the connection thread, keep-alive and the
// log it writes.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "ServerTestSupport.h"
#include "http/HTTPStatus.h"
#include "server/core/HTTPWebServCounters.h"

using namespace servertest;

namespace {

// Waits until the server serves no connection: every connection thread has then gone back to
// the thread cache (or ended), so the next connection finds it there.
bool WaitNoConnection(HTTPWebServServerSocketClass& Server) {
  // Sets a 60-second deadline on the steady clock, which wall-clock changes do not move, so a
  // connection that never ends fails the wait with false instead of hanging the test.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Server.GetConnectionCount() > 0) {
    if (std::chrono::steady_clock::now() > Until) {
      return false;
    }
    // Polls every 2 ms, so the 60-second deadline allows about 30000 checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Fixture that fills the document root with a fixed set of files and then starts the server, so
// each test talks to a running server through a loopback port.
class ServerTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override {
    // Files are written before StartServer so that the first request already finds them on disk.
    WriteFile(DocRoot() / "index.html", "<html>root</html>");
    WriteFile(DocRoot() / "docs" / "index.html", "<html>docs</html>");
    std::string Binary;
    // I * 7 keeps only its low eight bits when stored in a char, e.g. I = 37 gives 259, stored as
    // 3. The 5000 bytes therefore include zero and high bytes, which checks that the body is sent
    // byte for byte and not as a C string.
    for (int I = 0; I < 5000; ++I) {
      Binary += static_cast<char>(I * 7);
    }
    WriteFile(DocRoot() / "img" / "logo.png", Binary);
    // An extension with no known type, which the cases below expect to be served as
    // application/octet-stream.
    WriteFile(DocRoot() / "data.qqq", "xyz");
    WriteFile(DocRoot() / "with space.txt", "spaced");
    // A folder that holds a file but no index.html, used to show that a folder without an index is
    // not listed.
    WriteFile(DocRoot() / "empty" / "readme.txt", "r");
    StartServer();
  }

  // Each call opens a fresh connection and reads one reply. NoBody tells ReadReply that no body
  // follows the head, as for HEAD. EXPECT_TRUE is used because ASSERT_* cannot be used in a
  // function that returns a value; the request text is attached to any failure.
  HttpReply Get(const std::string& Request, bool NoBody = false) {
    Client Connection(Port());
    Connection.Send(Request);
    HttpReply Reply;
    EXPECT_TRUE(Connection.ReadReply(Reply, NoBody)) << Request;
    return Reply;
  }

  // The connection closed right after its reply: the thread did not wait for a next request.
  void ExpectClosedWithoutKeepAliveWait() {
    // The Disconnect row must be logged before the events are copied, otherwise the counts below
    // could be taken while the thread is still writing.
    ASSERT_TRUE(Sink_->WaitForEvent("Disconnect"));
    const std::vector<std::string> Events = Sink_->Events();
    // Either keep-alive event would show that the thread entered its wait for a further request.
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Keep-Alive:Timeout"), 0);
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "Keep-Alive:Disconect"), 0);
  }
};

// Each path is fetched over HTTP/1.0 without keep-alive. Content-length and the body size are both
// compared with the file size on disk, so the whole file must arrive. "/docs" and "/docs/" both
// resolve to the folder's index.html.
TEST_F(ServerTest, FilesComeWithExactLengthAndType) {
  struct Case {
    std::string Path;
    std::string File;
    std::string Type;
  };
  const Case Cases[] = {
      {"/", "index.html", "text/html"},
      {"/docs", "docs/index.html", "text/html"},
      {"/docs/", "docs/index.html", "text/html"},
      {"/img/logo.png", "img/logo.png", "image/png"},
      {"/data.qqq", "data.qqq", "application/octet-stream"},
      {"/with%20space.txt", "with space.txt", "text/plain"},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply = Get("GET " + C.Path + " HTTP/1.0\r\n\r\n");
    const auto Size = std::filesystem::file_size(DocRoot() / C.File);
    EXPECT_EQ(Reply.StatusLine, "HTTP/1.0 200 OK") << C.Path;
    EXPECT_EQ(Reply.Field("Content-type"), C.Type) << C.Path;
    EXPECT_EQ(Reply.Field("Content-length"), std::to_string(Size)) << C.Path;
    EXPECT_EQ(Reply.Body.size(), Size) << C.Path;
    EXPECT_EQ(Reply.Field("Server"), "Gantry/1.0");
    EXPECT_FALSE(Reply.Field("Date").empty());
    EXPECT_EQ(Reply.Field("X-Content-Type-Options"), "nosniff") << C.Path;
    // The request did not ask for keep-alive, so the reply must not carry a Connection field.
    EXPECT_FALSE(Reply.HasField("Connection"));
  }
}

TEST_F(ServerTest, NamesOutsideAsciiAreServedInUtf8AndWindows1251) {
  // "фото.svg" on disk, as the HTML editor's image dialog leaves it.
  WriteFile(DocRoot() / "TestData" / "images" / "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.svg", "<svg/>");
  // A file outside the document root that the traversal cases below aim at. They must answer 500
  // or 404 and never its content.
  WriteFile(Work_.Path() / "\xD1\x84.svg", "outside");
  struct Case {
    std::string Path;
    int Code;
  };
  // The shorter name gets 404 because only the full name exists. Every path with a ".." segment,
  // literal or %2e-encoded, gets 500 even when it would stay inside the root. The overlong forms
  // are not taken as dots and only name a missing file.
  const Case Cases[] = {
      {"/TestData/images/%D1%84%D0%BE%D1%82%D0%BE.svg", 200},  // UTF-8, as browsers send
      {"/TestData/images/%F4%EE%F2%EE.svg", 200},              // windows-1251
      {"/TestData/images/%D1%84%D0%BE.svg", 404},
      {"/TestData/%D1%84/../images/x.svg", 500},
      {"/%D1%84/%2e%2e/%2e%2e/%D1%84.svg", 500},
      {"/TestData/images/%C0%AE%C0%AE/%C0%AE%C0%AE/%D1%84.svg", 404},  // overlong dots
      {"/../%D1%84.svg", 500},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply = Get("GET " + C.Path + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Reply.Code, C.Code) << C.Path;
    // Body and type are checked only for found files, since error replies carry their own pages.
    if (C.Code == 200) {
      EXPECT_EQ(Reply.Body, "<svg/>") << C.Path;
      EXPECT_EQ(Reply.Field("Content-type"), "image/svg+xml") << C.Path;
    }
  }
}

TEST_F(ServerTest, HeadAnswersTheLengthWithoutBody) {
  // The reply is read with ReadAll until the server closes, so any stray body bytes after the HEAD
  // head would show up in Body.
  Client Connection(Port());
  Connection.Send("HEAD /img/logo.png HTTP/1.0\r\n\r\n");
  const HttpReply Reply = ParseReply(Connection.ReadAll());
  EXPECT_EQ(Reply.Code, 200);
  // The head still announces the file's full length of 5000 bytes.
  EXPECT_EQ(Reply.Field("Content-length"), "5000");
  EXPECT_EQ(Reply.Body, "");
}

TEST_F(ServerTest, MissingFileGetsNotFoundPageWithEscapedUri) {
  // The query string holds HTML metacharacters. The 404 page must echo the URI escaped, so "<"
  // appears as "&lt;" and the raw "<b>'x'" never appears.
  const std::string Raw = Exchange(Port(), "GET /missing.html?q=<b>'x'&y HTTP/1.0\r\n\r\n");
  const HttpReply Reply = ParseReply(Raw);
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.0 404 Not Found");
  EXPECT_EQ(Reply.Field("Content-type"), "text/html");
  EXPECT_EQ(Reply.Field("Content-length"), std::to_string(Reply.Body.size()));
  EXPECT_NE(Reply.Body.find("/missing.html?q=&lt;b&gt;"), std::string::npos) << Reply.Body;
  EXPECT_EQ(Reply.Body.find("<b>'x'"), std::string::npos);
  EXPECT_FALSE(Reply.HasField("Connection"));
}

TEST_F(ServerTest, FolderWithoutIndexIsNotFound) {
  // "/empty/" holds readme.txt but no index.html.
  EXPECT_EQ(ParseReply(Exchange(Port(), "GET /empty/ HTTP/1.0\r\n\r\n")).Code, 404);
}

TEST_F(ServerTest, PathCheckFailureIs500AndUnsupportedMethodIs404Plain) {
  struct Case {
    std::string Request;
    std::string Status;
    std::string Body;
    std::string Event;
  };
  // Paths that climb with "..", literal or encoded, give 500 and log Proc:Failed. PUT and DELETE
  // give 404 with a plain body and log Proc:NotFound. Even the DELETE that asks for keep-alive
  // gets no Connection field.
  const Case Cases[] = {
      {"GET /../etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.0 500 Internal Server Error",
       "Internal Server Error\r\n", "Proc:Failed"},
      {"GET /docs/../index.html HTTP/1.0\r\n\r\n", "HTTP/1.0 500 Internal Server Error",
       "Internal Server Error\r\n", "Proc:Failed"},
      {"GET /%2e%2e/x HTTP/1.0\r\n\r\n", "HTTP/1.0 500 Internal Server Error",
       "Internal Server Error\r\n", "Proc:Failed"},
      {"PUT /index.html HTTP/1.0\r\nContent-length: 0\r\n\r\n", "HTTP/1.0 404 Not Found",
       "Not Found\r\n", "Proc:NotFound"},
      {"DELETE /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "HTTP/1.0 404 Not Found",
       "Not Found\r\n", "Proc:NotFound"},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply = ParseReply(Exchange(Port(), C.Request));
    EXPECT_EQ(Reply.StatusLine, C.Status) << C.Request;
    EXPECT_EQ(Reply.Body, C.Body) << C.Request;
    EXPECT_EQ(Reply.Field("Content-type"), "text/plain");
    // "Not Found\r\n" is 11 bytes and "Internal Server Error\r\n" is 23, so Content-length must be
    // "11" or "23".
    EXPECT_EQ(Reply.Field("Content-length"), std::to_string(C.Body.size()));
    EXPECT_FALSE(Reply.HasField("Connection")) << C.Request;
    EXPECT_FALSE(Reply.Field("Date").empty());
    EXPECT_EQ(Reply.Field("X-Content-Type-Options"), "nosniff") << C.Request;
  }
  // The counts match the cases of each kind: two unsupported methods and three path failures.
  ASSERT_TRUE(Sink_->WaitForEvent("Proc:NotFound", 2));
  ASSERT_TRUE(Sink_->WaitForEvent("Proc:Failed", 3));
}

TEST_F(ServerTest, SimpleRequestGetsBareBodyOrNothing) {
  // A request line without a version gets only the body, with no status line or fields. An
  // unsupported method in that form gets no bytes at all.
  EXPECT_EQ(Exchange(Port(), "GET /index.html\r\n"), "<html>root</html>");
  EXPECT_EQ(Exchange(Port(), "PUT /index.html\r\n"), "");
}

TEST_F(ServerTest, KeepAliveServesTwoRequestsThenTimesOut) {
  // Two requests share one connection, each asking for keep-alive. The client then sends nothing,
  // and the server must close on its own after its idle wait.
  Client Connection(Port());
  for (int I = 0; I < 2; ++I) {
    Connection.Send("GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    HttpReply Reply;
    ASSERT_TRUE(Connection.ReadReply(Reply));
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_EQ(Reply.Field("Connection"), "keep-alive");
    EXPECT_EQ(Reply.Body, "<html>root</html>");
  }
  const auto Before = std::chrono::steady_clock::now();
  EXPECT_TRUE(Connection.WaitClosed());
  // The keep-alive wait must have lasted at least 1000 ms after the second reply before the close.
  EXPECT_GE(std::chrono::steady_clock::now() - Before, std::chrono::milliseconds(1000));
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect"));
  // The log holds a single thread and a single connection, with one Request and Responce pair per
  // request and a timeout before the disconnect.
  const std::vector<std::string> Expected = {"Server start", "Thread start",       "Connect",
                                             "Request N:1",  "Responce:200",       "Request N:2",
                                             "Responce:200", "Keep-Alive:Timeout", "Disconnect"};
  EXPECT_EQ(Sink_->Events(), Expected);
}

TEST_F(ServerTest, PeerClosingAfterAKeptReplyAndTheIdleThreadIsReused) {
  // Each round the peer closes after a kept reply, so the thread logs Keep-Alive:Disconect rather
  // than a timeout. Waiting until no connection remains lets the second round find the same thread
  // idle, which Expected shows as a single "Thread start".
  for (int I = 0; I < 2; ++I) {
    Client Connection(Port());
    Connection.Send("GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    HttpReply Reply;
    ASSERT_TRUE(Connection.ReadReply(Reply));
    Connection.Close();
    // I + 1 because each round adds one Disconnect to the log.
    ASSERT_TRUE(Sink_->WaitForEvent("Disconnect", I + 1));
    ASSERT_TRUE(WaitNoConnection(*Server_));
  }
  const std::vector<std::string> Expected = {
      "Server start",         "Thread start", "Connect", "Request N:1", "Responce:200",
      "Keep-Alive:Disconect", "Disconnect",   "Connect", "Request N:1", "Responce:200",
      "Keep-Alive:Disconect", "Disconnect"};
  EXPECT_EQ(Sink_->Events(), Expected);
  for (const HTTPWebServLogEntryType& Row : Sink_->Entries()) {
    if (Row.Kind == HTTPWebServLogEntryKind::Row && Row.Event == "Connect") {
      // Both Connect rows must carry thread number 1.
      EXPECT_EQ(Row.ThreadNumber, 1);  // the cached thread served the second connection
    }
  }
}

TEST_F(ServerTest, AThreadIdleBeyondTheCacheServesTheNextConnectionOrEndsAfterItsSpareTime) {
  struct Case {
    std::uint32_t SpareMs;
    bool Reused;  // the second connection finds the first one's thread
  };
  // With a cache size of 0, an idle thread lives only for its spare time. 60000 ms outlasts the
  // gap between the two connections, so the thread is reused. With 50 ms the test waits for the
  // thread to end, so the second connection needs a new thread.
  const Case Cases[] = {{60000, true}, {50, false}};
  for (const Case& C : Cases) {
    StopServer();
    HTTPWebServServerSocketClass::OptionsType Options;
    Options.ThreadCacheSize = 0;  // every idle thread is beyond the cache
    Options.SpareThreadIdleMs = C.SpareMs;
    StartServer(Options);
    // Before marks where this round's events begin in the log, which keeps the counts free of the
    // previous case.
    const std::size_t Before = Sink_->Events().size();
    // Counts Event from position From onwards, in a fresh copy of the log.
    const auto Count = [&](const std::string& Event, std::size_t From) {
      const std::vector<std::string> Events = Sink_->Events();
      return static_cast<int>(
          std::count(Events.begin() + static_cast<std::ptrdiff_t>(From), Events.end(), Event));
    };
    // Counted over the whole log, so that EndsBefore + 1 stands for one "Thread end" more than the
    // log already held.
    const int EndsBefore = Count("Thread end", 0);
    EXPECT_EQ(ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\n\r\n")).Code, 200);
    ASSERT_TRUE(WaitNoConnection(*Server_));
    if (!C.Reused) {
      ASSERT_TRUE(Sink_->WaitForEvent("Thread end", EndsBefore + 1));
      // Once its only thread has ended, the server holds no threads.
      EXPECT_EQ(Server_->GetThreadCount(), 0u);
    }
    EXPECT_EQ(ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\n\r\n")).Code, 200) << C.SpareMs;
    ASSERT_TRUE(WaitNoConnection(*Server_));
    // A reused thread means one start in this round; otherwise the second connection starts a
    // second thread.
    EXPECT_EQ(Count("Thread start", Before), C.Reused ? 1 : 2) << C.SpareMs;
    if (C.Reused) {
      EXPECT_EQ(Server_->GetThreadCount(), 1u);  // idle, within its spare time
    }
  }
}

TEST_F(ServerTest, AFileChangedBetweenTwoRequestsIsServedAsItIsNow) {
  // Sizes on both sides of the largest body that leaves in one call with its head, a change of
  // size in both directions, and the file rewritten in place or replaced by another file.
  struct Case {
    std::size_t Before;
    std::size_t After;
    bool Replaced;  // renamed over the old name, as an editor saves
  };
  const Case Cases[] = {{100, 3000, false},    {3000, 100, true}, {100, 300000, false},
                        {300000, 70000, true}, {70000, 0, false}, {500, 500, false},
                        {500, 500, true}};
  // All rounds share one keep-alive connection, so every reply after the first comes from a thread
  // that has already served this file.
  Client Connection(Port());
  int Round = 0;
  for (const Case& C : Cases) {
    // Each case writes its Before size, requests the file, then writes its After size and requests
    // it again.
    for (const std::size_t Size : {C.Before, C.After}) {
      std::string Bytes(Size, '\0');
      for (std::size_t I = 0; I < Size; ++I) {
        Bytes[I] = static_cast<char>((I * 31 + static_cast<std::size_t>(Round)) % 251);
      }
      ++Round;
      if (C.Replaced) {
        WriteFile(DocRoot() / "changing.new", Bytes);
        // After the rename the name refers to a different file than the one served before.
        std::filesystem::rename(DocRoot() / "changing.new", DocRoot() / "changing.bin");
      } else {
        WriteFile(DocRoot() / "changing.bin", Bytes);
      }
      Connection.Send("GET /changing.bin HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
      HttpReply Reply;
      ASSERT_TRUE(Connection.ReadReply(Reply)) << Size;
      EXPECT_EQ(Reply.Code, 200) << Size;
      EXPECT_EQ(Reply.Field("Content-length"), std::to_string(Size));
      // A plain comparison keeps a failure from printing up to 300000 bytes of both bodies.
      EXPECT_TRUE(Reply.Body == Bytes) << Size << " round " << Round;
    }
  }
  // Gone between two requests: not found; then a folder where the file was: its index page.
  std::filesystem::remove(DocRoot() / "changing.bin");
  Connection.Send("GET /changing.bin HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Connection.ReadReply(Reply));
  // After the remove the same name on the same connection must give 404.
  EXPECT_EQ(Reply.Code, 404);
  WriteFile(DocRoot() / "changing.bin" / "index.html", "<html>folder</html>");
  // The name now belongs to a folder, so the request is served from that folder's index.html.
  EXPECT_EQ(Get("GET /changing.bin HTTP/1.0\r\n\r\n").Body, "<html>folder</html>");
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  Client Connection(Port());
  // Four requests go out in one send. Replies must come back in request order, and the last
  // request has no keep-alive, so the server closes after it.
  Connection.Send(
      "GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "GET /docs/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "HEAD /img/logo.png HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "GET /data.qqq HTTP/1.0\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_EQ(Reply.Body, "<html>root</html>");
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_EQ(Reply.Body, "<html>docs</html>");
  // NoBody is true because this HEAD reply announces 5000 bytes but sends none. Otherwise the
  // reader would take the next reply as its body.
  ASSERT_TRUE(Connection.ReadReply(Reply, true));
  EXPECT_EQ(Reply.Field("Content-length"), "5000");
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_EQ(Reply.Body, "xyz");
  EXPECT_TRUE(Connection.WaitClosed());
  // Closing after the last pipelined reply must happen at once, without a keep-alive wait.
  ExpectClosedWithoutKeepAliveWait();
}

TEST_F(ServerTest, UnreadRequestBodyIsDrainedBeforeTheNextHead) {
  Client Connection(Port());
  // The file processor reads no body; its bytes must not be taken for the next head.
  Connection.Send(
      "POST /index.html HTTP/1.0\r\nConnection: keep-alive\r\nContent-type: text/plain\r\n"
      "Content-length: 24\r\n\r\nGET /data.qqq HTTP/1.0\r\n"
      "GET /docs/ HTTP/1.0\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_EQ(Reply.Body, "<html>root</html>");
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_EQ(Reply.Body, "<html>docs</html>");
}

TEST_F(ServerTest, WithoutKeepAliveTheConnectionClosesAfterTheReply) {
  Client Connection(Port());
  // An HTTP/1.1 request without a Connection field must not be kept alive.
  Connection.Send("GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Connection.ReadReply(Reply));
  EXPECT_TRUE(Connection.WaitClosed());
  ExpectClosedWithoutKeepAliveWait();
}

// A client that asks for the close is not waited for, but whatever a peer sends beyond its last
// request (more requests, a body nobody reads) is still drained before the socket closes, so that
// the close never resets the reply before the peer has read it.
TEST_F(ServerTest, ReplyBeforeACloseArrivesWholeWhateverThePeerSentAfterIt) {
  const std::string Close = "GET /img/logo.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // The cases are: a close request alone; a close request followed by one more request and 20000
  // stray bytes; and an HTTP/1.0 POST whose 30000-byte body the file processor never reads. Each
  // must deliver the full 5000-byte file before the close.
  const std::string Cases[] = {
      Close,
      Close + "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(20000, 'x'),
      "POST /img/logo.png HTTP/1.0\r\nContent-length: 30000\r\n\r\n" + std::string(30000, 'b'),
  };
  for (const std::string& Request : Cases) {
    SCOPED_TRACE(Request.substr(0, 40));
    Client Connection(Port());
    Connection.Send(Request);
    HttpReply Reply;
    ASSERT_TRUE(Connection.ReadReply(Reply));
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_EQ(Reply.Body.size(), 5000u);
    EXPECT_TRUE(Connection.WaitClosed());
  }
}

TEST_F(ServerTest, LogRowsCarryTheRequestDetails) {
  // RequestCount is shared with the other tests, so the expected request number is taken relative
  // to its value now.
  const std::int32_t Before = RequestCount.load();
  Exchange(Port(), "GET /with%20space.txt?x=1 HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect"));
  // The server is stopped before the log is read, so the shutdown, thread end and stop rows are
  // all present.
  StopServer();
  const std::vector<std::string> Expected = {"Server start",    "Thread start", "Connect",
                                             "Request N:1",     "Responce:200", "Disconnect",
                                             "Server shutdown", "Thread end",   "Server stop"};
  EXPECT_EQ(Sink_->Events(), Expected);
  for (const HTTPWebServLogEntryType& Row : Sink_->Entries()) {
    if (Row.Kind != HTTPWebServLogEntryKind::Row) {
      continue;
    }
    const bool OfConnection =
        Row.Event != "Server start" && Row.Event != "Server shutdown" && Row.Event != "Server stop";
    // Server-level rows carry thread number 0, and every row of the connection carries 1.
    EXPECT_EQ(Row.ThreadNumber, OfConnection ? 1 : 0) << Row.Event;
    if (Row.Event == "Connect" || Row.Event == "Disconnect") {
      EXPECT_EQ(Row.ClientIP, "127.0.0.1");
      EXPECT_EQ(Row.RequestNumber, 0);
    }
    if (Row.Event == "Request N:1") {
      // ReqPath joins the version with the decoded path, and the query "x=1" appears only as its
      // length of 3 bytes.
      EXPECT_EQ(Row.ReqPath, "HTTP/1.1 /with space.txt?+3bytes");
      EXPECT_EQ(Row.RequestNumber, Before + 1);
    }
    if (Row.Event == "Responce:200") {
      // Size 6 is the length of "spaced", the file's content.
      EXPECT_EQ(Row.Size, 6u);
      EXPECT_EQ(Row.ReqPath, "HTTP/1.1 /with space.txt?+3bytes");
      // rfind with position 0 matches only at the start, so this checks a prefix. The logged
      // response starts with HTTP/1.0 although the request used HTTP/1.1.
      EXPECT_EQ(Row.Request.rfind("GET /with%20space.txt?x=1 HTTP/1.1\r\n", 0), 0u);
      EXPECT_EQ(Row.Responce.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
      EXPECT_NE(Row.Responce.find("Content-length: 6"), std::string::npos) << Row.Responce;
    }
  }
  bool SawPanel = false;
  for (const HTTPWebServLogEntryType& Entry : Sink_->Entries()) {
    // Status panel 3 shows the running total of requests.
    if (Entry.Kind == HTTPWebServLogEntryKind::StatusPanel && Entry.PanelIndex == 3) {
      EXPECT_EQ(Entry.Text, "Requests:" + std::to_string(Before + 1));
      SawPanel = true;
    }
  }
  EXPECT_TRUE(SawPanel);
}

TEST_F(ServerTest, StopThenStartAtOnceNumbersThreadsFromOne) {
  // One request first, so the numbering check below covers a thread from before the stop and one
  // from after it.
  Exchange(Port(), "GET / HTTP/1.0\r\n\r\n");
  const std::uint16_t First = Port();
  StopServer();
  EXPECT_FALSE(Server_->IsActive());
  EXPECT_EQ(Server_->GetThreadCount(), 0u);
  std::string Error;
  // The same port again at once: the address is reused.
  Server_->SetOptions({"127.0.0.1"});
  // Error receives the system text on failure and is printed if the start does not succeed.
  ASSERT_EQ(HTTPWebServStart(*Server_, First, Error), HTTPWebServStartResult::Started) << Error;
  EXPECT_EQ(ParseReply(Exchange(First, "GET / HTTP/1.0\r\n\r\n")).Code, 200);
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect", 2));
  std::vector<std::int32_t> Numbers;
  for (const HTTPWebServLogEntryType& Row : Sink_->Entries()) {
    if (Row.Kind == HTTPWebServLogEntryKind::Row && Row.Event == "Connect") {
      Numbers.push_back(Row.ThreadNumber);
    }
  }
  // Thread numbering starts again at 1 after the restart, so both Connect rows carry 1.
  EXPECT_EQ(Numbers, (std::vector<std::int32_t>{1, 1}));
}

TEST_F(ServerTest, StartOnABusyPortFailsWithTheSystemText) {
  HTTPWebServServerSocketClass Second;
  Second.SetOptions({"127.0.0.1"});
  // Address reuse does not allow two listeners on one port.
  std::string Error;
  // A second listener on the occupied port must fail with FailedApp and pass the system message on
  // in Error.
  EXPECT_EQ(HTTPWebServStart(Second, Port(), Error), HTTPWebServStartResult::FailedApp);
  EXPECT_NE(Error.find("Address already in use"), std::string::npos) << Error;
  EXPECT_FALSE(Second.IsActive());
  // The failed start still writes its own stop row.
  ASSERT_TRUE(Sink_->WaitForEvent("Server stop: Start failed (app)"));
}

TEST_F(ServerTest, StopEndsOpenConnectionsAndJoinsTheirThreads) {
  std::vector<std::unique_ptr<Client>> Idle;
  // Twenty connections are opened. Only the first sends a kept request; the other 19 never send a
  // head.
  for (int I = 0; I < 20; ++I) {
    Idle.push_back(std::make_unique<Client>(Port()));
  }
  Idle.front()->Send("GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  HttpReply Reply;
  ASSERT_TRUE(Idle.front()->ReadReply(Reply));
  // Waiting for all 20 Connect rows ensures every connection is being served before the stop, so
  // the Disconnect count below covers all of them.
  ASSERT_TRUE(Sink_->WaitForEvent("Connect", 20));
  StopServer();
  EXPECT_EQ(Server_->GetThreadCount(), 0u);
  const std::vector<std::string> Events = Sink_->Events();
  EXPECT_EQ(Events.back(), "Server stop");
  // Stop ended every connection itself: none ran into a time-out of its own.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Disconnect"), 20);
  // The kept connection was waiting between requests and the other 19 were waiting for a head, so
  // the stop shows up as Keep-Alive:Disconect once and as Head:Disconect 19 times.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Keep-Alive:Disconect"), 1);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Head:Disconect"), 19);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Keep-Alive:Timeout"), 0);
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Head:ParseFail"), 0);
  for (auto& Connection : Idle) {
    EXPECT_TRUE(Connection->WaitClosed());
  }
}

// Same files and running server as ServerTest, grouped for tests that install their own dispatcher
// through Chain_.
class DispatcherTest : public ServerTest {};

TEST_F(DispatcherTest, ProcessorExceptionClosesWithoutReply) {
  // A dispatcher that throws must end the connection with no bytes sent and log Proc:Exception.
  Chain_->SetDispatcher([](HTTPInfoLogClass*, HTTPInRequestClass*, HTTPOutResponceClass*,
                           bool&) -> bool { throw std::runtime_error("boom"); });
  EXPECT_EQ(Exchange(Port(), "GET /index.html HTTP/1.0\r\n\r\n"), "");
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect"));
  const std::vector<std::string> Events = Sink_->Events();
  EXPECT_NE(std::find(Events.begin(), Events.end(), "Proc:Exception"), Events.end());
}

TEST_F(DispatcherTest, DispatcherAnswersFirstAndLogWritesMessages) {
  // For any path other than /app the dispatcher returns true without setting Handled, so the
  // request goes on to the file processor. For /app it writes a log message and answers itself.
  Chain_->SetDispatcher([](HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                           HTTPOutResponceClass* Responce, bool& Handled) {
    if (Request->GetHead().GetLine()->GetDecodedPath() != "/app") {
      return true;
    }
    Log->Write("app line");
    Handled = true;
    // HTTPSendTextResponce returns 0 on success, which becomes the dispatcher's true.
    return HTTPSendTextResponce(Log, Request, Responce, 200, "app", "text/plain") == 0;
  });
  EXPECT_EQ(ParseReply(Exchange(Port(), "GET /app HTTP/1.0\r\n\r\n")).Body, "app");
  EXPECT_EQ(ParseReply(Exchange(Port(), "GET /data.qqq HTTP/1.0\r\n\r\n")).Body, "xyz");
  bool SawMessage = false;
  for (const HTTPWebServLogEntryType& Entry : Sink_->Entries()) {
    // |= keeps the flag set once any entry matches.
    SawMessage |= Entry.Kind == HTTPWebServLogEntryKind::Message && Entry.Text == "app line";
  }
  EXPECT_TRUE(SawMessage);
}

TEST_F(DispatcherTest, UnframedKeepAliveReplyClosesTheConnection) {
  // The head keeps keep-alive but announces no length, so the reply can only end with the close.
  // The test reads until the close and checks that no keep-alive wait took place.
  Chain_->SetDispatcher(
      [](HTTPInfoLogClass*, HTTPInRequestClass*, HTTPOutResponceClass* Responce, bool& Handled) {
        // A reply that keeps "keep-alive" but has no length: only the close can end it.
        Handled = true;
        if (Responce->SendHead() != 0) {
          return false;
        }
        // Write returns the number of bytes written, and all 3 must go out.
        return Responce->GetBody()->Write("abc", 3) == 3;
      });
  Client Connection(Port());
  Connection.Send("GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  const HttpReply Reply = ParseReply(Connection.ReadAll());
  EXPECT_EQ(Reply.Field("Connection"), "keep-alive");
  EXPECT_EQ(Reply.Body, "abc");
  ExpectClosedWithoutKeepAliveWait();
}

TEST_F(DispatcherTest, HandledWithoutHeadIsAnAbort) {
  // Claiming the request without sending any head must give the client no bytes and log
  // Responce:Abort.
  Chain_->SetDispatcher(
      [](HTTPInfoLogClass*, HTTPInRequestClass*, HTTPOutResponceClass*, bool& Handled) {
        Handled = true;
        return true;
      });
  EXPECT_EQ(Exchange(Port(), "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"), "");
  ASSERT_TRUE(Sink_->WaitForEvent("Responce:Abort"));
}

TEST_F(DispatcherTest, RequestsRunOnBatchThreadsNewOrReused) {
  std::atomic<int> Policy{-1};
  // sched_getscheduler(0) reports the policy of the calling thread, which here is the connection
  // thread. Policy is atomic because the server thread writes it and the test thread reads it.
  Chain_->SetDispatcher([&Policy](HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                  HTTPOutResponceClass* Responce, bool& Handled) {
    Policy = ::sched_getscheduler(0);
    Handled = true;
    return HTTPSendTextResponce(Log, Request, Responce, 200, "p", "text/plain") == 0;
  });
  // The first connection makes its thread; the second finds it idle in the thread cache.
  for (const char* Connection : {"made", "reused"}) {
    // Reset each round so that a value left from the first connection cannot pass the second.
    Policy = -1;
    EXPECT_EQ(ParseReply(Exchange(Port(), "GET /p HTTP/1.0\r\n\r\n")).Body, "p") << Connection;
    EXPECT_EQ(Policy.load(), SCHED_BATCH) << Connection;
    ASSERT_TRUE(WaitNoConnection(*Server_));
  }
  const std::vector<std::string> Events = Sink_->Events();
  // A single "Thread start" shows that the second connection ran on the reused thread.
  EXPECT_EQ(std::count(Events.begin(), Events.end(), "Thread start"), 1);
}

TEST_F(ServerTest, LogUpdateOffStopsRowsButNotCounting) {
  // With LogUpdate off, no row follows "Server start", but the request is still counted in
  // RequestCount.
  Sink_->LogUpdate = false;
  const std::int32_t Before = RequestCount.load();
  EXPECT_EQ(ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\n\r\n")).Code, 200);
  EXPECT_EQ(RequestCount.load(), Before + 1);
  EXPECT_EQ(Sink_->Events(), std::vector<std::string>{"Server start"});
}

}  // namespace

namespace {

// No SetUp here, so the server does not start by itself and the test can remove the processor
// first.
class NoProcessorTest : public ::testing::Test, public ServerFixtureBase {};

TEST_F(NoProcessorTest, WithoutAProcessorEveryRequestGets500AndNoProcessorRow) {
  // The processor is removed before the start, so every request on this server runs without one.
  Server_->SetProcessor(nullptr);
  StartServer();
  const HttpReply Reply =
      ParseReply(Exchange(Port(), "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_EQ(Reply.StatusLine, "HTTP/1.0 500 Internal Server Error");
  EXPECT_EQ(Reply.Body, "Internal Server Error\r\n");
  // Keep-alive was asked for, but the 500 reply drops the Connection field and the connection
  // closes.
  EXPECT_FALSE(Reply.HasField("Connection"));
  ASSERT_TRUE(WaitNoConnection(*Server_));
  // A request line without a version gets no bytes, and the log records it as Responce:Abort.
  EXPECT_EQ(Exchange(Port(), "GET /\r\n"), "");  // a simple request gets nothing
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect", 2));
  // Each connection numbers its requests from 1, and both connections share the one thread started
  // first.
  const std::vector<std::string> Expected = {
      "Server start", "Thread start", "Connect",     "Request N:1",    "Responce:500",
      "Disconnect",   "Connect",      "Request N:1", "Responce:Abort", "Disconnect"};
  EXPECT_EQ(Sink_->Events(), Expected);
}

}  // namespace
