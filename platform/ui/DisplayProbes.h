#pragma once

#include <string>

namespace platform {

// Checks that a display can really be used, each within a time limit. A display that takes the
// connection and never answers (a frozen server, a stale forwarded display) would hold Qt for
// ever, and a platform that cannot start here makes Qt end the process: neither may reach the
// real start.

// Whether the Wayland compositor that WAYLAND_DISPLAY names (default "wayland-0", in
// XDG_RUNTIME_DIR, or an absolute path) answers a request.
bool WaylandCompositorAnswers();

// Whether the X server that DISPLAY names accepts this client and answers its setup, tried as
// Qt's own plugin connects.
bool XServerAnswers();

// Whether Qt starts on the platform (a QT_QPA_PLATFORM entry, its options included) and finds a
// screen there, tried in a child process, so that an abort or a hang costs only the child.
bool PlatformStarts(const std::string& Entry, const char* ProgramPath);

}  // namespace platform
