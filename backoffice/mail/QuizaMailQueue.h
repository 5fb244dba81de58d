#pragma once

#include <string>
#include <vector>

// Queueing e-mail notices in bulk: a plan that gains thousands of (test, employee) pairs queues
// all their notices at once.

// Notice models and states as stored in QZ_MailMess.
constexpr int MailMessModelLogin = 11;  // login parameters
constexpr int MailMessModelPlan = 21;   // planned test
constexpr int MailMessPassWaiting = 0;
constexpr int MailMessPassSent = 1;
constexpr int MailMessPassFailed = 9;

// One notice to queue: an empty test id means no test, the plan -1 no plan (both NULL).
struct QuizaMailNotice {
  std::string PersonId;
  std::string TestId;
  int PlanId = -1;
};

// Queues a waiting notice of the model for every entry unless an equal one waits already (or comes
// earlier in the list), all in one transaction: either every notice is queued or, on an error,
// none. Inside a transaction of the caller's the notices become part of it. The keys
// (MailMess_DateTime, MailMess_SubId) are drawn while the notice table is locked against other
// writers, so two back offices never draw the same key. Database errors throw
// platform::db::DbError; an insert that does not add its rows throws std::runtime_error "Error
// insert into QZ_MailMess". Needs the main connection.
void QueueMailMessages(int Model, const std::vector<QuizaMailNotice>& Notices);

// The notices of planned tests (model 21) for these pairs of a plan, as QueueMailMessages does.
void QueuePlanMails(int PlanId,
                    const std::vector<std::pair<std::string, std::string>>& TestPersonPairs);
