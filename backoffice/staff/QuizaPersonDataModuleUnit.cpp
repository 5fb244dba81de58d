/*
 * Holds the employee register's data for its windows. It keeps the employee list
 * (PersonGridDataSet), with look-up names and an access flag computed for each row, and the
 * current employee's access record twice: as read (PersonAuthPureDataSet) and as edited
 * (PersonAuthMemDataSet). It also holds test results and waiting plans for one employee. ScrollTo
 * and the movers post pending edits, move the cursor and re-read the access record for the new
 * row. PersonPost writes the employee row and the access record in one transaction, setting only
 * the columns that differ from their values when editing began, then reads the row back. Every
 * change ends in NotifyDataChange, which calls the handlers that windows add with
 * AddDataChangeHandler.
 */
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"

#include <algorithm>
#include <utility>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaKeyedWrite.h"
#include "backoffice/shell/QuizaPersonGender.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaKeyGen.h"
#include "core/QuizaMainDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;

// Set by the constructor once the connection is there, and cleared by the destructor or by a
// failed first load.
TQuizaPersonDataModule* QuizaPersonDataModule = nullptr;

namespace {

// Calculated and look-up fields are made read-only. Keys names the data field whose value a
// look-up field shows the name of.
FieldDef Text(const char* Name, long Size, const char* Label, int Width, bool Visible = true,
              FieldKind Kind = FieldKind::Data, const char* Keys = "") {
  FieldDef F;
  F.name = Name;
  F.type = FieldType::Text;
  F.size = Size;
  F.displayLabel = Label;
  F.displayWidth = Width;
  F.visible = Visible;
  F.kind = Kind;
  F.keyFields = Keys;
  F.readOnly = Kind != FieldKind::Data;
  return F;
}

// No size, width, kind or key fields: defaults of FieldDef apart from name, type, label and
// visibility.
FieldDef Typed(const char* Name, FieldType Type, const char* Label, bool Visible = true) {
  FieldDef F;
  F.name = Name;
  F.type = Type;
  F.displayLabel = Label;
  F.visible = Visible;
  return F;
}

// The persistent, calculated and look-up fields of the employee table in display order.
std::vector<FieldDef> PersonFields() {
  std::vector<FieldDef> F = {
      Text("PERSON_TNUM", 10, "Таб.N", 5),
      Text("PERSON_FULLNAME", 250, "Фамилия имя отчество", 40),
      Text("PERSONAUTH_FLAG_C", 1, "Д", 0, true, FieldKind::Calculated),
      Text("PERSONDEP_NAME_L", 100, "Отдел", 25, true, FieldKind::Lookup, "PERSON_DEP"),
      Text("PERSONWPOS_NAME_L", 100, "Должность", 25, true, FieldKind::Lookup, "PERSON_WPOS"),
      Typed("PERSON_BDATE", FieldType::DateTime, "Дата рождения"),
      Text("PERSONGENDER_NAME_L", 50, "Пол", 10, true, FieldKind::Lookup, "PERSON_GENDER"),
      Text("PERSONGRADE_NAME_L", 100, "Образование", 30, true, FieldKind::Lookup, "PERSON_GRADE"),
      Text("PERSONSTATUS_NAME_L", 100, "Статус", 30, true, FieldKind::Lookup, "PERSON_STATUS"),
      Text("PERSON_EMAIL", 200, "Email (основной адрес)", 30),
      Text("PERSON_ID", 10, "Код сотрудника", 0),
      Text("PERSON_NOTES", 1024, "Прочие реквизиты", 90, false),
      Text("PERSON_GENDER", 1, "Пол*(код)", 0, false),
      Typed("PERSON_GRADE", FieldType::Integer, "Образование*(код)", false),
      Text("PERSON_STATUS", 10, "Статус*(код)", 0, false),
      Text("PERSON_DEP", 100, "Отдел*(код)", 15, false),
      Text("PERSON_WPOS", 100, "Должность*(код)", 15, false),
  };
  // Index 10 is PERSON_ID, so inserting a field before it shifts this index. The id must not be
  // NULL and cannot be edited, because PersonInsert fills it from MakePersonId.
  F[10].nullable = false;
  F[10].readOnly = true;
  return F;
}

// The data columns of QZ_PersonAuth, then the code as it was when editing began.
std::vector<FieldDef> AuthFields() {
  return {Text("PERSON_ID", 10, "Код сотрудника", 0),
          Text("PERSONAUTH_CODE", 32, "Код доступа", 0),
          Text("PERSONAUTH_PASSWORD", 32, "Пароль (хеш)", 0, false),
          Text("PERSONAUTH_XEMAIL", 200, "Email (доп. адрес)", 0),
          Text("PERSONAUTH_NOTES", 1024, "Примечания", 0),
          Text("PERSONAUTH_CODE_BEDIT_C", 32, "AuthCodeBeforeEdit", 0, false)};
}

// Only the first five fields of AuthFields are copied between the read copy and the edited copy;
// PERSONAUTH_CODE_BEDIT_C, the sixth, is never copied.
constexpr std::size_t kAuthDataColumns = 5;

// The persistent columns written to QZ_Person, in the order of the statements below.
const std::vector<std::string> kPersonColumns = {
    "PERSON_TNUM",   "PERSON_FULLNAME", "PERSON_DEP",    "PERSON_WPOS",  "PERSON_BDATE",
    "PERSON_GENDER", "PERSON_GRADE",    "PERSON_STATUS", "PERSON_EMAIL", "PERSON_NOTES"};

// Copies a fetched query result into a dataset with the given fields (matched by name), keeping
// the target object so that views bound to it follow.
void FillByName(Dataset& Target, const Dataset& Source) {
  // Calculated and look-up fields get no source column and are filled by Recalculate. A data field
  // that the query does not return stays NULL. For example, a source with PERSON_BDATE at column 5
  // maps that target field to 5.
  Target.Clear();
  std::vector<std::optional<std::size_t>> Map;
  for (const FieldDef& F : Target.fields()) {
    Map.push_back(F.kind == FieldKind::Data ? Source.FindField(F.name) : std::nullopt);
  }
  for (std::size_t R = 0; R < Source.RecordCount(); ++R) {
    std::vector<Value> Row(Target.FieldCount());
    for (std::size_t I = 0; I < Map.size(); ++I) {
      if (Map[I]) {
        Row[I] = Source.ValueAt(R, *Map[I]);
      }
    }
    Target.AppendRow(std::move(Row));
  }
  Target.Recalculate();
  Target.First();
  Target.NotifyChanged();
}

// The name of the look-up row whose key (first column) equals the value, or NULL.
// The name of the catalogue row whose key is Key; KeyOf, when given, makes the key that both sides
// are compared by.
Value LookupName(const Dataset& List, const Value& Key,
                 std::string (*KeyOf)(std::string_view) = nullptr) {
  // A NULL value names nothing. A key with no matching row also gives NULL. With GradeKey, a
  // stored grade 5 finds a catalogue row keyed "005", because both sides become the same key.
  if (Key.IsNull()) {
    return {};
  }
  const std::string K = KeyOf ? KeyOf(Key.AsString()) : Key.AsString();
  for (std::size_t R = 0; R < List.RecordCount(); ++R) {
    const std::string RowKey = List.ValueAt(R, 0).AsString();
    if ((KeyOf ? KeyOf(RowKey) : RowKey) == K) {
      return List.ValueAt(R, 1);
    }
  }
  return {};
}

// A grade code as the number it is: a text that another system left in the column ("005") names
// the grade the sort and the number filter take it for; any other text only itself.
std::string GradeKey(std::string_view Code) {
  // Text that reads as an integer is replaced by that number's text, so "005" and "5" give the
  // same key; other text is kept as it is.
  if (const auto Number = platform::db::NumberInText(platform::db::FieldType::Integer, Code))
    return Number->AsString();
  return std::string(Code);
}

// Empty text for an empty dataset and for a NULL field alike.
std::string TextOf(const Dataset& DataSet, const char* Name) {
  if (DataSet.IsEmpty()) {
    return {};
  }
  return DataSet.IsNull(Name) ? std::string() : DataSet.AsString(Name);
}

// The column list shared by both result queries; OpenActDetail appends the from and where part for
// each case.
const char* const kActDetSelect =
    "select\n"
    "   QZ_Act.*,\n"
    "   TestRating_Id,\n"
    "   ActRating_Value,\n"
    "   ActRating_MinValue,\n"
    "   ActRating_MaxValue\n";

}  // namespace

