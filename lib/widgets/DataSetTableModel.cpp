/*
 * Keeps Rows_, which maps model rows to dataset row numbers as read from VisibleRows, and
 * Columns_, which the caller either sets or the model makes from the dataset's visible fields. A
 * change listener on the dataset calls DataSetChanged, which repaints one row when the row list
 * stays the same and resets the model otherwise; the destroyed notice drops the dataset. data,
 * flags and setData all go through ColumnFieldIndex, so a column whose field name is unknown shows
 * empty text, counts as NULL and cannot be edited.
 */
#include "lib/widgets/DataSetTableModel.h"

#include <QFont>

#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"

using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::Value;

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The listener captures this, so it has to be removed before the model goes away.
DataSetTableModel::~DataSetTableModel() {
  if (DataSet_)
    DataSet_->RemoveChangeListener(ListenerId_);
}

void DataSetTableModel::SetDataSet(Dataset* DataSet) {
  // Setting the same dataset again does nothing, so the listener is not added a second time.
  if (DataSet == DataSet_)
    return;
  beginResetModel();
  if (DataSet_)
    DataSet_->RemoveChangeListener(ListenerId_);
  DataSet_ = DataSet;
  if (DataSet_)
    ListenerId_ = DataSet_->AddChangeListener([this](std::size_t Row) { DataSetChanged(Row); });
  // Default columns are made again from the new dataset's fields; columns set by the caller stay
  // as they are.
  if (!OwnColumns_)
    MakeDefaultColumns();
  Rows_ = ReadRows();
  endResetModel();
}

void DataSetTableModel::SetEnabled(bool Enabled) {
  if (Enabled == Enabled_)
    return;
  beginResetModel();
  Enabled_ = Enabled;
  Rows_ = ReadRows();
  endResetModel();
}

void DataSetTableModel::SetColumns(std::vector<DBGridColumn> Columns) {
  beginResetModel();
  // An empty vector means default columns: for example, SetColumns({}) with a bound dataset that
  // has three visible fields gives three columns.
  OwnColumns_ = !Columns.empty();
  Columns_ = std::move(Columns);
  if (!OwnColumns_)
    MakeDefaultColumns();
  endResetModel();
}

void DataSetTableModel::ColumnsChanged() {
  if (!Columns_.empty()) {
    // Only headers and cells are told to repaint, with no reset, so the current index and the
    // selection stay in place.
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(Columns_.size()) - 1);
    if (!Rows_.empty())
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
}

void DataSetTableModel::MakeDefaultColumns() {
  Columns_.clear();
  if (!DataSet_)
    return;
  for (const auto& field : DataSet_->fields()) {
    if (!field.visible)
      continue;
    DBGridColumn column;
    column.FieldName = field.name;
    column.ReadOnly = field.readOnly;
    Columns_.push_back(std::move(column));
  }
}

std::vector<std::size_t> DataSetTableModel::ReadRows() const {
  // With no dataset, or with a disabled source, there are zero rows.
  if (!DataSet_ || !Enabled_)
    return {};
  try {
    return platform::db::VisibleRows(*DataSet_);
  } catch (const platform::db::DbError&) {
    // The dataset refuses malformed texts when they are set; one that fits no longer (the fields
    // changed under it) shows nothing rather than everything.
    return {};
  }
}

void DataSetTableModel::Reload() {
  beginResetModel();
  Rows_ = ReadRows();
  endResetModel();
}

void DataSetTableModel::DataSetChanged(std::size_t Row) {
  // This notice comes when the dataset is destroyed; the pointer is cleared here, so the
  // destructor and SetDataSet no longer try to remove the listener.
  if (Row == Dataset::kDestroyed) {
    beginResetModel();
    DataSet_ = nullptr;
    if (!OwnColumns_)
      Columns_.clear();
    Rows_.clear();
    endResetModel();
    return;
  }
  // When the whole dataset changes and the columns are the defaults, the columns are rebuilt if
  // the number of visible fields differs; only that count is compared.
  if (!OwnColumns_ && DataSet_ && Row == Dataset::kAllRows) {
    std::size_t visible = 0;
    for (const auto& field : DataSet_->fields())
      visible += field.visible ? 1 : 0;
    if (visible != Columns_.size()) {
      beginResetModel();
      MakeDefaultColumns();
      Rows_ = ReadRows();
      endResetModel();
      return;
    }
  }
  std::vector<std::size_t> rows = ReadRows();
  // A single-row change that leaves the visible row list as it was repaints only that row, and
  // nothing if the row is not shown. kAllRows, or a different list (for example, when a filter now
  // hides the row), resets the model.
  if (rows == Rows_ && Row != Dataset::kAllRows) {
    const int at = ModelRow(Row);
    if (at >= 0 && columnCount() > 0)
      emit dataChanged(index(at, 0), index(at, columnCount() - 1));
    return;
  }
  beginResetModel();
  Rows_ = std::move(rows);
  endResetModel();
}

