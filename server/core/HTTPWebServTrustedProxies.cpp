/*
 * Reads the trusted-proxy list into address ranges and decides which address a request's client
 * has. Parse fills Ranges_ through ReadRange and ReadAddress. Contains matches an address against
 * those ranges. ClientOf uses Contains to judge how far the forwarded chain is believed, with each
 * entry put in one form by Normalize.
 */
#include "server/core/HTTPWebServTrustedProxies.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

namespace {

std::string Trim(const std::string& Text) {
  const std::size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) {
    return {};
  }
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// The address's family and bytes; 0 when the text is no address.
int ReadAddress(const std::string& Text, unsigned char (&Bytes)[16]) {
  // Zeroed so that the bytes after an IPv4 address's four are 0; a colon picks the IPv6 form.
  std::memset(Bytes, 0, sizeof(Bytes));
  if (Text.find(':') == std::string::npos) {
    return ::inet_pton(AF_INET, Text.c_str(), Bytes) == 1 ? AF_INET : 0;
  }
  return ::inet_pton(AF_INET6, Text.c_str(), Bytes) == 1 ? AF_INET6 : 0;
}

}  // namespace

bool HTTPWebServTrustedProxiesClass::ReadRange(const std::string& Text, RangeType& Range) {
  const std::size_t Slash = Text.find('/');
  const std::string Address = Text.substr(0, Slash);
  Range.Family = ReadAddress(Address, Range.Bytes);
  if (Range.Family == 0) {
    return false;
  }
  const int Bits = Range.Family == AF_INET ? 32 : 128;
  Range.Prefix = Bits;
  if (Slash == std::string::npos) {
    return true;
  }
  const std::string Prefix = Text.substr(Slash + 1);
  if (Prefix.empty() || Prefix.size() > 3 ||
      Prefix.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  Range.Prefix = std::stoi(Prefix);
  return Range.Prefix <= Bits;
}

bool HTTPWebServTrustedProxiesClass::Parse(const std::string& Text, std::string& Bad) {
  // Ranges_ is replaced only once every piece reads, so a failed parse keeps the old list.
  std::vector<RangeType> Ranges;
  if (!Trim(Text).empty()) {
    std::size_t Start = 0;
    for (;;) {
      const std::size_t Comma = Text.find(',', Start);
      // An empty piece, as from "a,,b" or a trailing comma, fails ReadRange and leaves Bad empty.
      const std::string Piece = Trim(Text.substr(Start, Comma - Start));
      RangeType Range;
      if (!ReadRange(Piece, Range)) {
        Bad = Piece;
        return false;
      }
      Ranges.push_back(Range);
      if (Comma == std::string::npos) {
        break;
      }
      Start = Comma + 1;
    }
  }
  Ranges_ = std::move(Ranges);
  return true;
}

bool HTTPWebServTrustedProxiesClass::Contains(const std::string& Address) const {
  if (Ranges_.empty()) {
    return false;
  }
  unsigned char Bytes[16];
  // An unreadable address gets family 0, which no range has, so it matches nothing.
  const int Family = ReadAddress(Address, Bytes);
  for (const RangeType& Range : Ranges_) {
    if (Range.Family != Family) {
      continue;
    }
    const int Whole = Range.Prefix / 8;
    const int Rest = Range.Prefix % 8;
    // Prefix 20: bytes 0 and 1 must match whole, then the top 4 bits of byte 2 under the mask
    // 0xF0.
    if (std::memcmp(Range.Bytes, Bytes, static_cast<std::size_t>(Whole)) != 0) {
      continue;
    }
    const auto Mask = static_cast<unsigned char>(0xFF00 >> Rest);
    // Rest is tested first so that a prefix of 128 (Whole 16) never reads Bytes[16].
    if (Rest == 0 || (Range.Bytes[Whole] & Mask) == (Bytes[Whole] & Mask)) {
      return true;
    }
  }
  return false;
}

bool HTTPWebServTrustedProxiesClass::Normalize(const std::string& Text, std::string& Address) {
  unsigned char Bytes[16];
  const int Family = ReadAddress(Trim(Text), Bytes);
  if (Family == 0) {
    return false;
  }
  char Buffer[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(Family, Bytes, Buffer, sizeof(Buffer)) == nullptr) {
    return false;
  }
  Address = Buffer;
  return true;
}

std::string HTTPWebServTrustedProxiesClass::ClientOf(const std::string& Peer,
                                                     const std::string& Forwarded) const {
  // An untrusted peer is returned as given, not normalized.
  if (!Contains(Peer)) {
    return Peer;
  }
  std::string Client = Peer;
  std::size_t End = Forwarded.size();
  for (;;) {
    const std::size_t Comma = End == 0 ? std::string::npos : Forwarded.rfind(',', End - 1);
    const std::size_t Start = Comma == std::string::npos ? 0 : Comma + 1;
    const std::string Entry = Forwarded.substr(Start, End - Start);
    std::string Address;
    if (Trim(Entry).empty() || !Normalize(Entry, Address)) {
      return Client;  // no address: the hop that added it is what is known
    }
    Client = Address;
    if (!Contains(Address) || Comma == std::string::npos) {
      return Client;
    }
    End = Comma;
  }
}

bool HTTPWebServTrustedProxiesClass::ProxyLineSource(const std::string& Line, std::string& Source) {
  // "PROXY TCP4 192.0.2.1 192.0.2.2 56324 80", or "PROXY UNKNOWN ..." (no address known).
  std::vector<std::string> Words;
  std::size_t Start = 0;
  // A doubled or trailing space makes an empty word, so the count of six fails.
  while (Start <= Line.size()) {
    const std::size_t Space = Line.find(' ', Start);
    Words.push_back(Line.substr(Start, Space - Start));
    if (Space == std::string::npos) {
      break;
    }
    Start = Space + 1;
  }
  if (Words.size() != 6 || Words[0] != "PROXY" || (Words[1] != "TCP4" && Words[1] != "TCP6")) {
    return false;
  }
  unsigned char Bytes[16];
  const int Family = ReadAddress(Words[2], Bytes);
  if (Family != (Words[1] == "TCP4" ? AF_INET : AF_INET6)) {
    return false;
  }
  return Normalize(Words[2], Source);
}