// True when every entered field is NULL or empty text. PERSON_ID, look-up fields and the access
// flag are skipped, and an empty dataset counts as empty. PersonPost uses this to refuse a blank
// new employee, and WriteAuthRecord uses it to decide whether to delete an access record.
bool IsRecordEmptyButPersonId(const Dataset& DataSet) {
  if (DataSet.IsEmpty()) {
    return true;
  }
  for (std::size_t I = 0; I < DataSet.FieldCount(); ++I) {
    const FieldDef& F = DataSet.fields()[I];
    if (F.name == "PERSON_ID" || F.kind == FieldKind::Lookup) {
      continue;
    }
    if (F.name == "PERSONAUTH_FLAG_C") {
      continue;  // derived from the access record, not entered
    }
    const Value& V = DataSet.Get(I);
    if (!V.IsNull() && !V.AsString().empty()) {
      return false;
    }
  }
  return true;
}

bool IsDataSetEditing(const Dataset& DataSet) {
  return DataSet.state() != DatasetState::Browse;
}

// An empty dataset gets a new record; otherwise the current one goes into edit.
void EnsureDataSetEditing(Dataset& DataSet) {
  if (IsDataSetEditing(DataSet)) {
    return;
  }
  if (DataSet.IsEmpty()) {
    DataSet.Append();
  } else {
    DataSet.Edit();
  }
}

