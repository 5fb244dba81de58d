// The program itself: a failed start-up check ends it with exit code -1 (255) before any window;
// so does a run without a display, with a message instead of Qt's abort or an endless wait.
#include <gtest/gtest.h>

#include "SetupTestSupport.h"
#include "tests/platform/ui/DisplayTestSupport.h"

namespace {

using namespace setuptest;

class QuizaSetupProgramTest : public SetupEnvironment {};

TEST_F(QuizaSetupProgramTest, MissingProgramsEndTheSetupWith255) {
  fs::path Install = Root / "empty install";
  fs::create_directories(Install);
  ProgramResult Result = RunAndCapture({QUIZA_SETUP_PROGRAM, Install.string()});
  EXPECT_EQ(Result.ExitCode, 255) << Result.Output;
  EXPECT_NE(Result.Output.find("Исполняемый файл " + (Install / "Quiza").string() + " не найден"),
            std::string::npos)
      << Result.Output;
  EXPECT_NE(Result.Output.find("Возможно, инсталляция системы повреждена"), std::string::npos);
  // Only the first missing program is named.
  EXPECT_EQ(Result.Output.find("QuizaServ"), std::string::npos) << Result.Output;
  EXPECT_FALSE(fs::exists(Install / "setup.log"));
}

TEST_F(QuizaSetupProgramTest, DotMeansTheCurrentFolder) {
  fs::path Install = Root / "here";
  fs::create_directories(Install);
  WriteFile(Install / "Quiza", "");
  ProgramResult Result = RunAndCapture({QUIZA_SETUP_PROGRAM, "."}, Install.string());
  EXPECT_EQ(Result.ExitCode, 255) << Result.Output;
  EXPECT_NE(
      Result.Output.find("Исполняемый файл " + (Install / "QuizaServ").string() + " не найден"),
      std::string::npos)
      << Result.Output;
}

const char* const NoDisplayMessage = "программе установки нужен графический дисплей";

TEST_F(QuizaSetupProgramTest, StartedWithoutArgumentsItSetsUpTheFolderThatShipsIt) {
  // The build ships the setup program in a sub-folder of the folder that holds the programs.
  fs::path Install =
      fs::path(QUIZA_WORKDIR).parent_path() / ("setup-run-" + Root.filename().string());
  CopyShippedWorkFolder(Install);
  ASSERT_TRUE(fs::exists(Install / "update/QuizaSetup"));
  ProgramResult Result = RunAndCapture({(Install / "update/QuizaSetup").string()}, Root.string(),
                                       {{"QT_QPA_PLATFORM", "offscreen"}});
  std::error_code Error;
  fs::remove_all(Install, Error);
  // The start-up checks found both programs; only the missing display stops it.
  EXPECT_EQ(Result.ExitCode, 255) << Result.Output;
  EXPECT_EQ(Result.Output.find("не найден"), std::string::npos) << Result.Output;
  EXPECT_NE(Result.Output.find(NoDisplayMessage), std::string::npos) << Result.Output;
}

TEST_F(QuizaSetupProgramTest, WithoutADisplayItSaysSoAndEnds) {
  struct Case {
    const char* Name;
    EnvironmentChanges Changes;
  };
  const std::vector<Case> Cases = {
      {"no platform, no display",
       {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", ""}}},
      {"xcb without DISPLAY",
       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::nullopt}}},
      {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}},
      // The DISPLAY of a closed session, and a Wayland display this Qt cannot use.
      {"DISPLAY that cannot be opened",
       {{"QT_QPA_PLATFORM", std::nullopt},
        {"DISPLAY", quiza_test::UnusedDisplayName()},
        {"WAYLAND_DISPLAY", std::nullopt}}},
      {"WAYLAND_DISPLAY without DISPLAY",
       {{"QT_QPA_PLATFORM", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", "wayland-9"}}},
  };
  fs::path Install = MakeInstallFolder();
  for (const Case& C : Cases) {
    ProgramResult Result = RunAndCapture({QUIZA_SETUP_PROGRAM, Install.string()}, {}, C.Changes);
    EXPECT_EQ(Result.ExitCode, 255) << C.Name << ": " << Result.Output;
    EXPECT_NE(Result.Output.find(NoDisplayMessage), std::string::npos)
        << C.Name << ": " << Result.Output;
  }
  EXPECT_FALSE(fs::exists(Install / "setup.log"));
}

// On an X server the windows carry the captions of their design, with nothing of Qt's appended.
// Run by the test "setup_captions_xvfb" on an X server of its own; skipped elsewhere.
TEST_F(QuizaSetupProgramTest, WindowCaptionsOnAnXServer) {
  if (std::getenv("QUIZA_SETUP_XVFB") == nullptr || std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "needs the X server of setup_captions_xvfb";
  }
  fs::path Install = MakeInstallFolder();
  BackgroundProgram Setup({QUIZA_SETUP_PROGRAM, Install.string()}, Root.string(),
                          Root / "setup.out",
                          {{"QT_QPA_PLATFORM", "xcb"}, {"QT_XCB_GL_INTEGRATION", "none"}});
  const std::string Wizard = "\"Установка системы ZolvTest\"";
  const std::string Main = "\"Программный комплекс ZolvTest\"";
  std::string Windows;
  // The two windows are mapped one after the other: wait for both captions.
  for (int I = 0; I < 600 && Setup.Running(); ++I) {
    Windows = RunAndCapture({"/usr/bin/xwininfo", "-root", "-tree"}).Output;
    if (Windows.find(Wizard) != std::string::npos && Windows.find(Main) != std::string::npos) {
      break;
    }
    ::usleep(100 * 1000);
  }
  Setup.Stop();
  // Each window line reads: id "title": ("instance" "class") geometry.
  EXPECT_NE(Windows.find(Wizard + ": ("), std::string::npos) << Windows << Setup.OutputText();
  EXPECT_NE(Windows.find(Main + ": ("), std::string::npos) << Windows;
  // Qt appends " — " and the display name to a title when the program sets one.
  EXPECT_EQ(Windows.find(" — "), std::string::npos) << Windows;
}

}  // namespace
