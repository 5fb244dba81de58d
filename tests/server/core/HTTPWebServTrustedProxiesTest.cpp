// The trusted balancers' list and how the client's address is read from what they forward.
#include <gtest/gtest.h>

#include "server/core/HTTPWebServTrustedProxies.h"

namespace {

TEST(HTTPWebServTrustedProxiesTest, ListsAreReadOrRefusedNamingTheBadPiece) {
  struct Case {
    std::string Text;
    bool Ok;
    std::string Bad;
  };
  // Blank text is an empty list. A trailing comma fails with an empty bad piece, since the piece
  // after it is empty. Pieces are split at commas only, so two addresses with a space between are
  // one bad piece.
  const Case Cases[] = {
      {"", true, ""},
      {"  ", true, ""},
      {"10.0.0.5", true, ""},
      {" 10.0.0.5 , 192.168.0.0/16,fd00::/8 ", true, ""},
      {"0.0.0.0/0", true, ""},
      {"10.0.0.5,", false, ""},
      {"10.0.0.256", false, "10.0.0.256"},
      {"10.0.0.0/33", false, "10.0.0.0/33"},
      {"10.0.0.0/", false, "10.0.0.0/"},
      {"10.0.0.0/-1", false, "10.0.0.0/-1"},
      {"10.0.0.0/8/8", false, "10.0.0.0/8/8"},
      {"nginx", false, "nginx"},
      {"::1/129", false, "::1/129"},
      {"10.0.0.1 10.0.0.2", false, "10.0.0.1 10.0.0.2"},
  };
  for (const Case& C : Cases) {
    HTTPWebServTrustedProxiesClass List;
    std::string Bad;
    EXPECT_EQ(List.Parse(C.Text, Bad), C.Ok) << C.Text;
    if (!C.Ok) {
      EXPECT_EQ(Bad, C.Bad) << C.Text;
      // A refused text leaves no entries behind, even those read before the bad piece.
      EXPECT_TRUE(List.Empty());
    }
  }
}

TEST(HTTPWebServTrustedProxiesTest, RangesHoldTheirAddressesOnly) {
  HTTPWebServTrustedProxiesClass List;
  std::string Bad;
  ASSERT_TRUE(List.Parse("127.0.9.1, 10.20.0.0/14, 192.168.1.128/25, fd00::/8", Bad));
  struct Case {
    const char* Address;
    bool In;
  };
  const Case Cases[] = {{"127.0.9.1", true},
                        {"127.0.9.2", false},
                        {"10.20.0.0", true},
                        {"10.23.255.255", true},
                        {"10.24.0.0", false},
                        {"10.19.255.255", false},
                        {"192.168.1.128", true},
                        {"192.168.1.127", false},
                        {"fd12::1", true},
                        {"fe80::1", false},
                        {"", false},
                        {"garbage", false}};
  for (const Case& C : Cases) {
    EXPECT_EQ(List.Contains(C.Address), C.In) << C.Address;
  }
}

TEST(HTTPWebServTrustedProxiesTest, TheClientIsTheLastAddressATrustedHopAdded) {
  HTTPWebServTrustedProxiesClass List;
  std::string Bad;
  ASSERT_TRUE(List.Parse("127.0.9.1, 10.0.0.0/8", Bad));
  struct Case {
    const char* Peer;
    const char* Forwarded;
    const char* Client;
  };
  const Case Cases[] = {
      {"127.0.9.1", "", "127.0.9.1"},
      {"127.0.9.1", "203.0.113.7", "203.0.113.7"},
      // What the client wrote itself comes first; the balancer's own entry last.
      {"127.0.9.1", "1.1.1.1, 203.0.113.7", "203.0.113.7"},
      {"127.0.9.1", "1.1.1.1, 203.0.113.7, 10.1.2.3", "203.0.113.7"},
      {"127.0.9.1", "10.1.2.3, 10.1.2.4", "10.1.2.3"},
      {"127.0.9.1", " 203.0.113.7 ", "203.0.113.7"},
      {"127.0.9.1", "2001:db8::1", "2001:db8::1"},
      {"127.0.9.1", "203.0.113.7, junk", "127.0.9.1"},
      {"127.0.9.1", "junk, 203.0.113.7", "203.0.113.7"},
      {"127.0.9.1", "203.0.113.7, 10.1.2.3, junk", "127.0.9.1"},
      {"127.0.9.1", "203.0.113.7,", "127.0.9.1"},
      // From an address not named, the field is ignored.
      {"127.0.0.5", "203.0.113.7", "127.0.0.5"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(List.ClientOf(C.Peer, C.Forwarded), C.Client) << C.Peer << " " << C.Forwarded;
  }
}

TEST(HTTPWebServTrustedProxiesTest, ProxyLinesNameTheirSource) {
  struct Case {
    const char* Line;
    bool Ok;
    const char* Source;
  };
  // A source is given only for a PROXY line with single-spaced fields, a TCP4 or TCP6 family whose
  // source address is of that family, and both ports; UNKNOWN and an ordinary request line are
  // refused.
  const Case Cases[] = {
      {"PROXY TCP4 203.0.113.7 10.0.0.1 56324 80", true, "203.0.113.7"},
      {"PROXY TCP6 2001:db8::1 2001:db8::2 56324 80", true, "2001:db8::1"},
      {"PROXY TCP4 2001:db8::1 10.0.0.1 56324 80", false, ""},
      {"PROXY UNKNOWN", false, ""},
      {"PROXY TCP4 203.0.113.7 10.0.0.1 56324", false, ""},
      {"PROXY  TCP4 203.0.113.7 10.0.0.1 56324 80", false, ""},
      {"GET / HTTP/1.0", false, ""},
  };
  for (const Case& C : Cases) {
    std::string Source;
    EXPECT_EQ(HTTPWebServTrustedProxiesClass::ProxyLineSource(C.Line, Source), C.Ok) << C.Line;
    if (C.Ok) {
      EXPECT_EQ(Source, C.Source);
    }
  }
}

}  // namespace
