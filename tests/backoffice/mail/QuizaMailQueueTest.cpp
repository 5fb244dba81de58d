/*
 * Checks the queueing calls QueueLoginMail, QueuePlanMail and QueueMailMessage on each database
 * engine the suite is instantiated with, reading QZ_MailMess back through MailDatabase::Notices
 * and Count. A notice that is still waiting blocks an identical one. A notice with another
 * employee, test or plan does not, and neither does one already sent or failed. Quoted ids are
 * stored as given, keys stay distinct under a burst of calls, and a database error reaches the
 * caller with no row kept.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "tests/backoffice/mail/MailTestSupport.h"

using mail_test::MailDatabase;
using quiza_test::DbEngine;

namespace {

class MailQueueTest : public ::testing::TestWithParam<DbEngine> {};

// Each Notices row reads model, pass code, employee, test, plan and stamp. Nine calls leave six
// rows because each of the three duplicate pairs collapses to one.
TEST_P(MailQueueTest, AWaitingNoticeIsNeverQueuedTwice) {
  MailDatabase Db(GetParam());
  QueueLoginMail("P1");
  QueueLoginMail("P1");
  QueuePlanMail("P1", "T1", 5);
  QueuePlanMail("P1", "T1", 5);
  // Another plan, another test, another employee: separate notices.
  QueuePlanMail("P1", "T1", 6);
  QueuePlanMail("P1", "T2", 5);
  QueuePlanMail("P2", "T1", 5);
  // A test without a plan: the plan is NULL and is matched as NULL.
  QueueMailMessage(MailMessModelPlan, "P1", "T1", -1);
  QueueMailMessage(MailMessModelPlan, "P1", "T1", -1);
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{
                              "11|0|P1|NULL|NULL|-",
                              "21|0|P1|T1|5|-",
                              "21|0|P1|T1|6|-",
                              "21|0|P1|T1|NULL|-",
                              "21|0|P1|T2|5|-",
                              "21|0|P2|T1|5|-",
                          }));
  // The login notice is found with an empty test and a -1 plan, the same arguments that leave both
  // columns NULL.
  EXPECT_TRUE(MailMessageExists(MailMessModelLogin, "P1", "", -1));
  EXPECT_TRUE(MailMessageExists(MailMessModelPlan, "P1", "T1", -1));
  EXPECT_FALSE(MailMessageExists(MailMessModelLogin, "P2", "", -1));
  EXPECT_FALSE(MailMessageExists(MailMessModelPlan, "P2", "T2", 5));
}

TEST_P(MailQueueTest, SentAndFailedNoticesDoNotBlockANewOne) {
  MailDatabase Db(GetParam());
  QueueLoginMail("P1");
  // Marking the first notice sent (1) lets the next call add a row. Only the waiting row is then
  // marked failed (9), so the third call adds a row and the fourth is blocked by it.
  Db.Exec("update QZ_MailMess set MailMess_PassCode = 1");
  QueueLoginMail("P1");
  Db.Exec("update QZ_MailMess set MailMess_PassCode = 9 where MailMess_PassCode = 0");
  QueueLoginMail("P1");
  QueueLoginMail("P1");
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-", "11|1|P1|NULL|NULL|-",
                                                    "11|9|P1|NULL|NULL|-"}));
}

TEST_P(MailQueueTest, QuotesInIdsAreData) {
  MailDatabase Db(GetParam());
  const std::string Odd = "O'R') --";
  QueuePlanMail(Odd, "T'1", 1);
  QueuePlanMail(Odd, "T'1", 1);
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"21|0|O'R') --|T'1|1|-"}));
  EXPECT_TRUE(MailMessageExists(MailMessModelPlan, Odd, "T'1", 1));
}

TEST_P(MailQueueTest, ManyNoticesInOneSecondGetDistinctKeys) {
  MailDatabase Db(GetParam());
  // A plan queues a notice per employee and test at once; the key's random part must not
  // collide within the second.
  srand(1);
  for (int I = 0; I < 200; ++I)
    QueuePlanMail("P" + std::to_string(I), "T", 1);
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess"), 200);
}

TEST_P(MailQueueTest, DatabaseErrorsReachTheCaller) {
  MailDatabase Db(GetParam());
  // Longer than the column allows.
  EXPECT_ANY_THROW(QueuePlanMail("P1", std::string(40, 'T'), 1));
  EXPECT_ANY_THROW(QueueLoginMail("P12345678901"));
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess"), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, MailQueueTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
