/*
 * Builds the employee's page document "PersonInfo" and runs the sign-in check, all through one
 * lazily made module of prepared queries plus a snapshot of the current tests. GetPersonInfoModule
 * creates that module on first use and makes it again after RenewPersonInfoModule has marked it
 * stale. BuildPersonInfo then writes the employee, his acts, his planned tests done and waiting,
 * and the test list, in that order, stopping at the first part that fails. Acts are read at once,
 * moved from a dataset read earlier by ReadPersonActsUpTo, or left out so that WritePersonTestActs
 * can append them piece by piece.
 */
#include "server/app/QuizaPersonInfoXMLDataModule.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "platform/xml/XmlLibrary.h"
#include "server/app/NovixDataSetXMLExport.h"
#include "server/app/QuizaPersonActsReader.h"

// Deleted and set back to null by FreePersonInfoModule; every writer below dereferences it, so
// each entry point calls GetPersonInfoModule first.
TQuizaPersonInfoXMLDataModule* QuizaPersonInfoXMLDataModule = nullptr;

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// The access record's password column is left out: the page has no use for it, and a password
// hash is not to reach a browser.
constexpr const char* PersonInfoSimpleSQL =
    "Select\n"
    "p.Person_Id,\n"
    "p.Person_TNum,\n"
    "p.Person_FullName,\n"
    "p.Person_Dep,\n"
    "p.Person_Gender,\n"
    "p.Person_BDate,\n"
    "p.Person_WPos,\n"
    "p.Person_Status,\n"
    "p.Person_Grade,\n"
    "p.Person_EMail,\n"
    "a.PersonAuth_Code,\n"
    "a.PersonAuth_XEmail\n"
    "from QZ_Person p, QZ_PersonAuth a\n"
    "where p.Person_Id = a.Person_Id\n"
    "and p.Person_Id = :PersonIdParam";

// The order of the page is made by QuizaOrderPersonActs, the same for acts read in pieces.
constexpr const char* ActInfoSQL =
    "Select * \n"
    "from QZ_Act\n"
    "where Person_Id = :PersonIdParam";

// The same rows, at most a number of them: a page of few acts is made from them at once.
constexpr const char* PersonActsFirstSQL =
    "Select * \n"
    "from QZ_Act\n"
    "where Person_Id = :PersonIdParam\n"
    "limit :RowsParam";

// By the key of the acts: the employee's own entries of it. The last column counts the act
// numbers that are not whole numbers (another program's values, which SQLite keeps as they
// came): the pieces cannot be bounded by them.
constexpr const char* PersonActBoundsSQL =
    "select Test_Id, min(Act_Id), max(Act_Id), count(*),\n"
    "       sum(case when Act_Id = cast(Act_Id as integer) then 0 else 1 end)\n"
    "  from QZ_Act\n"
    " where Person_Id = :PersonIdParam\n"
    " group by Test_Id";

// Acts numbered after AfterParam and up to UptoParam, lowest number first, at most RowsParam of
// them. The lower bound is exclusive, so a number that ended one piece is not read again by the
// next.
constexpr const char* PersonActsPieceSQL =
    "select *\n"
    "  from QZ_Act\n"
    " where Person_Id = :PersonIdParam\n"
    "   and Act_Id > :AfterParam\n"
    "   and Act_Id <= :UptoParam\n"
    " order by Act_Id\n"
    " limit :RowsParam";

// Every act of one number, so that acts sharing the number where a piece's limit fell can be read
// together.
constexpr const char* PersonActsOfNumberSQL =
    "select *\n"
    "  from QZ_Act\n"
    " where Person_Id = :PersonIdParam\n"
    "   and Act_Id = :ActIdParam";

// Gives a row only when the id has an access record and the code matches it; the comparison is
// made by the database, not here.
constexpr const char* PersonAuthSQL =
    "select '1' as Person_AccessGranted\n"
    "  from QZ_Person, QZ_PersonAuth\n"
    " where QZ_Person.Person_Id = QZ_PersonAuth.Person_Id\n"
    "   and QZ_Person.Person_Id = :PERSON_ID\n"
    "   and QZ_PersonAuth.PersonAuth_Code = :PERSONAUTH_CODE";

