/*
 * Tests the SQL template helpers, which work on a query kept as a vector of lines. Two marker
 * lines are located in the query. The text between them is read or replaced. IN conditions are
 * built so that every value goes into a bound parameter and never into the SQL text. The engine
 * argument decides whether a long list becomes one JSON or separator-joined parameter or a chain
 * of bounded IN lists joined by OR.
 */
#include <gtest/gtest.h>

#include "backoffice/results/QuizaSqlTemplate.h"

namespace {

std::vector<std::string> Template() {
  // The marker lines are at indexes 2 and 3. The lower case and the padding on index 2 check that
  // matching ignores case and surrounding blanks.
  return {"select 1", " WHERE (0 = 0)", "   and (1 = 1)  ", "   AND (2 = 2)", " ORDER BY 1"};
}

TEST(QuizaSqlTemplate, MarkersAreFoundByTrimmedUpperCaseLines) {
  const auto Lines = Template();
  EXPECT_EQ(FindSqlMarkerLine(Lines, QuizaSqlMarker1), 2);
  EXPECT_EQ(FindSqlMarkerLine(Lines, QuizaSqlMarker2), 3);
  // A marker that no line matches gives -1.
  EXPECT_EQ(FindSqlMarkerLine(Lines, " AND (3 = 3)"), -1);
  // The two markers are adjacent, so the text between them is empty.
  EXPECT_EQ(GetSqlBetweenMarkers(Lines, QuizaSqlMarker1, QuizaSqlMarker2), "");
}

TEST(QuizaSqlTemplate, ReplacingTwiceLeavesOnlyTheLastCondition) {
  auto Lines = Template();
  ASSERT_TRUE(ReplaceSqlBetweenMarkers(Lines, " AND (A = :A0)\n AND (B = :B0)", QuizaSqlMarker1,
                                       QuizaSqlMarker2));
  EXPECT_EQ(GetSqlBetweenMarkers(Lines, QuizaSqlMarker1, QuizaSqlMarker2),
            " AND (A = :A0)\n AND (B = :B0)");
  ASSERT_TRUE(ReplaceSqlBetweenMarkers(Lines, " AND (C = :C0)", QuizaSqlMarker1, QuizaSqlMarker2));
  EXPECT_EQ(GetSqlBetweenMarkers(Lines, QuizaSqlMarker1, QuizaSqlMarker2), " AND (C = :C0)");
  // The second replace removes what the first one put between the markers. The vector ends up
  // exactly one line longer than the template, and the ORDER BY line after the second marker stays
  // last.
  EXPECT_EQ(Lines.size(), Template().size() + 1);
  EXPECT_EQ(Lines.back(), " ORDER BY 1");
}

TEST(QuizaSqlTemplate, MissingOrReversedMarkersChangeNothing) {
  // The second marker comes before the first here. The pair counts as missing, so the replace
  // returns false and leaves the vector untouched.
  std::vector<std::string> Reversed = {"x", " AND (2 = 2)", "y", " AND (1 = 1)"};
  const auto Before = Reversed;
  EXPECT_FALSE(ReplaceSqlBetweenMarkers(Reversed, " AND 1", QuizaSqlMarker1, QuizaSqlMarker2));
  EXPECT_EQ(Reversed, Before);
  EXPECT_EQ(GetSqlBetweenMarkers(Reversed, QuizaSqlMarker1, QuizaSqlMarker2), "");
  // With one marker absent there is nothing to replace between.
  std::vector<std::string> OnlyOne = {" AND (1 = 1)"};
  EXPECT_FALSE(ReplaceSqlBetweenMarkers(OnlyOne, " AND 1", QuizaSqlMarker1, QuizaSqlMarker2));
}

TEST(QuizaSqlTemplate, ConditionValuesAreBoundNeverWrittenIntoTheText) {
  // The quotes here would close a literal if the value were pasted into the text.
  const std::string Hostile = "x') OR ('1'='1";
  const QuizaSqlCondition Condition =
      BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", Hostile}, "SelTestId");
  // Placeholders are named after the prefix plus the item's position from 0, so the second item
  // binds as SelTestId1.
  EXPECT_EQ(Condition.Text, "(QZ_Act.TEST_ID IN (:SelTestId0, :SelTestId1))");
  EXPECT_EQ(Condition.Text.find('\''), std::string::npos);
  ASSERT_EQ(Condition.Params.size(), 2u);
  EXPECT_EQ(Condition.Params.at("SelTestId1").AsString(), Hostile);
  // An empty list gives empty text.
  EXPECT_TRUE(BuildSqlInCondition("X", {}, "P").Text.empty());
  // Same text, other value: the conditions differ, so a query is rewritten and read again.
  EXPECT_FALSE(Condition == BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", "T2"}, "SelTestId"));
  // Equality looks at the bound values as well as the text, so only an identical list compares
  // equal.
  EXPECT_TRUE(Condition == BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", Hostile}, "SelTestId"));
}

}  // namespace

namespace {

// The list holds 1201 items: P0 to P1199, plus one holding a double quote, a backslash, a newline
// and an apostrophe.
TEST(QuizaSqlTemplate, ALongListIsOneBoundValueOrBoundedInLists) {
  std::vector<std::string> Ids;
  for (int I = 0; I < 1200; ++I)
    Ids.push_back("P" + std::to_string(I));
  Ids.push_back("x\"\\\n'");
  const QuizaSqlCondition Sqlite =
      BuildSqlInCondition("C", Ids, "Sel", platform::db::Engine::SQLite);
  EXPECT_EQ(Sqlite.Text, "(C IN (SELECT value FROM json_each(:Sel)))");
  ASSERT_EQ(Sqlite.Params.size(), 1u);
  const std::string Json = Sqlite.Params.at("Sel").AsString();
  EXPECT_EQ(Json.substr(0, 12), "[\"P0\",\"P1\",\"");
  EXPECT_TRUE(Json.ends_with(",\"P1199\",\"x\\\"\\\\\\u000a'\"]")) << Json.substr(Json.size() - 30);
  // PostgreSQL splits one text at the unit separator; items that hold it go as JSON.
  const QuizaSqlCondition Split = BuildSqlInCondition("C", {Ids.begin(), Ids.begin() + 600}, "Sel",
                                                      platform::db::Engine::PostgreSQL);
  EXPECT_EQ(Split.Text, "(C = ANY (string_to_array(CAST(:Sel AS text), chr(31))))");
  EXPECT_TRUE(Split.Params.at("Sel").AsString().starts_with("P0\x1fP1\x1fP2\x1f"));
  // One item holding the separator makes PostgreSQL switch to the JSON array form.
  Ids.push_back("a\x1f");
  EXPECT_EQ(BuildSqlInCondition("C", Ids, "Sel", platform::db::Engine::PostgreSQL).Text,
            "(C IN (SELECT json_array_elements_text(CAST(:Sel AS json))))");
  Ids.pop_back();
  // Elsewhere: lists of at most QuizaSqlInChunkSize markers.
  const QuizaSqlCondition Other = BuildSqlInCondition("C", Ids, "Sel");
  EXPECT_EQ(Other.Params.size(), Ids.size());
  EXPECT_EQ(Other.Text.substr(0, 25), "(C IN (:Sel0, :Sel1, :Sel");
  EXPECT_NE(Other.Text.find(", :Sel499) OR C IN (:Sel500, "), std::string::npos);
  EXPECT_NE(Other.Text.find(", :Sel999) OR C IN (:Sel1000, "), std::string::npos);
  EXPECT_TRUE(Other.Text.ends_with(", :Sel1200))"));
}

}  // namespace
