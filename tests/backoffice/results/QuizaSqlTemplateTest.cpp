#include <gtest/gtest.h>

#include "backoffice/results/QuizaSqlTemplate.h"

namespace {

std::vector<std::string> Template() {
  return {"select 1", " WHERE (0 = 0)", "   and (1 = 1)  ", "   AND (2 = 2)", " ORDER BY 1"};
}

TEST(QuizaSqlTemplate, MarkersAreFoundByTrimmedUpperCaseLines) {
  const auto Lines = Template();
  EXPECT_EQ(FindSqlMarkerLine(Lines, QuizaSqlMarker1), 2);
  EXPECT_EQ(FindSqlMarkerLine(Lines, QuizaSqlMarker2), 3);
  EXPECT_EQ(FindSqlMarkerLine(Lines, " AND (3 = 3)"), -1);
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
  EXPECT_EQ(Lines.size(), Template().size() + 1);
  EXPECT_EQ(Lines.back(), " ORDER BY 1");
}

TEST(QuizaSqlTemplate, MissingOrReversedMarkersChangeNothing) {
  std::vector<std::string> Reversed = {"x", " AND (2 = 2)", "y", " AND (1 = 1)"};
  const auto Before = Reversed;
  EXPECT_FALSE(ReplaceSqlBetweenMarkers(Reversed, " AND 1", QuizaSqlMarker1, QuizaSqlMarker2));
  EXPECT_EQ(Reversed, Before);
  EXPECT_EQ(GetSqlBetweenMarkers(Reversed, QuizaSqlMarker1, QuizaSqlMarker2), "");
  std::vector<std::string> OnlyOne = {" AND (1 = 1)"};
  EXPECT_FALSE(ReplaceSqlBetweenMarkers(OnlyOne, " AND 1", QuizaSqlMarker1, QuizaSqlMarker2));
}

TEST(QuizaSqlTemplate, ConditionValuesAreBoundNeverWrittenIntoTheText) {
  const std::string Hostile = "x') OR ('1'='1";
  const QuizaSqlCondition Condition =
      BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", Hostile}, "SelTestId");
  EXPECT_EQ(Condition.Text, "(QZ_Act.TEST_ID = :SelTestId0 OR QZ_Act.TEST_ID = :SelTestId1)");
  EXPECT_EQ(Condition.Text.find('\''), std::string::npos);
  ASSERT_EQ(Condition.Params.size(), 2u);
  EXPECT_EQ(Condition.Params.at("SelTestId1").AsString(), Hostile);
  EXPECT_TRUE(BuildSqlInCondition("X", {}, "P").Text.empty());
  // Same text, other value: the conditions differ, so a query is rewritten and read again.
  EXPECT_FALSE(Condition == BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", "T2"}, "SelTestId"));
  EXPECT_TRUE(Condition == BuildSqlInCondition("QZ_Act.TEST_ID", {"T1", Hostile}, "SelTestId"));
}

}  // namespace
