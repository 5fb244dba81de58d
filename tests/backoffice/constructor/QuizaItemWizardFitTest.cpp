// The constructor's pages at the size the window opens with: every control of the shown page
// lies inside its width, at no less than the width it asks for, with no horizontal scroll bar,
// grids with all their columns and their first rows; Tab goes down each page as drawn.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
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

// Rows of a grid that the page must show whole at the opening size, beside its header: the
// scales an author reads while typing an answer's changes.
constexpr int RowsShown = 4;

// A grid whole: every column inside its viewport (no horizontal scroll bar, the first column at
// the left edge), the header shown, and its first rows whole.
void ExpectGridWhole(QTableView* Grid) {
  const QString What = "grid " + Grid->objectName();
  EXPECT_FALSE(Grid->horizontalScrollBar()->isVisible()) << What.toStdString();
  EXPECT_TRUE(Grid->horizontalHeader()->isVisible()) << What.toStdString();
  const int Width = Grid->viewport()->width();
  for (int Column = 0; Column < Grid->model()->columnCount(); ++Column) {
    const int Left = Grid->columnViewportPosition(Column);
    EXPECT_TRUE(Left >= 0 && Left + Grid->columnWidth(Column) <= Width)
        << What.toStdString() << " column " << Column << " at " << Left << " width "
        << Grid->columnWidth(Column) << " in " << Width;
  }
  const int Height = Grid->viewport()->height();
  const int Rows = std::min(Grid->model()->rowCount(), RowsShown);
  for (int Row = 0; Row < Rows; ++Row) {
    const int Top = Grid->rowViewportPosition(Row);
    EXPECT_TRUE(Top >= 0 && Top + Grid->rowHeight(Row) <= Height)
        << What.toStdString() << " row " << Row << " at " << Top << " in " << Height;
  }
}

// Every visible control of the shown page inside the width of the part of the page that is seen
// (a long page may scroll down); those with captions at least as wide as their size hint, line
// edits at least as wide as their minimum hint, and each (memos too) at least as high as its
// minimum height; no horizontal scroll bar; grids whole with their columns and first rows.
void ExpectPageFits(QWidget* Page, const std::string& Name) {
  SCOPED_TRACE(Name);
  QApplication::processEvents();
  QRect Inside = Page->rect();
  for (QScrollArea* Scroll : Page->findChildren<QScrollArea*>()) {
    if (Scroll->isVisible()) {
      EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible()) << "horizontal scroll bar";
      if (Scroll->parentWidget() == Page) {
        Inside = QRect(Scroll->viewport()->mapTo(Page, QPoint(0, 0)), Scroll->viewport()->size());
      }
    }
  }
  for (QWidget* Widget : Page->findChildren<QWidget*>()) {
    const bool Memo = qobject_cast<QPlainTextEdit*>(Widget) != nullptr;
    auto* Grid = qobject_cast<QTableView*>(Widget);
    if (!Widget->isVisibleTo(Page) || !Widget->isVisible() ||
        (!AsksForItsWidth(Widget) && qobject_cast<QLineEdit*>(Widget) == nullptr && !Memo &&
         Grid == nullptr)) {
      continue;
    }
    if (qobject_cast<QLineEdit*>(Widget->parentWidget()) != nullptr ||
        qobject_cast<QAbstractSpinBox*>(Widget->parentWidget()) != nullptr ||
        qobject_cast<QAbstractItemView*>(Widget->parentWidget()) != nullptr ||
        qobject_cast<QAbstractItemView*>(Widget->parentWidget() != nullptr
                                             ? Widget->parentWidget()->parentWidget()
                                             : nullptr) != nullptr) {
      continue;  // the parts of a spin box or a grid are its own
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
        << At.height() << " in " << Inside.x() << "," << Inside.y() << " " << Inside.width() << "x"
        << Inside.height();
    if (Grid != nullptr) {
      ExpectGridWhole(Grid);
      continue;
    }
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
    // Scales enough to fill the grid of an answer, the last with a long name.
    for (int Scale = 18; Scale < 24; ++Scale) {
      Test.Result.Items.push_back(Test.Result.Items[0]);
      Test.Result.Items.back().RatingId = std::to_string(Scale);
    }
    Test.Result.Items.back().RatingDesc = std::string(80, 'W');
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

// Tab goes down the answer page as it is drawn, from the question's number to the grid: the
// answer's text, its format box and buttons, then the grid, whose scale names stay in view.
TEST_F(WizardKeyboardTest, TabGoesDownTheAnswerPageAsItIsDrawn) {
  Open(EditMode, [](QuizaXMLTestClass& Test) {
    Test.Steps.Items[0].Choices.Items[0].AnswerText.TextFormat = "HTML";
  });
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0, 0));
  Form->StepIdEdit->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  std::vector<QWidget*> Visited;
  for (int Step = 0; Step < 30 && QApplication::focusWidget() != Form->AnswerRatingsStringGrid;
       ++Step) {
    Visited.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), Form->AnswerRatingsStringGrid);
  Visited.push_back(Form->AnswerRatingsStringGrid);
  const std::vector<QWidget*> AnswerPart = {Form->StepAnswerIdEdit,
                                            Form->StepAnswerMemo,
                                            Form->StepAnswerTextFormatCheckBox,
                                            Form->StepAnswerHTMLEditorButton,
                                            Form->StepAnswerPreviewButton,
                                            Form->AnswerRatingsStringGrid};
  ASSERT_GE(Visited.size(), AnswerPart.size());
  EXPECT_TRUE(std::equal(AnswerPart.begin(), AnswerPart.end(),
                         Visited.end() - std::ptrdiff_t(AnswerPart.size())));
  // Where each stands on the page, whichever part of it the page has scrolled to.
  int LastTop = -1;
  for (QWidget* Focused : Visited) {
    const int Top = Focused->mapTo(Form->StepTabSheet, QPoint(0, 0)).y();
    EXPECT_GE(Top, LastTop) << Focused->metaObject()->className();
    LastTop = std::max(LastTop, Top);
  }
  QApplication::processEvents();
  EXPECT_EQ(Form->AnswerRatingsStringGrid->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(Form->AnswerRatingsStringGrid->columnViewportPosition(0), 0);
}
