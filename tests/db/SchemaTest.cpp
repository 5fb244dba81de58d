/*
 * Schema tests run once per database engine and check tables, views, catalogue rows, column
 * widths, keys, date-time text and foreign keys. Each test fills rows through the fixture helpers:
 * Act adds an act, and Plan adds a plan with its employees and tests. It then compares what a view
 * or table returns, as a set of text rows from Rows. Because Rows builds a set, row order and
 * duplicate rows never affect a comparison.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <tuple>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

// Now plus whole days (and seconds), in local time.
DateTime Shifted(int days, int seconds = 0) {
  // The day count is multiplied as a long, so large shifts do not overflow int arithmetic before
  // the seconds are added.
  const std::time_t t = std::time(nullptr) + days * 86400L + seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

class DbSchema : public quiza_test::ConnectedDatabaseTest {
 protected:
  // Every act gets a duration of 60 and a content version of "V" plus its id, so a view row shows
  // which act it came from; the insert must touch exactly one row.
  void Act(const std::string& person, const std::string& test, int id, DateTime when) {
    Query q(*c_,
            "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
            "Test_ContentVer) values (?, ?, ?, ?, ?, ?)");
    q.SetParams({person, test, id, when, 60, "V" + std::to_string(id)});
    ASSERT_EQ(q.Execute(), 1);
  }

  // The results of these inserts are not checked; a failed insert surfaces only through the views
  // the test reads afterwards.
  void Plan(int id, DateTime from, DateTime to, std::vector<std::string> persons,
            std::vector<std::string> tests) {
    Query q(*c_,
            "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
            "values (?, ?, ?, ?)");
    q.SetParams({id, from, to, "План " + std::to_string(id)});
    q.Execute();
    for (const auto& p : persons) {
      Query m(*c_, "insert into QZ_PlanPerson (Plan_Id, Person_Id) values (?, ?)");
      m.SetParams({id, p});
      m.Execute();
    }
    for (const auto& t : tests) {
      Query m(*c_, "insert into QZ_PlanTest (Plan_Id, Test_Id) values (?, ?)");
      m.SetParams({id, t});
      m.Execute();
    }
  }

  // Rows of a query as tuples of texts.
  std::set<std::vector<std::string>> Rows(const std::string& sql,
                                          const std::vector<std::string>& columns) {
    // Each column is read with AsString, so numbers and date-times are compared in the engine's
    // text form.
    std::set<std::vector<std::string>> rows;
    Dataset ds = Query(*c_, sql).Open();
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::vector<std::string> row;
      for (const auto& col : columns)
        row.push_back(ds.AsString(col));
      rows.insert(row);
    }
    return rows;
  }
};

}  // namespace

TEST_P(DbSchema, EveryTableAndViewHasTheColumnsTheProgramsUse) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> objects = {
      {"QZ_Person",
       {"Person_Id", "Person_TNum", "Person_FullName", "Person_Dep", "Person_WPos", "Person_BDate",
        "Person_Gender", "Person_Grade", "Person_Status", "Person_EMail", "Person_Notes"}},
      {"QZ_PersonAuth",
       {"Person_Id", "PersonAuth_Code", "PersonAuth_Password", "PersonAuth_XEmail",
        "PersonAuth_Notes"}},
      {"QZ_PDep", {"Person_Dep", "PersonDep_Name"}},
      {"QZ_PWPos", {"Person_WPos", "PersonWPos_Name"}},
      {"QZ_PGender", {"Person_Gender", "PersonGender_Name"}},
      {"QZ_PGrade", {"Person_Grade", "PersonGrade_Name"}},
      {"QZ_PStatus", {"Person_Status", "PersonStatus_Name"}},
      {"QZ_Plan", {"Plan_Id", "Plan_FromDateTime", "Plan_ToDateTime", "Plan_Text"}},
      {"QZ_PlanPerson", {"Plan_Id", "Person_Id"}},
      {"QZ_PlanTest", {"Plan_Id", "Test_Id"}},
      {"QZ_MailMess",
       {"MailMess_DateTime", "MailMess_SubId", "MailMess_Model", "MailMess_PassCode",
        "MailMess_PassDateTime", "Person_Id", "Test_Id", "Plan_Id"}},
      {"QZ_MailMessModel", {"MailMess_Model", "MailMessModel_Desc"}},
      {"QZ_MailMessPassCode", {"MailMess_PassCode", "MAILMESSPASSCODE_DESC"}},
      {"QZ_Act",
       {"Person_Id", "Test_Id", "Act_Id", "Act_DateTime", "Act_Duration", "Test_ContentVer"}},
      {"QZ_ActResult",
       {"Person_Id", "Test_Id", "Act_Id", "TestRating_Id", "ActRating_Value", "ActRating_MinValue",
        "ActRating_MaxValue"}},
      {"QZ_ActStep", {"Person_Id", "Test_Id", "Act_Id", "TestStep_Id", "TestStep_Duration"}},
      {"QZ_ActStepAnswer", {"Person_Id", "Test_Id", "Act_Id", "TestStep_Id", "TestStepAnswer_Id"}},
      {"QZ_A_Ver", {"A_Ver_Schema"}},
      {"QZ_ActLast",
       {"Person_Id", "Test_Id", "Act_Id", "Act_DateTime", "Act_Duration", "Test_ContentVer"}},
      {"QZ_PlanWait", {"Plan_Id", "Person_Id", "Test_Id"}},
      {"QZ_PlanAct",
       {"Plan_Id", "Person_Id", "Test_Id", "Act_Id", "Act_DateTime", "Act_Duration",
        "Test_ContentVer"}},
      {"QZ_PersonPlanWait", {"Person_Id", "Test_Id", "Plan_Id", "Plan_ToDateTime"}},
  };
  for (const auto& [name, columns] : objects) {
    SCOPED_TRACE(name);
    // The condition 1 = 0 returns no rows but still gives the field list, so views with joins are
    // checked without computing any row.
    Dataset ds = Query(*c_, "select * from " + name + " where 1 = 0").Open();
    for (const auto& col : columns)
      EXPECT_TRUE(ds.FindField(col).has_value()) << col;
  }
  Dataset ver = Query(*c_, "select * from QZ_A_Ver").Open();
  // The single version row must report schema 1, and none of the listed option columns may exist
  // in it.
  EXPECT_EQ(ver.AsInteger("A_Ver_Schema"), 1);
  for (const char* option : {"A_Opt_EV_Person_RO", "A_Opt_EV_PDep_RO", "A_Opt_EV_PWPos_RO"})
    EXPECT_FALSE(ver.FindField(option).has_value()) << option;
}

TEST_P(DbSchema, CatalogueRows) {
  EXPECT_EQ(Rows("select * from QZ_MailMessModel", {"MailMess_Model"}),
            (std::set<std::vector<std::string>>{{"11"}, {"21"}}));
  EXPECT_EQ(Rows("select * from QZ_MailMessPassCode", {"MailMess_PassCode"}),
            (std::set<std::vector<std::string>>{{"0"}, {"1"}, {"9"}}));
  EXPECT_EQ(Rows("select * from QZ_PGender", {"Person_Gender"}),
            (std::set<std::vector<std::string>>{{"F"}, {"M"}}));
  // Field 1 is the second column, taken here as the name; every row of these catalogues must have
  // a non-empty one.
  for (const char* table : {"QZ_PGrade", "QZ_PStatus", "QZ_MailMessModel"}) {
    Dataset ds = Query(*c_, std::string("select * from ") + table).Open();
    EXPECT_FALSE(ds.IsEmpty()) << table;
    for (ds.First(); !ds.Eof(); ds.Next())
      EXPECT_NE(ds.Get(1).AsString(), "") << table;
  }
}

TEST_P(DbSchema, TextsLongerThanTheirColumnAreRefusedByBothEngines) {
  // Widths count characters: ten Cyrillic letters fit a column of ten.
  const std::string tenCyrillic = "ЙЦУКЕНГШЩЗ";
  const std::string test32(32, 'F');
  struct Case {
    std::string personId;
    std::string testId;
    bool fits;
  };
  const std::vector<Case> cases = {
      {tenCyrillic, test32, true},
      {tenCyrillic + "Х", test32, false},
      {"P1", test32 + "0", false},
  };
  // Each case uses a new act id, so a fitting row never blocks a later case with a duplicate key
  // and only the width decides the outcome.
  int actId = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.personId + "/" + c.testId);
    Query q(*c_,
            "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime) values (?, ?, ?, ?)");
    q.SetParams({c.personId, c.testId, ++actId, DateTime{2026, 5, 6, 7, 8, 9}});
    if (c.fits)
      EXPECT_EQ(q.Execute(), 1);
    else
      EXPECT_THROW(q.Execute(), DbError);
  }
  // Without a where clause, every status row would get the 101-character name; the engine must
  // refuse the whole statement.
  Query grade(*c_, "update QZ_PStatus set PersonStatus_Name = ?");
  grade.SetParam(0, std::string(101, 'x'));
  EXPECT_THROW(grade.Execute(), DbError);
}

// Binding a null key must fail, which shows the key is neither generated nor optional. The value
// 77 must then insert exactly one row, and the key column must read back as an integer.
TEST_P(DbSchema, IntegerKeysAreNeitherNumberedByTheDatabaseNorLeftEmpty) {
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"QZ_Plan",
       "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime) "
       "values (?, '2026-01-01 00:00:00', '2026-02-01 00:00:00')"},
      {"QZ_PGrade", "insert into QZ_PGrade (Person_Grade, PersonGrade_Name) values (?, 'x')"},
      {"QZ_A_Ver", "insert into QZ_A_Ver (A_Ver_Schema) values (?)"},
      {"QZ_MailMessModel", "insert into QZ_MailMessModel (MailMess_Model) values (?)"},
      {"QZ_MailMessPassCode", "insert into QZ_MailMessPassCode (MailMess_PassCode) values (?)"},
  };
  for (const auto& [table, insert] : keys) {
    SCOPED_TRACE(table);
    Query q(*c_, insert);
    q.SetParam(0, Value());
    EXPECT_THROW(q.Execute(), DbError);
    q.SetParam(0, 77);
    EXPECT_EQ(q.Execute(), 1);
    Dataset ds = Query(*c_, "select * from " + table).Open();
    EXPECT_EQ(ds.fields()[0].type, FieldType::Integer);
  }
}

TEST_P(DbSchema, BoundDateTimesMatchTheirLiteralText) {
  // The letter list and the send dialog find a notice by its time written as a literal.
  Query q(*c_,
          "insert into QZ_MailMess (MailMess_DateTime, MailMess_SubId, MailMess_Model, "
          "Person_Id) values (?, ?, ?, ?)");
  // The time is bound as a DateTime, but the update below finds the row by a literal string, so
  // the stored form must equal that text to the second.
  q.SetParams({DateTime{2026, 5, 6, 7, 8, 9}, 17, 11, "P1"});
  ASSERT_EQ(q.Execute(), 1);
  EXPECT_EQ(Query(*c_,
                  "update QZ_MailMess set MailMess_PassCode=1,"
                  "MailMess_PassDateTime='2026-05-06 07:09:00' "
                  "where MailMess_DateTime = '2026-05-06 07:08:09' and MailMess_SubId = 17")
                .Execute(),
            1);
  EXPECT_EQ(Rows("select * from QZ_MailMess where MailMess_PassDateTime > MailMess_DateTime",
                 {"MailMess_PassCode", "MailMess_PassDateTime"}),
            (std::set<std::vector<std::string>>{{"1", "2026-05-06 07:09:00"}}));
  // In SQLite the value is text, and the "|" marks where it ends, so any fraction or extra suffix
  // after the seconds would show.
  if (GetParam() == DbEngine::SQLite) {
    EXPECT_EQ(Rows("select MailMess_DateTime || '|' as T from QZ_MailMess", {"T"}),
              (std::set<std::vector<std::string>>{{"2026-05-06 07:08:09|"}}));
  }
}

TEST_P(DbSchema, ActRowsNeedTheirActAndDeleteWithIt) {
  Query orphan(*c_,
               "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
               "ActRating_Value) values ('P', 'T', 1, 'R', 5)");
  // A result without its act is refused by the foreign key; the same insert succeeds once the act
  // exists.
  EXPECT_THROW(orphan.Execute(), DbError);
  Act("P", "T", 1, Shifted(0));
  EXPECT_EQ(orphan.Execute(), 1);
  EXPECT_EQ(Query(*c_, "delete from QZ_Act").Execute(), 1);
  // Deleting the act must also remove its result row.
  EXPECT_TRUE(Query(*c_, "select * from QZ_ActResult").Open().IsEmpty());
}

TEST_P(DbSchema, ActLastHoldsTheHighestActOfEachEmployeeAndTest) {
  // Acts 2 and 3 share the same second, so the view cannot choose between them by time.
  const DateTime sameSecond{2026, 3, 1, 10, 0, 0};
  Act("P1", "T1", 1, DateTime{2026, 2, 1, 9, 0, 0});
  Act("P1", "T1", 2, sameSecond);
  Act("P1", "T1", 3, sameSecond);
  Act("P1", "T2", 1, DateTime{2026, 1, 1, 0, 0, 0});
  Act("P2", "T1", 7, DateTime{2025, 1, 1, 0, 0, 0});
  Act("P2", "T1", 4, DateTime{2027, 1, 1, 0, 0, 0});  // a lower number, though later
  // The winner is the highest Act_Id per employee and test, not the latest time. For P2/T1, act 7
  // from 2025 beats act 4 from 2027.
  EXPECT_EQ(Rows("select * from QZ_ActLast",
                 {"Person_Id", "Test_Id", "Act_Id", "Test_ContentVer", "Act_DateTime"}),
            (std::set<std::vector<std::string>>{
                {"P1", "T1", "3", "V3", "2026-03-01 10:00:00"},
                {"P1", "T2", "1", "V1", "2026-01-01 00:00:00"},
                {"P2", "T1", "7", "V7", "2025-01-01 00:00:00"},
            }));
}

TEST_P(DbSchema, PlanViewsFollowPlansMembersAndActs) {
  // The from and to values are computed once and reused, because separate Shifted calls could land
  // a second apart. The act placed "on plan 1's first second" must equal from exactly.
  const DateTime from = Shifted(-10);
  const DateTime to = Shifted(10);
  Plan(1, from, to, {"P1", "P2"}, {"T1", "T2"});
  Plan(2, Shifted(-30), Shifted(-1), {"P1"}, {"T1", "T3"});  // ended
  Plan(3, Shifted(-5), Shifted(20), {"P1"}, {"T1"});         // overlaps plan 1
  Act("P1", "T1", 1, Shifted(-2));                           // counts for plans 1 and 3
  Act("P2", "T1", 1, Shifted(-11));                          // before plan 1: P2/T1 still waits
  Act("P2", "T2", 1, from);                                  // on plan 1's first second
  const DateTime early = Shifted(-40);
  Act("P1", "T3", 1, early);  // before the ended plan 2

  // The act at -2 days counts for plans 1 and 3, and also for plan 2, which runs from -30 to -1
  // days. The act at -40 days lies before plan 2 and counts for no plan.
  EXPECT_EQ(Rows("select * from QZ_PlanAct", {"Plan_Id", "Person_Id", "Test_Id", "Act_Id"}),
            (std::set<std::vector<std::string>>{{"1", "P1", "T1", "1"},
                                                {"1", "P2", "T2", "1"},
                                                {"2", "P1", "T1", "1"},
                                                {"3", "P1", "T1", "1"}}));
  // Only plans still running have waiting pairs. Plan 2 has ended, so P1/T3 is not listed, and
  // plan 3's only pair is covered by the act at -2 days.
  EXPECT_EQ(Rows("select * from QZ_PlanWait", {"Plan_Id", "Person_Id", "Test_Id"}),
            (std::set<std::vector<std::string>>{{"1", "P1", "T2"}, {"1", "P2", "T1"}}));
  EXPECT_EQ(Rows("select * from QZ_PersonPlanWait where Person_Id = 'P2'",
                 {"Person_Id", "Test_Id", "Plan_Id", "Plan_ToDateTime"}),
            (std::set<std::vector<std::string>>{{"P2", "T1", "1", to.ToString()}}));

  // Widening an ended plan into the future makes its open pairs wait again.
  Query widen(*c_, "update QZ_Plan set Plan_ToDateTime = ? where Plan_Id = 2");
  // After the change plan 2 runs from -30 to +3 days. P1/T1 is already covered by the act at -2
  // days, so only P1/T3 waits.
  widen.SetParam(0, Shifted(3));
  EXPECT_EQ(widen.Execute(), 1);
  EXPECT_EQ(Rows("select * from QZ_PlanWait where Plan_Id = 2", {"Person_Id", "Test_Id"}),
            (std::set<std::vector<std::string>>{{"P1", "T3"}}));
  // A range of one second, both ends included, holds the act of that second.
  Query exact(*c_,
              "update QZ_Plan set Plan_FromDateTime = :T, Plan_ToDateTime = :T where Plan_Id = 2");
  // The named parameter T is bound once and used for both ends. Both ends become the -40-day
  // second, so only P1/T3's act at that moment falls inside the plan.
  exact.SetParam("T", early);
  exact.Execute();
  EXPECT_EQ(Rows("select * from QZ_PlanAct where Plan_Id = 2", {"Person_Id", "Test_Id"}),
            (std::set<std::vector<std::string>>{{"P1", "T3"}}));
}

// Each test above runs once for every engine that AllDbEngines yields, named by DbEngineParamName.
INSTANTIATE_TEST_SUITE_P(Db, DbSchema, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());
