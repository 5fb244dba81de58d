#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/DbError.h"

using namespace platform::db;

namespace {

Dataset People() {
  Dataset ds({{"Person_Id", FieldType::Text, false, 10},
              {"Age", FieldType::Integer},
              {"Full_C", FieldType::Text, true, 20, FieldKind::Calculated}});
  for (auto [id, age] : {std::pair{"a", 30}, std::pair{"b", 40}}) {
    ds.Append();
    ds.Set("person_id", id);
    ds.Set("AGE", age);
    ds.Post();
  }
  return ds;
}

}  // namespace

TEST(DbDataset, NavigationAndLookupIgnoringCase) {
  Dataset ds = People();
  EXPECT_EQ(ds.RecordCount(), 2u);
  EXPECT_EQ(ds.FieldIndex("PERSON_ID"), 0u);
  EXPECT_FALSE(ds.FindField("nope").has_value());
  EXPECT_THROW(ds.FieldIndex("nope"), DbError);
  std::vector<std::string> seen;
  for (ds.First(); !ds.Eof(); ds.Next())
    seen.push_back(ds.AsString("Person_Id"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ds.AsString("Person_Id"), "b");  // Eof keeps the last row current
  ds.Last();
  ds.Prior();
  EXPECT_EQ(ds.AsInteger("Age"), 30);
  EXPECT_TRUE(ds.IsNull("Full_C"));

  Dataset empty({{"X", FieldType::Integer}});
  empty.First();
  EXPECT_TRUE(empty.Eof());
  EXPECT_THROW(empty.Get("X"), DbError);
}

TEST(DbDataset, EditPostCancelAndBrowseProtection) {
  Dataset ds = People();
  ds.First();
  EXPECT_THROW(ds.Set("Age", 1), DbError);
  ds.Edit();
  ds.Set("Age", 31);
  ds.Cancel();
  EXPECT_EQ(ds.AsInteger("Age"), 30);
  ds.Edit();
  ds.Set("Age", 32);
  ds.Post();
  EXPECT_EQ(ds.AsInteger("Age"), 32);
  ds.Append();
  EXPECT_EQ(ds.state(), DatasetState::Insert);
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 2u);
  ds.First();
  ds.Delete();
  EXPECT_EQ(ds.AsString("Person_Id"), "b");
  // Deleting a row being entered drops that row only.
  ds.Append();
  ds.Set("Person_Id", "c");
  ds.Delete();
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  ASSERT_EQ(ds.RecordCount(), 1u);
  EXPECT_EQ(ds.AsString("Person_Id"), "b");
  // An edited row is deleted with its changes.
  ds.Edit();
  ds.Set("Person_Id", "z");
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
}

// Rows on either side of a page's end: deleting shifts the later rows across the page boundary,
// a field added later holds NULL in every row, and the rows move to another dataset whole.
TEST(DbDataset, RowsAcrossPagesKeepTheirValues) {
  const std::size_t count = 2 * Dataset::kPageRows + 3;
  Dataset ds({{"N", FieldType::Integer}, {"T", FieldType::Text}});
  for (std::size_t k = 0; k < count; ++k)
    ds.AppendRow({static_cast<long long>(k), "row " + std::to_string(k) + " of many rows"});
  const auto expectRows = [](const Dataset& rows, std::vector<long long> numbers) {
    ASSERT_EQ(rows.RecordCount(), numbers.size());
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      ASSERT_EQ(rows.ValueAt(k, 0).AsInteger(), numbers[k]) << k;
      ASSERT_EQ(rows.ValueAt(k, 1).AsString(),
                "row " + std::to_string(numbers[k]) + " of many rows");
    }
  };
  std::vector<long long> numbers;
  for (std::size_t k = 0; k < count; ++k)
    numbers.push_back(static_cast<long long>(k));
  for (const std::size_t at :
       {count - 1, Dataset::kPageRows, Dataset::kPageRows - 1, std::size_t{0}}) {
    SCOPED_TRACE(at);
    ds.MoveTo(at);
    ds.Delete();
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(at));
    expectRows(ds, numbers);
  }
  ds.Last();
  ds.Append();
  ds.Set("N", 7);
  ds.Cancel();
  expectRows(ds, numbers);
  ds.AddField({"Later", FieldType::Text});
  expectRows(ds, numbers);
  for (std::size_t k = 0; k < ds.RecordCount(); ++k)
    ASSERT_TRUE(ds.ValueAt(k, 2).IsNull());
  Dataset moved({{"N", FieldType::Integer}, {"T", FieldType::Text}, {"Later", FieldType::Text}});
  moved.TakeRowsFrom(ds);
  EXPECT_TRUE(ds.IsEmpty());
  expectRows(moved, numbers);
  EXPECT_EQ(moved.AsInteger("N"), numbers.front());
}

