#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/ChangeListeners.h"
#include "platform/db/DbValue.h"

namespace platform::db {

// Where a field's value comes from: the query (Data), the dataset's calculate handler
// (Calculated), or a look-up in another dataset filled by its owner (Lookup).
enum class FieldKind { Data, Calculated, Lookup };

// A field's description. size is the declared width in characters for text (0 when unknown).
struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  bool nullable = true;
  long size = 0;
  FieldKind kind = FieldKind::Data;
  // The caption shown for the field (grid titles, export headers); empty means the name.
  std::string displayLabel{};
  // How grids show the field: the width in characters (0: the view decides) and whether a grid
  // shows it at all.
  int displayWidth = 0;
  bool visible = true;
  // Look-up fields: the key field names of this dataset the look-up is made from (";" between
  // several). A read-only field is not changed through grids and combo boxes.
  std::string keyFields{};
  bool readOnly = false;
};

// The memory of a dataset's pages. A large page is mapped on its own in huge pages where the
// system allows: a read of a few hundred thousand rows otherwise takes a page fault per 4 KB it
// fills, and on a virtual machine those cost more than the values themselves.
void* AllocateRowPage(std::size_t bytes);
void FreeRowPage(void* page, std::size_t bytes);

template <class T>
struct RowPageAllocator {
  using value_type = T;
  RowPageAllocator() = default;
  template <class U>
  RowPageAllocator(const RowPageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateRowPage(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeRowPage(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const RowPageAllocator<U>&) const {
    return true;
  }
};

// Browse: reading; Edit: the current row is being changed; Insert: a new row is being entered.
enum class DatasetState { Browse, Edit, Insert };

// Rows held in memory with their fields: the result of a Query, or a dataset that code fills
// itself (construct it with field descriptions, then Append / Set / Post).
//
//   for (ds.First(); !ds.Eof(); ds.Next())
//     if (!ds.IsNull("Act_Duration")) total += ds.AsInteger("Act_Duration");
//
// Field names are looked up ignoring letter case (PostgreSQL reports them in lower case); an
// unknown name throws DbError. Calculated fields are added with AddField and filled by the handler
// given to SetOnCalcFields, which runs for every row at once and again for a row when it is
// posted; inside the handler the calculated fields are writable in any state.
class Dataset {
 public:
  Dataset() = default;
  explicit Dataset(std::vector<FieldDef> fields);

  // The name its owner gives it (as a component is named); exports write it.
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Fields.
  const std::vector<FieldDef>& fields() const { return fields_; }
  std::size_t FieldCount() const { return fields_.size(); }
  std::optional<std::size_t> FindField(std::string_view name) const;
  std::size_t FieldIndex(std::string_view name) const;
  const FieldDef& Field(std::string_view name) const { return fields_[FieldIndex(name)]; }
  // Adds a field at the end; existing rows hold NULL in it. A name already present throws.
  void AddField(FieldDef def);

  // Navigation. Eof is true on an empty dataset and after Next on the last row (the current row
  // then stays the last one); Bof likewise at the start.
  std::size_t RecordCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // The current row's position (0-based); MoveTo past the end throws.
  std::size_t RecNo() const { return cursor_; }
  void MoveTo(std::size_t row);

  // The current row's values. Reading with no current row throws.
  const Value& Get(std::size_t field) const;
  const Value& Get(std::string_view name) const { return Get(FieldIndex(name)); }
  bool IsNull(std::string_view name) const { return Get(name).IsNull(); }
  std::string AsString(std::string_view name) const { return Get(name).AsString(); }
  std::int64_t AsInteger(std::string_view name) const { return Get(name).AsInteger(); }
  double AsFloat(std::string_view name) const { return Get(name).AsFloat(); }
  DateTime AsDateTime(std::string_view name) const { return Get(name).AsDateTime(); }

  // Writes a value into the current row: allowed in Edit and Insert state, and for calculated
  // and look-up fields also inside the calculate handler; otherwise throws DbError.
  void Set(std::size_t field, Value value);
  void Set(std::string_view name, Value value) { Set(FieldIndex(name), std::move(value)); }

  // Editing. Changes live in memory only; Query writes to the database.
  DatasetState state() const { return state_; }
  void Append();  // a new row of NULLs at the end, made current; Insert
  void Edit();    // Edit on the current row
  void Post();    // keeps the changes, recalculates the row; Browse
  void Cancel();  // drops the new row or restores the edited one; Browse
  void Delete();  // removes the current row (Browse only)
  void Clear();   // removes every row

  void SetOnCalcFields(std::function<void(Dataset&)> handler);
  // Runs the calculate handler for every row again (after look-up data changed).
  void Recalculate();

  // Used by Query to fill a fetched dataset.
  void AppendRow(std::vector<Value> row);
  // Moves every row out, leaving the dataset empty. Notifies nobody.
  std::vector<std::vector<Value>> TakeRows();

  // Rows are kept in pages of kPageRows rows, one allocation a page, instead of one a row: a read
  // of hundreds of thousands of rows otherwise spends most of its time in the allocator. A page
  // holds its rows' values one after the other.
  static constexpr std::size_t kPageRows = 4096;
  using Page = std::vector<Value, RowPageAllocator<Value>>;
  // For a fetch: a row of NULLs at the end, filled in place. The values stay where they are only
  // until the next row is added. Notifies nobody.
  std::span<Value> AppendNullRow();
  // For a fetch: whole rows at the end, their values one after the other (FieldCount() a row).
  // Rows that start a page and fill at most one are kept without a copy. Notifies nobody.
  void AppendRows(Page values);
  // Replaces every row with the rows of a dataset of as many fields, taken over without a copy;
  // `from` is left empty. Notifies nobody.
  void TakeRowsFrom(Dataset& from);
  // A row's values by position, changed in place by the dataset's owner (a fetch's last step);
  // notifies nobody.
  std::span<Value> RowValues(std::size_t row);

  // Client-side filter and sort, kept as texts: the filter is an expression over the fields
  // (DatasetFilter.h) that applies while filtered() is true; the sort is "Name [ASC|DESC], ...".
  // Switching filtering on, or changing a text that applies, checks the text first and throws
  // DbError when it is malformed, leaving everything as it was. Navigation above still walks
  // every row in its own order; VisibleRows (DatasetView.h) gives the rows a view shows.
  const std::string& filter() const { return filter_; }
  bool filtered() const { return filtered_; }
  const std::string& sort() const { return sort_; }
  void SetFilter(std::string text);
  void SetFiltered(bool on);
  void SetSort(std::string text);

  // A value by row position (0-based, own order) without moving the cursor.
  const Value& ValueAt(std::size_t row, std::size_t field) const;
  // Display settings of a field (label, width, visibility) may change at run time.
  FieldDef& MutableField(std::size_t index);

  // Views (item models) learn of changes here: the row whose values changed, or kAllRows when
  // rows came or went, or the order or the filter changed; kDestroyed when the dataset goes.
  static constexpr std::size_t kAllRows = ChangeListeners::kAllRows;
  static constexpr std::size_t kDestroyed = ChangeListeners::kDestroyed;
  std::size_t AddChangeListener(ChangeListeners::Listener listener) {
    return listeners_.Add(std::move(listener));
  }
  void RemoveChangeListener(std::size_t id) { listeners_.Remove(id); }
  void NotifyChanged(std::size_t row = kAllRows) { listeners_.Notify(row); }

 private:
  void CalculateCurrent();
  void RequireRow() const;
  Value* RowData(std::size_t row) {
    return pages_[row / kPageRows].data() + (row % kPageRows) * fields_.size();
  }
  const Value* RowData(std::size_t row) const {
    return pages_[row / kPageRows].data() + (row % kPageRows) * fields_.size();
  }
  void EraseRow(std::size_t row);

  std::string name_;
  std::vector<FieldDef> fields_;
  // Field positions by the hash of their folded names: calculate handlers and views look fields
  // up by name for every row, of datasets of hundreds of thousands of rows.
  std::unordered_multimap<std::uint64_t, std::size_t> fieldIndex_;
  // The pages of the rows: given up whole (cleared, replaced, destroyed), those of a large dataset
  // give the heap's freed memory back to the system.
  class RowPages : public std::vector<Page> {
   public:
    RowPages() = default;
    RowPages(const RowPages&) = default;
    RowPages(RowPages&&) noexcept = default;
    RowPages& operator=(const RowPages& other) {
      const Released released(*this);
      std::vector<Page>::operator=(other);
      return *this;
    }
    RowPages& operator=(RowPages&& other) noexcept {
      const Released released(*this);
      std::vector<Page>::operator=(std::move(other));
      return *this;
    }
    ~RowPages() { clear(); }
    void clear() noexcept {
      const Released released(*this);
      std::vector<Page>::clear();
    }

   private:
    // Gives the freed memory back when it goes, if the pages were those of a large dataset.
    class Released {
     public:
      explicit Released(const RowPages& pages);
      ~Released();
      Released(const Released&) = delete;
      Released& operator=(const Released&) = delete;

     private:
      bool large_ = false;
    };
  };
  // Every page but the last holds kPageRows rows; a row is FieldCount() values in a row.
  RowPages pages_;
  std::size_t count_ = 0;
  std::size_t cursor_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  DatasetState state_ = DatasetState::Browse;
  std::vector<Value> saved_;
  bool calculating_ = false;
  std::function<void(Dataset&)> onCalcFields_;
  std::string filter_;
  bool filtered_ = false;
  std::string sort_;
  ChangeListeners listeners_;  // not copied with the dataset
};

}  // namespace platform::db
