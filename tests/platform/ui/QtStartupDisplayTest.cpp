// How a windowed program judges its display before the application object exists: a display
// that is named but cannot be opened, does not answer or cannot start is no display.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <functional>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// The display's time limits for the test's time.
class TimeLimitsChange {
 public:
  explicit TimeLimitsChange(const platform::DisplayTimeLimitsType& Limits) {
    platform::DisplaySetTimeLimits(Limits);
  }
  ~TimeLimitsChange() { platform::DisplaySetTimeLimits(Saved); }
  TimeLimitsChange(const TimeLimitsChange&) = delete;
  TimeLimitsChange& operator=(const TimeLimitsChange&) = delete;

 private:
  const platform::DisplayTimeLimitsType Saved = platform::DisplayGetTimeLimits();
};

using std::chrono::milliseconds;
// Limits no honest start on a loaded machine comes near: a display that answers is never cut.
const platform::DisplayTimeLimitsType Generous{milliseconds(20000), milliseconds(60000)};
// Limits that a check or a start would take a minute to meet.
const platform::DisplayTimeLimitsType Patient{milliseconds(60000), milliseconds(120000)};
// A display that reads nothing is cut at once; the start itself is not bounded.
const platform::DisplayTimeLimitsType ShortAnswer{milliseconds(200), milliseconds(60000)};
// A display that reads and never answers is cut at the start's limit.
const platform::DisplayTimeLimitsType ShortStart{milliseconds(20000), milliseconds(300)};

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
  // Nothing here answers: the check's wait is all the test would spend.
  const TimeLimitsChange Limits(ShortAnswer);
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
// check (with Check, after the check itself: "none" when it finds no display). The result is
// the platform Qt took, and " cut" when the watch shut a connection down; "ended N" when the
// child ended with N before it could say; "no answer" when it did not say within half a minute
// (a start held for ever). Errors gets the child's standard error. The child is forked from a
// process of one thread, so that it inherits no lock held by another.
class ChildStart {
 public:
  explicit ChildStart(bool Check = false) {
    if (quiza_test::ThreadsOfThisProcess() != 1) {
      Failure = "forked beside other threads";
      return;
    }
    ErrorFile = std::tmpfile();
    if (ErrorFile == nullptr || ::pipe2(Pipe, O_CLOEXEC) != 0) {
      Failure = "no pipe";
      return;
    }
    Child = ::fork();
    if (Child == 0) {
      ::close(Pipe[0]);
      ::dup2(::fileno(ErrorFile), STDERR_FILENO);
      char Program[] = "program";
      char* Argv[] = {Program, nullptr};
      if (Check && platform::DetectDisplay(1, Argv) == DisplayKind::None) {
        Say("none");
      }
      platform::DisplayStartWatch Watch("program");
      int Argc = 1;
      QGuiApplication Application(Argc, Argv);
      Watch.Finished();
      Say(QGuiApplication::platformName().toStdString() + (Watch.CutOff() ? " cut" : ""));
    }
    ::close(Pipe[1]);
  }
  ~ChildStart() { Result(); }
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;

  std::string Result(std::string* Errors = nullptr) {
    if (Child <= 0) {
      return Failure.empty() ? "no child" : Failure;
    }
    std::string Said;
    pollfd Poll{Pipe[0], POLLIN, 0};
    char Buffer[256];
    ssize_t Count = 0;
    while (::poll(&Poll, 1, 30000) > 0 && (Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
      Said.append(Buffer, static_cast<std::size_t>(Count));
    }
    ::close(Pipe[0]);
    const bool Ended = Count == 0;
    ::kill(Child, SIGKILL);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    Child = 0;
    std::rewind(ErrorFile);
    std::size_t Read = 0;
    while ((Read = std::fread(Buffer, 1, sizeof Buffer, ErrorFile)) > 0) {
      if (Errors != nullptr) {
        Errors->append(Buffer, Read);
      }
    }
    std::fclose(ErrorFile);
    if (!Said.empty()) {
      return Said;
    }
    return Ended && WIFEXITED(Status) ? "ended " + std::to_string(WEXITSTATUS(Status))
                                      : "no answer";
  }

 private:
  [[noreturn]] void Say(const std::string& Text) {
    [[maybe_unused]] const ssize_t Written = ::write(Pipe[1], Text.data(), Text.size());
    ::_exit(0);
  }
  std::string Failure;
  std::FILE* ErrorFile = nullptr;
  int Pipe[2] = {-1, -1};
  pid_t Child = 0;
};

std::string StartInChild(std::string* Errors = nullptr) {
  return ChildStart().Result(Errors);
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
    // A check that waited for its limit instead of trying again would take a minute.
    const TimeLimitsChange Limits(Patient);
    const auto Start = std::chrono::steady_clock::now();
    Judge({{C.Name, std::nullopt, Flaky.Display, std::nullopt, C.Expected, C.Held}}, "/tmp");
    EXPECT_LT(std::chrono::steady_clock::now() - Start, Patient.Answer) << C.Name;
  }
}

