#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QTableView>

#include "lib/widgets/DataSetTableModel.h"

// A data grid over a dataset: columns bound to fields, the current row following the dataset's
// cursor, multiple row selection on demand, and the key and title-click hooks the windows use.
// It owns its data source model.
class TDBGrid : public QTableView {
 public:
  explicit TDBGrid(QWidget* parent = nullptr);

  DataSetTableModel* DataSource() const { return DataSource_; }
  void SetDataSet(platform::db::Dataset* DataSet);
  platform::db::Dataset* DataSet() const { return DataSource_->DataSet(); }

  std::vector<DBGridColumn>& Columns() { return DataSource_->Columns(); }
  void SetColumns(std::vector<DBGridColumn> Columns);
  // Shows changed column settings (visibility, width, title, font, read-only flag).
  void ApplyColumns();

  // Multiple selection of whole rows.
  bool MultiSelect() const;
  void SetMultiSelect(bool MultiSelect);
  // The selected model rows, top to bottom.
  std::vector<int> SelectedRows() const;
  // The dataset field of the current cell, or none.
  std::optional<std::size_t> SelectedFieldIndex() const;

  // Makes the grid's current row the dataset's current row (the first row shown when the filter
  // hides it), after code moved the dataset's cursor.
  void FollowDataSetCursor();

  // Called with the clicked column when the user clicks a column title.
  std::function<void(int Column)> OnTitleClick;
  // Called before the grid's own handling of a key; it may change the key (0: nothing more).
  std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

 protected:
  virtual void TitleClick(int Column);
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  DataSetTableModel* DataSource_;
  // Non-zero while the current row moves because the model changed or the grid follows the
  // dataset's cursor; such moves are not the user's and must neither post nor move the dataset.
  int ModelDrivenMove_ = 0;
};
