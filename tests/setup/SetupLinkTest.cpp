#include "setup/SetupLink.h"

#include <gtest/gtest.h>

#include "SetupTestSupport.h"
#include "setup/SetupActions.h"
#include "setup/SetupGlobals.h"

namespace {

using namespace setuptest;

class SetupLinkTest : public SetupEnvironment {};

TEST_F(SetupLinkTest, KindsPlaceTheirFilesInTheirFolders) {
  SetupLinkDesktopClass Desktop;
  Desktop.Set("/opt/q/Quiza", "ZolvTest", "d", "/opt/q", false);
  EXPECT_EQ(Desktop.LinkPath, (Home / "Desktop/ZolvTest.desktop").string());
  SetupLinkAutoRunClass AutoRun;
  AutoRun.Set("/opt/q/QuizaServ", "ZolvTest Server", "d", "/opt/q", true);
  EXPECT_EQ(AutoRun.LinkPath, (Home / ".config/autostart/ZolvTest Server.desktop").string());
  EXPECT_TRUE(AutoRun.Minimized);
  SetupMenuItemClass Item;
  Item.Set("/opt/q/Quiza", "Group", "Item", "d", "/opt/q", false);
  EXPECT_EQ(Item.LinkPath, (Home / ".local/share/applications/Group/Item.desktop").string());
  SetupMenuItemClass TopItem;
  TopItem.Set("/opt/q/Quiza", "", "Item", "d", "/opt/q", false);
  EXPECT_EQ(TopItem.LinkPath, (Home / ".local/share/applications/Item.desktop").string());

  Item.Clear();
  EXPECT_TRUE(Item.Target.empty());
  EXPECT_TRUE(Item.LinkPath.empty());
  EXPECT_FALSE(Item.Minimized);
  EXPECT_FALSE(Item.Exists());
  EXPECT_FALSE(Item.Create());
  EXPECT_TRUE(Item.Remove());
}

TEST_F(SetupLinkTest, CreateKeepsAnExistingShortcutAndRemoveDeletesIt) {
  SetupLinkDesktopClass Link;
  Link.Set("/opt/q/Quiza", "ZolvTest", "", "/opt/q", false);
  EXPECT_EQ(LinkRemoveStatus(Link, "Ярлык"), "Ярлык: Отсутствует");
  EXPECT_EQ(LinkCreateStatus(Link, "Ярлык"), "Ярлык: Создан");
  EXPECT_EQ(DesktopFileProblems(Link.LinkPath), "");

  // Another target: the existing file is left exactly as it is.
  std::string Before = ReadFile(Link.LinkPath);
  SetupLinkDesktopClass Other;
  Other.Set("/elsewhere/Quiza", "ZolvTest", "", "/elsewhere", false);
  EXPECT_TRUE(Other.Create());
  EXPECT_EQ(LinkCreateStatus(Other, "Ярлык"),
            "Ярлык: Сохранен без изменений, указывает на /opt/q/Quiza");
  EXPECT_EQ(LinkCreateStatus(Link, "Ярлык"), "Ярлык: Сохранен без изменений");
  // Nor is another install's shortcut taken away.
  EXPECT_EQ(LinkRemoveStatus(Other, "Ярлык"),
            "Ярлык: Сохранен, принадлежит другой установке: /opt/q/Quiza");
  EXPECT_EQ(ReadFile(Link.LinkPath), Before);

  EXPECT_EQ(LinkRemoveStatus(Link, "Ярлык"), "Ярлык: Удален");
  EXPECT_FALSE(fs::exists(Link.LinkPath));
}

TEST_F(SetupLinkTest, FailuresAreReportedInTheLogLines) {
  SetupLinkDesktopClass Link;
  Link.Set("/opt/q/Quiza", "ZolvTest", "", "", false);
  // A file where the desktop folder should be: nothing can be created below it.
  WriteFile(Home / "Desktop", "not a folder");
  EXPECT_EQ(LinkCreateStatus(Link, "Ярлык"), "Ярлык: Неуспешное создание");
  fs::remove(Home / "Desktop");
  ASSERT_TRUE(Link.Create());

  // A folder that cannot be written (permissions do not bind root).
  fs::permissions(Home / "Desktop", fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((Home / "Desktop").c_str(), W_OK) != 0) {
    EXPECT_EQ(LinkRemoveStatus(Link, "Ярлык"), "Ярлык: Неуспешное удаление");
    EXPECT_TRUE(Link.Exists());
  }
  fs::permissions(Home / "Desktop", fs::perms::owner_all);
}

TEST_F(SetupLinkTest, ProgramGroup) {
  SetupMenuGroupClass Empty;
  EXPECT_TRUE(Empty.IsEmpty());
  EXPECT_TRUE(Empty.Exists());
  EXPECT_TRUE(Empty.Create());
  EXPECT_EQ(Empty.GetPath(), (Home / ".local/share/applications").string());

  SetupMenuGroupClass Group;
  Group.SetName("ZolvTest система тестирования");
  EXPECT_FALSE(Group.Exists());
  // The applications folder itself is missing on a fresh account: it is made too.
  EXPECT_EQ(MenuGroupCreateStatus(Group, "Группа"), "Группа: Создана");
  EXPECT_TRUE(fs::is_directory(Group.GetPath()));
  // An empty group folder counts as existing.
  EXPECT_EQ(MenuGroupCreateStatus(Group, "Группа"), "Группа: Сохранена");

  // A file in the way makes creation fail.
  SetupMenuGroupClass Blocked;
  Blocked.SetName("Blocked");
  WriteFile(Blocked.GetPath(), "file");
  EXPECT_EQ(MenuGroupCreateStatus(Blocked, "Группа"), "Группа: Ошибка создания");
}

}  // namespace
