/*
 * Builds the list of rows a dataset view shows and steps through it. VisibleRows keeps the row
 * positions the filter passes, then stable-sorts them by the parsed sort keys. VisibleRowAfterStep
 * rebuilds that whole list on each call and finds the current row's neighbour in it.
 */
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
  if (keys.empty())
    return rows;
  // Text is compared by collation keys, made once for every row before sorting.
  std::vector<std::vector<std::string>> textKeys(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const FieldType type = dataset.fields()[keys[k].field].type;
    if (type == FieldType::Text || type == FieldType::Other)
      textKeys[k] = SortKeysOf(dataset, keys[k].field, rows);
  }
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const SortKey& key = keys[k];
      const Value& x = dataset.ValueAt(a, key.field);
      const Value& y = dataset.ValueAt(b, key.field);
      int c;
      // Text fields use the precomputed keys. Non-text fields, whose textKeys entry stays empty,
      // and any NULL fall back to CompareSortValues, which puts NULL first.
      if (textKeys[k].empty() || x.IsNull() || y.IsNull())
        c = CompareSortValues(x, y, dataset.fields()[key.field].type);
      else
        c = textKeys[k][a].compare(textKeys[k][b]);
      if (c != 0)
        return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
  return rows;
}

std::optional<std::size_t> VisibleRowAfterStep(const Dataset& dataset, int step) {
  const std::vector<std::size_t> rows = VisibleRows(dataset);
  if (rows.empty())
    return std::nullopt;
  // Any step other than -1 or 1 jumps to an end: a negative step to the first row, zero or a
  // positive step to the last.
  if (step != -1 && step != 1)
    return step < 0 ? rows.front() : rows.back();
  const auto at = std::find(rows.begin(), rows.end(), dataset.RecNo());
  if (at == rows.end())
    return rows.front();
  if (step < 0)
    return at == rows.begin() ? *at : *(at - 1);
  return at + 1 == rows.end() ? *at : *(at + 1);
}

}  // namespace platform::db
