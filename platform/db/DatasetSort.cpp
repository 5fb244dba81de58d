#include "platform/db/DatasetSort.h"

#include "platform/db/DbCollation.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"

namespace platform::db {

namespace {

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && space(s.back()))
    s.remove_suffix(1);
  return s;
}

template <class T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::vector<SortKey> ParseSortText(std::string_view text, const std::vector<FieldDef>& fields) {
  std::vector<SortKey> keys;
  if (Trim(text).empty())
    return keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos)
      comma = text.size();
    std::string_view entry = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (entry.empty())
      throw DbError("Sort text error: empty entry in '" + std::string(text) + "'");
    SortKey key;
    std::string_view name = entry;
    const std::size_t blank = entry.find_last_of(" \t");
    if (blank != std::string_view::npos) {
      const std::string_view word = entry.substr(blank + 1);
      if (NamesEqualIgnoreCase(word, "DESC"))
        key.descending = true;
      else if (!NamesEqualIgnoreCase(word, "ASC"))
        throw DbError("Sort text error: '" + std::string(entry) + "'");
      name = Trim(entry.substr(0, blank));
    }
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
      name = name.substr(1, name.size() - 2);
    bool found = false;
    for (std::size_t i = 0; i < fields.size() && !found; ++i)
      if (NamesEqualIgnoreCase(fields[i].name, name)) {
        key.field = i;
        found = true;
      }
    if (!found)
      throw DbError("Field '" + std::string(name) + "' not found");
    keys.push_back(key);
  }
  return keys;
}

int CompareSortValues(const Value& a, const Value& b, FieldType type) {
  if (a.IsNull() || b.IsNull())
    return Compare3(!a.IsNull(), !b.IsNull());
  try {
    if (type == FieldType::Integer || type == FieldType::Float)
      return Compare3(a.AsFloat(), b.AsFloat());
    if (type == FieldType::DateTime)
      return Compare3(a.AsDateTime(), b.AsDateTime());
  } catch (const DbError&) {
    // A value that does not read as its type sorts by its text.
  }
  return CompareTextCollated(a.AsString(), b.AsString());
}

std::vector<std::string> SortKeysOf(const Dataset& dataset, std::size_t field,
                                    const std::vector<std::size_t>& rows) {
  std::vector<std::string> keys(dataset.RecordCount());
  for (const std::size_t row : rows)
    if (const Value& v = dataset.ValueAt(row, field); !v.IsNull())
      keys[row] = TextSortKey(v.AsString());
  return keys;
}

}  // namespace platform::db
