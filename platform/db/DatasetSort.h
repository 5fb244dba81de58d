#pragma once

#include <cstddef>
#include <string>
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

// Orders two values of a field of the type, a strict weak order over any mix of stored values.
// Text fields: NULL first, then text in collation order (TextSortKey: accents and letter case
// count after the letters, and the bytes last, so that the order is total). Number and date-time
// fields: NULL, then empty texts, then the field's own values by value (a number is one only as
// NumberInText reads it; integers and reals compared exactly), then a floating-point NaN, then
// every other text ('nan', '1a', a note) in collation order.
int CompareSortValues(const Value& a, const Value& b, FieldType type);

// For sorting text fields: the TextSortKey of the field's value in each of the rows, by row
// position (NULL and rows not listed: empty). Keys are computed once per sort, not per comparison.
std::vector<std::string> SortKeysOf(const Dataset& dataset, std::size_t field,
                                    const std::vector<std::size_t>& rows);

}  // namespace platform::db
