#include "platform/db/DatasetView.h"

#include <algorithm>

#include "platform/db/DatasetFilter.h"
#include "platform/db/DatasetSort.h"

namespace platform::db {

std::vector<std::size_t> VisibleRows(const Dataset& dataset) {
  const DatasetFilter filter = dataset.filtered()
                                   ? DatasetFilter::Parse(dataset.filter(), dataset.fields())
                                   : DatasetFilter();
  const std::vector<SortKey> keys = ParseSortText(dataset.sort(), dataset.fields());
  const bool editing = dataset.state() != DatasetState::Browse;
  std::vector<std::size_t> rows;
  rows.reserve(dataset.RecordCount());
  for (std::size_t row = 0; row < dataset.RecordCount(); ++row)
    if ((editing && row == dataset.RecNo()) || filter.Matches(dataset, row))
      rows.push_back(row);
  if (!keys.empty())
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      for (const SortKey& key : keys) {
        const int c =
            CompareSortValues(dataset.ValueAt(a, key.field), dataset.ValueAt(b, key.field),
                              dataset.fields()[key.field].type);
        if (c != 0)
          return key.descending ? c > 0 : c < 0;
      }
      return false;
    });
  return rows;
}

}  // namespace platform::db
