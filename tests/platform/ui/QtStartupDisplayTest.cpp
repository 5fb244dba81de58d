// How a windowed program judges its display before the application object exists: a display
// that is named but cannot be opened is no display.
#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(DetectDisplay, ADisplayThatCannotBeOpenedIsNoDisplay) {
  const std::string Unused = quiza_test::UnusedDisplayName();
  struct Case {
    const char* Name;
    std::optional<std::string> Platform, Display, Wayland;
    DisplayKind Expected;
  };
  const std::vector<Case> Cases = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, DisplayKind::None},
      {"stale DISPLAY", std::nullopt, Unused, std::nullopt, DisplayKind::None},
      {"stale DISPLAY on xcb", "xcb", Unused, std::nullopt, DisplayKind::None},
      {"WAYLAND_DISPLAY alone", std::nullopt, std::nullopt, "wayland-9", DisplayKind::None},
      {"wayland without its compositor", "wayland", std::nullopt, "wayland-9", DisplayKind::None},
      {"offscreen with a stale DISPLAY", "offscreen", Unused, std::nullopt, DisplayKind::Headless},
      {"wayland then xcb, neither there", "wayland;xcb", Unused, "wayland-9", DisplayKind::None},
      {"a platform without a plugin", "bogus", std::nullopt, std::nullopt, DisplayKind::None},
      {"no plugin, then offscreen", "bogus;offscreen", Unused, std::nullopt, DisplayKind::Headless},
      {"a platform's options", "offscreen:fontengine=freetype", std::nullopt, std::nullopt,
       DisplayKind::Headless},
  };
  for (const Case& C : Cases) {
    EnvironmentChange Change({{"QT_QPA_PLATFORM", C.Platform},
                              {"DISPLAY", C.Display},
                              {"WAYLAND_DISPLAY", C.Wayland},
                              {"XDG_RUNTIME_DIR", "/tmp"}});
    const char* Arguments[] = {"program", nullptr};
    EXPECT_EQ(platform::DetectDisplay(1, Arguments), C.Expected) << C.Name;
  }
}

}  // namespace
