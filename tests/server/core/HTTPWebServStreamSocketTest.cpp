// The connection stream over a real TCP connection on 127.0.0.1: a file body after a gathered
// head, whole or cut short by a file that ended early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ServerTestSupport.h"
#include "platform/net/TcpListener.h"
#include "server/core/HTTPWebServStreamSocket.h"

using namespace servertest;

namespace {

// Both ends of one loopback connection; the server's end is non-blocking, as the server
// accepts its connections.
struct ConnectionPair {
  platform::SocketHandle Client;
  platform::SocketHandle Server;
};

ConnectionPair Connect() {
  platform::TcpListener Listener;
  Listener.Open("127.0.0.1", 0);
  Listener.SetNonBlockingConnections(true);
  std::atomic<int> Accepted{-1};
  Listener.Start([&](platform::SocketHandle Connection) { Accepted = Connection.Release(); });
  ConnectionPair Pair;
  Pair.Client = platform::SocketConnect("127.0.0.1", Listener.Port());
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Accepted.load() < 0 && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Listener.Close();
  Pair.Server = platform::SocketHandle(Accepted.load());
  return Pair;
}

// Everything the peer sends until it closes.
std::string ReceiveAll(int Socket) {
  std::string All;
  char Piece[65536];
  while (platform::SocketWaitReadable(Socket, 10000)) {
    const long Got = platform::SocketReceive(Socket, Piece, sizeof(Piece));
    if (Got <= 0) {
      break;
    }
    All.append(Piece, static_cast<std::size_t>(Got));
  }
  return All;
}

TEST(HTTPWebServStreamSocketTest, FileBodyFollowsTheHeadAndEndsWhereTheFileEnds) {
  struct Case {
    std::size_t FileSize;
    std::uint32_t Asked;
    bool StaysConnected;  // a body sent from the file that falls short ends the connection
  };
  const Case Cases[] = {
      {1000, 1000, true},       // gathered with the head
      {1000, 1500, true},       // gathered, short: the caller sees the shortfall
      {200000, 200000, true},   // sent from the file
      {200000, 300000, false},  // sent from the file, short
      {0, 70000, false},        // an empty file where a large one was
      {70000, 65536, true},     // a part of a larger file
  };
  TempFolder Folder;
  for (const Case& C : Cases) {
    std::string Bytes(C.FileSize, '\0');
    for (std::size_t I = 0; I < C.FileSize; ++I) {
      Bytes[I] = static_cast<char>(I * 7 % 253);
    }
    WriteFile(Folder.Path() / "body.bin", Bytes);
    const int File = ::open((Folder.Path() / "body.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(File, 0);
    ConnectionPair Pair = Connect();
    ASSERT_TRUE(Pair.Server.IsValid());
    const std::string Head =
        "HTTP/1.0 200 OK\r\nContent-length: " + std::to_string(C.Asked) + "\r\n\r\n";
    const std::size_t Expected = std::min<std::size_t>(C.FileSize, C.Asked);
    std::string Received;
    // The client reads while the server writes: a large body does not fit the socket's buffer.
    std::thread Reader([&] { Received = ReceiveAll(Pair.Client.Get()); });
    {
      HTTPWebServStreamSocketClass Stream(Pair.Server.Get(), 10000);
      EXPECT_EQ(Stream.Write(Head.data(), static_cast<std::uint32_t>(Head.size())), Head.size());
      EXPECT_EQ(Stream.WriteFile(File, 0, C.Asked), Expected) << C.FileSize << " " << C.Asked;
      Stream.Flush();
      EXPECT_EQ(Stream.IsConnected(), C.StaysConnected) << C.FileSize << " " << C.Asked;
    }
    Pair.Server.Close();
    Reader.join();
    ::close(File);
    EXPECT_EQ(Received.size(), Head.size() + Expected) << C.FileSize << " " << C.Asked;
    EXPECT_TRUE(Received == Head + Bytes.substr(0, Expected)) << C.FileSize << " " << C.Asked;
  }
}

TEST(HTTPWebServStreamSocketTest, WaitForDataTellsBytesCloseAndSilenceAndLeavesTheSocketAsItWas) {
  enum class Peer { Sends, Closes, Silent };
  struct Case {
    Peer Does;
    bool Ready;      // WaitForData's answer
    bool Connected;  // IsConnected afterwards
  };
  const Case Cases[] = {
      {Peer::Sends, true, true},
      {Peer::Closes, true, false},
      {Peer::Silent, false, true},
  };
  for (const Case& C : Cases) {
    const int Index = static_cast<int>(C.Does);
    ConnectionPair Pair = Connect();
    ASSERT_TRUE(Pair.Server.IsValid());
    {
      HTTPWebServStreamSocketClass Stream(Pair.Server.Get(), 10000);
      if (C.Does == Peer::Sends) {
        platform::SocketSend(Pair.Client.Get(), "GET", 3);
      } else if (C.Does == Peer::Closes) {
        Pair.Client.Close();
      }
      EXPECT_EQ(Stream.WaitForData(C.Does == Peer::Silent ? 200 : 60000), C.Ready) << Index;
      EXPECT_EQ(Stream.IsConnected(), C.Connected) << Index;
      if (C.Does == Peer::Sends) {
        char Bytes[3] = {};
        EXPECT_EQ(Stream.Read(Bytes, 3), 3U);
        EXPECT_EQ(std::string(Bytes, 3), "GET");
      }
    }
    EXPECT_NE(::fcntl(Pair.Server.Get(), F_GETFL) & O_NONBLOCK, 0) << Index;
  }
}

// What a form reader may plan by: the bytes buffered and those waiting in the socket, for a
// head and a form sent whole, read partly, and with a part still to come; nothing once the peer
// has closed and everything is read. Telling never reads nor waits.
TEST(HTTPWebServStreamSocketTest, AvailableTellsTheBytesThatCameWithoutReadingThem) {
  ConnectionPair Pair = Connect();
  ASSERT_TRUE(Pair.Server.IsValid());
  HTTPWebServStreamSocketClass Stream(Pair.Server.Get(), 10000);
  EXPECT_EQ(Stream.Available(), 0U);
  const std::string Sent = std::string(40 * 1024, 'a');  // more than the stream's own buffer
  ASSERT_EQ(platform::SocketSend(Pair.Client.Get(), Sent.data(), Sent.size()),
            static_cast<long>(Sent.size()));
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Stream.Available() < Sent.size() && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Stream.Available(), Sent.size());
  EXPECT_EQ(Stream.Available(), Sent.size());  // telling took nothing
  char Byte = 0;
  ASSERT_EQ(Stream.Read(&Byte, 1), 1U);
  EXPECT_EQ(Stream.Available(), Sent.size() - 1);
  std::string Rest(Sent.size() - 1, '\0');
  for (std::size_t Got = 0; Got < Rest.size();) {
    const std::uint32_t Count = Stream.Read(Rest.data() + Got, 7000);
    ASSERT_GT(Count, 0U);
    Got += Count;
    EXPECT_EQ(Stream.Available(), Rest.size() - Got);
  }
  EXPECT_TRUE(Byte + Rest == Sent);
  Pair.Client.Close();
  EXPECT_EQ(Stream.Available(), 0U);
}

}  // namespace
