#pragma once

#include <filesystem>
#include <string>

namespace quiza_test {

// An X display name that no server answers, like the DISPLAY left over from a closed session:
// no socket and no lock file of an X server for that number.
inline std::string UnusedDisplayName() {
  for (int Number = 3811; Number < 4811; ++Number) {
    const std::string Text = std::to_string(Number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + Text) &&
        !std::filesystem::exists("/tmp/.X" + Text + "-lock")) {
      return ":" + Text;
    }
  }
  return ":4811";
}

}  // namespace quiza_test
