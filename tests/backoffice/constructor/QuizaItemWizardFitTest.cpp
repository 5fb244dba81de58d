// The constructor's pages at the size the window opens with: every control of the shown page
// lies inside it, at no less than the width it asks for, with no horizontal scroll bar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "tests/backoffice/constructor/WizardKeyboardFixture.h"

namespace {

using backoffice_test::WizardKeyboardTest;

// The controls whose captions or digits are cut when they get less than their size hint.
bool AsksForItsWidth(const QWidget* Widget) {
  return qobject_cast<const QAbstractButton*>(Widget) != nullptr ||
         qobject_cast<const QLabel*>(Widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(Widget) != nullptr ||
         qobject_cast<const QComboBox*>(Widget) != nullptr;
}

// Every visible control of the shown page inside the page; those with captions at least as wide
// as their size hint, line edits at least as wide as their minimum hint, and each (memos too) at
// least as high as its minimum height; no horizontal scroll bar (a long page may scroll down).
void ExpectPageFits(QWidget* Page, const std::string& Name) {
  SCOPED_TRACE(Name);
  QApplication::processEvents();
  for (QScrollArea* Scroll : Page->findChildren<QScrollArea*>()) {
    if (Scroll->isVisible()) {
      EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible()) << "horizontal scroll bar";
    }
  }
  const QRect Inside = Page->rect();
  for (QWidget* Widget : Page->findChildren<QWidget*>()) {
    const bool Memo = qobject_cast<QPlainTextEdit*>(Widget) != nullptr;
    if (!Widget->isVisibleTo(Page) || !Widget->isVisible() ||
        (!AsksForItsWidth(Widget) && qobject_cast<QLineEdit*>(Widget) == nullptr && !Memo)) {
      continue;
    }
    if (qobject_cast<QLineEdit*>(Widget->parentWidget()) != nullptr ||
        qobject_cast<QAbstractSpinBox*>(Widget->parentWidget()) != nullptr) {
      continue;  // the edit inside a spin box is the spin box's own
    }
    const QString What =
        Widget->metaObject()->className() + QString(" ") + Widget->objectName() + " \"" +
        (qobject_cast<QAbstractButton*>(Widget) ? qobject_cast<QAbstractButton*>(Widget)->text()
         : qobject_cast<QLabel*>(Widget)        ? qobject_cast<QLabel*>(Widget)->text()
                                                : QString()) +
        "\"";
    const QRect At(Widget->mapTo(Page, QPoint(0, 0)), Widget->size());
    EXPECT_TRUE(At.left() >= Inside.left() && At.right() <= Inside.right())
        << What.toStdString() << " at " << At.x() << "," << At.y() << " " << At.width() << "x"
        << At.height() << " in " << Inside.width() << "x" << Inside.height();
    const int Wanted =
        AsksForItsWidth(Widget) ? Widget->sizeHint().width() : Widget->minimumSizeHint().width();
    EXPECT_GE(Widget->width(), Wanted) << What.toStdString();
    const int Lowest = std::max(Widget->minimumHeight(), Widget->minimumSizeHint().height());
    EXPECT_GE(Widget->height(), Lowest) << What.toStdString() << " height";
  }
}

}  // namespace

// Each page and each kind of element page at the opening size, edit mode, HTML texts (so that the
// editor and preview buttons show).
TEST_F(WizardKeyboardTest, EveryPageFitsAtTheOpeningSize) {
  Open(EditMode, [](QuizaXMLTestClass& Test) {
    Test.Header.HeaderText.TextFormat = "HTML";
    Test.Steps.Items[0].StepText.TextFormat = "HTML";
    Test.Steps.Items[0].Choices.Items[0].AnswerText.TextFormat = "HTML";
    Test.Result.Items[0].RatingSteps[0].RatingStepText.TextFormat = "HTML";
  });
  ClickTab(Form->CommonTabSheet);
  ExpectPageFits(Form->CommonTabSheet, "Общее");
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0));
  ExpectPageFits(Form->StepsTabSheet, "вопрос");
  ClickNode(Form->StepsTreeView, StepNode(0, 0));
  ExpectPageFits(Form->StepsTabSheet, "ответ");
  ClickTab(Form->RatingsTabSheet);
  ClickNode(Form->RatingsTreeView, Form->RatingsTreeView->topLevelItem(0));
  ExpectPageFits(Form->RatingsTabSheet, "шкала");
  ClickNode(Form->RatingsTreeView, Form->RatingsTreeView->topLevelItem(0)->child(0));
  ExpectPageFits(Form->RatingsTabSheet, "порог");
}

// With each limit's value under its box, Tab goes down the question page as it is drawn: from
// the text's buttons to each box and then its value, never back up.
TEST_F(WizardKeyboardTest, TabGoesDownTheQuestionPageAsItIsDrawn) {
  Open(EditMode, [](QuizaXMLTestClass& Test) { Test.Steps.Items[0].StepText.TextFormat = "HTML"; });
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0));
  const std::vector<QWidget*> Expected = {
      Form->StepPreviewButton,     Form->StepSelectLimitCheckBox, Form->StepSelectLimitEdit,
      Form->StepSelectLimitUpDown, Form->StepTimeLimitCheckBox,   Form->StepTimeLimitEdit,
      Form->StepTimeLimitUpDown};
  Form->StepPreviewButton->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  int LastTop = -1;
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    QWidget* Focused = QApplication::focusWidget();
    ASSERT_EQ(Focused, Expected[I]) << "step " << I;
    const int Top = Focused->mapTo(Form, QPoint(0, 0)).y();
    EXPECT_GE(Top, LastTop) << "step " << I;
    LastTop = Top;
    QTest::keyClick(Focused, Qt::Key_Tab);
  }
}