// Counts the id's access records: a count above zero tells a wrong code apart from an unknown id.
constexpr const char* PersonKnownSQL =
    "select count(*)\n"
    "  from QZ_Person, QZ_PersonAuth\n"
    " where QZ_Person.Person_Id = QZ_PersonAuth.Person_Id\n"
    "   and QZ_Person.Person_Id = :PERSON_ID";

constexpr const char* PersonPlanWaitSQL =
    "select * \n"
    "  from QZ_PersonPlanWait\n"
    " where Person_Id = :PersonIDParam";

// Done plans, each joined to its plan for the plan's end date-time.
constexpr const char* PersonPlanActSQL =
    "select\n"
    "   QZ_PlanAct.Person_Id        as Person_Id,\n"
    "   QZ_PlanAct.Test_Id          as Test_Id,\n"
    "   QZ_Plan.Plan_ToDateTime     as Plan_ToDateTime,\n"
    "   QZ_PlanAct.Plan_Id          as Plan_Id,\n"
    "   QZ_PlanAct.Act_Id           as Act_Id,\n"
    "   QZ_PlanAct.Act_DateTime     as Act_DateTime,\n"
    "   QZ_PlanAct.Act_Duration     as Act_Duration,\n"
    "   QZ_PlanAct.Test_ContentVer  as Test_ContentVer\n"
    "  from QZ_PlanAct, QZ_Plan\n"
    " where (1=1)\n"
    "   and QZ_PlanAct.Plan_Id = QZ_Plan.Plan_Id\n"
    "   and Person_Id = :PersonIDParam";

// A stored value that is no date-time (another program's text or number) is shown as it was
// stored: the page would otherwise end without an answer.
std::optional<platform::db::DateTime> StoredDateTime(const platform::db::Value& Stored) {
  // Text that does not parse as a date-time gives no value, so the caller shows the stored text.
  if (Stored.IsText() && !platform::db::DateTime::Parse(Stored.AsString())) {
    return std::nullopt;
  }
  // Numbers are not read as date-times either; they too are shown as stored.
  if (Stored.IsInteger() || Stored.IsFloat()) {
    return std::nullopt;
  }
  return Stored.AsDateTime();
}

// Date-times in the document have one fixed form, whatever the system's settings.
class QuizaPersonInfoDateToStringClass : public NovixDataSetXMLExportSubTreeFieldAsStringClass {
 public:
  std::string GetFieldText(const platform::db::Dataset& DataSet,
                           const std::string& FieldName) const override {
    const std::optional<platform::db::DateTime> Value = StoredDateTime(DataSet.Get(FieldName));
    if (!Value) {
      return DataSet.Get(FieldName).AsString();
    }
    char Text[32];
    // Date only, e.g. year 1985, month 3, day 7 gives "1985-03-07".
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d", Value->year, Value->month, Value->day);
    return Text;
  }
};

class QuizaPersonInfoDateTimeToStringClass : public NovixDataSetXMLExportSubTreeFieldAsStringClass {
 public:
  std::string GetFieldText(const platform::db::Dataset& DataSet,
                           const std::string& FieldName) const override {
    const std::optional<platform::db::DateTime> Value = StoredDateTime(DataSet.Get(FieldName));
    // The full date-time form comes from DateTime::ToString; anything else falls back to the
    // stored text.
    return Value ? Value->ToString() : DataSet.Get(FieldName).AsString();
  }
};

// The field tables below hold pointers to these two, so they live in static storage for as long as
// the tables do.
const QuizaPersonInfoDateToStringClass QuizaPersonInfoDateToString;
const QuizaPersonInfoDateTimeToStringClass QuizaPersonInfoDateTimeToString;

// Each entry pairs a dataset field with its name in the document and an optional formatter;
// entries without a formatter pass nullptr.
const NovixDataSetXMLExportSubTreeFieldItemType PersonFields[] = {
    {"Person_Id", "@Person_Id", nullptr},
    {"Person_TNum", "Person_TNum", nullptr},
    {"Person_FullName", "Person_FullName", nullptr},
    {"Person_Dep", "Person_Dep", nullptr},
    {"Person_Gender", "Person_Gender", nullptr},
    {"Person_BDate", "Person_BDate", &QuizaPersonInfoDateToString},
    {"Person_WPos", "Person_WPos", nullptr},
    {"Person_Status", "Person_Status", nullptr},
    {"Person_Grade", "Person_Grade", nullptr},
    {"Person_EMail", "Person_EMail", nullptr},
    {"PersonAuth_Code", "PersonAuth_Code", nullptr},
    {"PersonAuth_XEmail", "PersonAuth_XEmail", nullptr},
};

