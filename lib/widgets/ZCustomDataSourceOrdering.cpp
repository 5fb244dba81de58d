/*
 * Keeps the sort items and changes them. SortBy edits or replaces the list, then calls the virtual
 * UpdateQuery so that a subclass applies it to its dataset. ReversiveSort moves a field to its
 * next order through SortBy.
 */
#include "lib/widgets/ZCustomDataSourceOrdering.h"

void TZCustomDataSourceOrdering::SetActive(bool Active) {
  Active_ = Active;
  // The items are applied again even when the flag keeps its value.
  UpdateQuery();
}

bool TZCustomDataSourceOrdering::FoundItem(const std::string& FieldName, std::size_t& Index) const {
  for (std::size_t i = 0; i < Items_.size(); ++i)
    if (Items_[i].FieldName == FieldName) {
      Index = i;
      return true;
    }
  return false;
}

TFieldOrderType TZCustomDataSourceOrdering::GetSortOrder(const std::string& FieldName) const {
  std::size_t index = 0;
  return FoundItem(FieldName, index) ? Items_[index].FieldOrder : FieldOrderNone;
}

TFieldOrderType TZCustomDataSourceOrdering::GetNextSortOrder(const std::string& FieldName) const {
  switch (GetSortOrder(FieldName)) {
    case FieldOrderAscending:
      return FieldOrderDescending;
    case FieldOrderDescending:
      return FieldOrderNone;
    default:
      return FieldOrderAscending;
  }
}

void TZCustomDataSourceOrdering::SortBy(const std::string& FieldName, TFieldOrderType Order) {
  std::size_t index = 0;
  if (FoundItem(FieldName, index)) {
    if (Items_[index].FieldOrder == Order)
      return;
    if (Order == FieldOrderNone)
      Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(index));
    else
      Items_[index].FieldOrder = Order;
  } else {
    if (Order == FieldOrderNone)
      return;
    // A field not yet listed replaces every item, so after this call that field is the only item.
    Items_.clear();
    Items_.push_back({FieldName, Order});
  }
  UpdateQuery();
}

void TZCustomDataSourceOrdering::ReversiveSort(const std::string& FieldName) {
  SortBy(FieldName, GetNextSortOrder(FieldName));
}