// The real start, in a child as a program makes it after the check: a display lost in between
// (its server killed, frozen so that it reads nothing, or behind a peer that reads and never
// answers) leaves Qt off screen at the watch's limit, never ended by Qt or held for ever; a
// connection hung up on once is made again. Each case has limits that only its own fault meets.
TEST(DisplayStartWatch, ADisplayLostAfterTheCheckLeavesTheStartOffScreen) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  using Action = quiza_test::FlakyXDisplay::Action;
  const pid_t Server = X.Process();
  const struct {
    const char* Name;
    std::function<Action(int)> Plan;
    platform::DisplayTimeLimitsType Limits;
    const char* Said;
    const char* Held = "xcb;xcb;offscreen";
  } Cases[] = {
      {"the display as it was", [](int) { return Action::Forward; }, Generous, "xcb"},
      {"hung up on once", [](int N) { return N == 0 ? Action::HangUp : Action::Forward; }, Generous,
       "xcb"},
      {"read and never answered", [](int) { return Action::Swallow; }, ShortStart, "offscreen cut"},
      // Qt takes the name in any case, as the user may have written it.
      {"frozen, the name in capitals",
       [Server](int) {
         ::kill(Server, SIGSTOP);
         return Action::Hold;
       },
       ShortAnswer, "offscreen cut", "XCB;XCB;offscreen"},
      {"frozen",
       [Server](int) {
         ::kill(Server, SIGSTOP);
         return Action::Hold;
       },
       ShortAnswer, "offscreen cut"},
      {"killed",
       [Server](int) {
         ::kill(Server, SIGCONT);
         ::kill(Server, SIGKILL);
         return Action::Forward;
       },
       Generous, "offscreen"},
  };
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, C.Plan);
    ASSERT_FALSE(Flaky.Display.empty());
    const TimeLimitsChange Limits(C.Limits);
    EnvironmentChange Change({{"QT_QPA_PLATFORM", C.Held},
                              {"DISPLAY", Flaky.Display},
                              {"QT_XCB_GL_INTEGRATION", "none"}});
    EXPECT_EQ(StartInChild(), C.Said) << C.Name;
  }
}

// The same over TCP, on a display numbered above 63 (the port 6000 + the number): the check
// passes through the display to the real server, then the display stops answering the start's
// connection (held unread, its server frozen, or read and never answered). The start goes off
// screen at the answer limit, never held for the start's limit or for ever.
TEST(DisplayStartWatch, ATcpDisplayFrozenAfterTheCheckLeavesTheStartOffScreen) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  using Action = quiza_test::FlakyXDisplay::Action;
  const pid_t Server = X.Process();
  const struct {
    const char* Name;
    std::function<Action(int)> Plan;
    const char* Said;
  } Cases[] = {
      {"the display as it was", [](int) { return Action::Forward; }, "xcb"},
      {"held after the check", [](int N) { return N < 2 ? Action::Forward : Action::Hold; },
       "offscreen cut"},
      {"read and never answered after the check",
       [](int N) { return N < 2 ? Action::Forward : Action::Swallow; }, "offscreen cut"},
      {"its server frozen after the check",
       [Server](int N) {
         if (N >= 2) {
           ::kill(Server, SIGSTOP);
         }
         return Action::Forward;
       },
       "offscreen cut"},
  };
  // An answer limit an honest start never meets; the start's limit would take a minute.
  const platform::DisplayTimeLimitsType Limits{milliseconds(2000), milliseconds(60000)};
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(X.Display, C.Plan,
                                          quiza_test::FlakyXDisplay::Transport::Tcp);
    ASSERT_FALSE(Flaky.Display.empty());
    ASSERT_GT(std::stoi(Flaky.Display.substr(Flaky.Display.find(':') + 1)), 63);
    const TimeLimitsChange Change(Limits);
    EnvironmentChange Variables({{"QT_QPA_PLATFORM", std::nullopt},
                                 {"DISPLAY", Flaky.Display},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"QT_XCB_GL_INTEGRATION", "none"}});
    const auto Start = std::chrono::steady_clock::now();
    std::string Errors;
    EXPECT_EQ(ChildStart(true).Result(&Errors), C.Said) << C.Name << "\n" << Errors;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, Limits.Start / 2) << C.Name;
    ::kill(Server, SIGCONT);
  }
}

