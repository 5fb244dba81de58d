#pragma once

#include <cstdint>

// The connection time-outs. The defaults are the server's; tests shorten them.
struct HTTPWebServTimeoutsType {
  std::uint32_t ReadMs = 60000;       // one read or write on a connection
  std::uint32_t HeadMs = 60000;       // a whole request head, however it trickles in
  std::uint32_t KeepAliveMs = 10000;  // the wait for the next request on a kept-alive connection
  std::uint32_t LingerMs = 1000;      // reading what a peer still sends before the socket closes
};

HTTPWebServTimeoutsType HTTPWebServGetTimeouts();
// Applies to connections accepted afterwards.
void HTTPWebServSetTimeouts(const HTTPWebServTimeoutsType& Timeouts);
