/*
 * Holds the mail notice data module and the free functions that work through it. The constructor
 * sets only the SQL texts and dataset names. The Open functions bind MainConnection at each call
 * and load either the states catalogue or the notices of one state. MailMessageExists builds a
 * count statement at run time on the module's MailMessExistRequestQuery. The free functions reach
 * the single global instance through MailModule, which throws while it is unset, and the queueing
 * functions pass their notices on to QueueMailMessages.
 */
#include "backoffice/mail/QuizaMailDataModuleUnit.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/DbError.h"

// Null until some owner assigns it; the destructor clears it only while it still points at the
// instance being destroyed.
TQuizaMailDataModule* QuizaMailDataModule = nullptr;

namespace {

using platform::db::Dataset;
using platform::db::DbError;
using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;

// Notices of an employee no longer in the register are listed too (without a name), so that
// they can be seen and deleted; the send dialog cannot send them.
constexpr const char* kMailMessQuerySql =
    "SELECT  QZ_MailMess.MailMess_DateTime,\n"
    "        QZ_MailMess.MailMess_SubId,\n"
    "        QZ_MailMess.MailMess_Model,\n"
    "        QZ_MailMess.MailMess_PassCode,\n"
    "        QZ_MailMess.MailMess_PassDateTime,\n"
    "        QZ_MailMess.Person_Id,\n"
    "        QZ_MailMess.Test_Id,\n"
    "        QZ_MailMess.Plan_Id,\n"
    "        QZ_Person.Person_Id As  Person_Person_Id,\n"
    "        QZ_Person.Person_FullName,\n"
    "        QZ_MailMessModel.MailMess_Model As MMM_MailMess_Model,\n"
    "        QZ_MailMessModel.MailMessModel_Desc\n"
    "FROM    QZ_MailMess\n"
    "        JOIN QZ_MailMessModel ON QZ_MailMess.MailMess_Model = "
    "QZ_MailMessModel.MailMess_Model\n"
    "        LEFT JOIN QZ_Person ON QZ_MailMess.Person_Id = QZ_Person.Person_Id\n"
    "WHERE   QZ_MailMess.MailMess_PassCode = :SELECTEDMAILMESSPASSCODE";

// Display labels (and widths) of the list's fields.
struct FieldLabel {
  const char* Name;
  const char* Label;
  // A width of 0 keeps the size the query gives the field.
  int Width;
};
// Applied after each open of the notices query; a name not found in the result is skipped.
constexpr FieldLabel kMailMessLabels[] = {
    {"MAILMESS_DATETIME", "Сформировано", 0},
    {"MAILMESSMODEL_DESC", "Тип сообщения", 100},
    {"PERSON_FULLNAME", "ФИО сотрудника", 250},
    {"MAILMESS_PASSDATETIME", "Обработано", 0},
    {"MAILMESS_SUBID", "Доп. идентифкатор", 0},
    {"MAILMESS_MODEL", "Тип сообщения", 0},
    {"PERSON_ID", "Код сотрудника", 10},
    {"TEST_ID", "Код теста", 32},
    {"PLAN_ID", "Номер плана", 0},
    {"MAILMESS_PASSCODE", "Результат обработки", 0},
};

// Throws DbError instead of returning null, so every query opened through it fails the same way
// while the main data module is absent.
platform::db::Connection* MainConn() {
  if (QuizaMainDataModule == nullptr)
    throw DbError("No database connection");
  return &QuizaMainDataModule->MainConnection;
}

TQuizaMailDataModule& MailModule() {
  if (QuizaMailDataModule == nullptr)
    throw std::logic_error("The mail data module does not exist");
  return *QuizaMailDataModule;
}

// NULL for the missing test and plan.
Value TestValue(const std::string& TestId) {
  return TestId.empty() ? Value() : Value(TestId);
}
Value PlanValue(int PlanId) {
  return PlanId == -1 ? Value() : Value(PlanId);
}

// The conditions "is NULL" or "= ?" with the value bound; NULL never equals anything in SQL.
std::string NullableCondition(const Value& V) {
  return V.IsNull() ? "is NULL" : "= ?";
}

}  // namespace

// Only SQL texts and dataset names are set here; each query is bound to a connection later, by its
// Open call.
TQuizaMailDataModule::TQuizaMailDataModule(QObject* Owner) : QObject(Owner) {
  QZ_MailMessPassCodeQuery.SetSQL("SELECT * FROM QZ_MailMessPassCode");
  QZ_MailMessQuery.SetSQL(kMailMessQuerySql);
  QZ_MailMessPassCodeData.SetName("QZ_MailMessPassCodeQuery");
  QZ_MailMessDataSource.SetName("QZ_MailMessQuery");
}