// The calculation callback is set before the first load, so FillByName's Recalculate fills the
// flag and the look-up names. The global is set before OpenPersonGrid and reset when the load
// throws, so it never points to a module whose construction failed.
TQuizaPersonDataModule::TQuizaPersonDataModule(QObject* Owner)
    : QObject(Owner),
      Connection(QuizaMainDataModule != nullptr ? &QuizaMainDataModule->MainConnection : nullptr),
      PersonGridDataSet(PersonFields()),
      PersonAuthPureDataSet(AuthFields()),
      PersonAuthMemDataSet(AuthFields()) {
  if (Connection == nullptr) {
    throw platform::db::DbError("Нет подключения к базе данных");
  }
  PersonGridDataSet.SetName("PersonGridDataSet");
  PersonAuthMemDataSet.SetName("PersonAuthMemDataSet");
  PersonGridDataSet.SetOnCalcFields([this](Dataset& D) { CalcPersonRow(D); });
  PersonActDetFullDataSet.SetName("PersonActDetFullDataSet");
  PersonActDetLastDataSet.SetName("PersonActDetLastDataSet");
  PersonPlanWaitDataSet.SetName("PersonPlanWaitDataSet");
  QuizaPersonDataModule = this;
  try {
    OpenPersonGrid();
  } catch (...) {
    QuizaPersonDataModule = nullptr;
    throw;
  }
}

TQuizaPersonDataModule::~TQuizaPersonDataModule() {
  if (QuizaPersonDataModule == this) {
    QuizaPersonDataModule = nullptr;
  }
}

// Each catalogue is read key first, name second, which is the column order LookupName expects.
// Each dataset is replaced by the new result.
void TQuizaPersonDataModule::OpenLookups() {
  const std::pair<Dataset*, const char*> Lists[] = {
      {&PGenderLookupDataSet, "select Person_Gender, PersonGender_Name from QZ_PGender"},
      {&PGradeLookupDataSet, "select Person_Grade, PersonGrade_Name from QZ_PGrade"},
      {&PStatusLookupDataSet, "select Person_Status, PersonStatus_Name from QZ_PStatus"},
      {&PersonWPosLookupDataSet, "select Person_WPos, PersonWPos_Name from QZ_PWPos"},
      {&PersonDepLookupDataSet, "select Person_Dep, PersonDep_Name from QZ_PDep"}};
  for (const auto& [List, Sql] : Lists) {
    Query Q(Connection, Sql);
    *List = Q.Open();
  }
}

void TQuizaPersonDataModule::CloseLookups() {
  for (Dataset* List : {&PGenderLookupDataSet, &PGradeLookupDataSet, &PStatusLookupDataSet,
                        &PersonWPosLookupDataSet, &PersonDepLookupDataSet}) {
    List->Clear();
  }
}

// Returns at once when already open. The catalogues are read before the rows, so the look-up names
// can be computed while filling, and the access copy is read afterwards for the row the cursor
// lands on.
void TQuizaPersonDataModule::OpenPersonGrid() {
  if (GridActive_) {
    return;
  }
  if (!PersonGridReadOnly && HasBaseVersInfoColumn("A_Opt_EV_Person_RO")) {
    PersonGridReadOnly = true;
  }
  OpenLookups();
  LoadPersonGrid();
  GridActive_ = true;
  ReloadAuthCopy();
  NotifyDataChange();
}

// LoadingAuth is raised around the clearing of the access copies, as in every other place where
// they are reloaded.
void TQuizaPersonDataModule::ClosePersonGrid() {
  if (IsPersonEditing()) {
    PersonCancel();
  }
  GridActive_ = false;
  PersonGridDataSet.Clear();
  LoadingAuth = true;
  PersonAuthMemDataSet.Clear();
  PersonAuthPureDataSet.Clear();
  LoadingAuth = false;
}

// PersonsWithCode_ is filled before the rows, because FillByName's Recalculate calls
// CalcPersonRow, which reads it for the access flag. Only non-NULL, non-empty codes count.
void TQuizaPersonDataModule::LoadPersonGrid() {
  PersonsWithCode_.clear();
  Query Codes(Connection,
              "select Person_Id from QZ_PersonAuth where PersonAuth_Code is not null and "
              "PersonAuth_Code <> ''");
  const Dataset C = Codes.Open();
  for (std::size_t R = 0; R < C.RecordCount(); ++R) {
    PersonsWithCode_.insert(C.ValueAt(R, 0).AsString());
  }
  Query Q(Connection, "select * from QZ_Person");
  FillByName(PersonGridDataSet, Q.Open());
}

// The flag is "+" for an employee with an access code and empty otherwise. Gender and grade codes
// are compared through PersonGenderKey and GradeKey; the other codes are compared as text.
void TQuizaPersonDataModule::CalcPersonRow(Dataset& D) {
  D.Set("PERSONAUTH_FLAG_C", PersonsWithCode_.count(TextOf(D, "PERSON_ID")) != 0 ? "+" : "");
  D.Set("PERSONDEP_NAME_L", LookupName(PersonDepLookupDataSet, D.Get("PERSON_DEP")));
  D.Set("PERSONWPOS_NAME_L", LookupName(PersonWPosLookupDataSet, D.Get("PERSON_WPOS")));
  D.Set("PERSONGENDER_NAME_L",
        LookupName(PGenderLookupDataSet, D.Get("PERSON_GENDER"), &PersonGenderKey));
  D.Set("PERSONGRADE_NAME_L", LookupName(PGradeLookupDataSet, D.Get("PERSON_GRADE"), &GradeKey));
  D.Set("PERSONSTATUS_NAME_L", LookupName(PStatusLookupDataSet, D.Get("PERSON_STATUS")));
}

