#pragma once

#include <QObject>
#include <string>

#include "backoffice/mail/QuizaMailQueue.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

// The e-mail notice queue: rows of QZ_MailMess, queued by the employee register (login
// parameters) and the plan editor (planned test), sent later by the send dialog. The data module
// holds the notice queries; all of them work on MainConnection. The notice models and states
// are QuizaMailQueue's.

class TQuizaMailDataModule : public QObject {
 public:
  explicit TQuizaMailDataModule(QObject* Owner);
  ~TQuizaMailDataModule() override;

  // The states catalogue for the list window's tree.
  platform::db::Query QZ_MailMessPassCodeQuery;
  platform::db::Dataset QZ_MailMessPassCodeData;
  // The notices of one state (parameter SELECTEDMAILMESSPASSCODE) for the list window; its rows
  // live in QZ_MailMessDataSource, whose field labels and calculated TEST_DESC_C are set here.
  platform::db::Query QZ_MailMessQuery;
  platform::db::Dataset QZ_MailMessDataSource;
  // Statements made at run time.
  platform::db::Query MailMessInsertQuery;
  platform::db::Query MailMessExistRequestQuery;
  platform::db::Query MailToSendQuery;
  platform::db::Query QZ_MailMessDeleteQuery;

  // Fills QZ_MailMessPassCodeData from QZ_MailMessPassCodeQuery / empties it.
  void OpenMailMessPassCodeQuery();
  void CloseMailMessPassCodeQuery();
  // Refills QZ_MailMessDataSource with the notices of that state (the dataset object stays the
  // same, so views bound to it follow) / empties it.
  void OpenMailMessQuery(int PassCode);
  void CloseMailMessQuery();

  // Fills TEST_DESC_C of the current row from TEST_ID.
  void QZ_MailMessQueryCalcFields(platform::db::Dataset& DataSet);
};

extern TQuizaMailDataModule* QuizaMailDataModule;

// Whether a waiting notice of that model for that employee, test and plan is queued. An empty
// test id means no test, the plan -1 no plan (both NULL in the table). Database errors throw.
bool MailMessageExists(int Model, const std::string& PersonId, const std::string& TestId,
                       int PlanId);

// Queues a waiting notice unless an equal one waits already. Database errors throw
// platform::db::DbError; an insert that does not add exactly one row throws std::runtime_error
// "Error insert into QZ_MailMess". QuizaMailDataModule must exist.
void QueueMailMessage(int Model, const std::string& PersonId, const std::string& TestId,
                      int PlanId);

// The notice of new login parameters (model 11).
void QueueLoginMail(const std::string& PersonId);
// The notice of a planned test (model 21).
void QueuePlanMail(const std::string& PersonId, const std::string& TestId, int PlanId);
