/*
 * A read-only grid that selects whole rows and skips the sort grid's row-change handling while its
 * dataset is not browsing.
 */
#include "backoffice/QuizaRegisterGrid.h"

#include "platform/db/Dataset.h"

TQuizaRegisterGrid::TQuizaRegisterGrid(QWidget* Parent) : TZDBSortGrid(Parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TQuizaRegisterGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  const platform::db::Dataset* DataSet = this->DataSet();
  // While editing or inserting, the plain table-view handler runs, so TZDBSortGrid's own reaction
  // to a row change is skipped.
  if (DataSet != nullptr && DataSet->state() != platform::db::DatasetState::Browse) {
    QTableView::currentChanged(Current, Previous);
    return;
  }
  TZDBSortGrid::currentChanged(Current, Previous);
}
