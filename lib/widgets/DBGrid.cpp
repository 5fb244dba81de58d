#include "lib/widgets/DBGrid.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>

using platform::db::DatasetState;

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), DataSource_(new DataSetTableModel(this)) {
  // Connected before the view and its selection model are, so that the guard is up before they
  // move the current row in answer to a model change.
  const auto begin = [this] { ++ModelDrivenMove_; };
  const auto end = [this] { --ModelDrivenMove_; };
  connect(DataSource_, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
  connect(DataSource_, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
  connect(DataSource_, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
  connect(DataSource_, &QAbstractItemModel::modelAboutToBeReset, this, begin);
  setModel(DataSource_);
  connect(DataSource_, &QAbstractItemModel::rowsInserted, this, end);
  connect(DataSource_, &QAbstractItemModel::rowsRemoved, this, end);
  connect(DataSource_, &QAbstractItemModel::layoutChanged, this, end);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  horizontalHeader()->setSectionsClickable(true);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { TitleClick(section); });
  connect(DataSource_, &QAbstractItemModel::modelReset, this, [this] {
    ApplyColumns();
    FollowDataSetCursor();
    --ModelDrivenMove_;
  });
}

void TDBGrid::SetDataSet(platform::db::Dataset* DataSet) {
  DataSource_->SetDataSet(DataSet);
}

void TDBGrid::SetColumns(std::vector<DBGridColumn> Columns) {
  DataSource_->SetColumns(std::move(Columns));
}

void TDBGrid::ApplyColumns() {
  const auto& columns = DataSource_->Columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int section = static_cast<int>(i);
    setColumnHidden(section, !columns[i].Visible);
    if (columns[i].Width > 0 && columnWidth(section) != columns[i].Width)
      setColumnWidth(section, columns[i].Width);
  }
  DataSource_->ColumnsChanged();
}

bool TDBGrid::MultiSelect() const {
  return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TDBGrid::SetMultiSelect(bool MultiSelect) {
  setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::SingleSelection);
  setSelectionBehavior(MultiSelect ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
}

std::vector<int> TDBGrid::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel())
    return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::optional<std::size_t> TDBGrid::SelectedFieldIndex() const {
  const QModelIndex index = currentIndex();
  if (!index.isValid())
    return std::nullopt;
  return DataSource_->ColumnFieldIndex(index.column());
}

void TDBGrid::TitleClick(int Column) {
  if (OnTitleClick)
    OnTitleClick(Column);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) {
    int key = event->key();
    OnKeyDown(this, key, event->modifiers());
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  platform::db::Dataset* ds = DataSet();
  if (ModelDrivenMove_ > 0)
    return;
  if (!ds || !current.isValid() || current.row() == previous.row())
    return;
  if (current.row() >= DataSource_->rowCount())
    return;
  const std::size_t target = DataSource_->DataSetRow(current.row());
  // Leaving a row keeps what was typed into it, as data grids do. Posting may re-filter or
  // re-sort the rows, so the grid follows the dataset afterwards.
  if (ds->state() != DatasetState::Browse)
    ds->Post();
  if (target < ds->RecordCount() && ds->RecNo() != target)
    ds->MoveTo(target);
  if (currentIndex().row() != DataSource_->ModelRow(ds->RecNo()))
    FollowDataSetCursor();
}

void TDBGrid::FollowDataSetCursor() {
  platform::db::Dataset* ds = DataSet();
  if (!ds || ds->IsEmpty())
    return;
  int row = DataSource_->ModelRow(ds->RecNo());
  // A cursor left on a row that the filter now hides moves to the first row shown, so that what
  // the grid highlights and what the dataset's current row holds are the same record.
  if (row < 0 && DataSource_->rowCount() > 0 && ds->state() == DatasetState::Browse) {
    ds->MoveTo(DataSource_->DataSetRow(0));
    row = 0;
  }
  if (row < 0)
    return;
  const int column = std::max(0, currentIndex().column());
  if (column < DataSource_->columnCount()) {
    // The current row is highlighted as if clicked; marks of a multiple selection stay the user's.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    if (!MultiSelect()) {
      flags = QItemSelectionModel::ClearAndSelect;
      if (selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    }
    ++ModelDrivenMove_;
    selectionModel()->setCurrentIndex(DataSource_->index(row, column), flags);
    --ModelDrivenMove_;
  }
}
