// The constructor opened in the main window at the main window's own size: its title bar, its
// buttons and every control of its pages are within reach, for a new test and for the largest
// sample test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <filesystem>
#include <string>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "backoffice/testlib/QuizaListFormUnit.h"
#include "core/QuizaTestLibrary.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

namespace fs = std::filesystem;

namespace {

class WizardInMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backoffice_test::App();
    char Template[] = "/tmp/quiza-wizard-main-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
    SetTestBasePath(Dir.string());
    EditRegistry.clear();
    ViewRegistry.clear();
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditRegistry.clear();
    ViewRegistry.clear();
    fs::remove_all(Dir);
  }

  // The largest of the shipped sample tests, copied into the test base.
  std::string LargestSample() {
    fs::path Largest;
    for (const auto& Entry :
         fs::recursive_directory_iterator(fs::path(QUIZA_SOURCE_DIR) / "web/TestBase")) {
      if (Entry.is_regular_file() && Entry.path().extension() == ".xml" &&
          (Largest.empty() || Entry.file_size() > fs::file_size(Largest)))
        Largest = Entry.path();
    }
    EXPECT_FALSE(Largest.empty());
    const fs::path Copy = Dir / Largest.filename();
    fs::copy_file(Largest, Copy);
    return Copy.string();
  }

  // The point of the widget's rectangle in the work area's view, and whether all of it is there.
  static bool InView(QMdiArea* Area, QWidget* Widget) {
    const QRect Rect(Widget->mapTo(Area->viewport(), QPoint(0, 0)), Widget->size());
    return Area->viewport()->rect().contains(Rect);
  }

  // Whether the control can be brought into view: it is in view, or inside a scrolling page that
  // scrolls it into view.
  static bool Reachable(QMdiArea* Area, QWidget* Control) {
    for (QWidget* Up = Control->parentWidget(); Up != nullptr; Up = Up->parentWidget()) {
      if (auto* Scroll = qobject_cast<QScrollArea*>(Up)) {
        Scroll->ensureWidgetVisible(Control, 0, 0);
        const QRect Rect(Control->mapTo(Scroll->viewport(), QPoint(0, 0)), Control->size());
        // A control wider or taller than the view shows its start.
        const QRect Seen = Scroll->viewport()->rect();
        if (!Seen.intersects(Rect) || Rect.left() < Seen.left() || Rect.top() < Seen.top())
          return false;
        return InView(Area, Scroll);
      }
    }
    return InView(Area, Control);
  }

  // Checks everything of the window that is shown, page by page, then clicks the two buttons.
  void CheckWithinReach(TQuizaMainForm& Main, TQuizaItemWizardForm* Form) {
    QMdiArea* Area = Main.MainMDIArea;
    auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Sub, nullptr);
    QApplication::processEvents();
    // The whole frame with its title bar and its buttons lies in the work area.
    EXPECT_TRUE(Area->viewport()->rect().contains(Sub->geometry()))
        << Sub->geometry().width() << "x" << Sub->geometry().height() << " in "
        << Area->viewport()->width() << "x" << Area->viewport()->height();
    EXPECT_TRUE(InView(Area, Form->OkButton));
    EXPECT_TRUE(InView(Area, Form->CancelButton));
    EXPECT_TRUE(InView(Area, Form->SaveAsHiddenCheckBox));
    for (int Page = 0; Page < Form->PageControl->count(); ++Page) {
      if (!Form->PageControl->isTabVisible(Page))
        continue;
      QTabBar* Bar = Form->PageControl->tabBar();
      EXPECT_TRUE(InView(Area, Bar));
      QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Page).center());
      ASSERT_EQ(Form->PageControl->currentIndex(), Page);
      QApplication::processEvents();
      for (QAbstractButton* Button :
           Form->PageControl->widget(Page)->findChildren<QAbstractButton*>()) {
        if (Button->isVisible()) {
          EXPECT_TRUE(Reachable(Area, Button)) << Button->text().toStdString();
        }
      }
    }
    // "Отмена" answers a click where it is: the window goes.
    QTest::mouseClick(Form->CancelButton, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Area->subWindowList().isEmpty());
  }

  fs::path Dir;
  backoffice_test::MessageRecorder Messages;
};

TEST_F(WizardInMainWindowTest, ANewTestHasEveryCommandWithinReach) {
  TQuizaMainForm Main;
  QuizaWorkWindowHost = &Main;
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  ASSERT_EQ(Main.size(), QSize(785, 560));
  Main.MakeNewTestAction->trigger();
  ASSERT_EQ(Main.MainMDIArea->subWindowList().size(), 1);
  auto* Form =
      dynamic_cast<TQuizaItemWizardForm*>(Main.MainMDIArea->subWindowList().front()->widget());
  ASSERT_NE(Form, nullptr);
  // "Сохранить" answers where it is: a new test without questions is reported, not saved.
  QTest::mouseClick(Form->OkButton, Qt::LeftButton);
  EXPECT_EQ(Messages.Messages().size(), 1u);
  Form->Modified = false;
  CheckWithinReach(Main, Form);
}

