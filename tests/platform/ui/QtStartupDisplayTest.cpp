// How a windowed program judges its display before the application object exists: a display
// that is named but cannot be opened, does not answer or cannot start is no display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <functional>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/DisplayProbes.h"
#include "platform/ui/DisplayStartWatch.h"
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

// "vkkhrdisplay" starts here and finds a screen, but draws Vulkan surfaces only: a program's
// windows would be there and never be seen. It is passed over as a platform without a display.
TEST(DetectDisplay, APlatformThatShowsNoWidgetsIsPassedOver) {
  const auto None = std::nullopt;
  Judge(
      {
          {"vkkhrdisplay", "vkkhrdisplay", None, None, DisplayKind::None, "vkkhrdisplay"},
          {"vkkhrdisplay with options", "VkKhrDisplay:size=640x480", None, None, DisplayKind::None,
           "VkKhrDisplay:size=640x480"},
          {"vkkhrdisplay, then offscreen", "vkkhrdisplay;offscreen", None, None,
           DisplayKind::Headless, "offscreen"},
      },
      "/tmp");
  EnvironmentChange Change(
      {{"QT_QPA_PLATFORM", "vkkhrdisplay;bogus;eglfs"}, {"DISPLAY", std::nullopt}});
  const char* Arguments[] = {"program", nullptr};
  std::string Reason;
  EXPECT_EQ(platform::DetectDisplay(1, Arguments, &Reason), DisplayKind::None);
  EXPECT_EQ(Reason,
            "vkkhrdisplay: shows no widgets; bogus: no plugin; eglfs: Qt does not start on it");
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
  // X twice (a connection the server hangs up on is made once more), then off screen.
  const std::string OnX = "xcb;xcb;offscreen";
  {
    const quiza_test::SilentSocket SilentWayland(Runtime / "wayland-silent");
    ASSERT_TRUE(SilentWayland.Listening());
    const auto None = std::nullopt;
    Judge(
        {
            {"silent Wayland beside X", None, X.Display, "wayland-silent", DisplayKind::Desktop,
             OnX},
            {"silent Wayland, then X", "wayland;xcb", X.Display, "wayland-silent",
             DisplayKind::Desktop, OnX},
            {"cannot start, then X", "eglfs;minimalegl;xcb", X.Display, None, DisplayKind::Desktop,
             OnX},
            {"no widgets, then X", "vkkhrdisplay;xcb", X.Display, None, DisplayKind::Desktop, OnX},
            {"X with options", "xcb:nograb", X.Display, None, DisplayKind::Desktop,
             "xcb:nograb;xcb:nograb;offscreen"},
            {"X alone", None, X.Display, None, DisplayKind::Desktop, OnX},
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

// Makes the application object in a child, under a start watch, as a program does after the
// check: the platform Qt took, and " cut" when the watch shut a connection down; "no answer"
// when the child did not say within a minute.
std::string StartInChild() {
  int Pipe[2];
  if (::pipe(Pipe) != 0) {
    return "no pipe";
  }
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    const int Null = ::open("/dev/null", O_WRONLY);
    ::dup2(Null, STDERR_FILENO);
    platform::DisplayStartWatch Watch;
    char Program[] = "program";
    char* Argv[] = {Program, nullptr};
    int Argc = 1;
    QGuiApplication Application(Argc, Argv);
    Watch.Finished();
    const std::string Said =
        QGuiApplication::platformName().toStdString() + (Watch.CutOff() ? " cut" : "");
    [[maybe_unused]] const ssize_t Written = ::write(Pipe[1], Said.data(), Said.size());
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Said;
  pollfd Poll{Pipe[0], POLLIN, 0};
  char Buffer[64];
  ssize_t Count = 0;
  while (::poll(&Poll, 1, 60000) > 0 && (Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
    Said.append(Buffer, static_cast<std::size_t>(Count));
  }
  ::close(Pipe[0]);
  ::kill(Child, SIGKILL);
  ::waitpid(Child, nullptr, 0);
  return Said.empty() ? "no answer" : Said;
}

// An X server busy with new clients may hang up on one before it answers. The check meets that
// at its own connection or at Qt's in the child, and tries once more; a display that hangs up
// on every connection is still no display, and quickly so.
TEST(DetectDisplay, AConnectionHungUpBeforeTheAnswerIsTriedOnceMore) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  using Action = quiza_test::FlakyXDisplay::Action;
  const struct {
    const char* Name;
    int HungUp;  // the number of the connection hung up on, or -1 for every one
    DisplayKind Expected;
    std::optional<std::string> Held;
  } Cases[] = {
      {"the check's own connection", 0, DisplayKind::Desktop, "xcb;xcb;offscreen"},
      {"Qt's connection in the child", 1, DisplayKind::Desktop, "xcb;xcb;offscreen"},
      {"every connection", -1, DisplayKind::None, std::nullopt},
  };
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, [&C](int Number) {
      return C.HungUp < 0 || Number == C.HungUp ? Action::HangUp : Action::Forward;
    });
    ASSERT_FALSE(Flaky.Display.empty());
    const auto Start = std::chrono::steady_clock::now();
    Judge({{C.Name, std::nullopt, Flaky.Display, std::nullopt, C.Expected, C.Held}}, "/tmp");
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20)) << C.Name;
  }
}

// The real start, in a child as a program makes it after the check: a display lost in between
// (its server killed, or frozen so that it reads nothing) leaves Qt off screen within the
// answer limit and a little more, never ended by Qt or held for ever; a connection hung up on
// once is made again.
TEST(DisplayStartWatch, ADisplayLostAfterTheCheckLeavesTheStartOffScreen) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  using Action = quiza_test::FlakyXDisplay::Action;
  const pid_t Server = X.Process();
  const struct {
    const char* Name;
    std::function<Action(int)> Plan;
    const char* Platform;
    bool CutOff;
    const char* Held = "xcb;xcb;offscreen";
  } Cases[] = {
      {"the display as it was", [](int) { return Action::Forward; }, "xcb", false},
      {"hung up on once", [](int N) { return N == 0 ? Action::HangUp : Action::Forward; }, "xcb",
       false},
      // Qt takes the name in any case, as the user may have written it.
      {"frozen, the name in capitals",
       [Server](int) {
         ::kill(Server, SIGSTOP);
         return Action::Hold;
       },
       "offscreen", true, "XCB;XCB;offscreen"},
      // Stopped, and its connection never read (a server seen through a forwarding peer that
      // still reads is left to the start limit).
      {"frozen",
       [Server](int) {
         ::kill(Server, SIGSTOP);
         return Action::Hold;
       },
       "offscreen", true},
      {"killed",
       [Server](int) {
         ::kill(Server, SIGCONT);
         ::kill(Server, SIGKILL);
         return Action::Forward;
       },
       "offscreen", false},
  };
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, C.Plan);
    ASSERT_FALSE(Flaky.Display.empty());
    EnvironmentChange Change({{"QT_QPA_PLATFORM", C.Held},
                              {"DISPLAY", Flaky.Display},
                              {"QT_XCB_GL_INTEGRATION", "none"}});
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(StartInChild(), std::string(C.Platform) + (C.CutOff ? " cut" : "")) << C.Name;
    EXPECT_LT(std::chrono::steady_clock::now() - Start,
              platform::DisplayAnswerLimit + std::chrono::seconds(5))
        << C.Name;
  }
}

}  // namespace
