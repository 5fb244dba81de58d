/*
 * Connects the grid's title clicks to the ordering. A click goes through OnTitleBtnClick, which by
 * default calls ReversiveSort for the column's field. UpdateSortMarkers then reads the orders back
 * into the header's single sort indicator, and it also runs after each model reset. On the copy
 * keys, the grid builds the clipboard text from its dataset model.
 */
#include "lib/widgets/ZDBSortGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

TZDBSortGrid::TZDBSortGrid(QWidget* parent) : TDBGrid(parent) {
  OnTitleBtnClick = [this](int Column, const platform::db::FieldDef* Field) {
    SortGridTitleButtonClick(Column, Field);
  };
  connect(DataSource(), &QAbstractItemModel::modelReset, this, [this] { UpdateSortMarkers(); });
}

void TZDBSortGrid::SortGridTitleButtonClick(int, const platform::db::FieldDef* Field) {
  // A column without a field, or a grid without an ordering, does nothing; the column number is
  // not used.
  if (DataSourceOrdering && Field)
    DataSourceOrdering->ReversiveSort(Field->name);
}

TFieldOrderType TZDBSortGrid::SortGridGetButtonParams(const platform::db::FieldDef* Field) const {
  if (!DataSourceOrdering || !Field)
    return FieldOrderNone;
  return DataSourceOrdering->GetSortOrder(Field->name);
}

void TZDBSortGrid::UpdateSortMarkers() {
  QHeaderView* header = horizontalHeader();
  platform::db::Dataset* ds = DataSet();
  int section = -1;
  TFieldOrderType order = FieldOrderNone;
  // The loop stops at the first column whose field is sorted. If none is, section stays -1 and the
  // marker is hidden.
  for (int column = 0; ds && column < DataSource()->columnCount() && section < 0; ++column)
    if (const auto field = DataSource()->ColumnFieldIndex(column)) {
      order = SortGridGetButtonParams(&ds->fields()[*field]);
      if (order != FieldOrderNone)
        section = column;
    }
  // The header has one marker; the ordering sorts by one field at a time through the titles.
  header->setSortIndicatorShown(section >= 0);
  header->setSortIndicator(
      section, order == FieldOrderDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TZDBSortGrid::TitleClick(int Column) {
  // The base handling runs first, then the handler, which may re-sort. The markers are read back
  // last so they show the new order.
  TDBGrid::TitleClick(Column);
  if (OnTitleBtnClick) {
    const platform::db::FieldDef* field = nullptr;
    if (const auto index = DataSource()->ColumnFieldIndex(Column))
      field = &DataSet()->fields()[*index];
    OnTitleBtnClick(Column, field);
  }
  UpdateSortMarkers();
}

std::string TZDBSortGrid::DataToClipboardText() const {
  const DataSetTableModel* source = DataSource();
  const std::vector<int> rows = SelectedRows();
  if (MultiSelect() && !rows.empty()) {
    std::string text;
    for (int row : rows) {
      // Only field columns holding a value count: cells A, NULL and B give "A B \n".
      for (int column = 0; column < source->columnCount(); ++column)
        if (source->ColumnFieldIndex(column) && !source->CellIsNull(row, column))
          text += source->CellText(row, column) + " ";
      text += "\n";
    }
    return text;
  }
  const QModelIndex current = currentIndex();
  // A non-field column, or no current cell, copies nothing.
  if (current.isValid() && source->ColumnFieldIndex(current.column()))
    return source->CellText(current.row(), current.column());
  return {};
}

void TZDBSortGrid::SetDataToClipboard() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(DataToClipboardText()));
}

void TZDBSortGrid::keyPressEvent(QKeyEvent* event) {
  // This is decided before the base handler sees the event.
  const bool copy = (event->modifiers() & Qt::ControlModifier) &&
                    (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert);
  // The ordinary handling runs as well; it goes first here because the view's own Copy would put
  // only the current cell on the clipboard over the rows.
  TDBGrid::keyPressEvent(event);
  if (copy)
    SetDataToClipboard();
}
