/*
 * Checks the setup globals: how the install folder is chosen from the executable's folder and the
 * command line, which paths and shortcuts InitSetupGlobals derives from that folder, and the
 * disk-space and executable checks. Fixture tests get Root, Home and Messages from
 * SetupEnvironment, and each failed check adds one text to Messages, so the tests count the texts
 * to see which checks spoke.
 */
#include "setup/SetupGlobals.h"

#include <gtest/gtest.h>

#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

class SetupGlobalsTest : public SetupEnvironment {};

// MakeInstallFolder takes the current folder as an argument, so no fixture is needed. With no
// arguments the parent of the executable's folder is used, trailing slash ignored ("/setup" gives
// "/"). A first argument wins and is resolved against the current folder ("sub/dir" gives
// "/home/u/work/sub/dir"). Later arguments are ignored.
TEST(MakeInstallFolderTest, Cases) {
  struct Case {
    std::string ExeFolder;
    std::vector<std::string> Arguments;
    std::string Expected;
  } Cases[] = {
      {"/opt/quiza/setup", {}, "/opt/quiza"},
      {"/opt/quiza/setup/", {}, "/opt/quiza"},
      {"/setup", {}, "/"},
      {"/opt/quiza/setup", {"."}, "/home/u/work"},
      {"/opt/quiza/setup", {"/srv/quiza", "ignored"}, "/srv/quiza"},
      {"/opt/quiza/setup", {"sub/dir"}, "/home/u/work/sub/dir"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(MakeInstallFolder(C.ExeFolder, C.Arguments, "/home/u/work"), C.Expected)
        << C.ExeFolder;
  }
}

TEST_F(SetupGlobalsTest, PathsAndShortcutsFollowTheInstallFolder) {
  // Only string derivation is checked here, so the folder need not exist.
  InitSetupGlobals("/opt/quiza");
  EXPECT_EQ(BaseSourceFolder, "/opt/quiza/update/base");
  EXPECT_EQ(BaseFolder, "/opt/quiza/base");
  EXPECT_EQ(SetupLogPath, "/opt/quiza/setup.log");
  EXPECT_EQ(DbIniPath, "/opt/quiza/Quiza_db.ini");
  EXPECT_EQ(DesktopLink.Target, "/opt/quiza/Quiza");
  EXPECT_EQ(DesktopLink.WorkingFolder, "/opt/quiza");
  EXPECT_EQ(ServerAutoRunLink.Target, "/opt/quiza/QuizaServ");
  EXPECT_TRUE(ServerAutoRunLink.Minimized);
  EXPECT_FALSE(ServerMenuItem.Minimized);
  EXPECT_EQ(UserManualMenuItem.Target, "/opt/quiza/doc/manual/ZolvTest_UserManual.pdf");
  // A menu item's file sits in the group folder named by ProgramsGroup, under the applications
  // folder of the test Home.
  EXPECT_EQ(BackOfficeMenuItem.LinkPath,
            (Home / ".local/share/applications/ZolvTest система тестирования/"
                    "ZolvTest АРМ анализа и управления.desktop")
                .string());
  EXPECT_EQ(ProgramsGroup.Name, "ZolvTest система тестирования");
}

TEST_F(SetupGlobalsTest, DiskSpaceBoundary) {
  // 50 MB is the boundary. Exactly 50*MB passes with no message, and one byte less fails.
  const std::uint64_t MB = 1024 * 1024;
  EXPECT_TRUE(CheckDiskSpace(50 * MB));
  EXPECT_TRUE(Messages->Texts.empty());
  // The message shows whole megabytes rounded down, so 50*MB-1 reads as 49.
  EXPECT_FALSE(CheckDiskSpace(50 * MB - 1));
  EXPECT_FALSE(CheckDiskSpace(0));
  ASSERT_EQ(Messages->Texts.size(), 2u);
  EXPECT_EQ(Messages->Texts[0],
            "Для корректной работы программы необходимо 50МБайт\n"
            "Обнаружено свободного дискового пространства на диске 49МБайт");
  // Only the second line is compared, because the first repeats the required size.
  EXPECT_EQ(Messages->Texts[1].substr(Messages->Texts[1].find('\n') + 1),
            "Обнаружено свободного дискового пространства на диске 0МБайт");
}

TEST_F(SetupGlobalsTest, ExecutablesCheckNamesTheFirstMissingProgram) {
  fs::path Install = Root / "install";
  fs::create_directories(Install);
  InitSetupGlobals(Install.string());
  // CheckExecutables stops at the first missing program, so with neither file present only Quiza
  // is named.
  EXPECT_FALSE(CheckExecutables());
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0], "Исполняемый файл " + (Install / "Quiza").string() +
                                    " не найден\nВозможно, инсталляция системы повреждена");
  // An empty file is enough to count as present, and QuizaServ is then the one named.
  WriteFile(Install / "Quiza", "");
  EXPECT_FALSE(CheckExecutables());
  ASSERT_EQ(Messages->Texts.size(), 2u);
  EXPECT_NE(Messages->Texts[1].find((Install / "QuizaServ").string() + " не найден"),
            std::string::npos);
  WriteFile(Install / "QuizaServ", "");
  // Once both files exist the check passes and adds no message.
  EXPECT_TRUE(CheckExecutables());
  EXPECT_EQ(Messages->Texts.size(), 2u);
}

}  // namespace
