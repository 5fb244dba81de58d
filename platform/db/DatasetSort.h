#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/db/Dataset.h"

namespace platform::db {

// One key of a sort text.
struct SortKey {
  std::size_t field = 0;
  bool descending = false;
};

// Reads a sort text "Name [ASC|DESC], Name [ASC|DESC], ..." (names ignore case and may be written
// in [square brackets]; the direction defaults to ascending). A blank text gives no keys. An
// unknown field or a malformed entry throws DbError.
std::vector<SortKey> ParseSortText(std::string_view text, const std::vector<FieldDef>& fields);

// Orders two values of a field of the type: NULL first, numbers and date-times by value, text
// ignoring letter case first (then by its bytes, so that the order is total).
int CompareSortValues(const Value& a, const Value& b, FieldType type);

}  // namespace platform::db
