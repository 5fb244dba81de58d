// How a windowed program judges its display before the application object exists: a display
// that is named but cannot be opened, does not answer or cannot start is no display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/QtStartup.h"
#include "tests/platform/ui/DisplayTestSupport.h"

namespace {

using platform::DisplayKind;

// Sets (or, with no value, removes) the variables for the test's time.
class EnvironmentChange {
 public:
  explicit EnvironmentChange(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& Changes) {
    for (const auto& [Name, Value] : Changes) {
      const char* Old = std::getenv(Name.c_str());
      Saved.emplace_back(Name, Old == nullptr ? std::nullopt : std::optional<std::string>(Old));
      Set(Name, Value);
    }
  }
  ~EnvironmentChange() {
    for (const auto& [Name, Value] : Saved) {
      Set(Name, Value);
    }
  }

 private:
  static void Set(const std::string& Name, const std::optional<std::string>& Value) {
    if (Value) {
      ::setenv(Name.c_str(), Value->c_str(), 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// The display judged, and the platform Qt is then held to (QT_QPA_PLATFORM as left).
struct Case {
  const char* Name;
  std::optional<std::string> Platform, Display, Wayland;
  DisplayKind Expected;
  std::optional<std::string> Held;
};

void Judge(const std::vector<Case>& Cases, const std::string& RuntimeFolder) {
  for (const Case& C : Cases) {
    EnvironmentChange Change({{"QT_QPA_PLATFORM", C.Platform},
                              {"DISPLAY", C.Display},
                              {"WAYLAND_DISPLAY", C.Wayland},
                              {"XDG_RUNTIME_DIR", RuntimeFolder},
                              {"QT_XCB_GL_INTEGRATION", "none"}});
    const char* Arguments[] = {"program", nullptr};
    EXPECT_EQ(platform::DetectDisplay(1, Arguments), C.Expected) << C.Name;
    const char* Held = std::getenv("QT_QPA_PLATFORM");
    EXPECT_EQ(Held == nullptr ? std::nullopt : std::optional<std::string>(Held), C.Held) << C.Name;
  }
}

TEST(DetectDisplay, ADisplayThatCannotBeOpenedIsNoDisplay) {
  const std::string Unused = quiza_test::UnusedDisplayName();
  const auto None = std::nullopt;
  Judge(
      {
          {"nothing set", None, None, None, DisplayKind::None, None},
          {"stale DISPLAY", None, Unused, None, DisplayKind::None, None},
          {"stale DISPLAY on xcb", "xcb", Unused, None, DisplayKind::None, "xcb"},
          {"WAYLAND_DISPLAY alone", None, None, "wayland-9", DisplayKind::None, None},
          {"wayland without its compositor", "wayland", None, "wayland-9", DisplayKind::None,
           "wayland"},
          {"offscreen with a stale DISPLAY", "offscreen", Unused, None, DisplayKind::Headless,
           "offscreen"},
          {"wayland then xcb, neither there", "wayland;xcb", Unused, "wayland-9", DisplayKind::None,
           "wayland;xcb"},
          {"a platform without a plugin", "bogus", None, None, DisplayKind::None, "bogus"},
          {"no plugin, then offscreen", "bogus;offscreen", Unused, None, DisplayKind::Headless,
           "offscreen"},
          {"a platform's options", "offscreen:fontengine=freetype", None, None,
           DisplayKind::Headless, "offscreen:fontengine=freetype"},
          {"minimal", "minimal", None, None, DisplayKind::Headless, "minimal"},
      },
      "/tmp");
}

// Platforms this Qt has that cannot start here: eglfs and minimalegl find no device, linuxfb no
// frame buffer. "minimalegl" is not the headless "minimal".
TEST(DetectDisplay, APlatformThatCannotStartHereIsPassedOver) {
  const auto None = std::nullopt;
  Judge(
      {
          {"eglfs", "eglfs", None, None, DisplayKind::None, "eglfs"},
          {"linuxfb", "linuxfb", None, None, DisplayKind::None, "linuxfb"},
          {"minimalegl", "minimalegl", None, None, DisplayKind::None, "minimalegl"},
          {"cannot start, then offscreen", "eglfs;minimalegl;offscreen", None, None,
           DisplayKind::Headless, "offscreen"},
      },
      "/tmp");
}

// A Wayland socket that takes the connection and never answers beside a live X server, and
// platforms that cannot start listed before X: the check goes on to X and holds Qt to it.
TEST(DetectDisplay, TheCheckGoesOnToXAndHoldsQtToIt) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const std::filesystem::path Runtime =
      std::filesystem::temp_directory_path() / ("quiza-display-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Runtime);
  std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
  {
    const quiza_test::SilentSocket SilentWayland(Runtime / "wayland-silent");
    ASSERT_TRUE(SilentWayland.Listening());
    const auto None = std::nullopt;
    Judge(
        {
            {"silent Wayland beside X", None, X.Display, "wayland-silent", DisplayKind::Desktop,
             "xcb"},
            {"silent Wayland, then X", "wayland;xcb", X.Display, "wayland-silent",
             DisplayKind::Desktop, "xcb"},
            {"cannot start, then X", "eglfs;minimalegl;xcb", X.Display, None, DisplayKind::Desktop,
             "xcb"},
            {"X with options", "xcb:nograb", X.Display, None, DisplayKind::Desktop, "xcb:nograb"},
            {"X alone", None, X.Display, None, DisplayKind::Desktop, "xcb"},
        },
        Runtime.string());
  }
  std::filesystem::remove_all(Runtime);
}

// An X server that takes the connection and never answers (a frozen server, a stale forwarded
// display) is no display.
TEST(DetectDisplay, AnXDisplayThatNeverAnswersIsNoDisplay) {
  const quiza_test::SilentXDisplay SilentX;
  ASSERT_FALSE(SilentX.Display.empty());
  const auto None = std::nullopt;
  Judge(
      {
          {"silent X", None, SilentX.Display, None, DisplayKind::None, None},
          {"silent X on xcb", "xcb", SilentX.Display, None, DisplayKind::None, "xcb"},
          {"silent X, then offscreen", "xcb;offscreen", SilentX.Display, None,
           DisplayKind::Headless, "offscreen"},
      },
      "/tmp");
}

}  // namespace
