// Pictures of the back office's windows on a real X server (Xvfb): the main window with a real
// database and the sample test base behind it, its menus, the settings dialog page by page, the
// about box and the window list; the PNGs are kept among the build's test artifacts.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>

#include "backoffice/mainwindow/MDIChildListFormUnit.h"
#include "backoffice/mainwindow/QuizaAboutFormUnit.h"
#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using namespace backoffice_test;
namespace fs = std::filesystem;

namespace {

TEST(MainWindowScreenshot, MainWindowOverARealDatabase) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (tests/with-xvfb.sh)";
  MessageRecorder Recorder;
  quiza_test::TestDatabase Db(quiza_test::DbEngine::SQLite);

  const fs::path Old = fs::current_path();
  const fs::path Folder = fs::temp_directory_path() / ("quiza-shot-" + std::to_string(::getpid()));
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  fs::current_path(Folder);
  QuizaSetupHeaderClass Setup;
  Setup.OrgName = "ООО Пример";
  Setup.TestBasePath = std::string(QUIZA_SOURCE_DIR) + "/web/TestBase";
  ASSERT_TRUE(Setup.SaveToFile(SetupFileName));

  const fs::path Picture = fs::path(QUIZA_ARTIFACTS_DIR) / "backoffice-main-window.png";
  fs::create_directories(Picture.parent_path());
  fs::remove(Picture);
  std::size_t ActiveTestCount = 0;
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget* W) {
        // Let the window manager-less server map and paint the window first.
        QTimer::singleShot(500, W, [&, W] {
          ActiveTestCount = ActiveTests.size();
          const QPixmap Shot = W->screen()->grabWindow(W->winId());
          Shot.save(QString::fromStdString(Picture.string()), "PNG");
          W->close();
        });
      });
  std::vector<std::string> Arguments = {"Quiza", "-DSN", Db.dataSource()};
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  const int ExitCode = RunBackOfficeStartup(static_cast<int>(Arguments.size()), Argv.data());
  fs::current_path(Old);
  fs::remove_all(Folder);

  EXPECT_EQ(ExitCode, 0);
  EXPECT_TRUE(Recorder.Messages().empty());
  EXPECT_GT(ActiveTestCount, 0u);
  QImage Image(QString::fromStdString(Picture.string()));
  ASSERT_FALSE(Image.isNull()) << Picture;
  EXPECT_GE(Image.width(), 700);
  EXPECT_GE(Image.height(), 500);
  // Not a blank picture: the menu, the panel and the MDI area differ in colour.
  EXPECT_NE(Image.pixel(5, 5), Image.pixel(Image.width() / 2, Image.height() / 2));
}

// Saves a picture of a shown top-level window once it has been painted.
QImage Grab(QWidget* Window, const fs::path& Picture) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(Window, 60000));
  QTest::qWait(300);
  const QPixmap Shot = Window->screen()->grabWindow(Window->winId());
  Shot.save(QString::fromStdString(Picture.string()), "PNG");
  return Shot.toImage();
}

// The settings dialog, page by page, filled as at a first start with a mail address; the about
// box and the window list beside it.
TEST(MainWindowScreenshot, SettingsDialogPagesAboutBoxAndWindowList) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server (tests/with-xvfb.sh)";
  const fs::path Folder = fs::path(QUIZA_ARTIFACTS_DIR);
  fs::create_directories(Folder);
  QuizaSetupHeaderClass Setup;
  Setup.OrgName = "ООО Пример";
  Setup.MailAddr = "robot@mail.example.org";
  TQuizaSetupForm Form;
  Form.SetupToForm(Setup);
  Form.show();
  for (int Page = 0; Page < Form.SetupPageControl->count(); ++Page) {
    Form.SetupPageControl->setCurrentIndex(Page);
    const QImage Image =
        Grab(&Form, Folder / ("backoffice-settings-" + std::to_string(Page + 1) + ".png"));
    ASSERT_FALSE(Image.isNull());
    // Every page's content fits: nothing is cut off at the dialog's edge.
    EXPECT_LE(Form.SetupPageControl->currentWidget()->minimumSizeHint().width(),
              Form.SetupPageControl->currentWidget()->width());
  }
  // The title the window manager gets is the caption alone, nothing appended (xprop, when the
  // X utilities are installed).
  const QString Xprop = QStandardPaths::findExecutable("xprop");
  if (!Xprop.isEmpty()) {
    QProcess Query;
    Query.start(Xprop, {"-id", QString::number(Form.winId()), "_NET_WM_NAME"});
    ASSERT_TRUE(Query.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(Query.readAllStandardOutput()).trimmed(),
              "_NET_WM_NAME(UTF8_STRING) = \"Настройка\"");
  }
  Form.close();

  TQuizaAboutForm About;
  About.show();
  EXPECT_FALSE(Grab(&About, Folder / "backoffice-about.png").isNull());
  About.close();

  TQuizaMainForm Main;
  Main.show();
  for (const char* Caption : {"Первое окно", "Второе окно"}) {
    auto* Child = new QWidget();
    Child->setWindowTitle(Caption);
    Main.AddMDIChild(Child);
  }
  // The menus with their keys and the navigation panel's check mark.
  int MenuNumber = 0;
  for (QAction* Item : Main.menuBar()->actions()) {
    QMenu* Menu = Item->menu();
    Menu->popup(Main.mapToGlobal(Main.menuBar()->actionGeometry(Item).bottomLeft()));
    EXPECT_FALSE(
        Grab(Menu, Folder / ("backoffice-menu-" + std::to_string(++MenuNumber) + ".png")).isNull());
    Menu->close();
  }

  TMDIChildListForm List(&Main);
  List.MDIForm = Main.MainMDIArea;
  List.show();
  EXPECT_FALSE(Grab(&List, Folder / "backoffice-window-list.png").isNull());
  List.close();
}

}  // namespace
