#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace quiza_test {

// A port for a server that a test starts later. It is taken below the kernel's ephemeral range
// (32768 and up), so that the client sockets of other tests running at the same time, thousands
// of them in the flood tests, cannot be holding it when the server binds it.
inline std::uint16_t UnusedTcpPort() {
  static std::mt19937 Random{std::random_device{}()};
  std::uniform_int_distribution<int> Pick(20000, 32000);
  for (int Attempt = 0; Attempt < 1000; ++Attempt) {
    const auto Port = static_cast<std::uint16_t>(Pick(Random));
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) {
      break;
    }
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    Address.sin_port = htons(Port);
    const bool Free = ::bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
    ::close(Fd);
    if (Free) {
      return Port;
    }
  }
  return 0;
}

}  // namespace quiza_test