// TEST_DESC_C is not a column of QZ_Act: it is the calculated field that FillPersonActDescriptions
// adds, so it must be added before these rows are written.
const NovixDataSetXMLExportSubTreeFieldItemType ActFields[] = {
    {"Test_Id", "@TestId", nullptr},
    {"TEST_DESC_C", "@TestDesc", nullptr},
    {"Act_Id", "@ActId", nullptr},
    {"Act_Duration", "@ActDuration", nullptr},
    {"Act_DateTime", "@ActDateTime", &QuizaPersonInfoDateTimeToString},
    {"Test_ContentVer", "@ActTestContentVer", nullptr},
};

const NovixDataSetXMLExportSubTreeFieldItemType PlanActFields[] = {
    {"Test_Id", "@TestId", nullptr},
    {"TEST_DESC_C", "@TestDesc", nullptr},
    {"Plan_ToDateTime", "@PlanToDateTime", &QuizaPersonInfoDateTimeToString},
    {"Act_Id", "@ActId", nullptr},
    {"Act_Duration", "@ActDuration", nullptr},
    {"Act_DateTime", "@ActDateTime", &QuizaPersonInfoDateTimeToString},
    {"Test_ContentVer", "@ActTestContentVer", nullptr},
};

const NovixDataSetXMLExportSubTreeFieldItemType PlanWaitFields[] = {
    {"Test_Id", "@TestId", nullptr},
    {"TEST_DESC_C", "@TestDesc", nullptr},
    {"Plan_ToDateTime", "@PlanToDateTime", &QuizaPersonInfoDateTimeToString},
};

// Read from TestClientDataSet; its TEST_RATINGCOUNT column is kept there but not written to the
// page.
const NovixDataSetXMLExportSubTreeFieldItemType TestFields[] = {
    {"TEST_ID", "@TestId", nullptr},
    {"TEST_DESC", "@TestDesc", nullptr},
    {"TEST_STEPCOUNT", "@TestInfoStepsCount", nullptr},
    {"TEST_FILEPATH", "@TestInfoCategory", nullptr},
};

void AddDescField(platform::db::Dataset& DataSet) {
  // A calculated column; its value comes from the calc handler each caller sets right after this
  // call.
  DataSet.AddField(FieldDef{"TEST_DESC_C", FieldType::Text, true, 250, FieldKind::Calculated});
}

// Runs the query for one employee; the rows stay in the returned dataset.
platform::db::Dataset OpenForPerson(platform::db::Query& Query, const std::string& ParamName,
                                    const std::string& PersonId) {
  // The queries are shared and kept prepared between pages, so parameters from the previous run
  // are cleared first.
  Query.ClearParams();
  Query.SetParam(ParamName, PersonId);
  return Query.Open();
}

platform::XmlNode AppendElement(platform::XmlDocument& Doc, platform::XmlNode Parent,
                                const char* Name) {
  platform::XmlNode Element = Doc.CreateElement(Name);
  // A failed append gives a null node rather than an exception; every caller checks IsNull.
  if (!Parent.AppendChild(Element)) {
    return {};
  }
  return Element;
}

bool WritePerson(platform::XmlDocument& Doc, const platform::XmlNode& Root,
                 const std::string& PersonId) {
  platform::db::Dataset Rows;
  platform::XmlNode Person;
  try {
    Person = AppendElement(Doc, Root, "Person");
    if (Person.IsNull()) {
      return false;
    }
    Rows = OpenForPerson(QuizaPersonInfoXMLDataModule->PersonInfoSimpleADOQuery, "PersonIdParam",
                         PersonId);
  } catch (const std::exception&) {
    return false;
  }
  // No row means the id has no employee with an access record, since the query joins QZ_Person to
  // QZ_PersonAuth; nothing is written then.
  Rows.First();
  if (Rows.Eof()) {
    return false;
  }
  WriteDataSetRecordXML(Doc, Person, Rows, PersonFields, std::size(PersonFields));
  return true;
}

