#include "backoffice/results/QuizaActResultQuery.h"

#include <QString>
#include <exception>
#include <optional>
#include <utility>

#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

FieldDef Lookup(const char* Name, long Size, const char* Label, const char* Key) {
  FieldDef Field{Name, FieldType::Text, true, Size, FieldKind::Lookup, Label};
  Field.keyFields = Key;
  Field.readOnly = true;
  return Field;
}

FieldDef Calc(const char* Name, FieldType Type, long Size, const char* Label) {
  FieldDef Field{Name, Type, true, Size, FieldKind::Calculated, Label};
  Field.readOnly = true;
  return Field;
}

FieldDef Data(const char* Name, FieldType Type, long Size, const char* Label) {
  FieldDef Field{Name, Type, true, Size, FieldKind::Data, Label};
  Field.readOnly = true;
  return Field;
}

// A fetched value in the type of its persistent field (drivers report dates and numbers
// differently); a value that does not convert stays as fetched.
platform::db::Value AsFieldType(const platform::db::Value& Fetched, FieldType Type) {
  if (Fetched.IsNull())
    return Fetched;
  try {
    switch (Type) {
      case FieldType::Integer:
        return platform::db::Value(static_cast<long long>(Fetched.AsInteger()));
      case FieldType::Float:
        return platform::db::Value(Fetched.AsFloat());
      case FieldType::DateTime:
        return platform::db::Value(Fetched.AsDateTime());
      case FieldType::Text:
        return platform::db::Value(Fetched.AsString());
      default:
        return Fetched;
    }
  } catch (const std::exception&) {
    return Fetched;
  }
}

}  // namespace

std::vector<FieldDef> QuizaActResultFields() {
  return {
      Data("ACT_DATETIME", FieldType::DateTime, 0, "Дата и время"),
      Data("PERSON_TNUM", FieldType::Text, 10, "Таб.N"),
      Data("PERSON_FULLNAME", FieldType::Text, 250, "Фамилия имя отчество"),
      Calc("TEST_DESC_C", FieldType::Text, 100, "Тест"),
      Calc("TESTRATING_DESC_C", FieldType::Text, 100, "Шкала"),
      Data("ACTRATING_VALUE", FieldType::Integer, 0, "Значение*"),
      Calc("ACTRATING_VALUE_C", FieldType::Text, 10, "Результат"),
      Calc("ACTRATING_VALUE_PERC_C", FieldType::Float, 0, "%"),
      Data("ACT_DURATION", FieldType::Integer, 0, "Время* (сек.)"),
      Lookup("PERSONDEP_NAME_L", 100, "Отдел", "PERSON_DEP"),
      Lookup("PERSONWPOS_NAME_L", 100, "Должность", "PERSON_WPOS"),
      Data("PERSON_BDATE", FieldType::DateTime, 0, "Дата рождения"),
      Lookup("PERSONGENDER_NAME_L", 50, "Пол", "PERSON_GENDER"),
      Lookup("PERSONGRADE_NAME_L", 100, "Образование", "PERSON_GRADE"),
      Lookup("PERSONSTATUS_NAME_L", 100, "Статус", "PERSON_STATUS"),
      Data("PERSON_ID", FieldType::Text, 10, "Код сотрудника"),
      Data("TEST_ID", FieldType::Text, 32, "Код теста*"),
      Data("ACT_ID", FieldType::Integer, 0, "N попытки"),
      Data("TESTRATING_ID", FieldType::Text, 10, "Код шкалы*"),
      Data("ACTRATING_MINVALUE", FieldType::Integer, 0, "Шкала(мин.)"),
      Data("ACTRATING_MAXVALUE", FieldType::Integer, 0, "Шкала(макс.)"),
      Data("PERSON_GENDER", FieldType::Text, 1, "Пол*(код)"),
      Data("PERSON_STATUS", FieldType::Text, 10, "Статус*(код)"),
      Data("PERSON_GRADE", FieldType::Integer, 0, "Образование*(код)"),
      Data("PERSON_DEP", FieldType::Text, 100, "Отдел*(код)"),
      Data("PERSON_WPOS", FieldType::Text, 100, "Должность*(код)"),
      Data("TEST_CONTENTVER", FieldType::Text, 32, "Версия теста*"),
  };
}

std::vector<std::string> QuizaActResultSqlLines(bool Last) {
  return {
      "select",
      " QZ_ActResult.*,",
      " QZ_Act.Act_DateTime as Act_DateTime,",
      " QZ_Act.Act_Duration as Act_Duration,",
      " QZ_Act.Test_ContentVer as Test_ContentVer,",
      " QZ_Person.Person_TNum as Person_TNum,",
      " QZ_Person.Person_FullName as Person_FullName,",
      " QZ_Person.Person_Dep as Person_Dep,",
      " QZ_Person.Person_Gender as Person_Gender,",
      " QZ_Person.Person_BDate as Person_BDate,",
      " QZ_Person.Person_WPos as Person_WPos,",
      " QZ_Person.Person_Status as Person_Status,",
      " QZ_Person.Person_Grade as Person_Grade",
      Last ? " FROM QZ_ActResult,QZ_ActLast QZ_Act,QZ_Person"
           : " FROM QZ_ActResult,QZ_Act,QZ_Person",
      " WHERE (0 = 0)",
      "   AND (QZ_ActResult.Person_Id = QZ_Person.Person_Id)",
      "   AND (QZ_ActResult.Person_Id = QZ_Act.Person_Id)",
      "   AND (QZ_ActResult.Test_Id   = QZ_Act.Test_Id)",
      "   AND (QZ_ActResult.Act_Id    = QZ_Act.Act_Id)",
      "   AND (1 = 1)",
      " ORDER BY QZ_Act.Act_DateTime desc ",
  };
}

