/*
 * Tests the field orderings. TZCustomDataSourceOrdering keeps a list of field and order items that
 * ReversiveSort cycles through ascending, descending and none. TZADODataSourceOrdering turns those
 * items into the sort text of the dataset set as its Query, but only while it is active. A lookup
 * field sorts by its key fields, while calculated and unordered items add nothing. A parameterised
 * test checks, on each database engine, that fetched rows come back sorted and return to fetch
 * order once the sort is cleared.
 */
#include <gtest/gtest.h>

#include "lib/widgets/ZADODataSourceOrdering.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/lib/widgets/TestDataSets.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;

namespace {

// The last argument of PAIR_L is the key list "K1;K2", which GetVeritableFieldName returns in
// place of the lookup's name; CALC_C is calculated.
Dataset KeyedDataset() {
  return Dataset({{"NAME", FieldType::Text},
                  {"K1", FieldType::Integer},
                  {"K2", FieldType::Text},
                  {"PAIR_L", FieldType::Text, true, 0, FieldKind::Lookup, {}, 0, true, "K1;K2"},
                  {"CALC_C", FieldType::Text, true, 0, FieldKind::Calculated}});
}

}  // namespace

TEST(ZCustomDataSourceOrdering, ItemsCycleAndReplaceEachOther) {
  TZCustomDataSourceOrdering ordering;
  EXPECT_EQ(ordering.GetSortOrder("A"), FieldOrderNone);
  EXPECT_EQ(ordering.GetNextSortOrder("A"), FieldOrderAscending);
  // From none, three reversals give ascending, descending and none again, and at none the item is
  // dropped, leaving the list empty.
  const TFieldOrderType cycle[] = {FieldOrderAscending, FieldOrderDescending, FieldOrderNone};
  for (TFieldOrderType expected : cycle) {
    ordering.ReversiveSort("A");
    EXPECT_EQ(ordering.GetSortOrder("A"), expected);
  }
  EXPECT_TRUE(ordering.Items().empty());

  // Reversing B after A leaves only B: a reversed field replaces the list rather than joining it.
  ordering.ReversiveSort("A");
  ordering.ReversiveSort("B");
  ASSERT_EQ(ordering.Items().size(), 1u);
  EXPECT_EQ(ordering.Items()[0].FieldName, "B");

  // FoundItem leaves index as it was when no name matches, which the 99 shows.
  std::size_t index = 99;
  EXPECT_FALSE(ordering.FoundItem("b", index));  // letter case counts
  EXPECT_EQ(index, 99u);
  EXPECT_TRUE(ordering.FoundItem("B", index));
  EXPECT_EQ(index, 0u);
  ordering.SortBy("C", FieldOrderNone);  // nothing to remove, nothing added
  EXPECT_EQ(ordering.Items().size(), 1u);
}

TEST(ZADODataSourceOrdering, SortTextFromTheItems) {
  Dataset ds = KeyedDataset();
  TZADODataSourceOrdering ordering;
  ordering.Query = &ds;
  EXPECT_EQ(ordering.GetVeritableFieldName("PAIR_L"), "K1;K2");
  EXPECT_EQ(ordering.GetVeritableFieldName("pair_l"), "pair_l");  // exact names only
  EXPECT_EQ(ordering.GetVeritableFieldName("NAME"), "NAME");

  // Items change while the ordering is inactive, but the dataset's sort text is written only after
  // SetActive(true).
  ordering.SortBy("NAME", FieldOrderAscending);
  EXPECT_EQ(ds.sort(), "");  // inactive: no sort
  ordering.SetActive(true);
  EXPECT_EQ(ds.sort(), "NAME ASC");
  ordering.SortBy("PAIR_L", FieldOrderDescending);
  // A lookup item is spread over each of its key fields, each one taking the item's direction.
  EXPECT_EQ(ds.sort(), "K1 DESC,K2 DESC");
  ordering.SetItems({{"NAME", FieldOrderDescending},
                     {"CALC_C", FieldOrderAscending},
                     {"K2", FieldOrderNone},
                     {"PAIR_L", FieldOrderAscending}});
  ordering.UpdateQuery();
  // Traced: NAME gives NAME DESC, CALC_C is skipped as calculated, K2 has no order, and PAIR_L
  // ascending gives K1 ASC,K2 ASC.
  EXPECT_EQ(ds.sort(), "NAME DESC,K1 ASC,K2 ASC");  // calculated and unordered items add nothing
  ordering.SortBy("CALC_C", FieldOrderDescending);
  EXPECT_EQ(ds.sort(), "NAME DESC,K1 ASC,K2 ASC");
  ordering.SetActive(false);
  EXPECT_EQ(ds.sort(), "");

  ordering.SetActive(true);
  EXPECT_THROW(ordering.SortBy("MISSING", FieldOrderAscending), DbError);

  TZADODataSourceOrdering unbound;
  // With no Query set, ReversiveSort raises a runtime_error with this exact text, after the item
  // list has already changed, as the last check shows.
  try {
    unbound.ReversiveSort("NAME");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ошибка сортировки (TADOQuery is nul)");
  }
  EXPECT_EQ(unbound.GetSortOrder("NAME"), FieldOrderAscending);  // the list already changed
}

class OrderingOnQuery : public ::testing::TestWithParam<quiza_test::DbEngine> {};

TEST_P(OrderingOnQuery, SortsTheFetchedRowsAndGivesTheirOrderBack) {
  quiza_test::TestDatabase db(GetParam());
  auto c = db.Connect();
  Query insert(*c, "insert into QZ_PDep (Person_Dep, PersonDep_Name) values (?, ?)");
  // The rows are inserted out of code order, and the names mix upper- and lower-case first
  // letters, so each sort step gives a distinct order.
  const char* rows[][2] = {{"D2", "Склад"}, {"D1", "бухгалтерия"}, {"D3", "Администрация"}};
  for (const auto& row : rows) {
    insert.SetParams({row[0], row[1]});
    insert.Execute();
  }
  // Ordered by code as D1, D2, D3, the fetch order is бухгалтерия, Склад, Администрация, which
  // comes back when the third reversal clears the sort.
  Query select(*c, "select Person_Dep, PersonDep_Name from QZ_PDep order by Person_Dep");
  Dataset staff = select.Open();
  // Reads column 1 in the order VisibleRows gives, which is where the sort text shows.
  auto names = [&] {
    std::vector<std::string> shown;
    for (std::size_t row : VisibleRows(staff))
      shown.push_back(staff.ValueAt(row, 1).AsString());
    return shown;
  };
  TZADODataSourceOrdering ordering;
  ordering.Query = &staff;
  ordering.SetActive(true);
  ordering.ReversiveSort("PersonDep_Name");
  // The expected order ignores letter case: by code point the lower-case б would sort after Склад.
  EXPECT_EQ(names(), (std::vector<std::string>{"Администрация", "бухгалтерия", "Склад"}));
  ordering.ReversiveSort("PersonDep_Name");
  EXPECT_EQ(names(), (std::vector<std::string>{"Склад", "бухгалтерия", "Администрация"}));
  ordering.ReversiveSort("PersonDep_Name");
  EXPECT_EQ(names(), (std::vector<std::string>{"бухгалтерия", "Склад", "Администрация"}));
}

// The query test runs once for each engine that AllDbEngines lists.
INSTANTIATE_TEST_SUITE_P(Db, OrderingOnQuery, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
