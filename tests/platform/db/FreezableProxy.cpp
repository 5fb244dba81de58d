/*
 * Runs the test proxy: a loopback TCP listener on a kernel-chosen port pairs each accepted
 * connection with a new connection to the Unix socket, and one thread copies bytes both ways.
 * Freeze, Thaw and the destructor only set atomic flags and write a byte to a self-pipe, which
 * wakes the thread's poll. The thread rebuilds its poll list every round, so while frozen it
 * watches only that pipe. Only the thread touches the client/server pairs until the destructor
 * joins it and closes them.
 */
#include "tests/platform/db/FreezableProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <tuple>

namespace quiza_test {

namespace {

// Loops because send may write only part of the buffer. MSG_NOSIGNAL makes a closed peer an error
// return instead of SIGPIPE, and any failure returns false so the caller closes the pair.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Returns -1 when the Unix socket refuses the connection. A path longer than sun_path is cut and
// stays null-terminated because the struct is zeroed.
int ConnectUnix(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FreezableProxy::FreezableProxy(std::string unixSocketPath) : target_(std::move(unixSocketPath)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed port asks the kernel for a free one, and getsockname then reads which one it chose.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the proxy cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, once every descriptor it polls exists.
  thread_ = std::thread([this] { Main(); });
}

FreezableProxy::~FreezableProxy() {
  // stopping_ is set before the wake byte, so the thread sees it when poll returns.
  stopping_ = true;
  Wake();
  thread_.join();
  for (const auto& [client, server] : pairs_) {
    ::close(client);
    ::close(server);
  }
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void FreezableProxy::Wake() {
  const char byte = 1;
  // The result is ignored: if the pipe is full, the unread bytes already guarantee a wakeup.
  [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

void FreezableProxy::Freeze() {
  frozen_ = true;
  Wake();
}

void FreezableProxy::Thaw() {
  frozen_ = false;
  Wake();
}

void FreezableProxy::Main() {
  while (!stopping_) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
    // Read once so that the poll list matches this round's state. It is read again after poll, so
    // a Freeze during the wait still forwards nothing.
    const bool frozen = frozen_;
    if (!frozen) {
      fds.push_back({listener_, POLLIN, 0});
      for (const auto& [client, server] : pairs_) {
        fds.push_back({client, POLLIN, 0});
        fds.push_back({server, POLLIN, 0});
      }
    }
    // Only the pipe or a descriptor event ends the wait; a failed poll, such as an interrupted
    // one, starts the round over.
    if (::poll(fds.data(), fds.size(), -1) < 0)
      continue;
    // Drains up to 64 wake bytes so the pipe stops being readable; several wakes collapse into one
    // round.
    if (fds[0].revents != 0) {
      char bytes[64];
      [[maybe_unused]] const ssize_t drained = ::read(wake_[0], bytes, sizeof bytes);
    }
    // When frozen at build time, the list holds only the pipe, so the entries at index 1 and up
    // must not be read.
    if (frozen || frozen_)
      continue;
    // Connections accepted now are polled from the next round on.
    std::vector<std::pair<int, int>> accepted;
    // One connection is accepted per round; another waiting client keeps the listener readable for
    // the next round.
    if (fds[1].revents != 0) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = ConnectUnix(target_);
        if (server < 0)
          ::close(client);
        else
          accepted.emplace_back(client, server);
      }
    }
    std::vector<std::pair<int, int>> kept;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      const auto [client, server] = pairs_[i];
      bool open = true;
      // Pair i's client and server entries sit at 2 + 2i and 3 + 2i after the listener. New pairs
      // are appended only after this loop, so these indexes match pairs_.
      for (const auto& [from, to, event] : {std::tuple{client, server, fds[2 + 2 * i].revents},
                                            std::tuple{server, client, fds[3 + 2 * i].revents}}) {
        if (!open || event == 0)
          continue;
        char buffer[65536];
        // One recv of up to 64 KiB per direction per round. A closed peer, an error or a failed
        // send closes both sides of the pair.
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        open = got > 0 && SendAll(to, buffer, static_cast<std::size_t>(got));
      }
      if (open) {
        kept.emplace_back(client, server);
      } else {
        ::close(client);
        ::close(server);
      }
    }
    kept.insert(kept.end(), accepted.begin(), accepted.end());
    pairs_ = std::move(kept);
  }
}

}  // namespace quiza_test