std::optional<std::size_t> DataSetTableModel::ColumnFieldIndex(int Column) const {
  if (!DataSet_ || Column < 0 || static_cast<std::size_t>(Column) >= Columns_.size())
    return std::nullopt;
  return DataSet_->FindField(Columns_[static_cast<std::size_t>(Column)].FieldName);
}

std::string DataSetTableModel::ColumnTitle(int Column) const {
  if (Column < 0 || static_cast<std::size_t>(Column) >= Columns_.size())
    return {};
  const DBGridColumn& column = Columns_[static_cast<std::size_t>(Column)];
  if (!column.Title.empty())
    return column.Title;
  if (const auto field = ColumnFieldIndex(Column)) {
    const auto& def = DataSet_->fields()[*field];
    return def.displayLabel.empty() ? def.name : def.displayLabel;
  }
  return column.FieldName;
}

// A linear search; it returns -1 when the dataset row is filtered out or the list is empty.
int DataSetTableModel::ModelRow(std::size_t DataSetRow) const {
  for (std::size_t i = 0; i < Rows_.size(); ++i)
    if (Rows_[i] == DataSetRow)
      return static_cast<int>(i);
  return -1;
}

std::string DataSetTableModel::CellText(int Row, int Column) const {
  const auto field = ColumnFieldIndex(Column);
  if (!field || Row < 0 || static_cast<std::size_t>(Row) >= Rows_.size())
    return {};
  // With Rows_ = {4, 7}, model row 1 reads dataset row 7.
  return DataSet_->ValueAt(Rows_[static_cast<std::size_t>(Row)], *field).AsString();
}

bool DataSetTableModel::CellIsNull(int Row, int Column) const {
  const auto field = ColumnFieldIndex(Column);
  if (!field || Row < 0 || static_cast<std::size_t>(Row) >= Rows_.size())
    return true;
  return DataSet_->ValueAt(Rows_[static_cast<std::size_t>(Row)], *field).IsNull();
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows_.size());
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(CellText(index.row(), index.column()));
    case Qt::FontRole: {
      const auto& font = Columns_[static_cast<std::size_t>(index.column())].FontName;
      // An empty font name returns no font, so the view uses its own.
      if (font.empty())
        return {};
      QFont f;
      f.setFamily(QString::fromStdString(font));
      return f;
    }
    case Qt::TextAlignmentRole: {
      const auto field = ColumnFieldIndex(index.column());
      if (field) {
        const FieldType type = DataSet_->fields()[*field].type;
        // Integer and float fields are right-aligned; other types keep the view's default
        // alignment.
        if (type == FieldType::Integer || type == FieldType::Float)
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      }
      return {};
    }
    default:
      return {};
  }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal)
    return QString::fromStdString(ColumnTitle(section));
  return {};
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const auto field = ColumnFieldIndex(index.column());
  // A cell is editable only when AutoEdit is on, the column is not read-only, and its field is a
  // data field that is itself writable; fields of any other kind never are.
  if (field && AutoEdit_ && !Columns_[static_cast<std::size_t>(index.column())].ReadOnly) {
    const auto& def = DataSet_->fields()[*field];
    if (def.kind == FieldKind::Data && !def.readOnly)
      flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
    return false;
  // flags has already confirmed an editable cell, which needs a field, so the optional holds a
  // value here.
  const std::size_t field = *ColumnFieldIndex(index.column());
  const std::string text = value.toString().toStdString();
  try {
    Value typed;
    // Empty text leaves typed as a default Value, so the field is written as NULL.
    if (!text.empty()) {
      switch (DataSet_->fields()[field].type) {
        case FieldType::Integer:
          typed = Value(text).AsInteger();
          break;
        case FieldType::Float:
          typed = Value(text).AsFloat();
          break;
        case FieldType::DateTime:
          typed = Value(text).AsDateTime();
          break;
        default:
          typed = Value(text);
      }
    }
    const std::size_t row = DataSetRow(index.row());
    // In browse state the edited row becomes current and goes into edit. While another record is
    // being edited, editing a different row is refused instead of posting that record.
    if (DataSet_->state() == DatasetState::Browse) {
      DataSet_->MoveTo(row);
      DataSet_->Edit();
    } else if (DataSet_->RecNo() != row) {
      return false;
    }
    DataSet_->Set(field, std::move(typed));
    return true;
  } catch (const platform::db::DbError&) {
    return false;
  }
}
