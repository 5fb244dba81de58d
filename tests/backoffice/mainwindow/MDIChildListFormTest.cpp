/*
 * Tests the window list dialog of TQuizaMainForm. SetUp shows the main form with three titled MDI
 * children. Each test opens the modal list, either through WindowListAction or
 * ShowMDIChildListWithCaption, and acts on it in a WhenFound callback that fires once the dialog
 * is the active modal widget. After the dialog returns, the test checks the main form's MDI area.
 * FlushDeletes runs first so that closed subwindows are actually gone before the checks.
 */
#include "backoffice/mainwindow/MDIChildListFormUnit.h"

#include <gtest/gtest.h>

#include <QTest>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

using namespace backoffice_test;

namespace {

// DeferredDelete events are not handled by processEvents alone, so they are sent explicitly first,
// then any remaining events are processed.
void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class WindowListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Form.show();
    for (const char* Title : {"Один", "Два", "Три"}) {
      auto* Window = new QWidget();
      Window->setWindowTitle(Title);
      Form.AddMDIChild(Window);
    }
  }
  // Collects the list's titles from top to bottom, for comparison with the expected window order.
  QStringList Rows(TMDIChildListForm* List) {
    QStringList Result;
    for (int i = 0; i < List->MDIChildListBox->count(); ++i) {
      Result << List->MDIChildListBox->item(i)->text();
    }
    return Result;
  }
  TQuizaMainForm Form;
};

TEST_F(WindowListTest, ListsChildrenAndClosesThemInTurn) {
  QStringList Shown;
  bool NoSelection = false;
  bool ButtonsAtStart = false;
  QStringList AfterLastClosed;
  int SelectedAfterLastClosed = -1;
  bool ButtonsAtEnd = true;
  WhenFound(
      [] { return QApplication::activeModalWidget(); },
      [&](QWidget* W) {
        auto* List = dynamic_cast<TMDIChildListForm*>(W);
        ASSERT_NE(List, nullptr);
        EXPECT_EQ(List->windowTitle(), "Список окон");
        Shown = Rows(List);
        NoSelection = List->MDIChildListBox->selectedItems().isEmpty();
        ButtonsAtStart = List->WndActivateButton->isEnabled() && List->WndCloseButton->isEnabled();
        // Without a selection the buttons do nothing.
        List->WndCloseButton->click();
        // Row 2 is the last one, "Три". After it closes, the current row moves to the new last
        // row, 1. The two further clicks close "Два" and then "Один", leaving both buttons
        // disabled.
        List->MDIChildListBox->setCurrentRow(2);
        List->WndCloseButton->click();
        AfterLastClosed = Rows(List);
        SelectedAfterLastClosed = List->MDIChildListBox->currentRow();
        List->WndCloseButton->click();
        List->WndCloseButton->click();
        ButtonsAtEnd = List->WndActivateButton->isEnabled() || List->WndCloseButton->isEnabled();
        QTest::keyClick(List, Qt::Key_Escape);
      });
  Form.WindowListAction->trigger();
  FlushDeletes();
  EXPECT_EQ(Shown, QStringList({"Один", "Два", "Три"}));
  EXPECT_TRUE(NoSelection);
  EXPECT_TRUE(ButtonsAtStart);
  EXPECT_EQ(AfterLastClosed, QStringList({"Один", "Два"}));
  EXPECT_EQ(SelectedAfterLastClosed, 1);
  EXPECT_FALSE(ButtonsAtEnd);
  EXPECT_TRUE(Form.MainMDIArea->subWindowList().isEmpty());
}

TEST_F(WindowListTest, ActivatesAndRestoresTheSelectedChild) {
  QMdiSubWindow* First = Form.MainMDIArea->subWindowList(QMdiArea::CreationOrder).first();
  // Minimizing the first-created child lets the test check that activating it also restores it.
  First->showMinimized();
  bool Closed = false;
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&](QWidget* W) {
              auto* List = static_cast<TMDIChildListForm*>(W);
              List->MDIChildListBox->setCurrentRow(0);
              List->WndActivateButton->click();
              Closed = !List->isVisible();
            });
  // Activation closes the dialog, clears the MDIChildListForm global and leaves all three children
  // open.
  ShowMDIChildListWithCaption(&Form, Form.MainMDIArea, "Окна");
  EXPECT_TRUE(Closed);
  EXPECT_FALSE(First->isMinimized());
  EXPECT_EQ(Form.MainMDIArea->activeSubWindow(), First);
  EXPECT_EQ(MDIChildListForm, nullptr);
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 3);
}

TEST_F(WindowListTest, EmptyParentGivesAnEmptyList) {
  bool Buttons = true;
  QString Caption;
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&](QWidget* W) {
              auto* List = static_cast<TMDIChildListForm*>(W);
              Buttons = List->WndActivateButton->isEnabled() || List->WndCloseButton->isEnabled();
              Caption = List->windowTitle();
              List->reject();
            });
  // A null MDI area gives an empty list with both buttons disabled, while the caption passed in is
  // still used.
  ShowMDIChildListWithCaption(&Form, nullptr, "Окна");
  EXPECT_FALSE(Buttons);
  EXPECT_EQ(Caption, "Окна");
}

}  // namespace