// A fetch's rows of any width: the first rows one at a time (the first page grows with them),
// then whole pages handed over, the first of them ending where the dataset's first page ends.
// Pages of the widths around a huge page's size are mapped in either kind of page.
TEST(DbDataset, WideRowsFromAFetchKeepTheirValuesAcrossPages) {
  for (const std::size_t width : {1u, 2u, 16u, 23u, 24u, 27u, 33u, 48u}) {
    SCOPED_TRACE(width);
    std::vector<FieldDef> fields;
    for (std::size_t f = 0; f < width; ++f)
      fields.push_back({"F" + std::to_string(f), FieldType::Integer});
    Dataset ds(fields);
    const auto value = [width](std::size_t row, std::size_t field) {
      return static_cast<long long>(row * width + field);
    };
    constexpr std::size_t first = 700;  // past the heap's sizes at the wider rows
    for (std::size_t r = 0; r < first; ++r) {
      const std::span<Value> row = ds.AppendNullRow();
      for (std::size_t f = 0; f < width; ++f)
        row[f] = Value(value(r, f));
    }
    std::size_t next = first;
    for (const std::size_t rows :
         {Dataset::kPageRows - first, Dataset::kPageRows, std::size_t{5}}) {
      Dataset::Page page(rows * width);
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t f = 0; f < width; ++f)
          page[r * width + f] = Value(value(next + r, f));
      ds.AppendRows(std::move(page));
      next += rows;
    }
    ASSERT_EQ(ds.RecordCount(), next);
    for (std::size_t r = 0; r < next; ++r)
      for (std::size_t f = 0; f < width; ++f)
        ASSERT_EQ(ds.ValueAt(r, f).AsInteger(), value(r, f)) << r << " " << f;
  }
}

TEST(DbDataset, CalculatedFieldsRunForEveryRowAndOnPost) {
  Dataset ds = People();
  int calls = 0;
  ds.SetOnCalcFields([&](Dataset& d) {
    ++calls;
    d.Set("Full_C", d.AsString("Person_Id") + ":" + d.AsString("Age"));
  });
  EXPECT_EQ(calls, 2);
  ds.First();
  EXPECT_EQ(ds.AsString("Full_C"), "a:30");
  ds.Edit();
  ds.Set("Age", 33);
  ds.Post();
  EXPECT_EQ(ds.AsString("Full_C"), "a:33");
  // A failing handler leaves the current row where it was.
  ds.Last();
  EXPECT_THROW(ds.SetOnCalcFields([](Dataset& d) {
    if (d.RecNo() == 0)
      throw DbError("calc failed");
  }),
               DbError);
  EXPECT_EQ(ds.RecNo(), 1u);
  ds.SetOnCalcFields(nullptr);
  ds.AddField({"Late", FieldType::Text});
  EXPECT_TRUE(ds.IsNull("Late"));
  EXPECT_THROW(ds.AddField({"late", FieldType::Text}), DbError);
}
