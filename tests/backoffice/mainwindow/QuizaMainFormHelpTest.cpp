// The help commands open the manuals that the build ships in the working folder: F1 and the
// Help menu, as a user reaches them.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <vector>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Takes the documents the program hands to the desktop instead of starting a viewer.
class DocumentRecorder : public QObject {
  Q_OBJECT

 public slots:
  // Qt calls this slot by the name Open given to setUrlHandler, so it must stay a slot of that
  // name; each document asked for is kept in order.
  void Open(const QUrl& Url) { Opened.push_back(Url); }

 public:
  std::vector<QUrl> Opened;
};

// Reads at most the first five bytes; gcount makes a shorter file give a shorter string, so the
// comparison fails instead of reading stray bytes.
std::string FileStart(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  char Buffer[5] = {};
  File.read(Buffer, sizeof Buffer);
  return std::string(Buffer, static_cast<std::size_t>(File.gcount()));
}

TEST(QuizaMainFormHelpTest, HelpCommandsOpenTheShippedManuals) {
  backoffice_test::App();
  const fs::path Old = fs::current_path();
  // The programs run in the working folder the build assembles.
  fs::current_path(QUIZA_WORKDIR);
  DocumentRecorder Recorder;
  QDesktopServices::setUrlHandler("file", &Recorder, "Open");
  {
    backoffice_test::MessageRecorder Messages;
    TQuizaMainForm Form;
    Form.show();
    Form.activateWindow();
    // Key presses go to the active window, so F1 is sent only after the form is active, waiting up
    // to a minute.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form, 60000));
    QTest::keyClick(&Form, Qt::Key_F1);
    ASSERT_EQ(Recorder.Opened.size(), 1u);

    QMenu* Help = nullptr;
    // Clicking the Help title opens its menu, so the admin item can then be clicked where it lies.
    for (QAction* Action : Form.menuBar()->actions()) {
      if (Action->text() == QString::fromUtf8("&Помощь")) {
        Help = Action->menu();
        QTest::mouseClick(Form.menuBar(), Qt::LeftButton, {},
                          Form.menuBar()->actionGeometry(Action).center());
      }
    }
    ASSERT_NE(Help, nullptr);
    ASSERT_TRUE(Help->isVisible());
    QTest::mouseClick(Help, Qt::LeftButton, {},
                      Help->actionGeometry(Form.HelpAdminAction).center());
    EXPECT_TRUE(Messages.Messages().empty())
        << (Messages.Messages().empty() ? "" : Messages.Messages()[0].Text);
  }
  QDesktopServices::unsetUrlHandler("file");
  fs::current_path(Old);

  const fs::path Manuals = fs::path(QUIZA_WORKDIR) / "doc/manual";
  ASSERT_EQ(Recorder.Opened.size(), 2u);
  const fs::path User = Recorder.Opened[0].toLocalFile().toStdString();
  const fs::path Admin = Recorder.Opened[1].toLocalFile().toStdString();
  EXPECT_TRUE(fs::equivalent(User, Manuals / "ZolvTest_UserManual.pdf")) << User;
  EXPECT_TRUE(fs::equivalent(Admin, Manuals / "ZolvTest_AdminManual.pdf")) << Admin;
  // %PDF- is the header a PDF file begins with, so both opened files must be real documents.
  EXPECT_EQ(FileStart(User), "%PDF-");
  EXPECT_EQ(FileStart(Admin), "%PDF-");
}

}  // namespace

#include "QuizaMainFormHelpTest.moc"
