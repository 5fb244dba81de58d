#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/db/Dataset.h"

namespace platform::db {

// The rows a view of the dataset shows, as row positions in the dataset's own order: those that
// pass the filter while filtering is on, in the order of the sort text (stable, so rows with
// equal keys keep their own order). The row being edited or inserted is always shown, so that it
// does not vanish under the user's hands. A malformed filter or sort text throws DbError.
std::vector<std::size_t> VisibleRows(const Dataset& dataset);

// The row a navigator's step leads to among the shown rows, from the dataset's current row:
// -2 the first, -1 the previous, 1 the next, 2 the last (staying put at either end; the first
// when the current row is not shown). Nothing when no row is shown.
std::optional<std::size_t> VisibleRowAfterStep(const Dataset& dataset, int step);

}  // namespace platform::db
