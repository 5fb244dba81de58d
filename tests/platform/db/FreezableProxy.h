#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quiza_test {

// A TCP proxy on 127.0.0.1 in front of a Unix socket (a test cluster's): the database's host as
// the network shows it. Frozen, it accepts nothing and forwards nothing in either direction, as
// a network that drops every packet, while the connections stay open and their peers' kernels go
// on taking what is sent; thawed, it goes on with what waited.
class FreezableProxy {
 public:
  explicit FreezableProxy(std::string unixSocketPath);
  ~FreezableProxy();
  FreezableProxy(const FreezableProxy&) = delete;
  FreezableProxy& operator=(const FreezableProxy&) = delete;

  std::uint16_t port() const { return port_; }
  void Freeze();
  void Thaw();

 private:
  void Main();
  void Wake();

  std::string target_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> frozen_{false};
  std::atomic<bool> stopping_{false};
  std::vector<std::pair<int, int>> pairs_;  // client, server; the proxy's thread only
  std::thread thread_;
};

}  // namespace quiza_test
