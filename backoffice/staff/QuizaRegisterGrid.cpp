/*
 * Sizes a register grid's columns from their fields' display widths and their titles each time the
 * model resets. While the dataset is not browsing, it keeps current-cell changes away from the
 * sort grid's own handling.
 */
#include "backoffice/staff/QuizaRegisterGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "platform/db/Dataset.h"

TQuizaRegisterGrid::TQuizaRegisterGrid(QWidget* Parent) : TZDBSortGrid(Parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(DataSource(), &QAbstractItemModel::modelReset, this, [this] { ApplyDisplayWidths(); });
}

void TQuizaRegisterGrid::ApplyDisplayWidths() {
  const platform::db::Dataset* Data = DataSet();
  if (Data == nullptr) {
    return;
  }
  const QFontMetrics Cells(font());
  const QFontMetrics Titles(horizontalHeader()->font());
  // Room for the cell's margins and the title's sort mark.
  constexpr int kCellPadding = 8;
  constexpr int kTitlePadding = 20;
  for (int C = 0; C < DataSource()->columnCount(); ++C) {
    const auto Field = DataSource()->ColumnFieldIndex(C);
    if (!Field) {
      continue;
    }
    int Width = Titles.horizontalAdvance(QString::fromStdString(DataSource()->ColumnTitle(C))) +
                kTitlePadding;
    // Example: 10 display characters at an average character width of 7 give 10 * 7 + 8 = 78
    // pixels, which beats a 50-pixel title plus 20. A field with no display width keeps the title
    // width.
    const int Chars = Data->fields()[*Field].displayWidth;
    if (Chars > 0) {
      Width = std::max(Width, Chars * Cells.averageCharWidth() + kCellPadding);
    }
    setColumnWidth(C, Width);
  }
}

void TQuizaRegisterGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  const platform::db::Dataset* DataSet = this->DataSet();
  // With no dataset, or in Browse state, the sort grid handles the change as usual. In any other
  // state only QTableView's handling runs.
  if (DataSet != nullptr && DataSet->state() != platform::db::DatasetState::Browse) {
    QTableView::currentChanged(Current, Previous);
    return;
  }
  TZDBSortGrid::currentChanged(Current, Previous);
}