std::string TQuizaPersonDataModule::CurrentPersonId() const {
  return TextOf(PersonGridDataSet, "PERSON_ID");
}

// AuthLoadedId_ is updated even for an empty id, so ScrollTo can tell which row the copy belongs
// to. A new, unsaved employee is not looked up. When a record exists, the edited copy gets a
// posted duplicate of its five data columns and stays in browse state.
void TQuizaPersonDataModule::ReloadAuthCopy() {
  LoadingAuth = true;
  PersonAuthMemDataSet.Clear();
  PersonAuthPureDataSet.Clear();
  const std::string Id = CurrentPersonId();
  AuthLoadedId_ = Id;
  if (!Id.empty() && PersonGridDataSet.state() != DatasetState::Insert) {
    Query Q(Connection,
            "select *\n  from QZ_PersonAuth\n where QZ_PersonAuth.Person_Id = :PERSON_ID");
    Q.SetParam("PERSON_ID", Id);
    FillByName(PersonAuthPureDataSet, Q.Open());
    if (!PersonAuthPureDataSet.IsEmpty()) {
      PersonAuthPureDataSet.First();
      PersonAuthMemDataSet.Append();
      for (std::size_t I = 0; I < kAuthDataColumns; ++I) {
        PersonAuthMemDataSet.Set(I, PersonAuthPureDataSet.Get(I));
      }
      PersonAuthMemDataSet.Post();
    }
  }
  LoadingAuth = false;
}

std::string TQuizaPersonDataModule::DbAuthCode() const {
  return TextOf(PersonAuthPureDataSet, "PERSONAUTH_CODE");
}

// Ids count up from NextHandlerId_, so a removed id is not reused while the module lives.
int TQuizaPersonDataModule::AddDataChangeHandler(std::function<void()> Handler) {
  DataChangeHandlers_.emplace_back(NextHandlerId_, std::move(Handler));
  return NextHandlerId_++;
}

void TQuizaPersonDataModule::RemoveDataChangeHandler(int Id) {
  std::erase_if(DataChangeHandlers_, [Id](const auto& H) { return H.first == Id; });
}

// The loop runs over a copy, so a handler may add or remove handlers while it is called.
void TQuizaPersonDataModule::NotifyDataChange() {
  const auto Handlers = DataChangeHandlers_;
  for (const auto& [Id, H] : Handlers) {
    (void)Id;
    H();
  }
}

// A row outside the dataset is ignored. Read-only access edits are posted before the employee
// edit. If either post throws, the cursor stays on the current row and its edits stay open.
void TQuizaPersonDataModule::ScrollTo(std::size_t Row) {
  if (!GridActive_ || Row >= PersonGridDataSet.RecordCount()) {
    return;
  }
  // A grid may have moved the cursor itself: the copy then still belongs to the row it was
  // loaded for, and is handled as before a scroll.
  if (Row == PersonGridDataSet.RecNo() &&
      (IsPersonEditing() || AuthLoadedId_ == CurrentPersonId())) {
    return;
  }
  // Access changes of a read-only register are stored when moving on.
  if (PersonGridReadOnly && IsAuthEditing()) {
    AuthPost();
  }
  if (IsPersonEditing()) {
    PersonPost();
  }
  if (Row != PersonGridDataSet.RecNo()) {
    PersonGridDataSet.MoveTo(Row);
  }
  ReloadAuthCopy();
  NotifyDataChange();
}

// Moving follows the rows as the list shows them (filter and sort applied).
void TQuizaPersonDataModule::MoveInView(int Step) {
  // When there is no row to move to, nothing happens, and pending edits are not posted.
  if (const auto Target = platform::db::VisibleRowAfterStep(PersonGridDataSet, Step)) {
    ScrollTo(*Target);
  }
}

void TQuizaPersonDataModule::First() {
  MoveInView(-2);
}

void TQuizaPersonDataModule::Prior() {
  MoveInView(-1);
}

void TQuizaPersonDataModule::Next() {
  MoveInView(1);
}

void TQuizaPersonDataModule::Last() {
  MoveInView(2);
}

bool TQuizaPersonDataModule::IsPersonEditing() const {
  return IsDataSetEditing(PersonGridDataSet);
}

bool TQuizaPersonDataModule::IsAuthEditing() const {
  return IsDataSetEditing(PersonAuthMemDataSet);
}

// Pending edits are posted first. The new id from MakePersonId goes into both the new employee row
// and a fresh access record, whose Insert state makes PersonPost write it after the employee row.
void TQuizaPersonDataModule::PersonInsert() {
  if (PersonGridReadOnly || !GridActive_) {
    return;
  }
  if (IsPersonEditing()) {
    PersonPost();
  }
  if (IsAuthEditing()) {
    AuthPost();
  }
  PersonGridDataSet.Append();
  const std::string Id = MakePersonId();
  PersonGridDataSet.Set("PERSON_ID", Id);
  LoadingAuth = true;
  PersonAuthMemDataSet.Clear();
  PersonAuthPureDataSet.Clear();
  LoadingAuth = false;
  PersonAuthMemDataSet.Append();
  PersonAuthMemDataSet.Set("PERSON_ID", Id);
  NotifyDataChange();
}

