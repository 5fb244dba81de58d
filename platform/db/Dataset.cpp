#include "platform/db/Dataset.h"

#include "platform/db/DatasetFilter.h"
#include "platform/db/DatasetSort.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"

namespace platform::db {

Dataset::Dataset(std::vector<FieldDef> fields) {
  for (auto& f : fields)
    AddField(std::move(f));
}

std::optional<std::size_t> Dataset::FindField(std::string_view name) const {
  const auto [first, last] = fieldIndex_.equal_range(HashNameIgnoreCase(name));
  std::optional<std::size_t> found;
  // The first field of that name, as a scan would find it; a name changed through MutableField
  // no longer matches its old entry.
  for (auto it = first; it != last; ++it)
    if ((!found || it->second < *found) && NamesEqualIgnoreCase(fields_[it->second].name, name))
      found = it->second;
  return found;
}

std::size_t Dataset::FieldIndex(std::string_view name) const {
  if (auto i = FindField(name))
    return *i;
  throw DbError("Field '" + std::string(name) + "' not found");
}

void Dataset::AddField(FieldDef def) {
  if (FindField(def.name))
    throw DbError("Duplicate field name '" + def.name + "'");
  fieldIndex_.emplace(HashNameIgnoreCase(def.name), fields_.size());
  fields_.push_back(std::move(def));
  for (auto& row : rows_)
    row.emplace_back();
  if (!saved_.empty())
    saved_.emplace_back();
  NotifyChanged();
}

void Dataset::First() {
  cursor_ = 0;
  eof_ = rows_.empty();
  bof_ = true;
}

void Dataset::Last() {
  cursor_ = rows_.empty() ? 0 : rows_.size() - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

void Dataset::Next() {
  if (cursor_ + 1 < rows_.size()) {
    ++cursor_;
    bof_ = false;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void Dataset::Prior() {
  if (cursor_ > 0 && !rows_.empty()) {
    --cursor_;
    eof_ = false;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void Dataset::MoveTo(std::size_t row) {
  if (row >= rows_.size())
    throw DbError("Row " + std::to_string(row) + " out of range");
  cursor_ = row;
  eof_ = false;
  bof_ = false;
}

void Dataset::RequireRow() const {
  if (rows_.empty() || cursor_ >= rows_.size())
    throw DbError("No current record");
}

const Value& Dataset::Get(std::size_t field) const {
  RequireRow();
  if (field >= fields_.size())
    throw DbError("Field index out of range");
  return rows_[cursor_][field];
}

void Dataset::Set(std::size_t field, Value value) {
  RequireRow();
  if (field >= fields_.size())
    throw DbError("Field index out of range");
  const bool derived = fields_[field].kind != FieldKind::Data;
  if (!(calculating_ && derived) && state_ == DatasetState::Browse)
    throw DbError("Dataset not in edit or insert mode");
  rows_[cursor_][field] = std::move(value);
  if (!calculating_)
    NotifyChanged(cursor_);
}

void Dataset::Append() {
  if (state_ != DatasetState::Browse)
    Post();
  rows_.emplace_back(fields_.size());
  cursor_ = rows_.size() - 1;
  eof_ = false;
  bof_ = false;
  state_ = DatasetState::Insert;
  NotifyChanged();
}

void Dataset::Edit() {
  if (state_ != DatasetState::Browse)
    return;
  RequireRow();
  saved_ = rows_[cursor_];
  state_ = DatasetState::Edit;
}

void Dataset::Post() {
  if (state_ == DatasetState::Browse)
    return;
  state_ = DatasetState::Browse;
  saved_.clear();
  CalculateCurrent();
  NotifyChanged(cursor_);
}

void Dataset::Cancel() {
  if (state_ == DatasetState::Insert) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    if (cursor_ >= rows_.size() && !rows_.empty())
      cursor_ = rows_.size() - 1;
    if (rows_.empty())
      cursor_ = 0;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
  } else if (state_ == DatasetState::Edit) {
    rows_[cursor_] = std::move(saved_);
  }
  saved_.clear();
  state_ = DatasetState::Browse;
  NotifyChanged();
}

void Dataset::Delete() {
  // Deleting a row that is still being entered only drops it; an edited row is deleted with
  // its changes discarded.
  if (state_ == DatasetState::Insert) {
    Cancel();
    return;
  }
  if (state_ == DatasetState::Edit)
    Cancel();
  RequireRow();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(cursor_));
  if (cursor_ >= rows_.size())
    cursor_ = rows_.empty() ? 0 : rows_.size() - 1;
  eof_ = rows_.empty();
  bof_ = rows_.empty();
  NotifyChanged();
}

void Dataset::Clear() {
  rows_.clear();
  saved_.clear();
  state_ = DatasetState::Browse;
  First();
  NotifyChanged();
}

void Dataset::SetOnCalcFields(std::function<void(Dataset&)> handler) {
  onCalcFields_ = std::move(handler);
  Recalculate();
}

void Dataset::Recalculate() {
  if (!onCalcFields_ || rows_.empty())
    return;
  // The current row stays current, also when the handler throws.
  struct Restore {
    Dataset& d;
    std::size_t cursor;
    bool eof;
    bool bof;
    ~Restore() {
      d.cursor_ = cursor;
      d.eof_ = eof;
      d.bof_ = bof;
    }
  } restore{*this, cursor_, eof_, bof_};
  for (cursor_ = 0; cursor_ < rows_.size(); ++cursor_)
    CalculateCurrent();
  NotifyChanged();
}

void Dataset::CalculateCurrent() {
  if (!onCalcFields_ || rows_.empty())
    return;
  // Calculated fields start empty for every calculation, as the handler may leave some alone.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].kind == FieldKind::Calculated)
      rows_[cursor_][i] = Value();
  calculating_ = true;
  try {
    onCalcFields_(*this);
  } catch (...) {
    calculating_ = false;
    throw;
  }
  calculating_ = false;
}

void Dataset::AppendRow(std::vector<Value> row) {
  row.resize(fields_.size());
  rows_.push_back(std::move(row));
  if (rows_.size() == 1)
    First();
}

std::vector<std::vector<Value>> Dataset::TakeRows() {
  std::vector<std::vector<Value>> rows = std::move(rows_);
  rows_.clear();
  saved_.clear();
  state_ = DatasetState::Browse;
  First();
  return rows;
}

void Dataset::SetFilter(std::string text) {
  if (text == filter_)
    return;
  if (filtered_)
    DatasetFilter::Parse(text, fields_);
  filter_ = std::move(text);
  if (filtered_)
    NotifyChanged();
}

void Dataset::SetFiltered(bool on) {
  if (on == filtered_)
    return;
  if (on)
    DatasetFilter::Parse(filter_, fields_);
  filtered_ = on;
  NotifyChanged();
}

void Dataset::SetSort(std::string text) {
  ParseSortText(text, fields_);
  if (text == sort_)
    return;
  sort_ = std::move(text);
  NotifyChanged();
}

const Value& Dataset::ValueAt(std::size_t row, std::size_t field) const {
  if (row >= rows_.size() || field >= fields_.size())
    throw DbError("Row or field index out of range");
  return rows_[row][field];
}

FieldDef& Dataset::MutableField(std::size_t index) {
  if (index >= fields_.size())
    throw DbError("Field index out of range");
  return fields_[index];
}

}  // namespace platform::db