TEST_F(WizardInMainWindowTest, TheLargestSampleTestHasEveryCommandWithinReach) {
  TQuizaMainForm Main;
  QuizaWorkWindowHost = &Main;
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  const std::string Path = LargestSample();
  TQuizaItemWizardForm* Form = OpenTestWizard(LoadTestFile(Path), EditMode, Path);
  ASSERT_NE(Form, nullptr);
  // Every question and scale shown once, so that the pages have shown their largest state.
  for (QTreeWidget* Tree : {Form->StepsTreeView, Form->RatingsTreeView}) {
    Form->PageControl->setCurrentWidget(Tree == Form->StepsTreeView ? Form->StepsTabSheet
                                                                    : Form->RatingsTabSheet);
    Tree->expandAll();
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
      Tree->setCurrentItem(*It);
  }
  // "Сохранить" answers where it is and writes the version.
  QTest::mouseClick(Form->OkButton, Qt::LeftButton);
  EXPECT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  EXPECT_TRUE(fs::exists(Form->TestFileName)) << Form->TestFileName;
  CheckWithinReach(Main, Form);
}

// Where the work area has room, the constructor opens at the size it was made for.
TEST_F(WizardInMainWindowTest, TheConstructorOpensAtItsOwnSizeWhereThereIsRoom) {
  TQuizaMainForm Main;
  QuizaWorkWindowHost = &Main;
  Main.resize(1100, 850);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  Main.MakeNewTestAction->trigger();
  ASSERT_EQ(Main.MainMDIArea->subWindowList().size(), 1);
  QMdiSubWindow* Sub = Main.MainMDIArea->subWindowList().front();
  auto* Form = dynamic_cast<TQuizaItemWizardForm*>(Sub->widget());
  ASSERT_NE(Form, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(Form->size(), QSize(639, 476));
  EXPECT_TRUE(Main.MainMDIArea->viewport()->rect().contains(Sub->geometry()));
  Form->Modified = false;
  QTest::mouseClick(Form->CancelButton, Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QuizaWorkWindowHost = nullptr;
}

// Answers "Нет" to every question, as the author who keeps an unsaved test open.
class AnswerNo : public backoffice_test::RecordingMessages {
 public:
  platform::MessageResult ShowMessage(const std::string& Caption, const std::string& Text,
                                      platform::MessageKind Kind,
                                      platform::MessageButtons Buttons) override {
    RecordingMessages::ShowMessage(Caption, Text, Kind, Buttons);
    return Buttons == platform::MessageButtons::YesNo ? platform::MessageResult::No
                                                      : platform::MessageResult::Ok;
  }
};

// A test saved before the library window opened is listed when it opens; "Файл → Выход" asks
// about the unsaved test before any window closes, and "Нет" keeps all of them.
TEST_F(WizardInMainWindowTest, ExitAsksBeforeAnyWindowClosesAndTheLibraryListsWhatWasSaved) {
  ScanTestBase();
  TQuizaMainForm Main;
  QuizaWorkWindowHost = &Main;
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  const std::string Path = LargestSample();
  TQuizaItemWizardForm* Form = OpenTestWizard(LoadTestFile(Path), EditMode, Path);
  ASSERT_NE(Form, nullptr);
  QTest::mouseClick(Form->OkButton, Qt::LeftButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  const std::string Saved = Form->TestFileName;
  ASSERT_TRUE(fs::exists(Saved));

  Main.TestGridAction->trigger();
  ASSERT_NE(QuizaListForm, nullptr);
  QPointer<TQuizaListForm> Library = QuizaListForm;
  // The window read the folder as it opened: the version saved before is in its lists.
  const auto Header = LoadTestFile(Saved);
  EXPECT_NE(FindTestInList(EditingTests, Header->TestId, Header->TestContentVer), nullptr);
  EXPECT_GT(Library->TestListView->topLevelItemCount(), 0);

  // An edit left unsaved, then "Файл → Выход", answered "Нет".
  QTest::mouseClick(Form->PageControl->tabBar(), Qt::LeftButton, {},
                    Form->PageControl->tabBar()->tabRect(0).center());
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_End);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_X);
  ASSERT_TRUE(Form->Modified);
  auto No = std::make_shared<AnswerNo>();
  auto Previous = platform::SetMessages(No);
  Main.ExitAction->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::SetMessages(Previous);
  ASSERT_EQ(No->Messages.size(), 1u);
  EXPECT_EQ(No->Messages[0].Buttons, platform::MessageButtons::YesNo);
  EXPECT_TRUE(Main.isVisible());
  ASSERT_TRUE(Library);
  EXPECT_TRUE(Library->isVisible());
  EXPECT_EQ(Main.MainMDIArea->subWindowList().size(), 2);

  // "Да" closes everything, asking once.
  Messages.Messages().clear();
  Main.ExitAction->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Messages.Messages().size(), 1u);
  EXPECT_TRUE(Main.MainMDIArea->subWindowList().isEmpty());
  EXPECT_FALSE(Library);
  QuizaWorkWindowHost = nullptr;
}

}  // namespace
