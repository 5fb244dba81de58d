// A plan's notices and numbers on both databases: all of a plan's new notices in one transaction,
// and keys that two back offices working at once never both take.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "../BackOfficeTestSupport.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailQueue.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"
#include "tests/backoffice/plans/PlansTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using platform::db::Connection;
using platform::db::DateTime;
using platform::db::Query;
using platform::db::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

class PlanNotices : public plans_test::PlanDatabase {
 protected:
  long Count(const std::string& Sql) {
    const platform::db::Dataset R = Query(QuizaMainDataModule->MainConnection, Sql).Open();
    return static_cast<long>(R.ValueAt(0, 0).AsInteger());
  }
  // Another back office: its own connection, in a transaction that takes the write lock of the
  // table as the program does, adds a row and commits a moment later, from another thread.
  std::future<void> OtherBackOfficeInserts(const std::string& Table, const std::string& Sql,
                                           std::vector<Value> Params,
                                           std::promise<void>& Inserted) {
    return std::async(std::launch::async, [this, Table, Sql, Params, &Inserted] {
      std::unique_ptr<Connection> Other = Db->Connect();
      Other->BeginTransaction();
      if (Other->engine() == platform::db::Engine::PostgreSQL)
        Other->ExecuteDirect("LOCK TABLE " + Table + " IN SHARE ROW EXCLUSIVE MODE");
      Query Insert(*Other, Sql);
      Insert.SetParams(Params);
      Insert.Execute();
      Inserted.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Other->Commit();
    });
  }
};

Pairs ManyPairs(int Persons, int Tests) {
  Pairs Out;
  for (int T = 0; T < Tests; ++T)
    for (int P = 0; P < Persons; ++P)
      Out.emplace_back("T" + std::to_string(T), "P" + std::to_string(P));
  return Out;
}

TEST_P(PlanNotices, AFailureMidwayQueuesNoneOfThePlansNotices) {
  Pairs All = ManyPairs(150, 2);
  // The 250th notice cannot be stored: its employee id is longer than the column.
  All.insert(All.begin() + 250, {"T0", "P1234567890X"});
  EXPECT_ANY_THROW(QueuePlanMails(7, All));
  EXPECT_EQ(Count("select COUNT(*) from QZ_MailMess"), 0);

  All.erase(All.begin() + 250);
  QueuePlanMails(7, All);
  EXPECT_EQ(Count("select COUNT(*) from QZ_MailMess where Plan_Id = 7 and MailMess_Model = 21"),
            300);
  // Waiting notices are not queued again; the keys are all distinct.
  QueuePlanMails(7, ManyPairs(160, 2));
  EXPECT_EQ(Count("select COUNT(*) from QZ_MailMess"), 320);
  EXPECT_EQ(Count("select COUNT(*) from (select distinct MailMess_DateTime, MailMess_SubId "
                  "from QZ_MailMess) k"),
            320);
}

TEST_P(PlanNotices, BulkNoticesLeaveSQLiteWithPlannerStatistics) {
  if (GetParam() == quiza_test::DbEngine::PostgreSQL)
    GTEST_SKIP() << "PostgreSQL gathers its statistics itself (autovacuum)";
  QueuePlanMails(3, ManyPairs(200, 1));
  EXPECT_GT(Count("select COUNT(*) from sqlite_stat1 where tbl = 'QZ_MailMess'"), 0);
}

TEST_P(PlanNotices, TwoBackOfficesNeverTakeTheSameLetterKey) {
  // Both draw the same pseudo-random number; the other one stores it first, within the second.
  std::srand(11);
  const int SubId = std::rand() % 32768;
  std::srand(11);
  while (std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
                 .count() %
             1000 >
         100)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::promise<void> Inserted;
  std::future<void> Other = OtherBackOfficeInserts(
      "QZ_MailMess",
      "insert into QZ_MailMess (MailMess_DateTime, MailMess_SubId, MailMess_Model, "
      "MailMess_PassCode, Person_Id) values (?, ?, 11, 0, 'P9')",
      {DateTime::Now(), SubId}, Inserted);
  Inserted.get_future().wait();
  EXPECT_NO_THROW(QueuePlanMail("P1", "T1", 5));
  Other.get();
  EXPECT_EQ(Count("select COUNT(*) from QZ_MailMess"), 2);
}

TEST_P(PlanNotices, TwoBackOfficesNeverGiveOutTheSamePlanNumber) {
  TQuizaPlanDataModule Module;
  Module.OpenPlanGrid();
  std::promise<void> Inserted;
  std::future<void> Other = OtherBackOfficeInserts(
      "QZ_Plan",
      "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) values (1, "
      "?, ?, 'other')",
      {DateTime::Now(), DateTime::Now()}, Inserted);
  Inserted.get_future().wait();
  Module.InsertPlan();
  Module.PlanGridDataSet.Set("PLAN_TEXT", "mine");
  EXPECT_NO_THROW(Module.PostPlan());
  Other.get();
  EXPECT_EQ(Module.PlanGridDataSet.AsInteger("PLAN_ID"), 2);
  EXPECT_EQ(Count("select COUNT(*) from QZ_Plan"), 2);
}

INSTANTIATE_TEST_SUITE_P(Db, PlanNotices, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
