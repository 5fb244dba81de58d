#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quiza_test {

// An X display name that no server answers, like the DISPLAY left over from a closed session:
// no socket and no lock file of an X server for that number. Taken above the numbers that the
// test displays below claim (3811 on), so that a test running beside them never finds one of
// theirs, which may hand its connections on to a real server, under the name.
inline std::string UnusedDisplayName() {
  for (int Number = 5811; Number < 6811; ++Number) {
    const std::string Text = std::to_string(Number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + Text) &&
        !std::filesystem::exists("/tmp/.X" + Text + "-lock")) {
      return ":" + Text;
    }
  }
  return ":6811";
}

// An X server of the test's own (Xvfb); it picks a free display itself. Display stays empty when
// it did not start.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  std::string Display;
  pid_t Process() const { return Pid; }

 private:
  pid_t Pid = 0;
};

// A Wayland compositor of the test's own (weston without a screen), listening on a socket in a
// runtime folder of its own; its log goes to LogFolder.
class WaylandCompositor {
 public:
  explicit WaylandCompositor(const std::filesystem::path& LogFolder);
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;
  // The variables that lead a program to this compositor.
  std::vector<std::string> Variables() const;
  const std::filesystem::path RuntimeFolder;
  const std::string Socket = "wayland-quiza-test";
  bool Ready = false;

 private:
  pid_t Pid = 0;
};

// A socket that takes connections and never answers, as a frozen display server: the kernel
// queues the connections, nobody reads them. Removed with the object.
class SilentSocket {
 public:
  explicit SilentSocket(const std::filesystem::path& Path);
  ~SilentSocket();
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  bool Listening() const { return Handle >= 0; }

 private:
  std::filesystem::path Path;
  int Handle = -1;
};

// An X display that takes connections and never answers: a silent socket where an X server's
// socket would be, with the lock file an X server leaves, so that no other server takes the
// number meanwhile. Display stays empty when no number was free.
class SilentXDisplay {
 public:
  SilentXDisplay();
  ~SilentXDisplay();
  SilentXDisplay(const SilentXDisplay&) = delete;
  SilentXDisplay& operator=(const SilentXDisplay&) = delete;
  std::string Display;

 private:
  std::filesystem::path Lock;
  std::filesystem::path SocketPath;
  int Handle = -1;
};

// An X display in front of a real X server that meets each new connection as the test's plan
// says for its number (0 for the first): handed on to the server, hung up on before any answer
// (as a server busy with new clients may), held and never read (a frozen server), or read and
// never answered (a forwarding peer whose server froze). Display stays empty when no number was
// free. The display runs in processes of its own, one thread without a heap: a test that forks
// to start Qt in a child must have no thread of its own, or the child may inherit a lock another
// thread held (the sanitizer's heap lock among them) and wait on it for ever.
// With Transport Tcp, the display listens on 127.0.0.1 at the X port of a display number above
// 63 (6000 + the number), and its name is "127.0.0.1:" and the number: Qt reaches it over TCP.
class FlakyXDisplay {
 public:
  enum class Action { Forward, HangUp, Hold, Swallow };
  enum class Transport { Local, Tcp };
  FlakyXDisplay(const std::string& RealDisplay, std::function<Action(int Number)> Plan,
                Transport Over = Transport::Local);
  ~FlakyXDisplay();
  FlakyXDisplay(const FlakyXDisplay&) = delete;
  FlakyXDisplay& operator=(const FlakyXDisplay&) = delete;
  std::string Display;
  // The connections taken so far.
  int Connections() const { return Taken != nullptr ? Taken->load() : 0; }

 private:
  std::filesystem::path Lock;
  std::filesystem::path SocketPath;
  std::atomic<int>* Taken = nullptr;  // shared with the display's process
  pid_t Pid = 0;
};

// The threads of this process.
int ThreadsOfThisProcess();

}  // namespace quiza_test