// A display that reads what it was sent, slowly (an X server under load, a slow link), has bytes
// unread at every look while its queue shrinks; one that reads nothing keeps them. Only the
// second is cut: a large request read steadily for longer than the answer limit is honest.
TEST(DisplayStartWatch, AConnectionReadSteadilyIsNotCut) {
  char Folder[] = "/tmp/quiza-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(Folder), nullptr);
  const std::filesystem::path Sockets = std::filesystem::path(Folder) / ".X11-unix";
  std::filesystem::create_directory(Sockets);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const std::string Path = (Sockets / "X7").string();
  std::strncpy(Address.sun_path, Path.c_str(), sizeof Address.sun_path - 1);
  const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(::listen(Listener, 4), 0);
  const struct {
    const char* Name;
    std::size_t ReadEachLook;
    bool Cut;
  } Cases[] = {{"read steadily", 1024, false}, {"never read", 0, true}};
  const TimeLimitsChange Limits(ShortAnswer);
  EnvironmentChange Change({{"QT_QPA_PLATFORM", std::string("xcb;xcb;offscreen")}});
  for (const auto& C : Cases) {
    platform::DisplayStartWatch Watch("program");
    const int Client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(Client, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    const int Server = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(Server, 0);
    // Many requests (the images, the fonts) written one by one, then the wait for the answer.
    const std::vector<char> Request(1024, 'r');
    for (int Written = 0; Written < 48; ++Written) {
      ASSERT_EQ(::send(Client, Request.data(), Request.size(), MSG_NOSIGNAL | MSG_DONTWAIT),
                static_cast<ssize_t>(Request.size()));
    }
    std::vector<char> Buffer(C.ReadEachLook + 1);
    for (int Look = 0; Look < 40; ++Look) {
      std::this_thread::sleep_for(milliseconds(20));
      if (C.ReadEachLook > 0) {
        ASSERT_GT(::recv(Server, Buffer.data(), C.ReadEachLook, MSG_DONTWAIT), 0) << C.Name;
      }
    }
    Watch.Finished();
    EXPECT_EQ(Watch.CutOff(), C.Cut) << C.Name;
    const char Byte = 'r';
    EXPECT_EQ(::send(Client, &Byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1, !C.Cut) << C.Name;
    ::close(Server);
    ::close(Client);
  }
  ::close(Listener);
  std::filesystem::remove_all(Folder);
}

// An X display over TCP: the watch knows it by the port of the display DISPLAY names (6000 +
// its number, here above 63) and judges it by what comes back, since the server's system
// acknowledges what a frozen server never reads. Requests answered within the limit, or a
// connection quiet after its answer, are never cut; requests that get nothing back (held unread,
// or read and dropped) are; a connection to another port is not the display.
TEST(DisplayStartWatch, ATcpDisplayIsJudgedByWhatComesBack) {
  const auto Listen = [](std::uint16_t& Port) {
    const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int Number = 264; Number < 1264; ++Number) {
      sockaddr_in Address{};
      Address.sin_family = AF_INET;
      Address.sin_port = htons(static_cast<std::uint16_t>(6000 + Number));
      Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
        Port = static_cast<std::uint16_t>(6000 + Number);
        break;
      }
    }
    EXPECT_EQ(::listen(Handle, 4), 0);
    return Handle;
  };
  std::uint16_t DisplayPort = 0;
  std::uint16_t OtherPort = 0;
  const int Listener = Listen(DisplayPort);
  const int OtherListener = Listen(OtherPort);
  ASSERT_NE(DisplayPort, 0);
  ASSERT_NE(OtherPort, 0);
  enum class Does { Answers, AnswersOnceThenQuiet, Holds, ReadsAndDrops };
  const struct {
    const char* Name;
    Does Behaviour;
    bool OtherPort;
    bool Cut;
  } Cases[] = {
      {"answered within the limit", Does::Answers, false, false},
      {"quiet after its answer", Does::AnswersOnceThenQuiet, false, false},
      {"held unread", Does::Holds, false, true},
      {"read and dropped", Does::ReadsAndDrops, false, true},
      {"another port, held", Does::Holds, true, false},
  };
  const platform::DisplayTimeLimitsType Limits{milliseconds(400), milliseconds(60000)};
  const TimeLimitsChange Change(Limits);
  EnvironmentChange Variables({{"QT_QPA_PLATFORM", std::string("xcb;xcb;offscreen")},
                               {"DISPLAY", "127.0.0.1:" + std::to_string(DisplayPort - 6000)}});
  for (const auto& C : Cases) {
    platform::DisplayStartWatch Watch("program");
    const int Client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(C.OtherPort ? OtherPort : DisplayPort);
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(Client, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    const int Server =
        ::accept4(C.OtherPort ? OtherListener : Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(Server, 0);
    // For a second and a half, the client sends a request and waits for its answer before the
    // next, as an X client does; the server answers a tenth of a second later when it does.
    const std::vector<char> Request(64, 'q');
    char Buffer[4096];
    bool Awaiting = false;
    for (int Look = 0; Look < 15; ++Look) {
      if (!Awaiting && (Look == 0 || C.Behaviour != Does::AnswersOnceThenQuiet)) {
        ASSERT_EQ(::send(Client, Request.data(), Request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(Request.size()));
        Awaiting = true;
      }
      std::this_thread::sleep_for(milliseconds(100));
      if (C.Behaviour != Does::Holds) {
        ::recv(Server, Buffer, sizeof Buffer, MSG_DONTWAIT);
      }
      if (C.Behaviour == Does::Answers ||
          (C.Behaviour == Does::AnswersOnceThenQuiet && Look == 0)) {
        ::send(Server, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      if (::recv(Client, Buffer, sizeof Buffer, MSG_DONTWAIT) > 0) {
        Awaiting = false;
      }
    }
    Watch.Finished();
    EXPECT_EQ(Watch.CutOff(), C.Cut) << C.Name;
    ::close(Server);
    ::close(Client);
  }
  ::close(Listener);
  ::close(OtherListener);
}

// The compositor's socket is named as the user's session names it: the runtime folder with a
// slash after it, or WAYLAND_DISPLAY as a whole path written another way. The watch knows it
// by the file, not by the spelling: a compositor that reads nothing is cut in each.
TEST(DisplayStartWatch, TheCompositorIsKnownHoweverItsPathIsWritten) {
  char Folder[] = "/tmp/quiza-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(Folder), nullptr);
  const std::string Bound = std::string(Folder) + "/wayland-9";
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, Bound.c_str(), sizeof Address.sun_path - 1);
  const int Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
  ASSERT_EQ(::listen(Listener, 4), 0);
  const struct {
    const char* Name;
    std::optional<std::string> RuntimeFolder, Wayland;
  } Cases[] = {
      {"as bound", std::string(Folder), std::string("wayland-9")},
      {"a slash after the folder", std::string(Folder) + "/", std::string("wayland-9")},
      {"a whole path", std::nullopt, Bound},
      {"a whole path with a double slash", std::nullopt, std::string(Folder) + "//wayland-9"},
  };
  const TimeLimitsChange Limits(ShortAnswer);
  for (const auto& C : Cases) {
    EnvironmentChange Change({{"QT_QPA_PLATFORM", std::string("wayland")},
                              {"XDG_RUNTIME_DIR", C.RuntimeFolder},
                              {"WAYLAND_DISPLAY", C.Wayland}});
    platform::DisplayStartWatch Watch("program");
    const int Client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(Client, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    const int Server = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(Server, 0);
    const char Request[16] = {};
    ASSERT_EQ(::send(Client, Request, sizeof Request, MSG_NOSIGNAL), 16);
    std::this_thread::sleep_for(milliseconds(600));
    Watch.Finished();
    EXPECT_TRUE(Watch.CutOff()) << C.Name;
    ::close(Server);
    ::close(Client);
  }
  ::close(Listener);
  std::filesystem::remove_all(Folder);
}

// A Wayland compositor lost between the check and the start: frozen so that it reads nothing
// (a socket that takes the connection and never reads), or gone with its socket. Qt's Wayland
// plugin ends the process when the watch shuts its connection (at once, or at its first read
// when the start got through on a fake screen), so the start ends within the
// watch's limit, never held for ever, and says why before Qt's own question; a compositor gone
// leaves Qt off screen. A live compositor (weston) is never cut.
TEST(DisplayStartWatch, ACompositorLostAfterTheCheckEndsTheStartWithItsMessage) {
  const std::filesystem::path Logs =
      std::filesystem::temp_directory_path() / ("quiza-wl-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Logs);
  const std::string Said = std::string("program: ") + platform::WaylandStoppedText + "\n";
  {
    const quiza_test::WaylandCompositor Live(Logs);
    ASSERT_TRUE(Live.Ready) << "weston did not start";
    const std::filesystem::path& Runtime = Live.RuntimeFolder;
    const quiza_test::SilentSocket Frozen(Runtime / "wayland-frozen");
    ASSERT_TRUE(Frozen.Listening());
    const struct {
      const char* Name;
      const char* Socket;
      platform::DisplayTimeLimitsType Limits;
      const char* Result;
      bool Says;
    } Cases[] = {
        {"live", "wayland-quiza-test", Generous, "wayland", false},
        {"frozen", "wayland-frozen", ShortAnswer, "ended 1", true},
        {"frozen, the start bounded",
         "wayland-frozen",
         {milliseconds(60000), milliseconds(300)},
         "ended 1",
         true},
        {"gone", "wayland-gone", ShortAnswer, "offscreen", false},
    };
    for (const auto& C : Cases) {
      const TimeLimitsChange Limits(C.Limits);
      EnvironmentChange Change({{"QT_QPA_PLATFORM", "wayland;offscreen"},
                                {"WAYLAND_DISPLAY", C.Socket},
                                {"XDG_RUNTIME_DIR", Runtime.string()},
                                {"DISPLAY", std::nullopt}});
      std::string Errors;
      const std::string Result = StartInChild(&Errors);
      // A connection cut before Qt's first round trip leaves the start to end on a fake screen;
      // Qt ends the program at its first read of the connection then.
      const bool Ended = Result == C.Result || (C.Says && Result == "wayland cut");
      EXPECT_TRUE(Ended) << C.Name << ": " << Result << "\n" << Errors;
      EXPECT_EQ(Errors.find(Said) != std::string::npos, C.Says) << C.Name << "\n" << Errors;
    }
  }
  std::filesystem::remove_all(Logs);
}

// Several programs started at once on one display that hangs up on three of the first nine new
// connections, as an X server busy with new clients may: each checks and starts, and none is
// held or ended by Qt. A program loses the display only when both tries of one of its steps were
// dropped, so at most one of them does, and then runs off screen or finds no display.
TEST(DisplayStartWatch, SeveralStartsAtOnceOnADisplayThatDropsConnections) {
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  using Action = quiza_test::FlakyXDisplay::Action;
  const quiza_test::FlakyXDisplay Flaky(
      X.Display, [](int N) { return N < 9 && N % 3 == 0 ? Action::HangUp : Action::Forward; });
  ASSERT_FALSE(Flaky.Display.empty());
  const TimeLimitsChange Limits(Generous);
  EnvironmentChange Change({{"QT_QPA_PLATFORM", std::nullopt},
                            {"DISPLAY", Flaky.Display},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"QT_XCB_GL_INTEGRATION", "none"}});
  constexpr int Programs = 6;
  std::vector<std::unique_ptr<ChildStart>> Starts;
  for (int I = 0; I < Programs; ++I) {
    Starts.push_back(std::make_unique<ChildStart>(true));
  }
  int OnTheDisplay = 0;
  for (auto& Start : Starts) {
    std::string Errors;
    const std::string Result = Start->Result(&Errors);
    EXPECT_TRUE(Result == "xcb" || Result == "offscreen" || Result == "none") << Result << "\n"
                                                                              << Errors;
    OnTheDisplay += Result == "xcb" ? 1 : 0;
  }
  EXPECT_GE(OnTheDisplay, Programs - 1);
  EXPECT_GE(Flaky.Connections(), 3 * Programs);
}

}  // namespace
