/*
 * Checks how CompareSortValues and a sorted Dataset order a column whose stored values mix
 * integers, floats, texts and NULLs. The parameterised test draws random columns from StoredValues
 * and small numbers. It computes a full matrix of comparator results and checks it against
 * ExpectedOf, an independent statement of the rank rule, and against the axioms of a strict weak
 * order. It then loads the same values into a Dataset, sorts them both ways through SetSort and
 * walks VisibleRows. A second test pins the exact order a user sees in a fixed integer column and
 * in a date-time column.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/DatasetSort.h"
#include "platform/db/DatasetView.h"

using namespace platform::db;

namespace {

// Values as other programs store them in a number column: numbers of both kinds at the ends of
// their ranges, NaN and infinities, texts that only look like numbers, empty and long texts, bytes
// that are no UTF-8.
std::vector<Value> StoredValues() {
  // NaN and both infinities go in as floats. Only NaN leaves the number rank in ExpectedOf; the
  // infinities sort as numbers at the two ends.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The pool holds duplicates, such as 5 twice, and pairs that differ only in kind, such as 5
  // against "5". 9200000000000000000 and 9.2e18 are exactly equal as numbers, so they must tie in
  // rank 2.
  return {Value(),
          Value(""),
          5,
          5,
          9,
          10,
          -7,
          0,
          9200000000000000000LL,
          std::numeric_limits<long long>::max(),
          std::numeric_limits<long long>::min(),
          3.5,
          -0.0,
          9.2e18,
          9.3e18,
          1e300,
          inf,
          -inf,
          nan,
          Value("5"),
          Value("-7"),
          Value("3.5"),
          Value("1e3"),
          Value(".5"),
          Value("nan"),
          Value("NaN"),
          Value("inf"),
          Value("-Infinity"),
          Value("1a"),
          Value("007x"),
          Value("0x1F"),
          Value(" 5"),
          Value("abc"),
          Value("XXXX"),
          Value("9.22e18"),
          Value("1e999"),
          Value(std::string(40, 'z')),
          Value("Образование"),
          Value("\xC0\xFF\xEE\x41")};
}

// The order the comparator must give, worked out on its own: 0 NULL, 1 empty text, 2 a number
// (by value), 3 NaN, 4 any other text.
struct Expected {
  // The class the value falls into. Values of different rank are ordered by rank alone.
  int rank;
  // Puts integers and floats on one scale. It matters only when rank is 2 and is zero otherwise.
  long double number;
};

// Classifies a value by the comparator's rule without calling the library. Typed values go by
// their kind, and texts go by whether they parse as a number in the column's own syntax. In an
// Integer column "-7" gives {2, -7} and "1e3" gives {4, 0}, because 'e' is not allowed there. In a
// Float column "1e3" gives {2, 1000}, and "1e999" gives {4, 0} because strtod returns infinity.
Expected ExpectedOf(const Value& v, FieldType type) {
  if (v.IsNull())
    return {0, 0};
  if (v.IsInteger())
    return {2, static_cast<long double>(v.AsInteger())};
  if (v.IsFloat())
    return std::isnan(v.AsFloat()) ? Expected{3, 0} : Expected{2, v.AsFloat()};
  const std::string t = v.AsString();
  if (t.empty())
    return {1, 0};
  // True when every character of t is in chars. t is never empty here, because the empty text
  // already returned rank 1.
  const auto only = [&t](std::string_view chars) {
    return t.find_first_not_of(chars) == std::string::npos;
  };
  // At least one digit is required, so texts made only of signs, points or 'e', such as "-" or
  // ".", are never numbers.
  const bool digits = t.find_first_of("0123456789") != std::string::npos;
  // An integer text is digits with at most one minus sign, and only at position 0. rfind('-') must
  // be npos for an unsigned text or 0 for a signed one, so "--5" (rfind gives 1) falls through to
  // rank 4.
  if (type == FieldType::Integer && digits && only("0123456789-") &&
      t.rfind('-') == (t[0] == '-' ? 0 : std::string::npos)) {
    // strtoll sets errno only on overflow, so errno is cleared first. A text beyond the long long
    // range then stays rank 4 instead of counting as the clamped value.
    errno = 0;
    const long long n = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == 0)
      return {2, static_cast<long double>(n)};
  }
  // Float texts may also hold a sign, a point and an exponent, but strtod must consume the whole
  // text. "1e" stops at 'e' and so is rank 4.
  if (type == FieldType::Float && digits && only("0123456789+-.eE")) {
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // isfinite rejects overflow such as "1e999". NaN cannot come out of the allowed characters.
    if (*end == '\0' && std::isfinite(d))
      return {2, d};
  }
  // Everything else, including "nan", "0x1F", " 5" and "007x", sorts after every number and after
  // NaN.
  return {4, 0};
}

// Parameterised by the column's field type, because whether a text counts as a number depends on
// it.
class DbSortOrder : public ::testing::TestWithParam<FieldType> {};

// Over random columns of stored values: the comparator is a strict weak order (irreflexive,
// transitive, its incomparability transitive), it orders as the rule says, and a sorted dataset
// shows its rows in that order, ascending and descending.
TEST_P(DbSortOrder, AnyMixOfStoredValuesIsOrderedStrictlyAndAsTheRuleSays) {
  const FieldType type = GetParam();
  const std::vector<Value> pool = StoredValues();
  // A fixed seed makes every run draw the same columns, so a failure reproduces.
  std::mt19937 random(20261214);
  for (int column = 0; column < 12; ++column) {
    std::vector<Value> values;
    // Each column has between 20 and 59 values.
    const std::size_t count = 20 + random() % 40;
    for (std::size_t k = 0; k < count; ++k) {
      // Half the draws come from the pool, a quarter are integers in -10..10 and a quarter are the
      // same numbers as texts. Equal numbers of different kinds therefore meet often.
      switch (random() % 4) {
        case 0:
          values.push_back(Value(static_cast<long long>(random() % 21) - 10));
          break;
        case 1:
          values.push_back(Value(std::to_string(static_cast<int>(random() % 21) - 10)));
          break;
        default:
          values.push_back(pool[random() % pool.size()]);
          break;
      }
    }
    const std::size_t n = values.size();
    // The matrix is computed once so that every axiom check below reads the same results. With n
    // at most 59, the triple loop stays small.
    std::vector<std::vector<int>> c(n, std::vector<int>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        c[i][j] = CompareSortValues(values[i], values[j], type);
    const auto less = [&](std::size_t i, std::size_t j) { return c[i][j] < 0; };
    const auto same = [&](std::size_t i, std::size_t j) { return !less(i, j) && !less(j, i); };
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(values[i].AsString());
      // Irreflexivity: no value is less than itself.
      ASSERT_FALSE(less(i, i));
      for (std::size_t j = 0; j < n; ++j) {
        // Each result must be the exact negation of its mirror, not merely of opposite sign.
        ASSERT_EQ(c[i][j], -c[j][i]) << values[j].AsString();
        const Expected x = ExpectedOf(values[i], type);
        const Expected y = ExpectedOf(values[j], type);
        // Across ranks only the direction is checked, and within rank 2 the exact -1, 0 or 1 by
        // value. Within other ranks, for example among texts, only the axioms bind the comparator.
        if (x.rank != y.rank) {
          ASSERT_EQ(less(i, j), x.rank < y.rank) << values[j].AsString();
        } else if (x.rank == 2) {
          ASSERT_EQ(c[i][j], x.number < y.number ? -1 : (y.number < x.number ? 1 : 0))
              << values[j].AsString();
        }
        // Transitivity of less and of incomparability over every triple. Together with
        // irreflexivity, these make a strict weak order.
        for (std::size_t k = 0; k < n; ++k) {
          if (less(i, j) && less(j, k)) {
            ASSERT_TRUE(less(i, k));
          }
          if (same(i, j) && same(j, k)) {
            ASSERT_TRUE(same(i, k));
          }
        }
      }
    }

    // Rows are appended in the order of values, so a row index from VisibleRows also indexes
    // values and the matrix.
    Dataset ds({{"V", type, true, 0}, {"K", FieldType::Integer, true, 0}});
    for (std::size_t k = 0; k < n; ++k)
      ds.AppendRow({values[k], static_cast<long long>(k)});
    for (const bool descending : {false, true}) {
      ds.SetSort(descending ? "V DESC" : "V");
      const std::vector<std::size_t> rows = VisibleRows(ds);
      ASSERT_EQ(rows.size(), n);
      // For descending, before and after are swapped so that one check serves both directions: no
      // neighbouring pair may be inverted under less.
      for (std::size_t at = 1; at < n; ++at) {
        const std::size_t before = descending ? rows[at] : rows[at - 1];
        const std::size_t after = descending ? rows[at - 1] : rows[at];
        ASSERT_FALSE(less(after, before))
            << values[before].AsString() << " before " << values[after].AsString();
        // Stability is checked only in ascending order, where equal values must keep their
        // insertion order.
        if (same(before, after) && !descending) {
          ASSERT_LT(rows[at - 1], rows[at]);  // ties keep their order
        }
      }
    }
  }
}

// The name generator gives the instances readable names instead of indices.
INSTANTIATE_TEST_SUITE_P(Db, DbSortOrder, ::testing::Values(FieldType::Integer, FieldType::Float),
                         [](const auto& info) {
                           return info.param == FieldType::Integer ? std::string("Integer")
                                                                   : std::string("Float");
                         });

// The column in the order a user sees after a click on its title: empty first, the
// numbers by value, then the texts; and date-time fields alike.
TEST(DbSortOrder, ANumberColumnWithTextsInItShowsNumbersThenTexts) {
  // In an Integer column, texts that look like numbers, such as "3.5", "inf" or "nan", are texts
  // and follow every integer. The texts come in case-folded order: "XXXX" after "abc", and "nan"
  // before "NaN" because, being equal when folded, they keep their insertion order.
  Dataset ds({{"V", FieldType::Integer, true, 0}});
  for (const Value& v : {Value("nan"), Value(5), Value("abc"), Value(9200000000000000000LL),
                         Value("1a"), Value(-7), Value("007x"), Value("3.5"), Value(5),
                         Value("inf"), Value("NaN"), Value("XXXX"), Value(), Value(10), Value(9)})
    ds.AppendRow({v});
  ds.SetSort("V");
  std::vector<std::string> shown;
  for (const std::size_t row : VisibleRows(ds))
    shown.push_back(ds.ValueAt(row, 0).IsNull() ? "<null>" : ds.ValueAt(row, 0).AsString());
  EXPECT_EQ(shown,
            (std::vector<std::string>{"<null>", "-7", "5", "5", "9", "10", "9200000000000000000",
                                      "007x", "1a", "3.5", "abc", "inf", "nan", "NaN", "XXXX"}));

  // In a date-time field, a text in the stored date form sorts among the date-times by value and
  // shows as stored. The empty text comes first, and the integer 7 and the other text follow the
  // date-times.
  Dataset dates({{"D", FieldType::DateTime, true, 0}});
  for (const Value& v : {Value("вчера"), Value(DateTime{2026, 3, 1, 0, 0, 0}), Value(""),
                         Value("2026-01-05"), Value(7), Value(DateTime{2025, 12, 31, 0, 0, 0})})
    dates.AppendRow({v});
  dates.SetSort("D");
  shown.clear();
  for (const std::size_t row : VisibleRows(dates))
    shown.push_back(dates.ValueAt(row, 0).AsString());
  EXPECT_EQ(shown, (std::vector<std::string>{"", "2025-12-31 00:00:00", "2026-01-05",
                                             "2026-03-01 00:00:00", "7", "вчера"}));
}

}  // namespace
