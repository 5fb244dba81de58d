/*
 * Unit-checks the text helpers behind the filter dialog. It covers splitting a filter into the
 * base part before the first tab and the user part after it, joining the two, and building and
 * reading back one field's condition. It also checks which fields are offered, when a dataset
 * counts as filtered and how a caption is marked.
 */
#include <gtest/gtest.h>

#include "lib/widgets/NovixDataSetFilterText.h"
#include "tests/lib/widgets/TestDataSets.h"

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// The base is the trimmed text before the first tab, and the user part follows that tab, with a
// leading " AND " removed only when more text follows it; joining drops blank parts and puts a tab
// and " AND " between two, or a lone tab before a user part with no base.
TEST(FilterText, SplittingAndJoiningTheParts) {
  const struct {
    std::string text, base, user;
  } cases[] = {
      {"", "", ""},
      {" \t ", "", ""},
      {"BASE", "BASE", ""},
      {"BASE\t AND X", "BASE", "X"},
      {"\tX", "", "X"},
      {"BASE\t AND ", "BASE", " AND "},  // not longer than " AND ": kept
      {"BASE\t\t\tAGE = \t30\t", "BASE", "\t\tAGE = \t30\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetBaseFilterPart(c.text), c.base);
    EXPECT_EQ(GetUserFilterPart(c.text), c.user);
  }
  EXPECT_EQ(JoinFilterParts("", ""), "");
  EXPECT_EQ(JoinFilterParts(" ", "\t\t"), "");
  EXPECT_EQ(JoinFilterParts("BASE", " "), "BASE");
  EXPECT_EQ(JoinFilterParts("BASE", "X"), "BASE\t AND X");
  EXPECT_EQ(JoinFilterParts("", "X"), "\tX");
  EXPECT_EQ(GetUserFilterPart(JoinFilterParts("", "X")), "X");
  EXPECT_EQ(GetUserFilterPart(JoinFilterParts("B", "\t\tAGE = \t1\t")), "\t\tAGE = \t1\t");

  // Splitting on tabs keeps the empty pieces between tabs but gives none after a final tab.
  EXPECT_EQ(SplitFilterPieces("NAME LIKE \t'%ov%'\t AND AGE = \t30\t"),
            (std::vector<std::string>{"NAME LIKE ", "'%ov%'", " AND AGE = ", "30"}));
  EXPECT_EQ(SplitFilterPieces("\t\tAGE = \t30\t"),
            (std::vector<std::string>{"", "", "AGE = ", "30"}));
  EXPECT_TRUE(SplitFilterPieces("").empty());
}

// Text mode 0 matches anywhere, 1 matches the start and 2 is equality with quotes doubled; a
// number is trimmed and compared with "="; an empty text value, a text field with no mode, or a
// blank number gives no condition.
TEST(FilterText, ConditionsAndTheirReadingBack) {
  const FieldDef name{"NAME", FieldType::Text};
  const FieldDef age{"AGE", FieldType::Integer};
  EXPECT_EQ(MakeFieldFilterCondition(name, 0, "ov"), "NAME LIKE \t'%ov%'\t");
  EXPECT_EQ(MakeFieldFilterCondition(name, 1, "Iv"), "NAME LIKE \t'Iv%'\t");
  EXPECT_EQ(MakeFieldFilterCondition(name, 2, "O'Hara"), "NAME = \t'O''Hara'\t");
  EXPECT_EQ(MakeFieldFilterCondition(name, 0, ""), "");
  EXPECT_EQ(MakeFieldFilterCondition(name, std::nullopt, "x"), "");
  EXPECT_EQ(MakeFieldFilterCondition(name, 2, " a "), "NAME = \t' a '\t");  // text untrimmed
  EXPECT_EQ(MakeFieldFilterCondition(age, 0, " 30 "), "AGE = \t30\t");
  EXPECT_EQ(MakeFieldFilterCondition(age, std::nullopt, "  "), "");

  const struct {
    std::string piece;
    int mode;
    std::string value;
  } cases[] = {
      {"'%ov%'", 0, "ov"}, {"'Iv%'", 1, "Iv"}, {"'O''Hara'", 2, "O''Hara"}, {"'%%%'", 0, ""},
      {"''", 0, ""},       {"", 0, ""},        {"'*x*'", 2, "x"},           {"30", 0, "30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.piece);
    // '%v%' reads as mode 0 and 'v%' as mode 1, while 'O''Hara' and '*x*' read as 2; the value
    // loses its quotes and % or * wildcards but keeps a doubled quote.
    EXPECT_EQ(GetFilterLikeMode(c.piece), c.mode);
    EXPECT_EQ(UnquoteFilterValue(c.piece), c.value);
  }
}

TEST(FilterText, FieldsOfferedAndCaptionMark) {
  EXPECT_TRUE(IsFilterableField({"A", FieldType::Text}));
  EXPECT_TRUE(IsFilterableField({"A", FieldType::Integer}));
  EXPECT_TRUE(IsFilterableField({"A", FieldType::Float}));
  EXPECT_FALSE(IsFilterableField({"A", FieldType::DateTime}));
  EXPECT_FALSE(IsFilterableField({"A", FieldType::Other}));
  EXPECT_FALSE(IsFilterableField({"A", FieldType::Text, true, 0, FieldKind::Calculated}));
  EXPECT_FALSE(IsFilterableField({"A", FieldType::Text, true, 0, FieldKind::Lookup}));

  // The mark is appended as " (mark) " only once, removed again when filtering is off, and not
  // added for an empty mark.
  std::string caption = UpdateFilteredCaption("Staff", true, "filter");
  EXPECT_EQ(caption, "Staff (filter) ");
  EXPECT_EQ(UpdateFilteredCaption(caption, true, "filter"), caption);
  EXPECT_EQ(UpdateFilteredCaption(caption, false, "filter"), "Staff");
  EXPECT_EQ(UpdateFilteredCaption("Staff", false, "filter"), "Staff");
  EXPECT_EQ(UpdateFilteredCaption("Staff", true, ""), "Staff");

  platform::db::Dataset ds = widgets_test::People();
  EXPECT_FALSE(IsDataSetFiltered(ds));
  ds.SetFilter("AGE = 1");
  EXPECT_TRUE(IsDataSetFiltered(ds));  // filtering need not be on
  // A filter with no user part counts as filtered but not as user-filtered.
  EXPECT_FALSE(IsQueryUserFiltered(ds));
  ds.SetFilter(JoinFilterParts("AGE = 1", "NAME = \t'x'\t"));
  EXPECT_TRUE(IsQueryUserFiltered(ds));
}
