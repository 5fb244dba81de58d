#include "platform/db/Dataset.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

#include "platform/base/FreedMemory.h"
#include "platform/db/DatasetFilter.h"
#include "platform/db/DatasetSort.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"

namespace platform::db {

namespace {

// Pages from this size on are mapped on their own: freed, they are the system's again at once
// (the heap would keep them once it has freed one of their size); from a huge page's size on they
// start on a huge page's boundary.
constexpr std::size_t kMappedPage = std::size_t{256} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;
// Rows of this many bytes of values and more make a large dataset.
constexpr std::size_t kLargeRows = std::size_t{16} << 20;

// What a page of `bytes` maps: whole small pages; an end past the whole huge pages that fills
// most of a huge page takes one whole (a page of a read's rows at 24 fields and more: one fault
// instead of hundreds, which on a virtual machine cost more than reading the rows; at most a
// quarter of a huge page stays unused).
std::size_t MappedBytes(std::size_t bytes) {
  const std::size_t small = (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
  if (small % kHugePage >= kHugePage / 4 * 3)
    return (small + kHugePage - 1) / kHugePage * kHugePage;
  return small;
}

}  // namespace

void* AllocateRowPage(std::size_t bytes) {
  if (bytes < kMappedPage)
    return ::operator new(bytes);
  if (MappedBytes(bytes) < kHugePage) {
    void* mapped = mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      throw std::bad_alloc();
    return mapped;
  }
  // Mapped a huge page larger, to start on a huge page's boundary; the rest is given back. The
  // whole huge pages it covers are filled as such, a short end in small pages; only what is filled
  // takes memory.
  const std::size_t size = MappedBytes(bytes);
  void* mapped =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const std::size_t tail = start + size + kHugePage - (aligned + size))
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* page = reinterpret_cast<void*>(aligned);
  madvise(page, size, MADV_HUGEPAGE);  // a hint: without it the page works all the same
  return page;
}

void FreeRowPage(void* page, std::size_t bytes) {
  if (bytes < kMappedPage) {
    ::operator delete(page);
    return;
  }
  munmap(page, MappedBytes(bytes));
}

Dataset::RowPages::Released::Released(const RowPages& pages) {
  std::size_t bytes = 0;
  for (const Page& page : pages)
    bytes += page.capacity() * sizeof(Value);
  large_ = bytes >= kLargeRows;
}

Dataset::RowPages::Released::~Released() {
  if (large_)
    platform::GiveBackFreedMemory();
}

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
  const std::size_t width = fields_.size();
  fieldIndex_.emplace(HashNameIgnoreCase(def.name), fields_.size());
  fields_.push_back(std::move(def));
  // Every row gets a NULL at its end: the pages are laid out again.
  for (Page& page : pages_) {
    const std::size_t rows = width ? page.size() / width : 0;
    Page wider;
    wider.reserve(rows * (width + 1));
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t f = 0; f < width; ++f)
        wider.push_back(std::move(page[r * width + f]));
      wider.emplace_back();
    }
    page = std::move(wider);
  }
  if (width == 0 && count_ > 0) {
    // Rows without fields held no values: every page gets its rows' NULLs.
    for (std::size_t p = 0; p < pages_.size(); ++p)
      pages_[p].resize(std::min(kPageRows, count_ - p * kPageRows));
  }
  if (!saved_.empty())
    saved_.emplace_back();
  NotifyChanged();
}

void Dataset::First() {
  cursor_ = 0;
  eof_ = count_ == 0;
  bof_ = true;
}

void Dataset::Last() {
  cursor_ = count_ == 0 ? 0 : count_ - 1;
  eof_ = true;
  bof_ = count_ == 0;
}

