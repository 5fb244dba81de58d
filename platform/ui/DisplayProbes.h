#pragma once

#include <chrono>
#include <string>

namespace platform {

// Checks that a display can really be used, each within a time limit. A display that takes the
// connection and never answers (a frozen server, a stale forwarded display) would hold Qt for
// ever, and a platform that cannot start here makes Qt end the process: neither may reach the
// real start.

// The display's time limits. The defaults are the programs'; tests shorten them.
struct DisplayTimeLimitsType {
  // How long a compositor or an X server may take to answer the first request (or to read what
  // it was sent) before it counts as gone.
  std::chrono::milliseconds Answer{3000};
  // How long Qt may take to start on a platform before the start counts as held up. The answer
  // checks catch the displays that never answer; this bounds what is left (a plugin that waits
  // on a device, a server that reads and never answers), and is generous because a start on a
  // busy machine can take seconds.
  std::chrono::milliseconds Start{30000};
};

DisplayTimeLimitsType DisplayGetTimeLimits();
// Applies to checks and watches begun afterwards.
void DisplaySetTimeLimits(const DisplayTimeLimitsType& Limits);

// The socket of the Wayland compositor that WAYLAND_DISPLAY names (default "wayland-0", in
// XDG_RUNTIME_DIR, or an absolute path); empty when there is no runtime folder.
std::string WaylandSocketPath();

// Whether the Wayland compositor that WAYLAND_DISPLAY names (default "wayland-0", in
// XDG_RUNTIME_DIR, or an absolute path) answers a request.
bool WaylandCompositorAnswers();

// Whether the X server that DISPLAY names accepts this client and answers its setup, tried as
// Qt's own plugin connects. A connection the server hangs up on before its answer (as one busy
// with several new clients may) is tried once more.
bool XServerAnswers();

// Whether Qt starts on the platform (a QT_QPA_PLATFORM entry, its options included) and finds a
// screen there, tried in a child process, so that an abort or a hang costs only the child. Qt is
// held there as at the real start (HeldPlatformList).
bool PlatformStarts(const std::string& Entry, const char* ProgramPath);

// The QT_QPA_PLATFORM list that holds Qt to a platform entry: X is listed twice, so that Qt
// itself connects once more when the server hangs up on its first connection; any other
// platform once.
std::string HeldPlatformList(const std::string& Entry);

}  // namespace platform
