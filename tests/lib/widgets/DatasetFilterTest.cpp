/*
 * Checks the filter, sort and view layer of Dataset, on the People data and on hand-built number
 * columns. DatasetFilter::Parse turns filter text into a predicate over a dataset's fields, which
 * Matching applies row by row. VisibleRows shows what a dataset's own filter and sort leave.
 * Malformed text raises DbError with a message naming the fault, and a refused filter or sort
 * leaves the dataset's previous settings in place.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/db/DatasetFilter.h"
#include "platform/db/DatasetSort.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

// Parses once against the dataset's fields and returns matching row indices in record order,
// regardless of any filter or sort set on the dataset.
std::vector<std::size_t> Matching(const Dataset& ds, const std::string& text) {
  const DatasetFilter f = DatasetFilter::Parse(text, ds.fields());
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < ds.RecordCount(); ++r)
    if (f.Matches(ds, r))
      rows.push_back(r);
  return rows;
}

}  // namespace

// Blank text matches every row, as empty text does. Quoted dates are accepted both as YYYY-MM-DD
// and DD.MM.YYYY. A quoted number is compared as a number in a number field, so AGE = '30' matches
// what AGE = 30 does.
TEST(DatasetFilter, ExpressionsSelectTheExpectedRows) {
  const Dataset ds = widgets_test::People();
  const struct {
    std::string text;
    std::vector<std::size_t> rows;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}},
      {"   \t ", {0, 1, 2, 3, 4}},
      {"AGE = 30", {0, 3}},
      {"age <> 30", {1, 2}},  // NULL satisfies no comparison
      {"AGE > 25 AND AGE <= 41", {0, 2, 3}},
      {"AGE < 26 OR SALARY >= 1500.5", {0, 1}},
      {"(AGE = 25 OR AGE = 41) AND NAME LIKE 'p%'", {1}},
      {"NAME = 'IVANOV'", {0}},  // text ignores letter case
      {"NAME LIKE '%ov%'", {0, 1}},
      {"NAME LIKE 'ИВАН*'", {3}},  // Cyrillic case folding and the "*" wildcard
      {"NAME LIKE 'Iv_nov'", {0}},
      {"NAME = 'O''Hara'", {2}},
      {"[NAME] = 'Petrova'", {1}},
      {"BORN = '1994-05-12'", {0}},
      {"BORN < '01.01.1990'", {2}},
      {"BORN >= '1999-01-02 00:00:00'", {1}},
      {"AGE = '30'", {0, 3}},
      {"SALARY = 2000", {1}},
      {"AGE = -5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Matching(ds, c.text), c.rows);
  }
  // The text the run-time filter dialog writes: TABs around values, " AND " between conditions.
  EXPECT_EQ(Matching(ds, "AGE > 20\t AND NAME LIKE \t'%ov%'\t AND AGE = \t30\t"),
            (std::vector<std::size_t>{0}));
  EXPECT_EQ(Matching(ds, "\t\t\tAGE = \t25\t"), (std::vector<std::size_t>{1}));
}

// A number filter matches numbers only: the texts another system stored in a number column
// ('nan', 'NaN', 'inf', '1a', '5 '), a floating-point NaN and NULL satisfy no comparison, "<>"
// among them; integers and reals compare exactly, to the ends of their ranges.
TEST(DatasetFilter, NumberFiltersMatchNumbersOnly) {
  Dataset ds({{"I", FieldType::Integer, true, 0}, {"F", FieldType::Float, true, 0}});
  const Value nan = std::numeric_limits<double>::quiet_NaN();
  const Value stored[] = {
      5,   Value("5"), Value("nan"),          Value("NaN"), Value("inf"), Value("1a"), Value("5 "),
      nan, Value(),    9200000000000000000LL, Value(5.0),   Value("abc"), 9,           10};
  for (const Value& v : stored)
    ds.AppendRow({v, v});
  const struct {
    std::string text;
    std::vector<std::size_t> rows;
  } cases[] = {
      {"I = 5", {0, 1, 10}},
      {"F = 5", {0, 1, 10}},
      {"I <> 5", {9, 12, 13}},
      {"I >= 9", {9, 12, 13}},
      {"I = 9200000000000000000", {9}},
      {"I > 9100000000000000000", {9}},
      {"F < 100", {0, 1, 10, 12, 13}},
      {"I = F", {0, 1, 9, 10, 12, 13}},
      {"I LIKE 'n%'", {2, 3, 7}},  // the text a NaN shows as
  };
  // Texts, NaN and NULL match no comparison, <> included. Row 1's text '5' still matches I = 5 and
  // F = 5, while row 6's '5 ' does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Matching(ds, c.text), c.rows);
  }
  // "nan" and "inf" are no numbers to filter by either.
  for (const std::string bad : {"I = nan", "I = 'nan'", "F > 'inf'"})
    EXPECT_THROW(Matching(ds, bad), DbError) << bad;
}

// Each text must throw DbError whose message contains the fragment; returning normally is a
// failure.
TEST(DatasetFilter, MalformedExpressionsAreErrorsNamingTheFault) {
  const Dataset ds = widgets_test::People();
  const struct {
    std::string text;
    std::string fragment;
  } cases[] = {
      {"AGE =", "unexpected end"},
      {"AGE = 30 AND", "unexpected end"},
      {"AGE 30", "unexpected '30'"},
      {"NOPE = 1", "unknown field 'NOPE'"},
      {"AGE = abc", "unknown field 'abc'"},  // a number field given letters
      {"AGE = 3 0", "unexpected '0'"},
      {"AGE = 30abc", "bad number"},
      {"AGE = 'x'", "'x' is not a number for field AGE"},
      {"BORN = '31.02.2020'", "not a date"},
      {"NAME = 'open", "unterminated"},
      {"(AGE = 30", "unexpected end"},
      {"AGE = 30)", "unexpected ')'"},
      {"AGE == 30", "unexpected '='"},
      {"NAME LIKE NAME", "LIKE needs a quoted mask"},
      {"AGE = 30; DROP TABLE X", "unexpected character ';'"},
      {"[] = 1", "bad bracketed name"},
      {"AND = 1", "unexpected 'AND'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      DatasetFilter::Parse(c.text, ds.fields());
      ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
  // Hostile sizes are refused, not a stack overflow.
  EXPECT_THROW(DatasetFilter::Parse(std::string(5000, '(') + "AGE = 1" + std::string(5000, ')'),
                                    ds.fields()),
               DbError);
  // Five thousand nested brackets and a chain of five thousand ORs must both end in DbError.
  std::string chain = "AGE = 1";
  for (int i = 0; i < 5000; ++i)
    chain += " OR AGE = 1";
  EXPECT_THROW(DatasetFilter::Parse(chain, ds.fields()), DbError);
}

// A refused SetFilter keeps the old text and rows. A bad text can be stored while filtering is
// off, but switching filtering on then throws and leaves it off. Only the switch to off reaches
// the listener.
TEST(DatasetFilter, DatasetRefusesAMalformedFilterAndKeepsItsState) {
  Dataset ds = widgets_test::People();
  ds.SetFilter("AGE = 30");
  ds.SetFiltered(true);
  int changes = 0;
  const auto id = ds.AddChangeListener([&](std::size_t) { ++changes; });
  EXPECT_THROW(ds.SetFilter("AGE = = 30"), DbError);
  EXPECT_EQ(ds.filter(), "AGE = 30");
  EXPECT_EQ(VisibleRows(ds), (std::vector<std::size_t>{0, 3}));
  ds.SetFiltered(false);
  ds.SetFilter("AGE = = 30");  // stored while filtering is off
  EXPECT_THROW(ds.SetFiltered(true), DbError);
  EXPECT_FALSE(ds.filtered());
  EXPECT_EQ(VisibleRows(ds).size(), 5u);
  EXPECT_EQ(changes, 1);  // only the switch that happened
  ds.RemoveChangeListener(id);
}

// The sort is stable and puts NULL first when ascending; it orders only the rows the filter
// leaves. A refused sort text leaves the previous one in place.
TEST(DatasetSort, SortTextOrdersTheVisibleRows) {
  Dataset ds = widgets_test::People();
  const struct {
    std::string sort;
    std::vector<std::size_t> rows;
  } cases[] = {
      {"", {0, 1, 2, 3, 4}},
      {"AGE", {4, 1, 0, 3, 2}},  // NULL first, ties keep their own order
      {"AGE ASC", {4, 1, 0, 3, 2}},
      {"AGE DESC", {2, 0, 3, 1, 4}},
      {"AGE DESC, SALARY ASC", {2, 3, 0, 1, 4}},
      {"name", {4, 0, 2, 1, 3}},  // Latin before Cyrillic
      {"[BORN] DESC", {1, 0, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sort);
    ds.SetSort(c.sort);
    EXPECT_EQ(VisibleRows(ds), c.rows);
  }
  ds.SetSort("AGE DESC");
  ds.SetFilter("AGE >= 30");
  ds.SetFiltered(true);
  EXPECT_EQ(VisibleRows(ds), (std::vector<std::size_t>{2, 0, 3}));
  for (const std::string bad : {"AGE UP", "AGE,,NAME", "NOPE", "AGE;NAME DESC"})
    EXPECT_THROW(ds.SetSort(bad), DbError) << bad;
  EXPECT_EQ(ds.sort(), "AGE DESC");
}

// A row being appended stays visible although it fails the filter, and it drops out once posted
// with AGE 31. The copy carries no listeners, so its post adds nothing. A listener on a dataset
// that ends receives kDestroyed.
TEST(DatasetView, RowBeingEnteredStaysVisibleAndCopiesHaveNoListeners) {
  std::vector<std::size_t> notified;  // outlives the dataset, which reports its end
  Dataset ds = widgets_test::People();
  ds.SetFilter("AGE = 30");
  ds.SetFiltered(true);
  ds.AddChangeListener([&](std::size_t row) { notified.push_back(row); });
  ds.Append();
  EXPECT_EQ(VisibleRows(ds), (std::vector<std::size_t>{0, 3, 5}));
  ds.Set("AGE", 31);
  ds.Post();
  EXPECT_EQ(VisibleRows(ds), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(notified, (std::vector<std::size_t>{Dataset::kAllRows, 5, 5}));
  Dataset copy = ds;
  copy.MoveTo(0);
  copy.Edit();
  copy.Set("AGE", 1);
  copy.Post();
  EXPECT_EQ(notified.size(), 3u);
  {
    Dataset gone = widgets_test::People();
    gone.AddChangeListener([&](std::size_t row) { notified.push_back(row); });
  }
  EXPECT_EQ(notified.back(), Dataset::kDestroyed);
}
