#include "backoffice/constructor/QuizaAnswerGridColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

namespace {

// The widest the scale column gets, and the least it keeps for a scale's caption.
constexpr int NameWidth = 300;
constexpr int LeastNameWidth = 120;

// A change column: its header's caption, or a value such as "-9999", whichever is wider.
int ChangeWidth(const QTableWidget* Grid, int Column) {
  const QHeaderView* Top = Grid->horizontalHeader();
  const QTableWidgetItem* Item = Grid->horizontalHeaderItem(Column);
  const int Header = (Item != nullptr ? Top->fontMetrics().horizontalAdvance(Item->text()) : 0) +
                     2 * Top->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Top) + 8;
  const int Value = Grid->fontMetrics().horizontalAdvance(QStringLiteral("-99999")) + 8;
  return std::max(Header, Value);
}

}  // namespace

TQuizaAnswerGridColumns::TQuizaAnswerGridColumns(QTableWidget* Grid) : QObject(Grid), Grid(Grid) {
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Grid->viewport()->installEventFilter(this);
  const int Frame = 2 * Grid->frameWidth();
  const int Header = Grid->horizontalHeader()->sizeHint().height();
  Grid->setMinimumHeight(Frame + Header + RowsShown * Grid->verticalHeader()->defaultSectionSize());
}

void TQuizaAnswerGridColumns::Fit() const {
  if (Grid->columnCount() < 3) {
    return;
  }
  const int On = ChangeWidth(Grid, 1);
  const int Off = ChangeWidth(Grid, 2);
  Grid->setColumnWidth(1, On);
  Grid->setColumnWidth(2, Off);
  const int Left = Grid->viewport()->width() - On - Off;
  Grid->setColumnWidth(0, std::clamp(Left, LeastNameWidth, NameWidth));
  // Room for the scroll bar of a long list of scales, shown or not: the width does not change
  // with the number of scales.
  Grid->setMinimumWidth(2 * Grid->frameWidth() + LeastNameWidth + On + Off +
                        Grid->verticalScrollBar()->sizeHint().width());
}

bool TQuizaAnswerGridColumns::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize) {
    Fit();
  }
  return QObject::eventFilter(Watched, Event);
}
