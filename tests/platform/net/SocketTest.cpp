#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/Socket.h"
#include "platform/net/TcpListener.h"

namespace {

TEST(TcpListenerTest, AcceptsAndReopensTheSamePortAtOnce) {
  platform::TcpListener Listener;
  Listener.Open("127.0.0.1", 0);
  const std::uint16_t Port = Listener.Port();
  ASSERT_NE(Port, 0);
  std::atomic<int> Accepted{0};
  Listener.Start([&](platform::SocketHandle Connection) {
    platform::SocketSend(Connection.Get(), "hi", 2);
    ++Accepted;
  });
  {
    platform::SocketHandle Client = platform::SocketConnect("127.0.0.1", Port);
    char Buffer[4] = {};
    ASSERT_TRUE(platform::SocketWaitReadable(Client.Get(), 60000));
    EXPECT_EQ(platform::SocketReceive(Client.Get(), Buffer, sizeof(Buffer)), 2);
    EXPECT_EQ(std::string(Buffer, 2), "hi");
  }
  Listener.Close();
  EXPECT_FALSE(Listener.IsOpen());
  EXPECT_EQ(Accepted.load(), 1);
  // The connection just closed is in TIME_WAIT; address reuse lets the port open again.
  Listener.Open("127.0.0.1", Port);
  EXPECT_EQ(Listener.Port(), Port);
  platform::TcpListener Second;
  EXPECT_THROW(Second.Open("127.0.0.1", Port), platform::SocketError);
}

TEST(TcpListenerTest, TicksWhileIdleAndClosesPromptly) {
  platform::TcpListener Listener;
  Listener.Open("127.0.0.1", 0);
  std::atomic<int> Ticks{0};
  Listener.Start([](platform::SocketHandle) {}, [&] { ++Ticks; }, 10);
  // Wait for a few ticks rather than a fixed time: a loaded machine may tick late.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Ticks.load() <= 2 && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(Ticks.load(), 2);
  Listener.Close();
  EXPECT_FALSE(Listener.IsOpen());
  // With no tick due for ten minutes, Close still returns at once: it wakes the accept thread.
  platform::TcpListener Quiet;
  Quiet.Open("127.0.0.1", 0);
  Quiet.Start([](platform::SocketHandle) {}, {}, 600000);
  Quiet.Close();
  EXPECT_FALSE(Quiet.IsOpen());
}

TEST(SocketTest, WaitsAndSendToAClosedPeerDoNotRaiseSignals) {
  platform::TcpListener Listener;
  Listener.Open("127.0.0.1", 0);
  std::atomic<int> Server{-1};
  platform::SocketHandle Held;
  Listener.Start([&](platform::SocketHandle Connection) {
    Held = std::move(Connection);
    Server = Held.Get();
  });
  platform::SocketHandle Client = platform::SocketConnect("127.0.0.1", Listener.Port());
  while (Server.load() < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Listener.Close();
  EXPECT_FALSE(platform::SocketWaitReadable(Client.Get(), 20));
  EXPECT_TRUE(platform::SocketWaitWritable(Client.Get(), 20));
  platform::SocketAddress Local;
  platform::SocketAddress Peer;
  ASSERT_TRUE(platform::SocketLocalAddress(Client.Get(), Local));
  ASSERT_TRUE(platform::SocketPeerAddress(Client.Get(), Peer));
  EXPECT_EQ(Local.Address, "127.0.0.1");
  EXPECT_EQ(Peer.Address, "127.0.0.1");
  Held.Close();
  EXPECT_TRUE(platform::SocketWaitReadable(Client.Get(), 60000));  // end of stream
  // Writing to a closed peer fails with EPIPE at some point instead of killing the process.
  long Result = 0;
  for (int I = 0; I < 100 && Result >= 0; ++I) {
    Result = platform::SocketSend(Client.Get(), "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(Result, 0);
}

}  // namespace