// The acts of the employee in the page's order, their descriptions filled: Read when they are
// read already, else all of his read now.
platform::db::Dataset OpenActs(const std::string& PersonId, platform::db::Dataset* Read) {
  // A dataset read earlier is moved from, which leaves the caller's dataset empty.
  platform::db::Dataset Rows =
      Read != nullptr
          ? std::move(*Read)
          : OpenForPerson(QuizaPersonInfoXMLDataModule->ActInfoADOQuery, "PersonIdParam", PersonId);
  // Ordering comes before filling the descriptions, so the calc handler is set on the dataset that
  // is written.
  platform::db::Dataset Ordered = QuizaOrderPersonActs(Rows);
  FillPersonActDescriptions(Ordered);
  return Ordered;
}

// Without WithActs the element is left empty: the acts are read in pieces after.
bool WriteActs(platform::XmlDocument& Doc, const platform::XmlNode& Root,
               const std::string& PersonId, bool WithActs, platform::db::Dataset* Read) {
  platform::db::Dataset Rows;
  platform::XmlNode Acts;
  try {
    Acts = AppendElement(Doc, Root, "PersonTestActs");
    if (Acts.IsNull()) {
      return false;
    }
    // The element is still appended, so the document has the same shape whichever way the acts are
    // written.
    if (!WithActs) {
      return true;
    }
    Rows = OpenActs(PersonId, Read);
  } catch (const std::exception&) {
    return false;
  }
  // Left outside the try: errors raised while writing the records reach the caller, as the header
  // states.
  WriteDataSetXMLList(Doc, Acts, "PersonTestAct", Rows, ActFields, std::size(ActFields));
  return true;
}

