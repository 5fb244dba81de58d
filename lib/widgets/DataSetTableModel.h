#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "platform/db/Dataset.h"

// One column of a data grid: the field it shows and how.
struct DBGridColumn {
  std::string FieldName = {};
  std::string Title = {};  // the title caption; empty: the field's display label, else its name
  bool ReadOnly = false;
  bool Visible = true;
  std::string FontName = {};  // empty: the grid's font
  int Width = 0;              // pixels; 0: the grid's default
};

// A Qt item model over a dataset, standing for the data source between a dataset and its grids:
// it shows the dataset's visible rows (filter and sort applied) in the grid's columns and follows
// the dataset's changes. The dataset is not owned; when it goes, the model shows nothing.
class DataSetTableModel : public QAbstractTableModel {
 public:
  explicit DataSetTableModel(QObject* parent = nullptr);
  ~DataSetTableModel() override;

  platform::db::Dataset* DataSet() const { return DataSet_; }
  void SetDataSet(platform::db::Dataset* DataSet);

  // The data source's switches: a disabled source shows nothing; AutoEdit lets a grid put the
  // dataset into edit state by itself.
  bool Enabled() const { return Enabled_; }
  void SetEnabled(bool Enabled);
  bool AutoEdit() const { return AutoEdit_; }
  void SetAutoEdit(bool AutoEdit) { AutoEdit_ = AutoEdit; }

  // The columns; without columns of its own the model shows every visible field of the dataset.
  const std::vector<DBGridColumn>& Columns() const { return Columns_; }
  std::vector<DBGridColumn>& Columns() { return Columns_; }
  void SetColumns(std::vector<DBGridColumn> Columns);
  // Tells the views that column settings (titles, fonts, read-only flags) changed.
  void ColumnsChanged();

  // The dataset's field shown in a column, or none.
  std::optional<std::size_t> ColumnFieldIndex(int Column) const;
  std::string ColumnTitle(int Column) const;
  // Dataset row (own order) of a model row and back (-1: not shown).
  std::size_t DataSetRow(int Row) const { return Rows_.at(static_cast<std::size_t>(Row)); }
  int ModelRow(std::size_t DataSetRow) const;
  // A cell's text (empty for NULL) and whether it is NULL.
  std::string CellText(int Row, int Column) const;
  bool CellIsNull(int Row, int Column) const;

  // Reads the visible rows again.
  void Reload();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  void DataSetChanged(std::size_t Row);
  std::vector<std::size_t> ReadRows() const;
  void MakeDefaultColumns();

  platform::db::Dataset* DataSet_ = nullptr;
  std::size_t ListenerId_ = 0;
  bool Enabled_ = true;
  bool AutoEdit_ = true;
  bool OwnColumns_ = false;
  std::vector<DBGridColumn> Columns_;
  std::vector<std::size_t> Rows_;
};
