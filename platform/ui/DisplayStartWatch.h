#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/ui/DisplayProbes.h"

namespace platform {

// Said when a Wayland compositor stopped answering during the start: Qt ends the program.
inline constexpr const char* WaylandStoppedText =
    "Ending: the display stopped answering after the start-up check";

// Bounds the application object's start on a display that passed the check (X or Wayland).
// libxcb and libwayland wait for the server without a limit, so a server frozen between the
// check and the start would hold the program for ever. While the watch runs, a connection to the
// display opened since it began whose unread requests the server does not touch for the answer
// limit (the unread bytes never fewer than at the look before), a TCP connection to the X
// display (its port 6000 + the display's number) that gets nothing back for the answer limit
// after it last sent, or any such connection when the start passes the start limit, is shut
// down. On X, Qt then gives
// up on the display and goes on to the next platform of its list ("offscreen", see
// DetectDisplay). On Wayland, Qt ends the process when its connection breaks; the watch says why
// on standard error first (WaylandStoppedText). Once one was shut down, later ones are at once.
// Watches only when Qt is held to X or Wayland; elsewhere it does nothing.
class DisplayStartWatch {
 public:
  // ProgramTitle begins what the watch says on standard error.
  explicit DisplayStartWatch(std::string ProgramTitle);
  ~DisplayStartWatch();
  DisplayStartWatch(const DisplayStartWatch&) = delete;
  DisplayStartWatch& operator=(const DisplayStartWatch&) = delete;

  // The application object is made: the watch ends.
  void Finished();
  // Whether an X connection was shut down.
  bool CutOff() const { return Cut; }

 private:
  void Watch();

  std::string Program;
  DisplayTimeLimitsType Limits;  // as set when the watch began
  std::string WaylandPath;       // the compositor's socket when Wayland is watched
  unsigned XPort = 0;            // the TCP port of DISPLAY's X display when X is watched
  std::set<ino_t> Before;        // the sockets open when the watch began
  std::mutex Lock;
  std::condition_variable Wake;
  bool Done = false;
  std::atomic<bool> Cut{false};
  std::thread Thread;
};

}  // namespace platform