platform::db::Value LookupValue(const platform::db::Dataset* Table, const std::string& KeyField,
                                const platform::db::Value& Key, const std::string& ResultField) {
  if (!Table || Key.IsNull())
    return {};
  const auto KeyIndex = Table->FindField(KeyField);
  const auto ResultIndex = Table->FindField(ResultField);
  if (!KeyIndex || !ResultIndex)
    return {};
  const std::string KeyText = Key.AsString();
  for (std::size_t Row = 0; Row < Table->RecordCount(); ++Row) {
    const platform::db::Value& Candidate = Table->ValueAt(Row, *KeyIndex);
    if (!Candidate.IsNull() && Candidate.AsString() == KeyText)
      return Table->ValueAt(Row, *ResultIndex);
  }
  return {};
}

QuizaActResultQuery::QuizaActResultQuery(std::string Name, std::vector<std::string> Lines)
    : DataSet(QuizaActResultFields()) {
  SQL.Lines = std::move(Lines);
  DataSet.SetName(std::move(Name));
  DataSet.SetOnCalcFields([this](platform::db::Dataset& Rows) { CalcFields(Rows); });
}

QuizaActResultQuery::QuizaActResultQuery(std::string Name, std::vector<std::string> Lines,
                                         std::vector<FieldDef> Fields,
                                         std::function<void(platform::db::Dataset&)> Calc)
    : DataSet(std::move(Fields)) {
  SQL.Lines = std::move(Lines);
  DataSet.SetName(std::move(Name));
  if (Calc)
    DataSet.SetOnCalcFields(std::move(Calc));
}

void QuizaActResultQuery::CalcFields(platform::db::Dataset& Rows) const {
  CalcTestVersionDescField(&Rows, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
  CalcTestVersionRatingDescField(&Rows, "TEST_ID", "TEST_CONTENTVER", "TESTRATING_ID",
                                 "TESTRATING_DESC_C");
  CalcRatingBarFields(&Rows, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                      "ACTRATING_VALUE_C", "ACTRATING_VALUE_PERC_C");
  const struct {
    const char* Field;
    const platform::db::Dataset* Table;
    const char* Key;
    const char* Name;
  } Names[] = {
      {"PERSONDEP_NAME_L", Lookups.PersonDep, "PERSON_DEP", "PERSONDEP_NAME"},
      {"PERSONWPOS_NAME_L", Lookups.PersonWPos, "PERSON_WPOS", "PERSONWPOS_NAME"},
      {"PERSONGENDER_NAME_L", Lookups.PGender, "PERSON_GENDER", "PERSONGENDER_NAME"},
      {"PERSONGRADE_NAME_L", Lookups.PGrade, "PERSON_GRADE", "PERSONGRADE_NAME"},
      {"PERSONSTATUS_NAME_L", Lookups.PStatus, "PERSON_STATUS", "PERSONSTATUS_NAME"},
  };
  for (const auto& Name : Names) {
    const platform::db::Value Found =
        LookupValue(Name.Table, Name.Key, Rows.Get(Name.Key), Name.Name);
    Rows.Set(Name.Field, Found.IsNull() ? Found : platform::db::Value(Found.AsString()));
  }
}

void QuizaActResultQuery::Open() {
  platform::db::Connection* Conn = Connection;
  if (!Conn && QuizaMainDataModule)
    Conn = &QuizaMainDataModule->MainConnection;
  if (!Conn)
    throw platform::db::DbError("Нет подключения к БД");
  Active_ = false;
  platform::db::Query Query(Conn, SQL.Text());
  for (const std::string& Name : Query.ParamNames()) {
    platform::db::Value Value;
    for (const auto& [Key, Bound] : SQL.Params)
      if (QString::fromStdString(Key).compare(QString::fromStdString(Name), Qt::CaseInsensitive) ==
          0)
        Value = Bound;
    Query.SetParam(Name, Value);
  }
  const platform::db::Dataset Fetched = Query.Open();
  std::vector<std::optional<std::size_t>> From;
  for (const FieldDef& Field : DataSet.fields())
    From.push_back(Field.kind == FieldKind::Data ? Fetched.FindField(Field.name) : std::nullopt);
  DataSet.Clear();
  for (std::size_t Row = 0; Row < Fetched.RecordCount(); ++Row) {
    std::vector<platform::db::Value> Values(DataSet.FieldCount());
    for (std::size_t Index = 0; Index < From.size(); ++Index)
      if (From[Index])
        Values[Index] =
            AsFieldType(Fetched.ValueAt(Row, *From[Index]), DataSet.fields()[Index].type);
    DataSet.AppendRow(std::move(Values));
  }
  DataSet.Recalculate();
  DataSet.First();
  DataSet.NotifyChanged();
  Active_ = true;
}

void QuizaActResultQuery::Close() {
  Active_ = false;
  DataSet.Clear();
}
