/*
 * Helpers shared by the two-grid selection frames. Each grid is set up for several marked rows and
 * no in-place edits. A move first marks the current row when nothing is marked, then turns the
 * marked grid rows into dataset positions. A removal deletes those positions from the highest
 * down.
 */
#include "backoffice/results/QuizaSelectFrameGrids.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>
#include <functional>
#include <utility>

#include "backoffice/results/QuizaResultGridTools.h"

std::vector<DBGridColumn> ColumnsOf(const std::vector<platform::db::FieldDef>& Fields) {
  std::vector<DBGridColumn> Columns;
  for (const platform::db::FieldDef& Field : Fields)
    Columns.push_back({Field.name, Field.displayLabel});
  return Columns;
}

void SetUpSelectGrid(TDBGrid* Grid, const char* Name, platform::db::Dataset* DataSet,
                     std::vector<DBGridColumn> Columns) {
  Grid->setObjectName(Name);
  Grid->SetDataSet(DataSet);
  Grid->DataSource()->SetAutoEdit(false);
  Grid->SetColumns(std::move(Columns));
  SetDefaultColumnWidths(Grid);
  Grid->SetMultiSelect(true);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void MarkCurrentWhenNoneMarked(TDBGrid* Grid) {
  DataSetTableModel* Model = Grid->DataSource();
  if (Model->rowCount() == 0 || !Grid->SelectedRows().empty())
    return;
  // The grid's current cell comes first. Without one, the dataset's current record is mapped into
  // the model, and row 0 is used as the last resort.
  int Row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
  if (Row < 0 && Grid->DataSet() && !Grid->DataSet()->IsEmpty())
    Row = Model->ModelRow(Grid->DataSet()->RecNo());
  if (Row < 0)
    Row = 0;
  Grid->selectionModel()->select(Model->index(Row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<std::size_t> MarkedRows(TDBGrid* Grid) {
  std::vector<std::size_t> Rows;
  // SelectedRows gives model rows, and DataSetRow maps each back to the dataset's own position,
  // which may differ from the model row.
  for (int Row : Grid->SelectedRows())
    Rows.push_back(Grid->DataSource()->DataSetRow(Row));
  return Rows;
}

void DeleteRows(platform::db::Dataset& DataSet, std::vector<std::size_t> Rows) {
  std::sort(Rows.begin(), Rows.end(), std::greater<>());
  for (std::size_t Row : Rows) {
    DataSet.MoveTo(Row);
    DataSet.Delete();
  }
}
