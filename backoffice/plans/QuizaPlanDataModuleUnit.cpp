/*
 * Reads and writes the testing plans through the main database connection. Each Open method runs
 * its query, adds calculated columns and display labels to the fresh rows, then assigns them into
 * a long-lived member dataset, so bound grids keep pointing at the same object. A plan row is put
 * into Insert or Edit by InsertPlan or EditPlan and written by PostPlan, which numbers new plans
 * inside a transaction; CancelPlan and DeletePlan end or remove the row. Membership lists are
 * rewritten wholesale by ReplaceMembers in one transaction with batched inserts.
 */
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaKeyedWrite.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/PlannerStatistics.h"

using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::DbError;
using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;

TQuizaPlanDataModule* QuizaPlanDataModule = nullptr;

namespace {

// Every statement goes through this helper; it throws DbError instead of returning null when the
// main data module does not exist, so callers never check for null.
platform::db::Connection* MainConn() {
  if (QuizaMainDataModule == nullptr)
    throw DbError("No database connection");
  return &QuizaMainDataModule->MainConnection;
}

// One column's display setting: its label and, when Width is above 0, its display width; 0 keeps
// whatever width the rows already have.
struct FieldLabel {
  const char* Name;
  const char* Label;
  int Width;
};

// Names absent from the rows are skipped silently, so a label list may name columns the query does
// not return.
void ApplyLabels(Dataset& Rows, std::initializer_list<FieldLabel> Labels) {
  for (const FieldLabel& L : Labels) {
    if (auto Index = Rows.FindField(L.Name)) {
      FieldDef& F = Rows.MutableField(*Index);
      F.displayLabel = L.Label;
      if (L.Width > 0)
        F.displayWidth = L.Width;
    }
  }
}

// Hides a column from views while keeping it in the rows; a missing name is ignored.
void HideField(Dataset& Rows, const char* Name) {
  if (auto Index = Rows.FindField(Name))
    Rows.MutableField(*Index).visible = false;
}

// Adds an empty calculated column only once; if a column of that name already exists nothing
// changes, so a second call on the same rows is harmless.
void AddCalcField(Dataset& Rows, const char* Name, FieldType Type, long Size, const char* Label) {
  if (Rows.FindField(Name))
    return;
  FieldDef F;
  F.name = Name;
  F.type = Type;
  F.size = Size;
  F.kind = FieldKind::Calculated;
  F.displayLabel = Label;
  Rows.AddField(F);
}

// The query's rows assigned into the dataset, which stays the same object for its views.
void Refill(Dataset& Target, Dataset Rows, const char* Name) {
  // The name is set on the incoming rows because they become the dataset's content; First puts the
  // cursor on the first row, and NotifyChanged lets listeners such as grids and the grid form's
  // buttons reread.
  Rows.SetName(Name);
  Target = std::move(Rows);
  Target.First();
  Target.NotifyChanged();
}

// Two nulls are equal and one null is not; otherwise the values compare as date-times, and if a
// value will not convert (DbError) their string forms are compared instead.
bool SameMoment(const Value& A, const Value& B) {
  if (A.IsNull() || B.IsNull())
    return A.IsNull() && B.IsNull();
  try {
    return A.AsDateTime() == B.AsDateTime();
  } catch (const DbError&) {
    return A.AsString() == B.AsString();
  }
}

// Null and empty text both become a null value, so the plan note is stored as NULL rather than as
// an empty string.
Value PlanTextValue(const Value& Text) {
  if (Text.IsNull() || Text.AsString().empty())
    return Value();
  return Text;
}

}  // namespace