void Dataset::Next() {
  if (cursor_ + 1 < count_) {
    ++cursor_;
    bof_ = false;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void Dataset::Prior() {
  if (cursor_ > 0 && count_ > 0) {
    --cursor_;
    eof_ = false;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void Dataset::MoveTo(std::size_t row) {
  if (row >= count_)
    throw DbError("Row " + std::to_string(row) + " out of range");
  cursor_ = row;
  eof_ = false;
  bof_ = false;
}

void Dataset::RequireRow() const {
  if (cursor_ >= count_)
    throw DbError("No current record");
}

const Value& Dataset::Get(std::size_t field) const {
  RequireRow();
  if (field >= fields_.size())
    throw DbError("Field index out of range");
  return RowData(cursor_)[field];
}

void Dataset::Set(std::size_t field, Value value) {
  RequireRow();
  if (field >= fields_.size())
    throw DbError("Field index out of range");
  const bool derived = fields_[field].kind != FieldKind::Data;
  if (!(calculating_ && derived) && state_ == DatasetState::Browse)
    throw DbError("Dataset not in edit or insert mode");
  RowData(cursor_)[field] = std::move(value);
  if (!calculating_)
    NotifyChanged(cursor_);
}

void Dataset::Append() {
  if (state_ != DatasetState::Browse)
    Post();
  AppendNullRow();
  cursor_ = count_ - 1;
  eof_ = false;
  bof_ = false;
  state_ = DatasetState::Insert;
  NotifyChanged();
}

void Dataset::Edit() {
  if (state_ != DatasetState::Browse)
    return;
  RequireRow();
  const Value* row = RowData(cursor_);
  saved_.assign(row, row + fields_.size());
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
    EraseRow(cursor_);
    if (cursor_ >= count_ && count_ > 0)
      cursor_ = count_ - 1;
    if (count_ == 0)
      cursor_ = 0;
    eof_ = count_ == 0;
    bof_ = count_ == 0;
  } else if (state_ == DatasetState::Edit) {
    std::move(saved_.begin(), saved_.end(), RowData(cursor_));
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
  EraseRow(cursor_);
  if (cursor_ >= count_)
    cursor_ = count_ == 0 ? 0 : count_ - 1;
  eof_ = count_ == 0;
  bof_ = count_ == 0;
  NotifyChanged();
}

void Dataset::Clear() {
  pages_.clear();
  count_ = 0;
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
  if (!onCalcFields_ || count_ == 0)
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
  for (cursor_ = 0; cursor_ < count_; ++cursor_)
    CalculateCurrent();
  NotifyChanged();
}

void Dataset::CalculateCurrent() {
  if (!onCalcFields_ || count_ == 0)
    return;
  // Calculated fields start empty for every calculation, as the handler may leave some alone.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].kind == FieldKind::Calculated)
      RowData(cursor_)[i] = Value();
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
  std::ranges::move(row, AppendNullRow().begin());
  if (count_ == 1)
    First();
}

std::vector<std::vector<Value>> Dataset::TakeRows() {
  std::vector<std::vector<Value>> rows;
  rows.reserve(count_);
  for (std::size_t r = 0; r < count_; ++r) {
    Value* row = RowData(r);
    rows.emplace_back(std::make_move_iterator(row), std::make_move_iterator(row + fields_.size()));
  }
  pages_.clear();
  count_ = 0;
  saved_.clear();
  state_ = DatasetState::Browse;
  First();
  return rows;
}

std::span<Value> Dataset::AppendNullRow() {
  const std::size_t width = fields_.size();
  if (count_ % kPageRows == 0) {
    // A full page stays as it is; the first one grows with its rows, as most results are a row
    // or a few.
    pages_.emplace_back();
    if (count_ > 0)
      pages_.back().reserve(kPageRows * width);
  }
  Page& page = pages_.back();
  // A first page that outgrows the heap takes a whole page's room at once: grown by doubling, it
  // would be mapped and faulted in anew at each step.
  if (pages_.size() == 1 && page.size() + width > page.capacity() &&
      2 * page.capacity() * sizeof(Value) >= kMappedPage)
    page.reserve(kPageRows * width);
  page.resize(page.size() + width);
  ++count_;
  return {page.data() + page.size() - width, width};
}

void Dataset::AppendRows(Page values) {
  const std::size_t width = fields_.size();
  if (width == 0 || values.size() % width != 0)
    throw DbError("Rows of another number of fields");
  const std::size_t rows = values.size() / width;
  if (rows == 0)
    return;
  const bool first = count_ == 0;
  if (count_ % kPageRows == 0 && rows <= kPageRows) {
    pages_.push_back(std::move(values));
    count_ += rows;
  } else {
    // The rows that go to the last page are laid out there at once: grown row by row it would be
    // copied and mapped anew at each doubling.
    if (count_ % kPageRows != 0) {
      Page& last = pages_.back();
      last.reserve(std::min(kPageRows, count_ % kPageRows + rows) * width);
    }
    for (std::size_t r = 0; r < rows; ++r)
      std::move(values.begin() + static_cast<std::ptrdiff_t>(r * width),
                values.begin() + static_cast<std::ptrdiff_t>((r + 1) * width),
                AppendNullRow().begin());
  }
  if (first)
    First();
}

void Dataset::TakeRowsFrom(Dataset& from) {
  if (from.fields_.size() != fields_.size())
    throw DbError("Rows of another number of fields");
  pages_ = std::move(from.pages_);
  count_ = from.count_;
  from.pages_.clear();
  from.count_ = 0;
  from.First();
  saved_.clear();
  state_ = DatasetState::Browse;
  First();
}

std::span<Value> Dataset::RowValues(std::size_t row) {
  if (row >= count_)
    throw DbError("Row " + std::to_string(row) + " out of range");
  return {RowData(row), fields_.size()};
}

void Dataset::EraseRow(std::size_t row) {
  const std::size_t width = fields_.size();
  for (std::size_t r = row; r + 1 < count_; ++r)
    std::move(RowData(r + 1), RowData(r + 1) + width, RowData(r));
  Page& last = pages_.back();
  last.resize(last.size() - width);
  --count_;
  if (count_ % kPageRows == 0)
    pages_.pop_back();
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
  if (row >= count_ || field >= fields_.size())
    throw DbError("Row or field index out of range");
  return RowData(row)[field];
}

FieldDef& Dataset::MutableField(std::size_t index) {
  if (index >= fields_.size())
    throw DbError("Field index out of range");
  return fields_[index];
}

}  // namespace platform::db
