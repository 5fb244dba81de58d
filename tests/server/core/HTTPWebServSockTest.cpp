/*
 * Checks the socket helpers in two groups. The first parses an IPv4 "a.b.c.d[:port]" text into
 * four bytes and a port, formats it back, builds a sockaddr_in from it, and converts byte order
 * and milliseconds. The second, over a connected Unix socket pair, covers waiting for readiness,
 * timed send and receive, and seeing the peer close.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "server/core/HTTPWebServSock.h"

namespace {

TEST(HTTPWebServSockTest, ParsesAndFormatsAddresses) {
  struct Case {
    std::string Text;
    int Result;
    std::string Formatted;
  };
  // A missing port parses as 0 and formats as ":0"; three parts or a host name are refused with
  // -1.
  const Case Cases[] = {
      {"192.168.1.20:8080", 0, "192.168.1.20:8080"},
      {"10.0.0.1", 0, "10.0.0.1:0"},
      {"1.2.3", -1, ""},
      {"host:80", -1, ""},
  };
  for (const Case& C : Cases) {
    std::uint8_t Address[4] = {};
    std::uint16_t Port = 0;
    EXPECT_EQ(SockParseAddress(Address, Port, C.Text), C.Result) << C.Text;
    if (C.Result == 0) {
      std::string Text;
      EXPECT_EQ(SockFormatAddress(Text, Address, Port), C.Formatted);
      sockaddr_in In{};
      SockMakeAddress(In, Address, Port);
      EXPECT_EQ(In.sin_family, AF_INET);
      EXPECT_EQ(In.sin_port, Port);
    }
  }
  EXPECT_EQ(SockNetToHostShort(SockHostToNetShort(0x1234)), 0x1234);
  timeval Record{};
  EXPECT_EQ(SockMsToTimeval(Record, 0xFFFFFFFFu), nullptr);
  // 2500 ms splits into 2 whole seconds and 500 ms left over, that is 500000 microseconds.
  ASSERT_EQ(SockMsToTimeval(Record, 2500), &Record);
  EXPECT_EQ(Record.tv_sec, 2);
  EXPECT_EQ(Record.tv_usec, 500000);
}

TEST(HTTPWebServSockTest, WaitsReceivesAndSeesThePeerClose) {
  int Pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
  EXPECT_FALSE(SockWaitReadable(Pair[0], 10));
  EXPECT_TRUE(SockWaitWritable(Pair[0], 10));
  EXPECT_EQ(SockSendTimeout(Pair[1], "abc", 3, 0, 100), 3);
  char Buffer[8] = {};
  EXPECT_EQ(SockRecvTimeout(Pair[0], Buffer, 8, 0, 50), 3);  // time-out: what came so far
  EXPECT_EQ(std::string(Buffer, 3), "abc");
  EXPECT_FALSE(SockPeerClosed(Pair[0]));
  ::close(Pair[1]);
  EXPECT_TRUE(SockPeerClosed(Pair[0]));
  EXPECT_EQ(SockRecvTimeout(Pair[0], Buffer, 8, 0, 50), 0);
  EXPECT_EQ(SockSetBlocking(Pair[0], false), 0);
  ::close(Pair[0]);
}

}  // namespace
