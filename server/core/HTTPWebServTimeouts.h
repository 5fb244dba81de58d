#pragma once

#include <cstdint>

// The connection time-outs. The defaults are the server's; tests shorten them.
struct HTTPWebServTimeoutsType {
  std::uint32_t ReadMs = 60000;       // one read or write on a connection
  std::uint32_t HeadMs = 60000;       // a whole request head, however it trickles in
  std::uint32_t KeepAliveMs = 10000;  // the wait for the next request on a kept-alive connection
  std::uint32_t LingerMs = 1000;      // reading what a peer still sends before the socket closes
  // Stop waits this long for the connection threads; one that is still inside the database is
  // left to end on its own (and joined later), so that the window never freezes behind it.
  std::uint32_t StopMs = 3000;
  // An application page waits this long for its turn (the pages run one at a time); then it is
  // answered that the server is busy.
  std::uint32_t AppLockMs = 30000;
  // The server's database waits, set on its connection: behind another session's lock (SQLite's
  // busy time-out, PostgreSQL's lock_timeout), for one statement (PostgreSQL; a server that no
  // longer answers is cut off a little later) and for a reconnect.
  std::uint32_t DbLockWaitMs = 5000;
  std::uint32_t DbStatementMs = 15000;
  std::uint32_t DbConnectMs = 5000;
};

HTTPWebServTimeoutsType HTTPWebServGetTimeouts();
// Applies to connections accepted afterwards.
void HTTPWebServSetTimeouts(const HTTPWebServTimeoutsType& Timeouts);
