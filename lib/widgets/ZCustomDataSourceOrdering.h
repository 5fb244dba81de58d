#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum TFieldOrderType { FieldOrderNone = 0, FieldOrderAscending = 1, FieldOrderDescending = 2 };

// One sort item: a field name and its direction.
struct TZCustomDataSourceItem {
  std::string FieldName;
  TFieldOrderType FieldOrder = FieldOrderNone;
};

using TZCustomDataSourceItems = std::vector<TZCustomDataSourceItem>;

// Keeps the sort items of one dataset and the rules for changing them; a subclass applies them to
// its dataset in UpdateQuery. Sorting by a new field replaces the whole list.
class TZCustomDataSourceOrdering {
 public:
  TZCustomDataSourceOrdering() = default;
  virtual ~TZCustomDataSourceOrdering() = default;
  TZCustomDataSourceOrdering(const TZCustomDataSourceOrdering&) = delete;
  TZCustomDataSourceOrdering& operator=(const TZCustomDataSourceOrdering&) = delete;

  const TZCustomDataSourceItems& Items() const { return Items_; }
  void SetItems(TZCustomDataSourceItems Items) { Items_ = std::move(Items); }

  // The sort applies only while active; setting it applies the items at once.
  bool GetActive() const { return Active_; }
  void SetActive(bool Active);

  // The first item of the name (letter case counts); Index is untouched when there is none.
  bool FoundItem(const std::string& FieldName, std::size_t& Index) const;
  TFieldOrderType GetSortOrder(const std::string& FieldName) const;
  // None or missing gives ascending, ascending descending, descending none.
  TFieldOrderType GetNextSortOrder(const std::string& FieldName) const;
  void SortBy(const std::string& FieldName, TFieldOrderType Order);
  // Cycles the field through none, ascending, descending.
  void ReversiveSort(const std::string& FieldName);

  // Applies the items to the dataset; nothing in the base.
  virtual void UpdateQuery() {}

 private:
  TZCustomDataSourceItems Items_;
  bool Active_ = false;
};
