/*
 * Builds a row of four tool buttons over a grid and turns each click into a move of the grid's
 * current index. MoveBy works out the target row from the current row and the model's row count,
 * keeps the current column and scrolls the grid to the new cell.
 */
#include "backoffice/results/QuizaGridNavigator.h"

#include <QHBoxLayout>
#include <algorithm>

#include "lib/widgets/DBGrid.h"

TQuizaGridNavigator::TQuizaGridNavigator(TDBGrid* Grid, QWidget* Parent)
    : QWidget(Parent), Grid_(Grid) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  const auto Add = [this, Layout](const char* Text, const char* Hint, Move Where) {
    auto* Button = new QToolButton(this);
    Button->setText(QString::fromUtf8(Text));
    Button->setToolTip(QString::fromUtf8(Hint));
    connect(Button, &QToolButton::clicked, this, [this, Where] { MoveBy(Where); });
    Layout->addWidget(Button);
    return Button;
  };
  FirstButton = Add("|<", "Первая запись", First);
  PriorButton = Add("<", "Предыдущая запись", Prior);
  NextButton = Add(">", "Следующая запись", Next);
  LastButton = Add(">|", "Последняя запись", Last);
}

void TQuizaGridNavigator::MoveBy(Move Where) {
  if (!Grid_ || !Grid_->isEnabled())
    return;
  const int Rows = Grid_->DataSource()->rowCount();
  if (Rows == 0)
    return;
  // With no current index the move counts from row 0, so Prior stays at 0 and Next goes to row 1.
  // Prior and Next clamp at the first and last rows, and a column of -1 becomes 0.
  const int Current = Grid_->currentIndex().isValid() ? Grid_->currentIndex().row() : 0;
  int Row = 0;
  switch (Where) {
    case First:
      Row = 0;
      break;
    case Prior:
      Row = std::max(0, Current - 1);
      break;
    case Next:
      Row = std::min(Rows - 1, Current + 1);
      break;
    case Last:
      Row = Rows - 1;
      break;
  }
  const int Column = std::max(0, Grid_->currentIndex().column());
  Grid_->setCurrentIndex(Grid_->DataSource()->index(Row, Column));
  Grid_->scrollTo(Grid_->currentIndex());
}
