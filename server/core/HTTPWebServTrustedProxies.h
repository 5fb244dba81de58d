#pragma once

#include <string>
#include <vector>

// The load balancers whose word on a client's address is taken (QUIZA_TRUSTED_PROXIES): single
// addresses and ranges in CIDR form, IPv4 or IPv6. From one of them, the client is the last
// address a trusted hop added to "X-Forwarded-For", or the source of a PROXY protocol line
// (nginx's "proxy_protocol"); from any other address, both are ignored.
class HTTPWebServTrustedProxiesClass {
 public:
  // Reads "10.0.0.5, 192.168.0.0/16, fd00::/8" (blanks around the commas allowed; an empty
  // text names none). False, with Bad the piece that is no address or range, for anything else;
  // the list is then unchanged.
  bool Parse(const std::string& Text, std::string& Bad);
  bool Empty() const { return Ranges_.empty(); }
  bool Contains(const std::string& Address) const;
  // The client of a request that came from Peer with the "X-Forwarded-For" text Forwarded
  // (several fields joined by commas, in order): walking from the last entry, the first address
  // that is not a trusted hop itself; an entry that is no address stops the walk at the hop that
  // added it. Peer itself when it is not trusted.
  std::string ClientOf(const std::string& Peer, const std::string& Forwarded) const;
  // The source address of a PROXY protocol (version 1) line without its line end: "PROXY TCP4
  // <source> <destination> <source port> <destination port>"; false when the line is not one.
  static bool ProxyLineSource(const std::string& Line, std::string& Source);
  // The address in the text in its usual form ("1.2.3.4", "fd00::1"); false when it is none.
  static bool Normalize(const std::string& Text, std::string& Address);

 private:
  struct RangeType {
    int Family = 0;
    unsigned char Bytes[16] = {};
    int Prefix = 0;
  };
  static bool ReadRange(const std::string& Text, RangeType& Range);
  std::vector<RangeType> Ranges_;
};
