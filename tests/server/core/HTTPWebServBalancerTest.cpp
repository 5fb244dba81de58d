// Behind a trusted balancer each client is himself: the address a page, a row of the log and the
// limits see is the one the balancer forwarded ("X-Forwarded-For", or a PROXY line), and from an
// address not named as a balancer both are ignored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "http/HTTPStatus.h"
#include "server/core/HTTPWebServStreamSocket.h"

using namespace servertest;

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

}  // namespace