// Only the SQL is set here; each open attaches the connection through MainConn, so building the
// module needs no database. The per-plan queries take the plan number as the named parameter
// PLAN_ID.
TQuizaPlanDataModule::TQuizaPlanDataModule(QObject* Owner) : QObject(Owner) {
  PlanWaitQuery.SetSQL(
      "select\nQZ_PlanWait.*,\nQZ_Person.Person_TNum     as Person_TNum,\n"
      "QZ_Person.Person_FullName as Person_FullName\nfrom QZ_PlanWait,QZ_Person\nwhere (1=1)\n"
      "and QZ_PlanWait.Plan_Id = :PLAN_ID\nand QZ_PlanWait.Person_Id = QZ_Person.Person_Id");
  // Acts are joined with their result rows on person, test and act number, newest first, then by
  // person, test and act number descending.
  PlanActQuery.SetSQL(
      "select\nQZ_Act.*,\nTestRating_Id,\nActRating_Value,\nActRating_MinValue,\n"
      "ActRating_MaxValue,\nQZ_Person.Person_TNum     as Person_TNum,\n"
      "QZ_Person.Person_FullName as Person_FullName\n"
      "from QZ_ActResult, QZ_PlanAct QZ_Act, QZ_Person\nwhere (1=1)\n"
      "and QZ_Act.Plan_Id = :PLAN_ID\nand QZ_ActResult.Person_Id = QZ_Act.Person_Id\n"
      "and QZ_ActResult.Test_Id = QZ_Act.TEST_Id\nand QZ_ActResult.Act_Id = QZ_Act.Act_Id\n"
      "and QZ_Act.Person_Id = QZ_Person.Person_Id\norder by QZ_Act.Act_DateTime desc,\n"
      "QZ_Act.Person_Id,\nQZ_Act.Test_Id,\nQZ_Act.Act_Id desc");
  PlanPersonQuery.SetSQL(
      "select\nQZ_Person.*\nfrom QZ_Person, QZ_PlanPerson\nwhere (1=1)\n"
      "and QZ_PlanPerson.Plan_Id = :PLAN_ID\nand QZ_Person.Person_Id = QZ_PlanPerson.Person_Id");
  PlanTestQuery.SetSQL(
      "select\nQZ_PlanTest.*\nfrom QZ_PlanTest\nwhere (1=1)\nand QZ_PlanTest.Plan_Id = :PLAN_ID");
  PlanPersonDeleteQuery.SetSQL(
      "delete\nfrom QZ_PlanPerson\nwhere (1=1)\nand QZ_PlanPerson.Plan_Id = :PLAN_ID");
  PlanTestDeleteQuery.SetSQL(
      "delete\nfrom QZ_PlanTest\nwhere (1=1)\nand QZ_PlanTest.Plan_Id = :PLAN_ID");
  PlanPersonSelectQuery.SetSQL(
      "select\n*\nfrom QZ_PlanPerson\nwhere (1=1)\nand QZ_PlanPerson.Plan_Id = :PLAN_ID");
  PlanTestSelectQuery.SetSQL(
      "select\n*\nfrom QZ_PlanTest\nwhere (1=1)\nand QZ_PlanTest.Plan_Id = :PLAN_ID");
  PlanMaxIdQuery.SetSQL("select MAX(Plan_Id) as Plan_Id\nfrom QZ_Plan");
}

// Clears the global only if it names this instance, so destroying any other instance leaves it
// alone.
TQuizaPlanDataModule::~TQuizaPlanDataModule() {
  if (QuizaPlanDataModule == this)
    QuizaPlanDataModule = nullptr;
}

// PLAN_ID is made read-only for views because new numbers come from NextPlanId when a new plan is
// posted.
void TQuizaPlanDataModule::OpenPlanGrid() {
  Query Q(MainConn(),
          "select Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text from QZ_Plan "
          "order by Plan_Id");
  Dataset Rows = Q.Open();
  ApplyLabels(Rows, {{"PLAN_ID", "N плана", 0},
                     {"PLAN_FROMDATETIME", "Дата+время начала", 0},
                     {"PLAN_TODATETIME", "Дата+время конца", 0},
                     {"PLAN_TEXT", "Примечания (основание)", 0}});
  if (auto Index = Rows.FindField("PLAN_ID"))
    Rows.MutableField(*Index).readOnly = true;
  Refill(PlanGridDataSet, std::move(Rows), "PlanGridDataSet");
}

// Each call refills its own dataset; if one query throws, the lists after it are not refreshed.
void TQuizaPlanDataModule::OpenPlanDetails(std::int64_t PlanId) {
  OpenPlanWait(PlanId);
  OpenPlanAct(PlanId);
  OpenPlanPersons(PlanId);
  OpenPlanTests(PlanId);
}

