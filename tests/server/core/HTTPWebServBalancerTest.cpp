// Behind a trusted balancer each client is himself: the address a page, a row of the log and the
// limits see is the one the balancer forwarded ("X-Forwarded-For", or a PROXY line), and from an
// address not named as a balancer both are ignored.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "http/HTTPStatus.h"
#include "platform/net/Socket.h"
#include "server/core/HTTPWebServStreamSocket.h"

using namespace servertest;

extern char** environ;

namespace {

class BalancerTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override {
    // "/who": the address the page sees.
    Chain_->SetDispatcher([](HTTPInfoLogClass*, HTTPInRequestClass* Request,
                             HTTPOutResponceClass* Responce, bool& Handled) {
      if (Request->GetHead().GetLine()->GetDecodedPath() != "/who") {
        return true;
      }
      const auto* Stream = dynamic_cast<const HTTPWebServStreamSocketClass*>(Request->GetSource());
      Handled = true;
      const std::string Text = Stream == nullptr ? "?" : Stream->GetRemoteAddress();
      // The connection stays as the request asked (kept alive or not).
      HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Content-type", "text/plain");
      Responce->SetContentLength(static_cast<std::int32_t>(Text.size()));
      const auto Length = static_cast<std::uint32_t>(Text.size());
      return Responce->SendHead() == 0 && Responce->GetBody()->Write(Text.data(), Length) == Length;
    });
  }

  void Start(const std::string& Trusted, std::uint32_t PerAddress = 256) {
    HTTPWebServServerSocketClass::OptionsType Options;
    std::string Bad;
    EXPECT_TRUE(Options.TrustedProxies.Parse(Trusted, Bad));
    Options.MaxConnectionsPerAddress = PerAddress;
    StartServer(Options);
  }

  std::string Who(const std::string& From, const std::string& Before, const std::string& Fields) {
    Client C(Port(), From);
    C.Send(Before + "GET /who HTTP/1.0\r\n" + Fields + "\r\n");
    return ParseReply(C.ReadAll(std::chrono::seconds(20))).Body;
  }
};

TEST_F(BalancerTest, TheClientIsWhomATrustedBalancerNamesAndNobodyElse) {
  Start("127.0.9.1, 127.0.8.0/24");
  struct Case {
    const char* From;
    std::string Before;  // a PROXY line
    std::string Fields;
    const char* Client;  // "": no reply
  };
  const Case Cases[] = {
      {"127.0.9.1", "", "", "127.0.9.1"},
      {"127.0.9.1", "", "X-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.9.1", "", "X-Forwarded-For: 6.6.6.6, 203.0.113.7\r\n", "203.0.113.7"},
      {"127.0.9.1", "", "X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 203.0.113.7\r\n",
       "203.0.113.7"},
      // A chain of two balancers, the outer one in the trusted range.
      {"127.0.9.1", "", "X-Forwarded-For: 6.6.6.6, 203.0.113.7, 127.0.8.5\r\n", "203.0.113.7"},
      {"127.0.9.1", "", "X-Forwarded-For: not-an-address\r\n", "127.0.9.1"},
      {"127.0.9.1", "PROXY TCP4 198.51.100.4 127.0.0.1 40000 80\r\n", "", "198.51.100.4"},
      // Not named: the field and the line are the client's own words, and count for nothing.
      {"127.0.0.5", "", "X-Forwarded-For: 203.0.113.7\r\n", "127.0.0.5"},
      {"127.0.9.2", "", "X-Forwarded-For: 203.0.113.7\r\n", "127.0.9.2"},
      {"127.0.0.5", "PROXY TCP4 198.51.100.4 127.0.0.1 40000 80\r\n", "", ""},
      // A bad line from a balancer ends its connection.
      {"127.0.9.1", "PROXY TCP4 junk 127.0.0.1 40000 80\r\n", "", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Who(C.From, C.Before, C.Fields), C.Client) << C.From << " " << C.Fields;
  }
  // The log's rows of the request name the forwarded client.
  bool Seen = false;
  for (const HTTPWebServLogEntryType& Row : Sink_->Entries()) {
    if (Row.Kind == HTTPWebServLogEntryKind::Row && Row.Event == "Request N:1" &&
        Row.ClientIP == "203.0.113.7") {
      Seen = true;
    }
    EXPECT_NE(Row.ClientIP, "6.6.6.6") << Row.Event;
  }
  EXPECT_TRUE(Seen);
}

TEST_F(BalancerTest, EachRequestOfAKeptConnectionIsItsOwnClients) {
  Start("127.0.9.1");
  Client C(Port(), "127.0.9.1");
  for (const char* Address : {"203.0.113.7", "203.0.113.8", "203.0.113.7"}) {
    C.Send(std::string("GET /who HTTP/1.0\r\nConnection: keep-alive\r\nX-Forwarded-For: ") +
           Address + "\r\n\r\n");
    HttpReply Reply;
    ASSERT_TRUE(C.ReadReply(Reply));
    EXPECT_EQ(Reply.Body, Address);
  }
}

