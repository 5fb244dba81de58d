/*
 * Reads result rows into the query's dataset and fills their calculated fields and look-up names.
 * Open chooses a connection and builds one name map per look-up table. For the standard field
 * layout it also builds a memo. Inside a PlannerLookupCacheOff scope it then fetches, either
 * through FetchPersonsApart (two reads, with the employee columns copied into each row) or through
 * one Fetch of the whole text. Each row goes through ConvertRow and, for the standard layout,
 * CalcRow as it is read; otherwise CalcFields runs over the dataset afterwards. The maps and the
 * memo live only while Open runs, so a later CalcFields call scans the look-up tables instead.
 */
#include "backoffice/results/QuizaActResultQuery.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "backoffice/shell/QuizaPersonGender.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

namespace {

// The employee's columns of a result row, in the select list's order, after its first lines.
constexpr const char* kPersonColumns[] = {"Person_TNum",   "Person_FullName", "Person_Dep",
                                          "Person_Gender", "Person_BDate",    "Person_WPos",
                                          "Person_Status", "Person_Grade"};
// QuizaActResultSqlLines begins with five fixed lines, so the employee lines sit at indexes 5 to
// 12 and kPersonLinesEnd is 13, one past the last of them.
constexpr std::size_t kPersonLinesBegin = 5;
constexpr std::size_t kPersonLinesEnd = kPersonLinesBegin + std::size(kPersonColumns);

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// A look-up field is always text and read-only; keyFields names the data field whose value selects
// the name.
FieldDef Lookup(const char* Name, long Size, const char* Label, const char* Key) {
  FieldDef Field{Name, FieldType::Text, true, Size, FieldKind::Lookup, Label};
  Field.keyFields = Key;
  Field.readOnly = true;
  return Field;
}

// A calculated field is read-only; CalcFields or CalcRow writes it.
FieldDef Calc(const char* Name, FieldType Type, long Size, const char* Label) {
  FieldDef Field{Name, Type, true, Size, FieldKind::Calculated, Label};
  Field.readOnly = true;
  return Field;
}

// A data field comes from the select list; ConvertRow brings it into Type after it is read.
FieldDef Data(const char* Name, FieldType Type, long Size, const char* Label) {
  FieldDef Field{Name, Type, true, Size, FieldKind::Data, Label};
  Field.readOnly = true;
  return Field;
}

// A fetched value in the type of its persistent field (drivers report dates and numbers
// differently); a value that does not convert stays as fetched. A text is a number only by the
// rule every other reader goes by (" 5", "+5", "1e3" and "5.0" in an integer column are texts),
// so that this list and the staff register show one stored text alike.
platform::db::Value AsFieldType(platform::db::Value Fetched, FieldType Type) {
  // A null value, or one already of the column's type, is returned untouched; this is also what
  // makes a second conversion of the same value a no-op.
  if (Fetched.IsNull() || (Type == FieldType::Text && Fetched.IsText()) ||
      (Type == FieldType::Integer && Fetched.IsInteger()) ||
      (Type == FieldType::DateTime && Fetched.IsDateTime()))
    return Fetched;
  // A text in a number column is parsed only by NumberInText, and a Float column stores the result
  // as a float even when the text held an integer; text that does not parse stays text.
  if (const auto Text = Fetched.TextIf();
      Text && (Type == FieldType::Integer || Type == FieldType::Float)) {
    if (auto Number = platform::db::NumberInText(Type, *Text))
      return Type == FieldType::Float ? platform::db::Value(Number->AsFloat()) : *Number;
    return Fetched;
  }
  // The As* conversions can throw; any std::exception leaves the fetched value as it came.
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

// The look-up names of the result row: the field, the key field it is made from, the name field
// of the look-up table that gives it, and what makes the key that both sides are compared by
// (none: the key as it is).
struct LookupName {
  // The result row's field that receives the name.
  const char* Field;
  // The key field, which has the same name in the result row and in the look-up table.
  const char* Key;
  const char* Name;
  // A pointer to a member, so that one table of names can pick the dataset out of any query's
  // Lookups.
  const platform::db::Dataset* QuizaActResultLookups::*Table;
  std::string (*KeyOf)(std::string_view) = nullptr;
};
// Order matters: an index here is also the index into LookupMaps_ and into FieldPositions'
// LookupKey and LookupName arrays, all of which have five slots.
constexpr LookupName kLookupNames[] = {
    {"PERSONDEP_NAME_L", "PERSON_DEP", "PERSONDEP_NAME", &QuizaActResultLookups::PersonDep},
    {"PERSONWPOS_NAME_L", "PERSON_WPOS", "PERSONWPOS_NAME", &QuizaActResultLookups::PersonWPos},
    {"PERSONGENDER_NAME_L", "PERSON_GENDER", "PERSONGENDER_NAME", &QuizaActResultLookups::PGender,
     &PersonGenderKey},
    {"PERSONGRADE_NAME_L", "PERSON_GRADE", "PERSONGRADE_NAME", &QuizaActResultLookups::PGrade},
    {"PERSONSTATUS_NAME_L", "PERSON_STATUS", "PERSONSTATUS_NAME", &QuizaActResultLookups::PStatus},
};

// The name that a look-up map holds for the key: the key as it is, else as the look-up's KeyOf
// makes it (the map is keyed that way).
const platform::db::Value* FindLookupName(
    const std::unordered_map<std::string, platform::db::Value>& Map, const LookupName& Name,
    const platform::db::Value& Key) {
  // A non-text key, such as an integer grade, is searched for by its AsString text.
  const auto Text = Key.TextIf();
  const std::string KeyText = Text ? std::string(*Text) : Key.AsString();
  auto Found = Map.find(KeyText);
  // The raw text is tried first, and KeyOf is applied only on a miss, because BuildLookupMaps
  // stores keys already passed through KeyOf.
  if (Found == Map.end() && Name.KeyOf)
    Found = Map.find(Name.KeyOf(KeyText));
  return Found != Map.end() ? &Found->second : nullptr;
}

}  // namespace

PlannerLookupCacheOff::PlannerLookupCacheOff(platform::db::Connection& Conn) : Conn_(Conn) {
  // Engines other than PostgreSQL leave Was_ empty, so the destructor restores nothing.
  if (Conn.engine() != platform::db::Engine::PostgreSQL)
    return;
  // A server without the setting (before version 14) has no such cache.
  const platform::db::Dataset Set =
      platform::db::Query(Conn,
                          "select current_setting('enable_memoize', true) as Was, "
                          "case when current_setting('enable_memoize', true) is not null "
                          "then set_config('enable_memoize', 'off', false) end as Now")
          .Open();
  // One statement both saves the old value and switches it off for the session (the false
  // argument). current_setting(..., true) yields NULL when the server has no such setting; then
  // set_config is skipped and Was_ stays empty.
  if (const auto Was = Set.Get(std::size_t{0}).TextIf())
    Was_ = *Was;
}

PlannerLookupCacheOff::~PlannerLookupCacheOff() {
  // An empty Was_ means nothing was changed.
  if (Was_.empty())
    return;
  // Restoring runs in a destructor, so any std::exception is swallowed there instead of escaping.
  try {
    // The saved value is bound as a parameter, not pasted into the text.
    platform::db::Query Restore(Conn_, "select set_config('enable_memoize', ?, false)");
    Restore.SetParams({Was_});
    Restore.Open();
  } catch (const std::exception&) {
    // A connection lost meanwhile starts its next session with the server's own setting.
  }
}

// Twenty-seven fields, and this order is the dataset's column order. Data fields are converted
// after reading; Calc and Lookup fields are written by CalcFields or CalcRow.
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

// Twenty-two lines in all: five fixed ones, eight employee lines and nine closing lines. With
// Last, QZ_ActLast takes the alias QZ_Act, so the joins and the order line stay the same; both
// variants share their first thirteen lines, which PersonsApartSql compares against.
std::vector<std::string> QuizaActResultSqlLines(bool Last) {
  std::vector<std::string> Lines = {
      "select",
      " QZ_ActResult.*,",
      " QZ_Act.Act_DateTime as Act_DateTime,",
      " QZ_Act.Act_Duration as Act_Duration,",
      " QZ_Act.Test_ContentVer as Test_ContentVer,",
  };
  for (const char* Column : kPersonColumns)
    Lines.push_back(std::string(" QZ_Person.") + Column + " as " + Column + ",");
  // This strips the comma from the Person_Grade line.
  Lines.back().pop_back();  // the select list ends without a comma
  Lines.insert(Lines.end(), {
                                Last ? " FROM QZ_ActResult,QZ_ActLast QZ_Act,QZ_Person"
                                     : " FROM QZ_ActResult,QZ_Act,QZ_Person",
                                " WHERE (0 = 0)",
                                "   AND (QZ_ActResult.Person_Id = QZ_Person.Person_Id)",
                                "   AND (QZ_ActResult.Person_Id = QZ_Act.Person_Id)",
                                "   AND (QZ_ActResult.Test_Id   = QZ_Act.Test_Id)",
                                "   AND (QZ_ActResult.Act_Id    = QZ_Act.Act_Id)",
                                "   AND (1 = 1)",
                                " ORDER BY QZ_Act.Act_DateTime desc ",
                            });
  return Lines;
}

// A linear scan in which the first matching row wins. A missing table, a NULL key, or a key or
// result field absent from the table gives NULL. When KeyOf is set, both the key and each
// candidate are passed through it before comparing.
platform::db::Value LookupValue(const platform::db::Dataset* Table, const std::string& KeyField,
                                const platform::db::Value& Key, const std::string& ResultField,
                                std::string (*KeyOf)(std::string_view)) {
  if (!Table || Key.IsNull())
    return {};
  const auto KeyIndex = Table->FindField(KeyField);
  const auto ResultIndex = Table->FindField(ResultField);
  if (!KeyIndex || !ResultIndex)
    return {};
  const std::string KeyText = KeyOf ? KeyOf(Key.AsString()) : Key.AsString();
  for (std::size_t Row = 0; Row < Table->RecordCount(); ++Row) {
    const platform::db::Value& Candidate = Table->ValueAt(Row, *KeyIndex);
    if (!Candidate.IsNull() &&
        (KeyOf ? KeyOf(Candidate.AsString()) : Candidate.AsString()) == KeyText)
      return Table->ValueAt(Row, *ResultIndex);
  }
  return {};
}

// Field positions are looked up once here. PositionsFieldCount_ records the field count so that
// later users can tell when fields have been added and fall back to lookups by name.
QuizaActResultQuery::QuizaActResultQuery(std::string Name, std::vector<std::string> Lines)
    : DataSet(QuizaActResultFields()) {
  const auto At = [this](const char* Field) { return DataSet.FieldIndex(Field); };
  Positions_ = FieldPositions{At("TEST_ID"),
                              At("TEST_CONTENTVER"),
                              At("TESTRATING_ID"),
                              At("TEST_DESC_C"),
                              At("TESTRATING_DESC_C"),
                              At("ACTRATING_VALUE"),
                              At("ACTRATING_MINVALUE"),
                              At("ACTRATING_MAXVALUE"),
                              At("ACTRATING_VALUE_C"),
                              At("ACTRATING_VALUE_PERC_C"),
                              {},
                              {}};
  // Both position arrays follow the order of kLookupNames.
  for (std::size_t Index = 0; Index < std::size(kLookupNames); ++Index) {
    Positions_->LookupKey[Index] = At(kLookupNames[Index].Key);
    Positions_->LookupName[Index] = At(kLookupNames[Index].Field);
  }
  PositionsFieldCount_ = DataSet.FieldCount();
  SQL.Lines = std::move(Lines);
  DataSet.SetName(std::move(Name));
  DataSet.SetOnCalcFields([this](platform::db::Dataset& Rows) { CalcFields(Rows); });
}

// Positions_ stays empty here, so Open never calculates while reading and PersonsApartSql always
// yields nullopt.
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
  // Hundreds of thousands of rows: the result row's fields by their positions, found once.
  const FieldPositions* P =
      Positions_ && Rows.FieldCount() == PositionsFieldCount_ ? &*Positions_ : nullptr;
  if (P) {
    CalcTestVersionDescField(&Rows, P->TestId, P->ContentVer, P->TestDesc);
    CalcTestVersionRatingDescField(&Rows, P->TestId, P->ContentVer, P->RatingId, P->RatingDesc);
    CalcRatingBarFields(&Rows, P->Value, P->Min, P->Max, P->Bar, P->Percent);
  } else {
    CalcTestVersionDescField(&Rows, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
    CalcTestVersionRatingDescField(&Rows, "TEST_ID", "TEST_CONTENTVER", "TESTRATING_ID",
                                   "TESTRATING_DESC_C");
    CalcRatingBarFields(&Rows, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                        "ACTRATING_VALUE_C", "ACTRATING_VALUE_PERC_C");
  }
  for (std::size_t Index = 0; Index < std::size(kLookupNames); ++Index) {
    const LookupName& Name = kLookupNames[Index];
    const platform::db::Value& Key = Rows.Get(P ? P->LookupKey[Index] : Rows.FieldIndex(Name.Key));
    platform::db::Value Found;
    // LookupMaps_ is filled only while Open runs; outside Open each name is found by scanning its
    // table through LookupValue.
    if (Index < LookupMaps_.size()) {
      if (!Key.IsNull()) {
        if (const platform::db::Value* It = FindLookupName(LookupMaps_[Index], Name, Key))
          Found = *It;
      }
    } else {
      Found = LookupValue(Lookups.*Name.Table, Name.Key, Key, Name.Name, Name.KeyOf);
    }
    // A name is stored as its text, and NULL stays NULL.
    Rows.Set(P ? P->LookupName[Index] : Rows.FieldIndex(Name.Field),
             Found.IsNull() ? Found : platform::db::Value(Found.AsString()));
  }
}

namespace {

// Appends a value to a memo key: its kind, then its text or number, length-prefixed so that no
// two lists of values make one key.
void AppendKey(std::string& Key, const platform::db::Value& Value) {
  // Each value is written as a kind letter, then a length for texts, then its bytes. With the
  // length prefix, the lists ("a","bc") and ("ab","c") give different keys. An integer 5, for
  // example, becomes 'I' followed by its eight bytes.
  if (const auto Text = Value.TextIf()) {
    const std::uint32_t Size = static_cast<std::uint32_t>(Text->size());
    Key += 'T';
    Key.append(reinterpret_cast<const char*>(&Size), sizeof Size);
    Key += *Text;
  } else if (Value.IsNull()) {
    Key += 'N';
  } else if (Value.IsInteger()) {
    const std::int64_t Number = Value.AsInteger();
    Key += 'I';
    Key.append(reinterpret_cast<const char*>(&Number), sizeof Number);
  } else {
    const std::string Text = Value.AsString();
    const std::uint32_t Size = static_cast<std::uint32_t>(Text.size());
    Key += Value.IsFloat() ? 'F' : 'D';
    Key.append(reinterpret_cast<const char*>(&Size), sizeof Size);
    Key += Text;
  }
}

}  // namespace

// Row indexes match DataSet.fields() because Fetch opens the query with those fields. Calculated
// and look-up fields are left for CalcRow or CalcFields.
void QuizaActResultQuery::ConvertRow(std::span<platform::db::Value> Row) const {
  const std::vector<FieldDef>& Fields = DataSet.fields();
  for (std::size_t Index = 0; Index < Fields.size(); ++Index)
    if (Fields[Index].kind == FieldKind::Data)
      Row[Index] = AsFieldType(std::move(Row[Index]), Fields[Index].type);
}

// A one-row dataset is created once per memo and reused. Recalculate runs CalcFields on it, and
// the returned reference holds only until the next call.
const platform::db::Dataset& QuizaActResultQuery::CalcAlone(
    std::span<const platform::db::Value> Row) const {
  std::optional<platform::db::Dataset>& Alone = Memo_->Alone;
  if (!Alone) {
    Alone.emplace(DataSet.fields());
    Alone->SetOnCalcFields([this](platform::db::Dataset& One) { CalcFields(One); });
  }
  Alone->Clear();
  Alone->AppendRow(std::vector<platform::db::Value>(Row.begin(), Row.end()));
  Alone->Recalculate();
  return *Alone;
}

// The key is built from the input fields, e.g. TEST_ID, TEST_CONTENTVER and TESTRATING_ID. On the
// first meeting of that combination the row is calculated alone and both outputs are stored; every
// later row with the same inputs copies them.
void QuizaActResultQuery::CalcPair(std::span<platform::db::Value> Row, CalcMemo::Pairs& Memo,
                                   std::initializer_list<std::size_t> Inputs, std::size_t First,
                                   std::size_t Second) const {
  std::string& Key = Memo_->Key;
  Key.clear();
  for (const std::size_t Field : Inputs)
    AppendKey(Key, Row[Field]);
  auto Found = Memo.find(Key);
  if (Found == Memo.end()) {
    const platform::db::Dataset& One = CalcAlone(Row);
    Found = Memo.emplace(Key,
                         std::pair(One.ValueAt(0, First).Shared(), One.ValueAt(0, Second).Shared()))
                .first;
  }
  // Both outputs are written on a hit and on a miss alike.
  Row[First] = Found->second.first;
  Row[Second] = Found->second.second;
}

void QuizaActResultQuery::CalcRow(std::span<platform::db::Value> Row) const {
  // This is only called when Positions_ is set and the field count matches, because Open checks
  // both before it enables it.
  const FieldPositions& P = *Positions_;
  // The names of the test and the scale: a function of the test, its version and the scale.
  CalcPair(Row, Memo_->DescsByKey, {P.TestId, P.ContentVer, P.RatingId}, P.TestDesc, P.RatingDesc);
  // The bar and the percent: a function of the value and its range.
  CalcPair(Row, Memo_->BarsByKey, {P.Value, P.Min, P.Max}, P.Bar, P.Percent);
  // The look-up names, from the maps Open made.
  for (std::size_t Index = 0; Index < std::size(kLookupNames); ++Index) {
    const platform::db::Value& Key = Row[P.LookupKey[Index]];
    const platform::db::Value* Name = nullptr;
    // Names come only from the maps, which BuildLookupMaps has already stored as text. A missing
    // table leaves an empty map and so a NULL name.
    if (!Key.IsNull() && Index < LookupMaps_.size())
      Name = FindLookupName(LookupMaps_[Index], kLookupNames[Index], Key);
    Row[P.LookupName[Index]] = Name ? *Name : platform::db::Value();
  }
}

void QuizaActResultQuery::BuildLookupMaps() {
  // There is always one map per entry, even for a missing table, so the indexes stay aligned with
  // kLookupNames.
  LookupMaps_.assign(std::size(kLookupNames), {});
  for (std::size_t Index = 0; Index < std::size(kLookupNames); ++Index) {
    const platform::db::Dataset* Table = Lookups.*kLookupNames[Index].Table;
    if (!Table)
      continue;
    const auto KeyIndex = Table->FindField(kLookupNames[Index].Key);
    const auto NameIndex = Table->FindField(kLookupNames[Index].Name);
    if (!KeyIndex || !NameIndex)
      continue;
    // The first row of a key wins, as with the scan. The names are kept as the text the row
    // shows.
    for (std::size_t Row = 0; Row < Table->RecordCount(); ++Row)
      if (const platform::db::Value& Key = Table->ValueAt(Row, *KeyIndex); !Key.IsNull()) {
        const platform::db::Value& Name = Table->ValueAt(Row, *NameIndex);
        auto* const KeyOf = kLookupNames[Index].KeyOf;
        // emplace keeps the first row of a duplicate key, matching LookupValue's scan. Keys are
        // stored after KeyOf.
        LookupMaps_[Index].emplace(
            KeyOf ? KeyOf(Key.AsString()) : Key.AsString(),
            Name.IsNull() ? Name : platform::db::Value(Name.AsString()).Shared());
      }
  }
}

platform::db::Dataset QuizaActResultQuery::Fetch(platform::db::Connection& Conn,
                                                 const std::string& Text,
                                                 const platform::db::RowHook& Complete) const {
  // The rows come back in DataSet's field layout, so the field indexes of DataSet also apply to
  // the returned dataset.
  platform::db::Query Query(Conn, Text);
  // Markers without a value stay NULL; values without a marker are not used.
  for (const auto& [Key, Bound] : SQL.Params)
    if (Query.HasParam(Key))
      Query.SetParam(Key, Bound);
  // The rows come in the result row's layout: no second list of them is made.
  return Query.Open(DataSet.fields(), Complete);
}

std::optional<QuizaActResultQuery::PersonsApartTexts> QuizaActResultQuery::PersonsApartSql() const {
  const std::vector<std::string> Standard = QuizaActResultSqlLines(false);
  // Only the standard result row qualifies, and its template must have lines after the employee
  // lines. The first thirteen lines must equal the standard ones, which a latest-acts template
  // also satisfies.
  if (!Positions_ || DataSet.FieldCount() != PositionsFieldCount_ ||
      SQL.Lines.size() <= kPersonLinesEnd ||
      !std::equal(Standard.begin(), Standard.begin() + kPersonLinesEnd, SQL.Lines.begin()))
    return std::nullopt;
  PersonsApartTexts Texts;
  // The rows without the employee's columns (the join stays: it keeps out rows without one).
  QuizaSqlTemplate Rows;
  Rows.Lines.assign(SQL.Lines.begin(), SQL.Lines.begin() + kPersonLinesBegin);
  Rows.Lines.back().pop_back();  // the comma before the employee's columns
  // The lines from 13 on are FROM, WHERE, the joins, the marker line and the order line, together
  // with any lines added to the template after the employee lines.
  Rows.Lines.insert(Rows.Lines.end(), SQL.Lines.begin() + kPersonLinesEnd, SQL.Lines.end());
  Texts.Rows = Rows.Text();
  QuizaSqlTemplate Persons;
  // Person_Id comes first so that each employee row can be matched by its id. The last employee
  // line has no comma, so the select list stays valid.
  Persons.Lines = {"select", " QZ_Person.Person_Id as Person_Id,"};
  Persons.Lines.insert(Persons.Lines.end(), SQL.Lines.begin() + kPersonLinesBegin,
                       SQL.Lines.begin() + kPersonLinesEnd);
  Persons.Lines.push_back(" FROM QZ_Person");
  Texts.Persons = Persons.Text();
  return Texts;
}

std::optional<platform::db::Dataset> QuizaActResultQuery::FetchPersonsApart(
    platform::db::Connection& Conn, const platform::db::RowHook& Complete) const {
  const std::optional<PersonsApartTexts> Texts = PersonsApartSql();
  if (!Texts)
    return std::nullopt;
  // The employees first: their columns go into each row as it is read.
  platform::db::Dataset PersonRows = Fetch(Conn, Texts->Persons);
  // These indexes come from DataSet and also apply to PersonRows, because Fetch returns rows in
  // DataSet's layout.
  const std::size_t PersonId = DataSet.FieldIndex("PERSON_ID");
  std::vector<std::size_t> Columns;
  for (const char* Column : kPersonColumns)
    Columns.push_back(DataSet.FieldIndex(Column));
  const std::vector<FieldDef>& Fields = DataSet.fields();
  std::unordered_map<std::string, std::size_t> RowOfPerson;
  // Employees whose id is not text are skipped, and for a duplicate id the first row wins.
  for (std::size_t Row = 0; Row < PersonRows.RecordCount(); ++Row)
    if (const auto Id = PersonRows.ValueAt(Row, PersonId).TextIf())
      RowOfPerson.emplace(std::string(*Id), Row);
  // Each employee's texts are kept once for all of the employee's rows.
  for (std::size_t Row = 0; Row < PersonRows.RecordCount(); ++Row) {
    const std::span<platform::db::Value> Person = PersonRows.RowValues(Row);
    // Each employee's columns are converted once here, instead of once for each of that employee's
    // result rows.
    for (const std::size_t Column : Columns)
      Person[Column] = AsFieldType(std::move(Person[Column]), Fields[Column].type).Shared();
  }
  bool Missing = false;
  platform::db::Dataset Fetched = Fetch(Conn, Texts->Rows, [&](std::span<platform::db::Value> Row) {
    // After the first unmatched row, the remaining rows are left unfinished, since the whole read
    // is discarded anyway.
    if (Missing)
      return;
    // A missing or non-text id counts as unmatched.
    const auto Id = Row[PersonId].TextIf();
    const auto Found = Id ? RowOfPerson.find(std::string(*Id)) : RowOfPerson.end();
    if (Found == RowOfPerson.end()) {
      Missing = true;
      return;
    }
    for (const std::size_t Column : Columns)
      Row[Column] = PersonRows.ValueAt(Found->second, Column);
    // Complete runs after the copy. ConvertRow then finds the employee columns already typed
    // (text, date-time, integer), so AsFieldType returns them unchanged.
    Complete(Row);
  });
  // An employee added between the two reads: the rows are read whole.
  if (Missing)
    return std::nullopt;
  return Fetched;
}

void QuizaActResultQuery::Open() {
  platform::db::Connection* Conn = Connection;
  // The explicit Connection comes first, then MainConnection; with neither, Open throws before
  // changing anything.
  if (!Conn && QuizaMainDataModule)
    Conn = &QuizaMainDataModule->MainConnection;
  if (!Conn)
    throw platform::db::DbError("Нет подключения к БД");
  // ReadInPieces switches connections only when the chosen one is MainConnection.
  if (ReadInPieces && QuizaMainDataModule && Conn == &QuizaMainDataModule->MainConnection)
    Conn = &QuizaMainDataModule->ReadConnection();
  // This is cleared first, because a throw from here on skips the final assignment and leaves the
  // query closed.
  Active_ = false;
  {
    // DropMaps' destructor clears the maps and the memo on every exit, including a throw from the
    // read.
    struct DropMaps {
      std::vector<std::unordered_map<std::string, platform::db::Value>>& Maps;
      std::optional<CalcMemo>& Memo;
      ~DropMaps() {
        Maps.clear();
        Memo.reset();
      }
    } Drop{LookupMaps_, Memo_};
    // The maps are built before the read because CalcRow needs them, and so does CalcFields during
    // the Recalculate below.
    BuildLookupMaps();
    // The result row's own fields are converted and calculated as each row is read, while it is
    // fresh in the processor's cache; other fields are calculated by their handler afterwards.
    const bool CalcWhileRead = Positions_ && DataSet.FieldCount() == PositionsFieldCount_;
    if (CalcWhileRead)
      Memo_.emplace();
    const platform::db::RowHook Complete = [this,
                                            CalcWhileRead](std::span<platform::db::Value> Row) {
      ConvertRow(Row);
      if (CalcWhileRead)
        CalcRow(Row);
    };
    std::optional<platform::db::Dataset> Fetched;
    {
      // The cache stays off only for the reads; the destructor restores the setting before the
      // rows are moved.
      const PlannerLookupCacheOff CacheOff(*Conn);
      if (PersonsApart)
        Fetched = FetchPersonsApart(*Conn, Complete);
      // A nullopt from FetchPersonsApart, caused by a non-standard text or an unmatched employee,
      // falls back to one read of the whole text.
      if (!Fetched)
        Fetched = Fetch(*Conn, SQL.Text(), Complete);
    }
    DataSet.Clear();
    DataSet.TakeRowsFrom(*Fetched);
    // This runs while the maps still exist, so CalcFields uses them instead of scanning the
    // tables.
    if (!CalcWhileRead)
      DataSet.Recalculate();
  }
  // Positioning and notifying happen after Drop's scope, when the maps and the memo are already
  // gone.
  DataSet.First();
  DataSet.NotifyChanged();
  Active_ = true;
}

void QuizaActResultQuery::Close() {
  // Only the rows are dropped; fields, SQL and Lookups stay for the next Open.
  Active_ = false;
  DataSet.Clear();
}