// The access copy goes into edit together with the employee. BEDIT_C keeps the code as read, so
// WriteAuthRecord can see whether the code changed.
void TQuizaPersonDataModule::PersonEdit() {
  if (PersonGridReadOnly || !GridActive_ || PersonGridDataSet.IsEmpty() || IsPersonEditing()) {
    return;
  }
  BeginPersonEdit();
  if (!IsAuthEditing()) {
    if (PersonAuthMemDataSet.IsEmpty()) {
      PersonAuthMemDataSet.Append();
      PersonAuthMemDataSet.Set("PERSON_ID", CurrentPersonId());
    } else {
      PersonAuthMemDataSet.Edit();
    }
    PersonAuthMemDataSet.Set("PERSONAUTH_CODE_BEDIT_C", DbAuthCode());
  }
  NotifyDataChange();
}

// Recomputes the flag and the look-up names after fields were set directly on the dataset, then
// tells the windows.
void TQuizaPersonDataModule::PersonFieldsChanged() {
  PersonGridDataSet.Recalculate();
  NotifyDataChange();
}

// An edit is started when none is open. If that is not possible (read-only, empty list, grid
// closed), the value is dropped. Empty text becomes NULL. Recalculate updates the names, so
// changing PERSON_DEP also changes PERSONDEP_NAME_L.
void TQuizaPersonDataModule::SetPersonField(const std::string& Name, Value V) {
  if (!IsPersonEditing()) {
    PersonEdit();
  }
  if (!IsPersonEditing()) {
    return;
  }
  if (V.IsText() && V.AsString().empty()) {
    V = Value();
  }
  PersonGridDataSet.Set(Name, std::move(V));
  PersonGridDataSet.Recalculate();
  NotifyDataChange();
}

// A column's value as it goes to the database: values read back from a driver as text go out in
// their column's own type.
Value TQuizaPersonDataModule::PersonColumnValue(const std::string& Column) const {
  // For example, a grade read back as the text "5" goes out as the integer 5, and an empty date
  // text goes out as NULL.
  Value V = PersonGridDataSet.Get(Column);
  if (Column == "PERSON_BDATE" && V.IsText()) {
    V = V.AsString().empty() ? Value() : Value(V.AsDateTime());
  }
  if (Column == "PERSON_GRADE" && V.IsText()) {
    V = V.AsString().empty() ? Value() : Value(static_cast<long long>(V.AsInteger()));
  }
  return V;
}

// The snapshot follows kPersonColumns by index, which is how WritePersonRow finds the columns this
// edit changed.
void TQuizaPersonDataModule::BeginPersonEdit() {
  PersonGridDataSet.Edit();
  PersonOriginal_.clear();
  for (const std::string& C : kPersonColumns) {
    PersonOriginal_.push_back(PersonGridDataSet.Get(C));
  }
}

// Returns the stored values in kPersonColumns order, or nothing when the row cannot be read back.
std::vector<Value> TQuizaPersonDataModule::WritePersonRow(bool Insert) {
  const Value Id = PersonGridDataSet.Get("PERSON_ID");
  if (Insert) {
    std::string Sql = "insert into QZ_Person (Person_Id";
    for (const std::string& C : kPersonColumns) {
      Sql += ", " + C;
    }
    Sql += ") values (:PERSON_ID";
    for (const std::string& C : kPersonColumns) {
      Sql += ", :" + C;
    }
    Sql += ")";
    Query Q(Connection, Sql);
    Q.SetParam("PERSON_ID", Id);
    for (const std::string& C : kPersonColumns) {
      Q.SetParam(C, PersonColumnValue(C));
    }
    Q.Execute();
  } else {
    // Only the columns this edit changed: a value changed meanwhile by another user or by the
    // external register is never put back.
    std::vector<std::string> Changed;
    for (std::size_t I = 0; I < kPersonColumns.size(); ++I) {
      // Without a snapshot, every column counts as changed. For example, a change of PERSON_EMAIL
      // alone gives "update QZ_Person set PERSON_EMAIL = :PERSON_EMAIL where Person_Id =
      // :PERSON_ID".
      if (I >= PersonOriginal_.size() ||
          !(PersonGridDataSet.Get(kPersonColumns[I]) == PersonOriginal_[I])) {
        Changed.push_back(kPersonColumns[I]);
      }
    }
    if (Changed.empty()) {
      RequireRowByKey(*Connection, "QZ_Person", "Person_Id", Id);
    } else {
      std::string Sql = "update QZ_Person set ";
      for (std::size_t I = 0; I < Changed.size(); ++I) {
        Sql += (I == 0 ? "" : ", ") + Changed[I] + " = :" + Changed[I];
      }
      Sql += " where Person_Id = :PERSON_ID";
      Query Q(Connection, Sql);
      Q.SetParam("PERSON_ID", Id);
      for (const std::string& C : Changed) {
        Q.SetParam(C, PersonColumnValue(C));
      }
      ExecuteByKey(Q);
    }
  }
  // The row as stored, with what others changed in the columns this edit left alone.
  Query Back(Connection, "select * from QZ_Person where Person_Id = :PERSON_ID");
  Back.SetParam("PERSON_ID", Id);
  const Dataset Row = Back.Open();
  std::vector<Value> Stored;
  // A column the query does not return keeps the dataset's value. An empty result leaves Stored
  // empty, and PersonPost then changes nothing in the row.
  if (!Row.IsEmpty()) {
    for (const std::string& C : kPersonColumns) {
      const auto Field = Row.FindField(C);
      Stored.push_back(Field ? Row.ValueAt(0, *Field) : PersonGridDataSet.Get(C));
    }
  }
  return Stored;
}