TQuizaMailDataModule::~TQuizaMailDataModule() {
  if (QuizaMailDataModule == this) {
    QuizaMailDataModule = nullptr;
  }
}

void TQuizaMailDataModule::OpenMailMessPassCodeQuery() {
  // Binding at each open follows whatever MainConnection the current main data module holds.
  QZ_MailMessPassCodeQuery.SetConnection(MainConn());
  QZ_MailMessPassCodeData = QZ_MailMessPassCodeQuery.Open();
  QZ_MailMessPassCodeData.SetName("QZ_MailMessPassCodeQuery");
  QZ_MailMessPassCodeData.First();
}

void TQuizaMailDataModule::CloseMailMessPassCodeQuery() {
  QZ_MailMessPassCodeData.Clear();
}

void TQuizaMailDataModule::OpenMailMessQuery(int PassCode) {
  QZ_MailMessQuery.SetConnection(MainConn());
  // The state is bound by name to :SELECTEDMAILMESSPASSCODE in kMailMessQuerySql.
  QZ_MailMessQuery.SetParam("SELECTEDMAILMESSPASSCODE", PassCode);
  Dataset Rows = QZ_MailMessQuery.Open();
  Rows.SetName("QZ_MailMessQuery");
  // Labels and widths are set on the fresh rows before they are assigned to the data source, so
  // bound views receive them together with the data.
  for (const auto& L : kMailMessLabels) {
    if (auto Index = Rows.FindField(L.Name)) {
      FieldDef& F = Rows.MutableField(*Index);
      F.displayLabel = L.Label;
      if (L.Width > 0)
        F.size = L.Width;
    }
  }
  // TEST_DESC_C is not in the SQL: it is a calculated text field of 100 characters, filled from
  // TEST_ID by the calc callback.
  FieldDef Desc;
  Desc.name = "TEST_DESC_C";
  Desc.type = FieldType::Text;
  Desc.size = 100;
  Desc.kind = FieldKind::Calculated;
  Desc.displayLabel = "Название теста";
  Rows.AddField(Desc);
  // The callback captures this module and forwards the dataset to QZ_MailMessQueryCalcFields.
  Rows.SetOnCalcFields([this](Dataset& D) { QZ_MailMessQueryCalcFields(D); });
  // Assigned, not replaced: views bound to the data source keep listening.
  QZ_MailMessDataSource = std::move(Rows);
  QZ_MailMessDataSource.First();
}

void TQuizaMailDataModule::CloseMailMessQuery() {
  QZ_MailMessDataSource.Clear();
}

void TQuizaMailDataModule::QZ_MailMessQueryCalcFields(Dataset& DataSet) {
  CalcTestDescField(&DataSet, "TEST_ID", "TEST_DESC_C");
}

bool MailMessageExists(int Model, const std::string& PersonId, const std::string& TestId,
                       int PlanId) {
  TQuizaMailDataModule& M = MailModule();
  const Value Test = TestValue(TestId);
  const Value Plan = PlanValue(PlanId);
  // The SQL is rebuilt at each call, because the NULL conditions change both its text and the
  // number of placeholders.
  Query& Q = M.MailMessExistRequestQuery;
  Q.SetConnection(MainConn());
  Q.SetSQL(
      "select COUNT(*) FROM QZ_MailMess where MailMess_Model = ? and MailMess_PassCode = 0 and "
      "Person_Id = ? and Test_Id " +
      NullableCondition(Test) + " and Plan_Id " + NullableCondition(Plan));
  // Values follow the placeholders in order: model and employee always, then test and plan only
  // when not NULL. For test "" and plan 7 the text ends "Test_Id is NULL and Plan_Id = ?" and the
  // values are Model, PersonId, 7.
  std::vector<Value> Params{Model, PersonId};
  if (!Test.IsNull())
    Params.push_back(Test);
  if (!Plan.IsNull())
    Params.push_back(Plan);
  Q.SetParams(std::move(Params));
  Dataset Rows = Q.Open();
  Rows.First();
  // A result without a row counts as no waiting notice.
  return !Rows.Eof() && Rows.Get(0).AsInteger() > 0;
}

void QueueMailMessage(int Model, const std::string& PersonId, const std::string& TestId,
                      int PlanId) {
  // Wraps the one notice as a single-entry list for QueueMailMessages.
  QueueMailMessages(Model, {{PersonId, TestId, PlanId}});
}

void QueueLoginMail(const std::string& PersonId) {
  // A login notice names no test and no plan: the empty id and -1 become NULL values.
  QueueMailMessage(MailMessModelLogin, PersonId, "", -1);
}

void QueuePlanMail(const std::string& PersonId, const std::string& TestId, int PlanId) {
  // The plan notice carries both the test and the plan, so notices for different plans of one test
  // stay apart.
  QueueMailMessage(MailMessModelPlan, PersonId, TestId, PlanId);
}
