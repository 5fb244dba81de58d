#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform {

// Bounds the application object's start on an X display that passed the check. libxcb waits for
// the server without a limit, so a server frozen between the check and the start would hold the
// program for ever. While the watch runs, an X connection opened since it began whose requests
// the server leaves unread for the answer limit, or any such connection when the start passes
// the start limit, is shut down: Qt then gives up on X and goes on to the next platform of its
// list ("offscreen", see DetectDisplay). Once one was shut down, later ones are at once.
// Watches only when Qt is held to X; elsewhere it does nothing.
class DisplayStartWatch {
 public:
  DisplayStartWatch();
  ~DisplayStartWatch();
  DisplayStartWatch(const DisplayStartWatch&) = delete;
  DisplayStartWatch& operator=(const DisplayStartWatch&) = delete;

  // The application object is made: the watch ends.
  void Finished();
  // Whether an X connection was shut down.
  bool CutOff() const { return Cut; }

 private:
  void Watch();

  std::set<ino_t> Before;  // the sockets open when the watch began
  std::mutex Lock;
  std::condition_variable Wake;
  bool Done = false;
  std::atomic<bool> Cut{false};
  std::thread Thread;
};

}  // namespace platform