// With no employee edit open, a pending access edit is still written through AuthPost.
void TQuizaPersonDataModule::PersonPost() {
  if (!IsPersonEditing()) {
    if (IsAuthEditing()) {
      AuthPost();
    }
    return;
  }
  const bool Insert = PersonGridDataSet.state() == DatasetState::Insert;
  // A new employee with nothing entered in either record is refused with an exception, and both
  // records stay in their edit state.
  if (Insert && IsRecordEmptyButPersonId(PersonGridDataSet) &&
      IsRecordEmptyButPersonId(PersonAuthMemDataSet)) {
    throw NovixDataSetPostCancelExpection(&PersonGridDataSet,
                                          "Указанные значения не могут быть записаны", false);
  }
  // For an edit the access record goes first, for a new employee after the employee row; all
  // of it in one transaction, and the edits stay open when any step fails.
  const bool AuthBefore = PersonAuthMemDataSet.state() == DatasetState::Edit;
  const bool AuthAfter = PersonAuthMemDataSet.state() == DatasetState::Insert;
  std::vector<Value> Stored;
  RunInTransaction(*Connection, [&] {
    if (AuthBefore) {
      WriteAuthRecord();
    }
    Stored = WritePersonRow(Insert);
    if (AuthAfter) {
      WriteAuthRecord();
    }
  });
  // The stored values are copied back by index into kPersonColumns, so the row shows what other
  // users changed meanwhile.
  for (std::size_t I = 0; I < Stored.size(); ++I) {
    PersonGridDataSet.Set(kPersonColumns[I], Stored[I]);
  }
  // Posting happens only after the transaction succeeded, so a failure keeps both edits open with
  // their values.
  PersonGridDataSet.Post();
  PersonOriginal_.clear();
  if (AuthBefore || AuthAfter) {
    AuthWritten();
  }
  PersonGridDataSet.Recalculate();
  NotifyDataChange();
}

// The state is read before cancelling, because Cancel turns it to browse. After a cancelled
// insert, the cursor is back on a stored row whose access copy PersonInsert had cleared, so it is
// read again.
void TQuizaPersonDataModule::PersonCancel() {
  const bool WasInsert = PersonGridDataSet.state() == DatasetState::Insert;
  if (IsPersonEditing()) {
    PersonGridDataSet.Cancel();
  }
  if (IsAuthEditing()) {
    PersonAuthMemDataSet.Cancel();
  }
  if (WasInsert) {
    ReloadAuthCopy();
  }
  NotifyDataChange();
}

// A pending edit is cancelled first, so the id used is the stored one. All three deletions run in
// one transaction; if any fails, the list keeps the row.
void TQuizaPersonDataModule::PersonDelete() {
  if (PersonGridReadOnly || PersonGridDataSet.IsEmpty()) {
    return;
  }
  if (IsPersonEditing()) {
    PersonCancel();
  }
  const std::string Id = CurrentPersonId();
  RunInTransaction(*Connection, [&] {
    // The access row goes before the employee row.
    if (!PersonAuthPureDataSet.IsEmpty()) {
      Query A(Connection, "delete from QZ_PersonAuth where Person_Id = :PERSON_ID");
      A.SetParam("PERSON_ID", Id);
      A.Execute();
    }
    Query P(Connection, "delete from QZ_Person where Person_Id = :PERSON_ID");
    P.SetParam("PERSON_ID", Id);
    ExecuteByKey(P);
    // Waiting notices of a deleted employee could never be sent.
    Query N(Connection,
            "delete from QZ_MailMess where Person_Id = :PERSON_ID and MailMess_PassCode = 0");
    N.SetParam("PERSON_ID", Id);
    N.Execute();
  });
  // The id is removed from the set only after the transaction, and the access copy is then read
  // for the row the cursor moves to.
  PersonsWithCode_.erase(Id);
  PersonGridDataSet.Delete();
  ReloadAuthCopy();
  NotifyDataChange();
}

// Unless the register is read-only, the employee row also goes into edit, so PersonPost writes
// both records together. In a read-only register only the access record is edited, and ScrollTo
// posts it through AuthPost.
void TQuizaPersonDataModule::AuthEnsureEditing() {
  if (!GridActive_ || PersonGridDataSet.IsEmpty() || IsAuthEditing()) {
    return;
  }
  const bool Append = PersonAuthMemDataSet.IsEmpty();
  EnsureDataSetEditing(PersonAuthMemDataSet);
  PersonAuthMemDataSet.Set("PERSONAUTH_CODE_BEDIT_C", DbAuthCode());
  if (!PersonGridReadOnly && !IsPersonEditing()) {
    BeginPersonEdit();
  }
  if (Append) {
    PersonAuthMemDataSet.Set("PERSON_ID", CurrentPersonId());
  }
  NotifyDataChange();
}

