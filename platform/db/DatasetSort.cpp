/*
 * Turns a sort text into field keys and orders field values for a dataset view. ParseSortText maps
 * each comma-separated entry to a field index and a direction. CompareSortValues compares text and
 * Other fields by collation, and number and date-time fields by first ranking each value into a
 * SortPlace. SortKeysOf builds collation keys once per row, so a sort of text fields compares
 * plain byte strings.
 */
#include "platform/db/DatasetSort.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/db/DbCollation.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"

namespace platform::db {

namespace {

// Strips blanks, tabs, CR and LF from both ends, so a text holding only these becomes empty.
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
  // Needs only operator<, so it serves any strictly weakly ordered type: a=2, b=5 gives -1, and
  // equal values give 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::vector<SortKey> ParseSortText(std::string_view text, const std::vector<FieldDef>& fields) {
  std::vector<SortKey> keys;
  if (Trim(text).empty())
    return keys;
  std::size_t start = 0;
  // The test is <= so that the entry after a final comma is still read: for "A," the second pass
  // sees an empty entry and throws. Once the last entry is read, start is size + 1 and the loop
  // ends.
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
    // Only the word after the entry's last blank or tab can be a direction, and it must be ASC or
    // DESC ignoring case, or the entry throws; "Name desc" reads as Name descending.
    const std::size_t blank = entry.find_last_of(" \t");
    if (blank != std::string_view::npos) {
      const std::string_view word = entry.substr(blank + 1);
      if (NamesEqualIgnoreCase(word, "DESC"))
        key.descending = true;
      else if (!NamesEqualIgnoreCase(word, "ASC"))
        throw DbError("Sort text error: '" + std::string(entry) + "'");
      name = Trim(entry.substr(0, blank));
    }
    // The brackets are dropped only when the name both opens and closes with them.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
      name = name.substr(1, name.size() - 2);
    bool found = false;
    // The first matching field wins, so with duplicate names the earlier field is the key.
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

namespace {

// Where a value of a number or date-time field stands in its order: NULL, an empty text, the
// values of the field's own kind, a floating-point NaN (as PostgreSQL orders it), other texts.
enum class SortRank { Null, Empty, OwnKind, NotANumber, Text };

// A value's place: its rank, and within the field's own kind its number or date-time.
struct SortPlace {
  SortRank rank = SortRank::Null;
  long double number = 0;  // exact for every 64-bit integer and every double
  DateTime date;
};

static_assert(std::numeric_limits<long double>::digits >= 64,
              "a 64-bit integer and a double are compared exactly as long double");

// An empty text ranks Empty before any parsing. Any other non-NULL value starts as Text and
// becomes OwnKind only when it is, or reads as, the field's own kind. In an Integer field, 7 and
// "7" are both OwnKind 7, "7.5" stays Text, and a stored NaN double ranks NotANumber.
SortPlace PlaceOf(const Value& v, FieldType type) {
  SortPlace place;
  if (v.IsNull())
    return place;
  const std::optional<std::string_view> text = v.TextIf();
  if (text && text->empty()) {
    place.rank = SortRank::Empty;
    return place;
  }
  place.rank = SortRank::Text;
  if (type == FieldType::DateTime) {
    if (v.IsDateTime()) {
      place.date = v.AsDateTime();
      place.rank = SortRank::OwnKind;
    } else if (text) {
      if (const auto date = DateTime::Parse(*text)) {
        place.date = *date;
        place.rank = SortRank::OwnKind;
      }
    }
    return place;
  }
  std::optional<Value> number;
  if (v.IsInteger() || v.IsFloat())
    number = v;
  else if (text)
    number = NumberInText(type, *text);
  if (!number)
    return place;
  if (number->IsInteger()) {
    place.number = static_cast<long double>(number->AsInteger());
  } else {
    const double f = number->AsFloat();
    if (std::isnan(f)) {
      place.rank = SortRank::NotANumber;
      return place;
    }
    place.number = f;
  }
  place.rank = SortRank::OwnKind;
  return place;
}

}  // namespace

// Text and Other fields skip ranking: NULL sorts first, because false < true in Compare3, and
// everything else collates as text. Other fields compare rank first, then the date or the long
// double number within OwnKind. Null, Empty and NotANumber values tie with every value of their
// own rank.
int CompareSortValues(const Value& a, const Value& b, FieldType type) {
  if (type == FieldType::Text || type == FieldType::Other) {
    if (a.IsNull() || b.IsNull())
      return Compare3(!a.IsNull(), !b.IsNull());
    return CompareTextCollated(a.AsString(), b.AsString());
  }
  const SortPlace x = PlaceOf(a, type);
  const SortPlace y = PlaceOf(b, type);
  if (x.rank != y.rank)
    return Compare3(x.rank, y.rank);
  switch (x.rank) {
    case SortRank::OwnKind:
      return type == FieldType::DateTime ? Compare3(x.date, y.date) : Compare3(x.number, y.number);
    case SortRank::Text:
      return CompareTextCollated(a.AsString(), b.AsString());
    default:
      return 0;
  }
}

std::vector<std::string> SortKeysOf(const Dataset& dataset, std::size_t field,
                                    const std::vector<std::size_t>& rows) {
  // Sized to every record so that a key is found by its row position; rows not listed keep an
  // empty key.
  std::vector<std::string> keys(dataset.RecordCount());
  for (const std::size_t row : rows)
    if (const Value& v = dataset.ValueAt(row, field); !v.IsNull())
      keys[row] = TextSortKey(v.AsString());
  return keys;
}

}  // namespace platform::db