// Both lists go under the one element: done plans first, then waiting ones.
bool WritePlans(platform::XmlDocument& Doc, const platform::XmlNode& Root,
                const std::string& PersonId) {
  platform::XmlNode Plans;
  platform::db::Dataset Done;
  try {
    Plans = AppendElement(Doc, Root, "PersonTestPlans");
    if (Plans.IsNull()) {
      return false;
    }
    Done = OpenForPerson(QuizaPersonInfoXMLDataModule->PersonPlanActADOQuery, "PersonIDParam",
                         PersonId);
    AddDescField(Done);
    Done.SetOnCalcFields([](platform::db::Dataset& Row) {
      // Done plans take the description of the test version they were done with.
      CalcTestVersionDescField(&Row, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
    });
  } catch (const std::exception&) {
    return false;
  }
  WriteDataSetXMLList(Doc, Plans, "PersonTestPlan", Done, PlanActFields, std::size(PlanActFields));
  platform::db::Dataset Waiting;
  try {
    Waiting = OpenForPerson(QuizaPersonInfoXMLDataModule->PersonPlanWaitADOQuery, "PersonIDParam",
                            PersonId);
    AddDescField(Waiting);
    Waiting.SetOnCalcFields(
        [](platform::db::Dataset& Row) { CalcTestDescField(&Row, "TEST_ID", "TEST_DESC_C"); });
  } catch (const std::exception&) {
    return false;
  }
  WriteDataSetXMLList(Doc, Plans, "PersonTestPlan", Waiting, PlanWaitFields,
                      std::size(PlanWaitFields));
  return true;
}

// The list is the snapshot taken when the module was made, not the test library as it is now.
bool WriteTests(platform::XmlDocument& Doc, const platform::XmlNode& Root) {
  const platform::XmlNode Tests = AppendElement(Doc, Root, "TestsList");
  if (Tests.IsNull()) {
    return false;
  }
  WriteDataSetXMLList(Doc, Tests, "TestInfo", QuizaPersonInfoXMLDataModule->TestClientDataSet,
                      TestFields, std::size(TestFields));
  return true;
}

bool BuildPersonInfo(platform::XmlDocument& Doc, const std::string& PersonId, bool WithActs,
                     platform::db::Dataset* Read) {
  // Checked first, because every writer below uses the module.
  if (!GetPersonInfoModule()) {
    return false;
  }
  platform::XmlNode Root;
  try {
    if (Doc.IsNull()) {
      return false;
    }
    Root = Doc.CreateElement("PersonInfo");
    if (!Doc.SetDocumentElement(Root)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  // The && stops at the first part that fails; the parts already written stay in the document.
  return WritePerson(Doc, Root, PersonId) && WriteActs(Doc, Root, PersonId, WithActs, Read) &&
         WritePlans(Doc, Root, PersonId) && WriteTests(Doc, Root);
}

}  // namespace

TQuizaPersonInfoXMLDataModule::TQuizaPersonInfoXMLDataModule(
    platform::db::Connection& MainConnection)
    : PersonInfoSimpleADOQuery(MainConnection, PersonInfoSimpleSQL),
      ActInfoADOQuery(MainConnection, ActInfoSQL),
      PersonActsFirstQuery(MainConnection, PersonActsFirstSQL),
      PersonAuthQuery(MainConnection, PersonAuthSQL),
      PersonKnownQuery(MainConnection, PersonKnownSQL),
      PersonActBoundsQuery(MainConnection, PersonActBoundsSQL),
      PersonActsPieceQuery(MainConnection, PersonActsPieceSQL),
      PersonActsOfNumberQuery(MainConnection, PersonActsOfNumberSQL),
      PersonPlanWaitADOQuery(MainConnection, PersonPlanWaitSQL),
      PersonPlanActADOQuery(MainConnection, PersonPlanActSQL),
      TestClientDataSet({
          FieldDef{"TEST_ID", FieldType::Text, false, 32, FieldKind::Data},
          FieldDef{"TEST_DESC", FieldType::Text, true, 100, FieldKind::Data},
          FieldDef{"TEST_STEPCOUNT", FieldType::Integer, true, 0, FieldKind::Data},
          FieldDef{"TEST_RATINGCOUNT", FieldType::Integer, true, 0, FieldKind::Data},
          FieldDef{"TEST_FILEPATH", FieldType::Text, true, 250, FieldKind::Data},
      }) {
  // Every page runs these again: they stay prepared on the connection.
  for (platform::db::Query* Kept :
       {&PersonInfoSimpleADOQuery, &ActInfoADOQuery, &PersonActsFirstQuery, &PersonAuthQuery,
        &PersonKnownQuery, &PersonActBoundsQuery, &PersonActsPieceQuery, &PersonActsOfNumberQuery,
        &PersonPlanWaitADOQuery, &PersonPlanActADOQuery}) {
    // Queries kept prepared are reused by every page instead of being prepared again each time.
    Kept->SetKeepPrepared(true);
  }
  // One row per active test at the time the module is made; a later reload is seen only after
  // RenewPersonInfoModule and the next GetPersonInfoModule.
  for (const QuizaListEntryClass& Entry : ActiveTests) {
    TestClientDataSet.Append();
    TestClientDataSet.Set("TEST_ID", Entry.TestHeader.TestId);
    TestClientDataSet.Set("TEST_DESC", Entry.TestHeader.TestDesc);
    TestClientDataSet.Set("TEST_STEPCOUNT", Entry.TestHeader.StepCount);
    TestClientDataSet.Set("TEST_RATINGCOUNT", static_cast<int>(Entry.TestHeader.Ratings.size()));
    TestClientDataSet.Set("TEST_FILEPATH", Entry.FileFolder);
    TestClientDataSet.Post();
  }
}

namespace {

// Set by RenewPersonInfoModule and cleared by the next GetPersonInfoModule.
bool PersonInfoModuleStale = false;

}  // namespace

bool GetPersonInfoModule() {
  // The module is freed here, at its next use, rather than in RenewPersonInfoModule, so a page
  // already working with it can finish.
  if (PersonInfoModuleStale) {
    PersonInfoModuleStale = false;
    FreePersonInfoModule();
  }
  if (QuizaPersonInfoXMLDataModule != nullptr) {
    return true;
  }
  // Without the main module there is no connection to build on, so the pointer stays null.
  if (QuizaMainDataModule == nullptr) {
    return false;
  }
  try {
    // When the constructor throws, the assignment never happens and the pointer stays null, so the
    // next call tries again.
    QuizaPersonInfoXMLDataModule =
        new TQuizaPersonInfoXMLDataModule(QuizaMainDataModule->MainConnection);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void FreePersonInfoModule() {
  delete QuizaPersonInfoXMLDataModule;
  QuizaPersonInfoXMLDataModule = nullptr;
}

void RenewPersonInfoModule() {
  PersonInfoModuleStale = true;
}

bool CheckPersonAccess(const std::string& PersonId, const std::string& PersonAuthCode) {
  return CheckPersonAccessOutcome(PersonId, PersonAuthCode) == QuizaPersonAccessType::Passed;
}

QuizaPersonAccessType CheckPersonAccessOutcome(const std::string& PersonId,
                                               const std::string& PersonAuthCode) {
  if (!GetPersonInfoModule()) {
    return QuizaPersonAccessType::Failed;
  }
  // The module is checked before this, so a missing module is Failed even when the texts are
  // empty.
  if (PersonId.empty() || PersonAuthCode.empty()) {
    return QuizaPersonAccessType::Refused;
  }
  try {
    platform::db::Query& Query = QuizaPersonInfoXMLDataModule->PersonAuthQuery;
    Query.ClearParams();
    Query.SetParam("PERSON_ID", PersonId);
    Query.SetParam("PERSONAUTH_CODE", PersonAuthCode);
    // Any row at all is a match for the id and code.
    if (!Query.Open().IsEmpty()) {
      return QuizaPersonAccessType::Passed;
    }
    platform::db::Query& Known = QuizaPersonInfoXMLDataModule->PersonKnownQuery;
    Known.ClearParams();
    Known.SetParam("PERSON_ID", PersonId);
    platform::db::Dataset Rows = Known.Open();
    Rows.First();
    // For example, a known id with a wrong code counts 1 and is Refused; an id with no access
    // record counts 0 and is UnknownPerson.
    return !Rows.Eof() && Rows.Get(std::size_t{0}).AsInteger() > 0
               ? QuizaPersonAccessType::Refused
               : QuizaPersonAccessType::UnknownPerson;
  } catch (const std::exception&) {
    return QuizaPersonAccessType::Failed;
  }
}

bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId) {
  // The plain page, with the acts read all at once.
  return BuildPersonInfoXml(Doc, PersonId, true);
}

void FillPersonActDescriptions(platform::db::Dataset& Rows) {
  AddDescField(Rows);
  // The description is looked up by test id and content version, the same way as for done plans.
  Rows.SetOnCalcFields([](platform::db::Dataset& Row) {
    CalcTestVersionDescField(&Row, "TEST_ID", "TEST_CONTENTVER", "TEST_DESC_C");
  });
}

void WritePersonTestActs(platform::XmlDocument& Doc, const platform::XmlNode& Acts,
                         platform::db::Dataset& Rows, std::size_t From, std::size_t Count) {
  // Clamped to the row count: with 120 rows, From 100 and Count 50 write rows 100 to 119, and a
  // From of 120 or more writes nothing.
  const std::size_t To = std::min(Rows.RecordCount(), From + Count);
  for (std::size_t Row = From; Row < To; ++Row) {
    // This moves the dataset's cursor, so callers must not count on where it was before the call.
    Rows.MoveTo(Row);
    platform::XmlNode Act = Doc.CreateElement("PersonTestAct");
    if (!platform::XmlNode(Acts).AppendChild(Act)) {
      // Raised rather than returned, unlike AppendElement, so a half-written piece cannot pass
      // unnoticed.
      throw platform::XmlError("cannot append the element PersonTestAct");
    }
    WriteDataSetRecordXML(Doc, Act, Rows, ActFields, std::size(ActFields));
  }
}

bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId, bool WithActs) {
  return BuildPersonInfo(Doc, PersonId, WithActs, nullptr);
}

bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId,
                        platform::db::Dataset& Acts) {
  return BuildPersonInfo(Doc, PersonId, true, &Acts);
}

bool ReadPersonActsUpTo(const std::string& PersonId, std::size_t Most,
                        std::optional<platform::db::Dataset>& Acts) {
  // Emptied first, so that an early false or a thrown query leaves no rows from an earlier call.
  Acts.reset();
  if (!GetPersonInfoModule()) {
    return false;
  }
  try {
    platform::db::Query& Query = QuizaPersonInfoXMLDataModule->PersonActsFirstQuery;
    Query.ClearParams();
    Query.SetParam("PersonIdParam", PersonId);
    // One more than Most: for example, Most 200 asks for 201 rows, and getting 201 back shows that
    // he has more than 200.
    Query.SetParam("RowsParam", static_cast<std::int64_t>(Most) + 1);
    platform::db::Dataset Rows = Query.Open();
    if (Rows.RecordCount() <= Most) {
      // With more rows than Most, Acts stays empty but the result is still true, so the caller
      // reads the acts in pieces.
      Acts = std::move(Rows);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