// An access field is set only when an edit could be opened; otherwise the value is dropped.
void TQuizaPersonDataModule::SetAuthField(const std::string& Name, Value V) {
  AuthEnsureEditing();
  if (!IsAuthEditing()) {
    return;
  }
  PersonAuthMemDataSet.Set(Name, std::move(V));
  NotifyDataChange();
}

// QueueLoginMail runs only when a non-empty code differs from the code at the start of editing: ""
// to "abc" queues, while "abc" to "" does not. It runs inside the caller's transaction.
void TQuizaPersonDataModule::WriteAuthRecord() {
  const Dataset& M = PersonAuthMemDataSet;
  const std::string Id =
      TextOf(M, "PERSON_ID").empty() ? CurrentPersonId() : TextOf(M, "PERSON_ID");
  const std::string Code = TextOf(M, "PERSONAUTH_CODE");
  if (TextOf(M, "PERSONAUTH_CODE_BEDIT_C") != Code && !Code.empty()) {
    QueueLoginMail(Id);
  }
  static const char* const kColumns[] = {"PERSONAUTH_CODE", "PERSONAUTH_PASSWORD",
                                         "PERSONAUTH_XEMAIL", "PERSONAUTH_NOTES"};
  // Three outcomes: insert when no record was read, update of the changed columns otherwise, and
  // delete when the edited record was emptied and a stored one exists. An emptied record with
  // nothing stored writes nothing.
  if (!IsRecordEmptyButPersonId(M)) {
    if (PersonAuthPureDataSet.IsEmpty()) {
      // No access record for an employee that is gone.
      RequireRowByKey(*Connection, "QZ_Person", "Person_Id", Value(Id));
      Query Q(Connection,
              "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, PersonAuth_Password, "
              "PersonAuth_XEmail, PersonAuth_Notes) values (:PERSON_ID, :PERSONAUTH_CODE, "
              ":PERSONAUTH_PASSWORD, :PERSONAUTH_XEMAIL, :PERSONAUTH_NOTES)");
      Q.SetParam("PERSON_ID", Id);
      for (const char* F : kColumns) {
        Q.SetParam(F, M.Get(F));
      }
      Q.Execute();
      return;
    }
    // Only what changed against the record as it was read.
    std::vector<const char*> Changed;
    for (const char* F : kColumns) {
      if (!(M.Get(F) == PersonAuthPureDataSet.Get(F))) {
        Changed.push_back(F);
      }
    }
    if (Changed.empty()) {
      return;
    }
    std::string Sql = "update QZ_PersonAuth set ";
    for (std::size_t I = 0; I < Changed.size(); ++I) {
      Sql += std::string(I == 0 ? "" : ", ") + Changed[I] + " = :" + Changed[I];
    }
    Sql += " where Person_Id = :PERSON_ID";
    Query Q(Connection, Sql);
    Q.SetParam("PERSON_ID", Id);
    for (const char* F : Changed) {
      Q.SetParam(F, M.Get(F));
    }
    ExecuteByKey(Q);
  } else if (!PersonAuthPureDataSet.IsEmpty()) {
    Query Q(Connection, "delete from QZ_PersonAuth where Person_Id = :PERSON_ID");
    Q.SetParam("PERSON_ID", Id);
    ExecuteByKey(Q);
  }
}

// Posts the edited copy and updates PersonsWithCode_, so the access flag follows the new code.
void TQuizaPersonDataModule::AuthWritten() {
  Dataset& M = PersonAuthMemDataSet;
  const std::string Id =
      TextOf(M, "PERSON_ID").empty() ? CurrentPersonId() : TextOf(M, "PERSON_ID");
  const std::string Code = TextOf(M, "PERSONAUTH_CODE");
  M.Post();
  if (Code.empty()) {
    PersonsWithCode_.erase(Id);
  } else {
    PersonsWithCode_.insert(Id);
  }
  // The database now holds the copy: read it back as the new before-edit state.
  if (!IsPersonEditing()) {
    ReloadAuthCopy();
    PersonGridDataSet.Recalculate();
  } else {
    // While the employee edit stays open, the read copy is rebuilt from the edited one, so the
    // next write compares against what was just stored and an emptied record leaves the read copy
    // empty.
    LoadingAuth = true;
    PersonAuthPureDataSet.Clear();
    if (!IsRecordEmptyButPersonId(M)) {
      PersonAuthPureDataSet.Append();
      for (std::size_t I = 0; I < kAuthDataColumns; ++I) {
        PersonAuthPureDataSet.Set(I, M.Get(I));
      }
      PersonAuthPureDataSet.Post();
    }
    LoadingAuth = false;
  }
}

// Writes the access record alone, in its own transaction. A failure throws before AuthWritten,
// leaving the edit open.
void TQuizaPersonDataModule::AuthPost() {
  if (!IsAuthEditing()) {
    return;
  }
  RunInTransaction(*Connection, [this] { WriteAuthRecord(); });
  AuthWritten();
  NotifyDataChange();
}

