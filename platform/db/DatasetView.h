#pragma once

#include <cstddef>
#include <vector>

#include "platform/db/Dataset.h"

namespace platform::db {

// The rows a view of the dataset shows, as row positions in the dataset's own order: those that
// pass the filter while filtering is on, in the order of the sort text (stable, so rows with
// equal keys keep their own order). The row being edited or inserted is always shown, so that it
// does not vanish under the user's hands. A malformed filter or sort text throws DbError.
std::vector<std::size_t> VisibleRows(const Dataset& dataset);

}  // namespace platform::db
