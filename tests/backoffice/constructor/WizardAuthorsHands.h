#pragma once

// The author's hands on the constructor's window, for every fixture that opens one: clicks on
// controls, tabs and tree nodes, keys typed into a widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"

namespace backoffice_test {

class WizardAuthorsHands {
 public:
  static void Click(QWidget* Widget) {
    ASSERT_TRUE(Widget->isVisible());
    QTest::mouseClick(Widget, Qt::LeftButton);
  }
  void ClickTab(QWidget* Page) {
    QTabBar* Bar = Form->PageControl->tabBar();
    QTest::mouseClick(Bar, Qt::LeftButton, {},
                      Bar->tabRect(Form->PageControl->indexOf(Page)).center());
    ASSERT_EQ(Form->PageControl->currentWidget(), Page);
  }
  static void ClickNode(QTreeWidget* Tree, QTreeWidgetItem* Node) {
    ASSERT_NE(Node, nullptr);
    if (Node->parent() != nullptr) {
      Node->parent()->setExpanded(true);
    }
    Tree->scrollToItem(Node);
    QApplication::processEvents();
    // Right of the caption's middle: the tree keeps its width when the page beside it appears.
    const QRect Rect = Tree->visualItemRect(Node);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {},
                      QPoint(Rect.left() + Rect.width() * 3 / 4, Rect.center().y()));
    ASSERT_EQ(Tree->currentItem(), Node);
  }
  // Key presses for every character; those without a key of their own arrive as their text.
  static void Keys(QWidget* Widget, const QString& Text) {
    for (const QChar Char : Text) {
      if (Char.unicode() < 0x80) {
        QTest::keyClick(Widget, char(Char.unicode()));
      } else {
        QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(Char), Qt::NoModifier);
      }
    }
  }

  // The end of a fixture's test: the window closes without asking about unsaved changes, is
  // freed, and no window stays registered.
  void CloseWizardAndForgetWindows() {
    if (Form) {
      Form->Modified = false;
      Form->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditRegistry.clear();
    ViewRegistry.clear();
  }

  QPointer<TQuizaItemWizardForm> Form;
};

}  // namespace backoffice_test
