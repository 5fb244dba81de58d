/*
 * Tests the desktop-shell layer: folder lookup from XDG variables and user-dirs.dirs, writing
 * .desktop entries, reading their targets back, and version and executable-folder queries.
 * ShellLinkCreated and CreateShellLink write an entry whose Exec quoting ReadShellLinkTarget must
 * undo, so a target survives a write and read unchanged. The fixture supplies the Home whose
 * environment the lookups read, and some tests change that environment.
 */
#include "setup/SetupShell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "QuizaVersion.h"
#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

class SetupShellTest : public SetupEnvironment {};

// Each known folder name maps to its location under the test Home, and an unknown name gives an
// empty string.
TEST_F(SetupShellTest, ShellFoldersAreTheXdgFolders) {
  EXPECT_EQ(GetShellFolder("Programs"), (Home / ".local/share/applications").string());
  EXPECT_EQ(GetShellFolder("Startup"), (Home / ".config/autostart").string());
  EXPECT_EQ(GetShellFolder("Desktop"), (Home / "Desktop").string());
  EXPECT_EQ(GetShellFolder("Favorites"), "");
  EXPECT_EQ(GetProgramsFolder(), GetShellFolder("Programs"));

  // Relative XDG values do not count; the defaults under HOME apply.
  ::setenv("XDG_DATA_HOME", "relative/share", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(GetShellFolder("Programs"), (Home / ".local/share/applications").string());
  EXPECT_EQ(GetShellFolder("Startup"), (Home / ".config/autostart").string());

  // Without a home nothing can be found.
  ::unsetenv("HOME");
  // Every folder is derived from HOME, so without it each lookup returns empty.
  EXPECT_EQ(GetShellFolder("Desktop"), "");
  EXPECT_EQ(GetShellFolder("Programs"), "");
}

// $HOME in the value is expanded, and comment lines and other keys are skipped.
TEST_F(SetupShellTest, DesktopFolderComesFromUserDirs) {
  WriteFile(
      Home / ".config/user-dirs.dirs",
      "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
  EXPECT_EQ(GetDesktopFolder(), (Home / "Рабочий стол").string());
  WriteFile(Home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
  // An absolute value is taken as it is.
  EXPECT_EQ(GetDesktopFolder(), "/srv/desk");
  // A value that is neither absolute nor under $HOME is ignored.
  WriteFile(Home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"desk\"\n");
  EXPECT_EQ(GetDesktopFolder(), (Home / "Desktop").string());
}

TEST_F(SetupShellTest, ProgramShortcutIsAValidEntryWithoutArguments) {
  // A target path with characters that are special in Exec values.
  fs::path Target = Root / "inst $dir \"q\" 100%" / "Quiza";
  fs::path Link = Home / "Desktop/ZolvTest.desktop";  // the folder does not exist yet
  // The description's first line becomes Name and all of it goes into Comment, with the newline
  // written as "\n". The missing Desktop folder is created with owner-only rights.
  ASSERT_TRUE(ShellLinkCreated(Target.string(), Link.string(), "ZolvTest\nАРМ анализа и управления",
                               Target.parent_path().string(), false));
  EXPECT_EQ(DesktopFileProblems(Link), "");
  std::string Text = ReadFile(Link);
  EXPECT_NE(Text.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(Text.find("Name=ZolvTest\n"), std::string::npos);
  EXPECT_NE(Text.find("Comment=ZolvTest\\nАРМ анализа и управления\n"), std::string::npos);
  // Quoted as one word, "$" and '"' escaped (and each escape backslash escaped again in the
  // value), "%" doubled: the program is started with no arguments.
  EXPECT_NE(Text.find("Exec=\"" + Root.string() + "/inst \\\\$dir \\\\\"q\\\\\" 100%%/Quiza\"\n"),
            std::string::npos)
      << Text;
  // Path holds the working folder unquoted.
  EXPECT_NE(Text.find("Path=" + Target.parent_path().string() + "\n"), std::string::npos);
  EXPECT_EQ(fs::status(Home / "Desktop").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SetupShellTest, DocumentShortcutOpensItWithTheDesktopViewer) {
  fs::path Link = Home / ".local/share/applications/Manual.desktop";
  const std::string Manual = "/opt/zolv test/doc/manual/ZolvTest_UserManual.pdf";
  // The sixth argument is written as the Categories value.
  ASSERT_TRUE(ShellLinkCreated(Manual, Link.string(), "Руководство", "/opt/zolv test", false,
                               "X-ZolvTest;"));
  EXPECT_EQ(DesktopFileProblems(Link), "");
  std::string Text = ReadFile(Link);
  // Menus list applications only: the document is opened by xdg-open.
  EXPECT_NE(Text.find("Type=Application\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Exec=xdg-open \"" + Manual + "\"\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Categories=X-ZolvTest;\n"), std::string::npos) << Text;
  // The target is recovered from the xdg-open command line.
  EXPECT_EQ(ReadShellLinkTarget(Link.string()), Manual);
}

TEST_F(SetupShellTest, TargetIsReadBackFromTheEntry) {
  const std::vector<std::string> Targets = {
      "/opt/q/Quiza", (Root / "inst $dir \"q\" 100%/Quiza").string(), "/opt/q w/\\back/QuizaServ",
      "/opt/q/doc/manual/ZolvTest_AdminManual.pdf"};
  int Number = 0;
  // Each target is written and read back, so spaces, "$", quotes, "%" and backslashes must survive
  // the Exec escaping in both directions.
  for (const std::string& Target : Targets) {
    fs::path Link = Home / ("links/" + std::to_string(++Number) + ".desktop");
    ASSERT_TRUE(ShellLinkCreated(Target, Link.string(), "", "", false)) << Target;
    EXPECT_EQ(ReadShellLinkTarget(Link.string()), Target);
  }
  // A link entry of an earlier version points at its URL.
  WriteFile(Home / "links/old.desktop",
            "[Desktop Entry]\nType=Link\nName=old\nURL=file:///opt/zolv%20test/a.pdf\n");
  EXPECT_EQ(ReadShellLinkTarget((Home / "links/old.desktop").string()), "/opt/zolv test/a.pdf");
  // A missing entry file gives an empty target.
  EXPECT_EQ(ReadShellLinkTarget((Home / "links/none.desktop").string()), "");
}

TEST_F(SetupShellTest, RefusedShortcuts) {
  fs::path Folder = Home / "links";
  struct Case {
    std::string Target, Link, WorkingFolder;
  } Cases[] = {
      {"", (Folder / "a.desktop").string(), ""},
      {"/opt/q/Quiza", "", ""},
      {"/opt/q\n/Quiza", (Folder / "b.desktop").string(), ""},
      {"/opt/q/Quiza", (Folder / "c.desktop").string(), "/opt\nX-Injected=1"},
  };
  // Each case returns -1: an empty target, an empty link path, or a newline in the target or
  // working folder, which would otherwise start another key. Nothing is written for the refused
  // cases.
  for (const auto& C : Cases) {
    EXPECT_EQ(CreateShellLink(C.Target, C.Link, "", C.WorkingFolder, false), -1) << C.Link;
  }
  EXPECT_FALSE(fs::exists(Folder / "b.desktop"));
  EXPECT_FALSE(fs::exists(Folder / "c.desktop"));

  // An existing file is never replaced.
  WriteFile(Folder / "d.desktop", "keep");
  // A file already at the link path makes creation fail and is left unchanged.
  EXPECT_EQ(CreateShellLink("/opt/q/Quiza", (Folder / "d.desktop").string(), "", "", false), -1);
  EXPECT_EQ(ReadFile(Folder / "d.desktop"), "keep");
}

TEST_F(SetupShellTest, ExecutableVersionIsTheBuildVersion) {
  unsigned Major = 9, Minor = 9, Release = 9, Build = 9;
  // A missing path or a folder gives false.
  EXPECT_FALSE(ReadExeFileVersion((Root / "missing").string(), Major, Minor, Release, Build));
  EXPECT_FALSE(ReadExeFileVersion(Root.string(), Major, Minor, Release, Build));
  WriteFile(Root / "Quiza", "x");
  // Any readable file gives the version of this build, not one taken from the file's contents, and
  // Build is 0.
  ASSERT_TRUE(ReadExeFileVersion((Root / "Quiza").string(), Major, Minor, Release, Build));
  EXPECT_EQ(std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release),
            QUIZA_VERSION);
  EXPECT_EQ(Build, 0u);
}

TEST_F(SetupShellTest, ExeFolderHasNoTrailingSeparator) {
  // The folder is expected to be non-empty, an existing directory and without a trailing "/", so
  // callers can append "/name".
  std::string Folder = GetExeFolder();
  ASSERT_FALSE(Folder.empty());
  EXPECT_NE(Folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(Folder));
}

}  // namespace