// A balancer holds the connections of many clients: the limit of one address is not its limit,
// while a PROXY line's client is held to its own.
TEST_F(BalancerTest, ABalancerIsBoundOnlyByTheCapAndItsClientsByTheirLimits) {
  Start("127.0.9.1", 4);
  std::vector<std::unique_ptr<Client>> Held;
  for (int I = 0; I < 40; ++I) {
    Held.push_back(std::make_unique<Client>(Port(), "127.0.9.1"));
    Held.back()->Send("G");
  }
  EXPECT_EQ(Who("127.0.9.1", "", "X-Forwarded-For: 203.0.113.7\r\n"), "203.0.113.7");
  for (auto& C : Held) {
    EXPECT_FALSE(C->WaitClosed(std::chrono::milliseconds(1)));
  }
  // Five connections of one client through the balancer: the oldest idle one gives way.
  std::vector<std::unique_ptr<Client>> Own;
  for (int I = 0; I < 5; ++I) {
    Own.push_back(std::make_unique<Client>(Port(), "127.0.9.1"));
    Own.back()->Send("PROXY TCP4 198.51.100.4 127.0.0.1 4000" + std::to_string(I) + " 80\r\nG");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Own[0]->WaitClosed(std::chrono::seconds(10)));
  for (int I = 1; I < 5; ++I) {
    EXPECT_FALSE(Own[I]->WaitClosed(std::chrono::milliseconds(1))) << I;
  }
}

// Behind Debian's nginx, which adds each client's address to "X-Forwarded-For", 20 colleagues
// from 20 addresses are each themselves, whatever they wrote in the field themselves; the same
// field sent straight to the server from an address not named is ignored.
TEST_F(BalancerTest, BehindRealNginxEachColleagueIsHimself) {
  const char* Nginx = "/usr/sbin/nginx";
  if (::access(Nginx, X_OK) != 0) {
    GTEST_SKIP() << "nginx is missing (scripts/install-deps.sh installs it)";
  }
  Start("127.0.0.1");
  // A free port for nginx: one the system gives, closed again.
  platform::SocketHandle Probe(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof(Address);
  ASSERT_EQ(::bind(Probe.Get(), reinterpret_cast<sockaddr*>(&Address), Length), 0);
  ASSERT_EQ(::getsockname(Probe.Get(), reinterpret_cast<sockaddr*>(&Address), &Length), 0);
  const int NginxPort = ntohs(Address.sin_port);
  Probe.Close();
  const std::filesystem::path Folder = Work_.Path() / "nginx";
  std::filesystem::create_directories(Folder / "logs");
  {
    std::ofstream Config(Folder / "nginx.conf");
    Config << (::getuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\n"
           << "pid " << (Folder / "nginx.pid").string() << ";\n"
           << "error_log " << (Folder / "logs" / "error.log").string() << " warn;\n"
           << "events { worker_connections 256; }\n"
           << "http {\n  access_log off;\n"
           << "  client_body_temp_path " << (Folder / "body").string() << ";\n"
           << "  proxy_temp_path " << (Folder / "proxy").string() << ";\n"
           << "  proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
           << "  server { listen 127.0.0.1:" << NginxPort << "; location / { proxy_pass "
           << "http://127.0.0.1:" << Port() << "; } }\n}\n";
  }
  const std::string Prefix = Folder.string();
  const std::string ConfigPath = (Folder / "nginx.conf").string();
  std::vector<char*> Arguments = {const_cast<char*>(Nginx),
                                  const_cast<char*>("-p"),
                                  const_cast<char*>(Prefix.c_str()),
                                  const_cast<char*>("-c"),
                                  const_cast<char*>(ConfigPath.c_str()),
                                  nullptr};
  pid_t Pid = 0;
  ASSERT_EQ(::posix_spawn(&Pid, Nginx, nullptr, nullptr, Arguments.data(), environ), 0);
  struct StopNginx {
    pid_t Pid;
    ~StopNginx() {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  } Stop{Pid};
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool Up = false;
  while (!Up && std::chrono::steady_clock::now() < Until) {
    try {
      Up = platform::SocketConnect("127.0.0.1", static_cast<std::uint16_t>(NginxPort)).IsValid();
    } catch (const platform::SocketError&) {
      Up = false;  // not listening yet
    }
    if (!Up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(Up) << "nginx did not start";
  for (int I = 0; I < 20; ++I) {
    const std::string From = "127.4.0." + std::to_string(1 + I);
    Client C(static_cast<std::uint16_t>(NginxPort), From);
    // Half of them claim another address: nginx appends theirs after it.
    C.Send(std::string("GET /who HTTP/1.0\r\n") +
           (I % 2 == 0 ? "X-Forwarded-For: 6.6.6.6\r\n" : "") + "\r\n");
    const HttpReply Reply = ParseReply(C.ReadAll(std::chrono::seconds(20)));
    EXPECT_EQ(Reply.Code, 200) << From;
    EXPECT_EQ(Reply.Body, From);
  }
  EXPECT_EQ(Who("127.0.0.5", "", "X-Forwarded-For: 6.6.6.6\r\n"), "127.0.0.5");
}

}  // namespace
