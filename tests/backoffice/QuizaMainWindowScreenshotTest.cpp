// A picture of the back office's main window on a real X server (Xvfb), with a real database and
// the sample test base behind it; the PNG is kept among the build's test artifacts.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <filesystem>

#include "backoffice/QuizaBackOfficeMain.h"
#include "backoffice/QuizaMainFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using namespace backoffice_test;
namespace fs = std::filesystem;

namespace {

TEST(MainWindowScreenshot, MainWindowOverARealDatabase) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run";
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

}  // namespace