void TQuizaPlanDataModule::OpenPlanWait(std::int64_t PlanId) {
  PlanWaitQuery.SetConnection(MainConn());
  PlanWaitQuery.SetParam("PLAN_ID", static_cast<long long>(PlanId));
  Dataset Rows = PlanWaitQuery.Open();
  // Added before the labels so ApplyLabels finds it and gives it width 100; the callback below
  // fills it per row from TEST_ID.
  AddCalcField(Rows, "TEST_DESC_C", FieldType::Text, 100, "Тест");
  ApplyLabels(Rows, {{"PERSON_TNUM", "Таб.N", 10},
                     {"PERSON_FULLNAME", "Фамилия имя отчество", 250},
                     {"TEST_DESC_C", "Тест", 100},
                     {"TEST_ID", "Код теста*", 32},
                     {"PERSON_ID", "Код сотрудника", 10}});
  // Every row carries the same plan number, so the column is hidden.
  HideField(Rows, "PLAN_ID");
  Rows.SetOnCalcFields([](Dataset& D) { CalcTestDescField(&D, "TEST_ID", "TEST_DESC_C"); });
  Refill(PlanWaitDataSet, std::move(Rows), "PlanWaitDataSet");
}

void TQuizaPlanDataModule::OpenPlanAct(std::int64_t PlanId) {
  PlanActQuery.SetConnection(MainConn());
  PlanActQuery.SetParam("PLAN_ID", static_cast<long long>(PlanId));
  Dataset Rows = PlanActQuery.Open();
  // Four calculated columns filled by the callback below: the test's description and its rating
  // scale's description, looked up by test and content version, and the rating value as text and
  // as a percentage, from the value, minimum and maximum columns.
  AddCalcField(Rows, "TEST_DESC_C", FieldType::Text, 100, "Тест");
  AddCalcField(Rows, "ACTRATING_VALUE_C", FieldType::Text, 50, "Результат");
  AddCalcField(Rows, "ACTRATING_VALUE_PERC_C", FieldType::Float, 0, "%");
  AddCalcField(Rows, "TESTRATING_DESC_C", FieldType::Text, 100, "Шкала");
  ApplyLabels(Rows, {{"PERSON_TNUM", "Таб.N", 0},
                     {"PERSON_FULLNAME", "Фамилия имя отчество", 0},
                     {"ACT_DATETIME", "Дата и время", 0},
                     {"ACTRATING_VALUE", "Значение*", 0},
                     {"ACT_DURATION", "Время* (сек.)", 0},
                     {"TEST_ID", "Код теста*", 0},
                     {"ACT_ID", "N попытки", 0},
                     {"TESTRATING_ID", "Код шкалы*", 10},
                     {"ACTRATING_MINVALUE", "Шкала(мин.)", 0},
                     {"ACTRATING_MAXVALUE", "Шкала(макс.)", 0},
                     {"TEST_CONTENTVER", "Версия теста*", 32},
                     {"PERSON_ID", "Код сотрудника", 0}});
  HideField(Rows, "PLAN_ID");
  Rows.SetOnCalcFields([](Dataset& D) {
    CalcTestVersionDescField(&D, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
    CalcTestVersionRatingDescField(&D, "TEST_ID", "TEST_CONTENTVER", "TESTRATING_ID",
                                   "TESTRATING_DESC_C");
    CalcRatingBarFields(&D, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                        "ACTRATING_VALUE_C", "ACTRATING_VALUE_PERC_C");
  });
  Refill(PlanActDataSet, std::move(Rows), "PlanActDataSet");
}

// The query selects only person columns, so there is no PLAN_ID to hide and no calculated column
// to add.
void TQuizaPlanDataModule::OpenPlanPersons(std::int64_t PlanId) {
  PlanPersonQuery.SetConnection(MainConn());
  PlanPersonQuery.SetParam("PLAN_ID", static_cast<long long>(PlanId));
  Dataset Rows = PlanPersonQuery.Open();
  ApplyLabels(Rows, {{"PERSON_TNUM", "Таб.N", 0},
                     {"PERSON_FULLNAME", "Фамилия имя отчество", 0},
                     {"PERSON_DEP", "Отдел", 100},
                     {"PERSON_WPOS", "Должность", 100},
                     {"PERSON_BDATE", "Дата рождения", 0},
                     {"PERSON_EMAIL", "Email (основной адрес)", 200},
                     {"PERSON_ID", "Код сотрудника", 0},
                     {"PERSON_NOTES", "Прочие реквизиты", 1024},
                     {"PERSON_GENDER", "Пол*(код)", 1},
                     {"PERSON_GRADE", "Образование*(код)", 0},
                     {"PERSON_STATUS", "Статус*(код)", 10}});
  Refill(PlanPersonDataSet, std::move(Rows), "PlanPersonDataSet");
}

void TQuizaPlanDataModule::OpenPlanTests(std::int64_t PlanId) {
  PlanTestQuery.SetConnection(MainConn());
  PlanTestQuery.SetParam("PLAN_ID", static_cast<long long>(PlanId));
  Dataset Rows = PlanTestQuery.Open();
  AddCalcField(Rows, "TEST_DESC_C", FieldType::Text, 100, "Тест");
  ApplyLabels(Rows, {{"TEST_DESC_C", "Тест", 100}, {"TEST_ID", "Код теста*", 32}});
  HideField(Rows, "PLAN_ID");
  Rows.SetOnCalcFields([](Dataset& D) { CalcTestDescField(&D, "TEST_ID", "TEST_DESC_C"); });
  Refill(PlanTestDataSet, std::move(Rows), "PlanTestDataSet");
}

// One Now value is used for both fields so that they compare equal in SameMoment; two separate
// reads could differ and make an untouched row look edited.
void TQuizaPlanDataModule::PlanGridDataSetAfterInsert() {
  const DateTime Now = DateTime::Now();
  PlanGridDataSet.Set("PLAN_FROMDATETIME", Now);
  PlanGridDataSet.Set("PLAN_TODATETIME", Now);
}

// Example: plans 1, 2 and 7 give 8, so numbers freed by deleted plans are not reused.
std::int64_t TQuizaPlanDataModule::NextPlanId() {
  PlanMaxIdQuery.SetConnection(MainConn());
  Dataset Rows = PlanMaxIdQuery.Open();
  Rows.First();
  // No row, or NULL for an empty table, reads as 0.
  const std::int64_t Max = Rows.Eof() ? 0 : Rows.Get(std::size_t{0}).AsInteger();
  return Max + 1;
}

// Called by PostPlan after its transaction, and on PostgreSQL the table lock, is in place, so
// NextPlanId reads the maximum under it; outside Insert it returns at once and an edited row keeps
// its number.
void TQuizaPlanDataModule::PlanGridDataSetBeforePost() {
  if (PlanGridDataSet.state() != platform::db::DatasetState::Insert)
    return;
  if (SameMoment(PlanGridDataSet.Get("PLAN_FROMDATETIME"),
                 PlanGridDataSet.Get("PLAN_TODATETIME")) &&
      PlanGridDataSet.AsString("PLAN_TEXT").empty()) {
    throw NovixDataSetPostCancelExpection(&PlanGridDataSet,
                                          "Указанные значения не могут быть записаны", false);
  }
  // Raised before the number is set; PostPlan lowers it again after posting or on failure, and
  // CancelPlan on cancel.
  PlanIdWritable = true;
  PlanGridDataSet.Set("PLAN_ID", static_cast<long long>(NextPlanId()));
}

// While Append moves the cursor, one QSignalBlocker per live plan grid holds its selection model
// quiet; the blockers are released at the closing brace, before the new row's defaults are filled.
// Grids already destroyed are null QPointers and are skipped.
void TQuizaPlanDataModule::InsertPlan() {
  {
    std::vector<std::unique_ptr<QSignalBlocker>> Quiet;
    for (const QPointer<QAbstractItemView>& View : PlanGridViews) {
      if (View && View->selectionModel())
        Quiet.push_back(std::make_unique<QSignalBlocker>(View->selectionModel()));
    }
    PlanGridDataSet.Append();
  }
  PlanGridDataSetAfterInsert();
}

// On an empty list there is no row to edit, so nothing happens.
void TQuizaPlanDataModule::EditPlan() {
  if (PlanGridDataSet.IsEmpty())
    return;
  PlanGridDataSet.Edit();
}

// The database is written first and the dataset row posted only afterwards, so a failed statement
// leaves the row in Insert or Edit with its values for another try or a cancel.
void TQuizaPlanDataModule::PostPlan() {
  using platform::db::DatasetState;
  const DatasetState State = PlanGridDataSet.state();
  if (State == DatasetState::Browse)
    return;
  // Checked before any transaction opens, so a missing date throws without touching the database.
  for (const char* Required : {"PLAN_FROMDATETIME", "PLAN_TODATETIME"}) {
    if (PlanGridDataSet.IsNull(Required))
      throw DbError(std::string("Field '") + Required + "' must have a value");
  }
  // A new plan's number is the highest plus one: read and used under the table's write lock, so
  // that two back offices never give out the same number.
  platform::db::Connection* Conn = MainConn();
  // A transaction is opened only for a new row and only when none is open; inside a caller's
  // transaction, commit and rollback are left to the caller.
  const bool Own = State == DatasetState::Insert && !Conn->InTransaction();
  if (Own)
    Conn->BeginTransaction();
  try {
    if (Own && Conn->engine() == platform::db::Engine::PostgreSQL)
      Conn->ExecuteDirect("LOCK TABLE QZ_Plan IN SHARE ROW EXCLUSIVE MODE");
    PlanGridDataSetBeforePost();
    const Value From = PlanGridDataSet.Get("PLAN_FROMDATETIME");
    const Value To = PlanGridDataSet.Get("PLAN_TODATETIME");
    const Value Text = PlanTextValue(PlanGridDataSet.Get("PLAN_TEXT"));
    const Value Id = PlanGridDataSet.Get("PLAN_ID");
    if (State == DatasetState::Insert) {
      Query Insert(MainConn(),
                   "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
                   "values (?, ?, ?, ?)");
      // The dates are converted before binding; a value that does not convert throws here and the
      // transaction is rolled back.
      Insert.SetParams({Id, From.AsDateTime(), To.AsDateTime(), Text});
      Insert.Execute();
    } else {
      Query Update(MainConn(),
                   "update QZ_Plan set Plan_FromDateTime = ?, Plan_ToDateTime = ?, Plan_Text = ? "
                   "where Plan_Id = ?");
      // Id is bound last to match the order of the placeholders, the where clause coming after the
      // set list.
      Update.SetParams({From.AsDateTime(), To.AsDateTime(), Text, Id});
      ExecuteByKey(Update);
    }
    if (Own)
      Conn->Commit();
  } catch (...) {
    if (Own && Conn->InTransaction())
      Conn->Rollback();
    PlanIdWritable = false;
    throw;
  }
  PlanGridDataSet.Post();
  PlanIdWritable = false;
  // Views and the grid form's buttons reread after the post.
  PlanGridDataSet.NotifyChanged();
}

// Nothing reaches the database here; only PostPlan writes plan rows.
void TQuizaPlanDataModule::CancelPlan() {
  PlanGridDataSet.Cancel();
  PlanIdWritable = false;
  PlanGridDataSet.NotifyChanged();
}

// The database row is deleted first; the dataset row is removed only if that statement succeeded,
// so a failure leaves the list as it was.
void TQuizaPlanDataModule::DeletePlan() {
  if (PlanGridDataSet.IsEmpty())
    return;
  Query Delete(MainConn(), "delete from QZ_Plan where Plan_Id = ?");
  Delete.SetParams({PlanGridDataSet.Get("PLAN_ID")});
  ExecuteByKey(Delete);
  PlanGridDataSet.Delete();
  PlanGridDataSet.NotifyChanged();
}

// Shared body of ReplacePlanPersons and ReplacePlanTests: Table and Field name the membership
// table and its member column, and Action fills each new row.
void TQuizaPlanDataModule::ReplaceMembers(
    Query& DeleteQuery, Query& SelectQuery, Dataset& SelectDataSet,
    NovixDataSetScanRecordActionAppendFromDataSetActionClass& Action, Dataset* Source,
    const char* Table, const char* Field) {
  if (PlanGridDataSet.IsEmpty())
    return;
  // The plan is the current row of the plan list, so the caller must position that list first; an
  // empty list does nothing.
  const Value PlanId = PlanGridDataSet.Get("PLAN_ID");
  platform::db::Connection* Conn = MainConn();
  Conn->BeginTransaction();
  try {
    DeleteQuery.SetConnection(Conn);
    // Everything is deleted before re-inserting, so an empty Source leaves the plan with no
    // members.
    DeleteQuery.SetParam("PLAN_ID", PlanId);
    DeleteQuery.Execute();
    SelectQuery.SetConnection(Conn);
    SelectQuery.SetParam("PLAN_ID", PlanId);
    // Opened after the delete inside the same transaction, the query gives a row set with the
    // table's columns; AppendFromDataSet then adds rows from Source, each filled by Action's
    // AssignRecord.
    SelectDataSet = SelectQuery.Open();
    Action.AppendFromDataSet(&SelectDataSet, Source);
    // Several rows a statement: a plan of a whole company has thousands of members, and a round
    // trip per row to a database server would take minutes.
    constexpr std::size_t kRowsPerStatement = 500;
    const std::size_t PlanField = SelectDataSet.FieldIndex("PLAN_ID");
    const std::size_t MemberField = SelectDataSet.FieldIndex(Field);
    // Example: 1,234 rows give three statements of 500, 500 and 234 rows, binding 1,000, 1,000 and
    // 468 values.
    for (std::size_t From = 0; From < SelectDataSet.RecordCount(); From += kRowsPerStatement) {
      const std::size_t To = std::min(SelectDataSet.RecordCount(), From + kRowsPerStatement);
      // Table and Field are put into the text, not bound, so they may only be the fixed names the
      // two callers pass; the row values are bound.
      std::string Sql = std::string("insert into ") + Table + " (Plan_Id, " + Field + ") values ";
      std::vector<Value> Params;
      for (std::size_t Row = From; Row < To; ++Row) {
        // The first pair has no leading comma: three rows give values (?, ?), (?, ?), (?, ?).
        Sql += Row == From ? "(?, ?)" : ", (?, ?)";
        Params.push_back(SelectDataSet.ValueAt(Row, PlanField));
        Params.push_back(SelectDataSet.ValueAt(Row, MemberField));
      }
      Query Insert(Conn, Sql);
      Insert.SetParams(std::move(Params));
      Insert.Execute();
    }
    // The scratch rows are emptied both before the commit and on failure, so no copy of the list
    // stays in the module.
    SelectDataSet.Clear();
    Conn->Commit();
    // Runs after the commit; if it throws, the catch finds no open transaction and only passes the
    // error on, with the new list already stored.
    platform::db::RefreshPlannerStatistics(*Conn);
  } catch (...) {
    SelectDataSet.Clear();
    if (Conn->InTransaction())
      Conn->Rollback();
    throw;
  }
}

// The action reads PLAN_ID from the plan list's current row for every appended row.
void TQuizaPlanDataModule::ReplacePlanPersons(Dataset* Source) {
  QuizaPlanItemPersonAppendFromDataSetActionClass Action(&PlanGridDataSet);
  ReplaceMembers(PlanPersonDeleteQuery, PlanPersonSelectQuery, PlanPersonSelectDataSet, Action,
                 Source, "QZ_PlanPerson", "PERSON_ID");
}

void TQuizaPlanDataModule::ReplacePlanTests(Dataset* Source) {
  QuizaPlanItemTestAppendFromDataSetActionClass Action(&PlanGridDataSet);
  ReplaceMembers(PlanTestDeleteQuery, PlanTestSelectQuery, PlanTestSelectDataSet, Action, Source,
                 "QZ_PlanTest", "TEST_ID");
}

bool QuizaPlanItemPersonAppendFromDataSetActionClass::AssignRecord(Dataset* Target,
                                                                   Dataset* Source) {
  if (PlanIdField == nullptr)
    return false;
  // The plan list's current row gives the plan, the same one ReplaceMembers deleted for.
  Target->Set("PLAN_ID", PlanIdField->Get("PLAN_ID"));
  AssignSameNamedField(Target, Source, "PERSON_ID");
  return true;
}

bool QuizaPlanItemTestAppendFromDataSetActionClass::AssignRecord(Dataset* Target, Dataset* Source) {
  if (PlanIdField == nullptr)
    return false;
  Target->Set("PLAN_ID", PlanIdField->Get("PLAN_ID"));
  AssignSameNamedField(Target, Source, "TEST_ID");
  return true;
}

// Year and month become one month index, so steps cross year ends: 2024-01-31 minus 2 gives index
// 24286, year 2023, month 11, and the day clamps to 30; plus 1 gives February 2024, a leap year,
// day 29.
DateTime AddPlanMonths(const DateTime& Value, int Months) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  DateTime Out = Value;
  int Index = Value.year * 12 + (Value.month - 1) + Months;
  Out.year = Index / 12;
  Out.month = Index % 12 + 1;
  const bool Leap = (Out.year % 4 == 0 && Out.year % 100 != 0) || Out.year % 400 == 0;
  const int Length = (Out.month == 2 && Leap) ? 29 : Days[Out.month - 1];
  if (Out.day > Length)
    Out.day = Length;
  return Out;
}
