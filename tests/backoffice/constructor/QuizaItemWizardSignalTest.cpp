// SIGTERM (logout), SIGHUP and SIGINT while the constructor holds an unsaved edit: the back office
// ends as its close does, without a question, and the test's file stays as it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "core/QuizaTestLibrary.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/TerminationSignals.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The signal's handling is set once a program: each case runs as a program of its own, started
// by the last test. Case "unasked": an edit pending (SIGTERM); "exit": an edit pending and the
// question of "Файл → Выход" standing (SIGHUP); "cancel": an edit pending and the constructor's
// own question after "Отмена" standing (SIGINT).
constexpr const char* kSignalCase = "QUIZA_TEST_WIZARD_SIGNAL_CASE";

// Every file of the folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& Dir) {
  std::map<std::string, std::string> All;
  for (const auto& Entry : fs::recursive_directory_iterator(Dir)) {
    if (!Entry.is_regular_file())
      continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    All[Entry.path().string()] =
        std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return All;
}

TEST(WizardSignalTest, ASignalEndsTheConstructor) {
  const char* Env = ::getenv(kSignalCase);
  if (Env == nullptr)
    GTEST_SKIP() << "run by ASignalDropsTheEditUnaskedAndWritesNoFile";
  const std::string Case = Env;
  backoffice_test::App();
  char Template[] = "/tmp/quiza-wizard-signal-XXXXXX";
  ASSERT_NE(::mkdtemp(Template), nullptr);
  const fs::path Dir = Template;
  SetTestBasePath(Dir.string());
  // The largest shipped sample, as an author's test in the library.
  fs::path Largest;
  for (const auto& Entry :
       fs::recursive_directory_iterator(fs::path(QUIZA_SOURCE_DIR) / "web/TestBase"))
    if (Entry.is_regular_file() && Entry.path().extension() == ".xml" &&
        (Largest.empty() || Entry.file_size() > fs::file_size(Largest)))
      Largest = Entry.path();
  ASSERT_FALSE(Largest.empty());
  const fs::path Path = Dir / Largest.filename();
  fs::copy_file(Largest, Path);
  const auto Before = Files(Dir);

  const auto Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  auto* Main = new TQuizaMainForm;
  QPointer<TQuizaMainForm> Alive = Main;
  QuizaWorkWindowHost = Main;
  Main->resize(785, 560);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
  platform::CloseOnTerminationSignals(Main);
  QPointer<TQuizaItemWizardForm> Form =
      OpenTestWizard(LoadTestFile(Path.string()), EditMode, Path.string());
  ASSERT_TRUE(Form);
  // An edit typed into the description, left unsaved.
  QTest::mouseClick(Form->PageControl->tabBar(), Qt::LeftButton, {},
                    Form->PageControl->tabBar()->tabRect(0).center());
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_End);
  QTest::keyClicks(Form->TestDescEdit, " edit");
  ASSERT_TRUE(Form->Modified);

  bool Asked = false;
  const auto SignalOnQuestion = [&Asked](int Number) {
    backoffice_test::WhenFound(
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&Asked, Number](QWidget*) {
          Asked = true;
          ::raise(Number);
        });
  };
  if (Case == "exit") {
    SignalOnQuestion(SIGHUP);
    Main->ExitAction->trigger();  // the question's own loop, until the signal ends it
    EXPECT_TRUE(Asked);
  } else if (Case == "cancel") {
    SignalOnQuestion(SIGINT);
    QTest::mouseClick(Form->CancelButton, Qt::LeftButton);
    EXPECT_TRUE(Asked);
  } else {
    ::raise(SIGTERM);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive || !Alive->isVisible(); }, 20000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(platform::TerminationSignalCame());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(Form);
  EXPECT_TRUE(EditRegistry.empty());
  // Nothing written: no version saved, no hidden file of a test being edited left.
  EXPECT_EQ(Files(Dir), Before);
  QuizaWorkWindowHost = nullptr;
  delete Alive.data();
  platform::SetMessages(Previous);
  fs::remove_all(Dir);
}

TEST(WizardSignalTest, ASignalDropsTheEditUnaskedAndWritesNoFile) {
  if (::getenv(kSignalCase) != nullptr)
    GTEST_SKIP() << "the program of one case";
  backoffice_test::RunCasesSideBySide(kSignalCase, "test_backoffice_constructor",
                                      "--gtest_filter=WizardSignalTest.ASignalEndsTheConstructor",
                                      {"unasked", "exit", "cancel"}, std::chrono::seconds(24));
}

}  // namespace