void TQuizaPersonDataModule::AuthCancel() {
  if (IsAuthEditing()) {
    PersonAuthMemDataSet.Cancel();
  }
  NotifyDataChange();
}

// The last-attempt query reads QZ_ActLast under the alias QZ_Act, so the shared column list and
// join conditions serve both cases.
void TQuizaPersonDataModule::OpenActDetail(bool LastOnly) {
  Dataset& Target = LastOnly ? PersonActDetLastDataSet : PersonActDetFullDataSet;
  std::string Sql = kActDetSelect;
  if (LastOnly) {
    Sql +=
        "  from QZ_ActResult, QZ_ActLast QZ_Act\n"
        " where (1=1)\n"
        "   AND QZ_Act.Person_Id = :PERSON_ID\n"
        "   AND QZ_ActResult.Person_Id = QZ_Act.Person_Id\n"
        "   AND QZ_ActResult.Test_Id = QZ_Act.TEST_Id\n"
        "   AND QZ_ActResult.Act_Id = QZ_Act.Act_Id";
  } else {
    Sql +=
        "  from QZ_ActResult, QZ_Act\n"
        " where (1=1)\n"
        "   and QZ_Act.Person_Id = :PERSON_ID\n"
        "   and QZ_ActResult.Person_Id = QZ_Act.Person_Id\n"
        "   and QZ_ActResult.Test_Id = QZ_Act.TEST_Id\n"
        "   and QZ_ActResult.Act_Id = QZ_Act.Act_Id";
  }
  Query Q(Connection, Sql);
  Q.SetParam("PERSON_ID", CurrentPersonId());
  Dataset Rows = Q.Open();
  std::vector<FieldDef> Fields = {
      Typed("ACT_DATETIME", FieldType::DateTime, "Дата и время"),
      Text("TEST_DESC_C", 100, "Тест", 0, true, FieldKind::Calculated),
      Text("TESTRATING_DESC_C", 100, "Шкала", 0, true, FieldKind::Calculated),
      Typed("ACTRATING_VALUE", FieldType::Float, "Значение*"),
      Text("ACTRATING_VALUE_C", 50, "Результат", 0, true, FieldKind::Calculated),
      Typed("ACTRATING_VALUE_PERC_C", FieldType::Float, "%"),
      Typed("ACT_DURATION", FieldType::Integer, "Время* (сек.)"),
      Text("TEST_ID", 32, "Код теста*", 0),
      Typed("ACT_ID", FieldType::Integer, "N попытки", false),
      Text("TESTRATING_ID", 32, "Код шкалы*", 0, false),
      Typed("ACTRATING_MINVALUE", FieldType::Float, "Шкала(мин.)", false),
      Typed("ACTRATING_MAXVALUE", FieldType::Float, "Шкала(макс.)", false),
      Text("TEST_CONTENTVER", 32, "Версия теста*", 0, false),
      Text("PERSON_ID", 10, "PERSON_ID", 0, false)};
  // Index 5 is ACTRATING_VALUE_PERC_C; it is made calculated here because Typed has no kind
  // parameter.
  Fields[5].kind = FieldKind::Calculated;
  // A new dataset with these fields replaces the target, keeping its name. The calculation
  // callback is set before FillByName, whose Recalculate fills the description and rating fields.
  Dataset Shaped(Fields);
  Shaped.SetName(Target.name());
  Target = std::move(Shaped);
  Target.SetOnCalcFields([](Dataset& D) {
    CalcTestVersionDescField(&D, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
    CalcTestVersionRatingDescField(&D, "TEST_ID", "TEST_CONTENTVER", "TESTRATING_ID",
                                   "TESTRATING_DESC_C");
    CalcRatingBarFields(&D, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                        "ACTRATING_VALUE_C", "ACTRATING_VALUE_PERC_C");
  });
  FillByName(Target, Rows);
}

// Same pattern as OpenActDetail: read the current employee's rows, reshape the dataset keeping its
// name, set the test description calculation, then fill.
void TQuizaPersonDataModule::OpenPlanWait() {
  Query Q(Connection, "select *\n  from QZ_PersonPlanWait\n where Person_Id = :PERSON_ID");
  Q.SetParam("PERSON_ID", CurrentPersonId());
  Dataset Rows = Q.Open();
  Dataset Shaped({Typed("PLAN_TODATETIME", FieldType::DateTime, "Срок сдачи"),
                  Text("TEST_DESC_C", 100, "Тест", 0, true, FieldKind::Calculated),
                  Typed("PLAN_ID", FieldType::Integer, "N плана"),
                  Text("TEST_ID", 32, "Код теста*", 0),
                  Text("PERSON_ID", 10, "PERSON_ID", 0, false)});
  Shaped.SetName(PersonPlanWaitDataSet.name());
  PersonPlanWaitDataSet = std::move(Shaped);
  PersonPlanWaitDataSet.SetOnCalcFields(
      [](Dataset& D) { CalcTestDescField(&D, "TEST_ID", "TEST_DESC_C"); });
  FillByName(PersonPlanWaitDataSet, Rows);
}
