/*
 * Checks the calculated-field helpers and the core data module. It covers rating bars and
 * percentages written into fields of several types, and descriptions of tests, versions and rating
 * scales looked up in the global test lists. It also covers the table list and backup switches
 * built from the version table's option columns. The calculated-field tests build one-row
 * in-memory datasets whose calculation handler calls the helpers, then read the calculated fields
 * back. The database tests run once per engine, connect the main module in SetUp, and free the
 * four global modules in TearDown so each test starts with none bound.
 */
#include "core/QuizaCoreDataModule.h"

#include <gtest/gtest.h>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "platform/db/DbError.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

// Expected bar text of ten marks, the first `filled` solid and the rest hollow; e.g. Bar(7) gives
// seven solid then three hollow marks, and counts outside 0..10 give all solid or all hollow.
std::string Bar(int filled) {
  std::string s;
  for (int i = 0; i < 10; ++i)
    s += i < filled ? "■" : "□";
  return s;
}

// A result row with a bar field and three kinds of percent field.
Dataset ResultRow(Value value, Value minimum, Value maximum) {
  // The three source fields hold the value and its scale. The calculated fields differ mainly in
  // type (text, integer, text, float, date-time), so each case checks how the helper writes one
  // percentage into whatever field it is given.
  Dataset ds({{"ACTRATING_VALUE", FieldType::Integer},
              {"ACTRATING_MINVALUE", FieldType::Integer},
              {"ACTRATING_MAXVALUE", FieldType::Integer},
              {"ACTRATING_VALUE_C", FieldType::Text, true, 50, FieldKind::Calculated},
              {"PERC_INT_C", FieldType::Integer, true, 0, FieldKind::Calculated},
              {"PERC_TEXT_C", FieldType::Text, true, 10, FieldKind::Calculated},
              {"ACTRATING_VALUE_PERC_C", FieldType::Float, true, 0, FieldKind::Calculated},
              {"PERC_DATE_C", FieldType::DateTime, true, 0, FieldKind::Calculated}});
  ds.Append();
  ds.Set("ACTRATING_VALUE", value);
  ds.Set("ACTRATING_MINVALUE", minimum);
  ds.Set("ACTRATING_MAXVALUE", maximum);
  ds.Post();
  // The handler runs the helper four times over the same scale, each time with another percent
  // field. Only the first also writes the bar into ACTRATING_VALUE_C, and the second and fourth
  // pass no bar field. The third names a bar field the dataset lacks, yet its float percentage is
  // still expected, so the helper must carry on past a bar field that does not exist.
  ds.SetOnCalcFields([](Dataset& d) {
    CalcRatingBarFields(&d, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                        "ACTRATING_VALUE_C", "PERC_INT_C");
    CalcRatingBarFields(&d, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE", "",
                        "PERC_TEXT_C");
    CalcRatingBarFields(&d, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
                        "NO_SUCH_FIELD", "ACTRATING_VALUE_PERC_C");
    CalcRatingBarFields(&d, "ACTRATING_VALUE", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE", "",
                        "PERC_DATE_C");
  });
  return ds;
}

// Builds a list entry for the global test lists: a test id, content version and description, plus
// its rating scales as pairs of id and description, appended in the given order.
QuizaListEntryClass Entry(const std::string& id, const std::string& ver, const std::string& desc,
                          std::vector<std::pair<std::string, std::string>> ratings) {
  QuizaListEntryClass e;
  e.TestHeader.TestId = id;
  e.TestHeader.TestContentVer = ver;
  e.TestHeader.TestDesc = desc;
  for (const auto& [rid, rdesc] : ratings) {
    QuizaListTestRatingClass r;
    r.RatingId = rid;
    r.RatingDesc = rdesc;
    e.TestHeader.Ratings.push_back(r);
  }
  return e;
}

class CalcFieldsTest : public ::testing::Test {
 protected:
  // The description helpers read these global lists, so they are set per test. T1 has an active
  // version V2 and an archived version V1, each with its own descriptions; T3 is active with an
  // empty description and no scales; nothing is being edited.
  void SetUp() override {
    ActiveTests = {Entry("T1", "V2", "Тест один", {{"R1", "Внимание"}, {"R2", ""}}),
                   Entry("T3", "V1", "", {})};
    ArchivedTests = {Entry("T1", "V1", "Тест один (старый)", {{"R1", "Внимание (старая)"}})};
    EditingTests.clear();
  }
  // Empties the global lists again so later tests that do not use this fixture find none of these
  // entries.
  void TearDown() override {
    ActiveTests.clear();
    ArchivedTests.clear();
  }

  // One row of test id, version and rating id (NULL where the value is NULL), with the four
  // descriptions calculated.
  static Dataset DescRow(Value id, Value ver, Value rating) {
    Dataset ds({{"TEST_ID", FieldType::Text},
                {"TEST_CONTENTVER", FieldType::Text},
                {"TESTRATING_ID", FieldType::Text},
                {"TEST_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated},
                {"TESTVER_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated},
                {"TESTRATING_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated},
                {"VERRATING_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated}});
    ds.Append();
    ds.Set("TEST_ID", id);
    ds.Set("TEST_CONTENTVER", ver);
    ds.Set("TESTRATING_ID", rating);
    ds.Post();
    // Each of the four helpers fills one description field from the same row, so a single case
    // checks the test, version, scale and version-scale texts together.
    ds.SetOnCalcFields([](Dataset& d) {
      CalcTestDescField(&d, "TEST_ID", "TEST_DESC_C");
      CalcTestVersionDescField(&d, "TEST_ID", "TEST_CONTENTVER", "TESTVER_DESC_C");
      CalcRatingDescField(&d, "TEST_ID", "TESTRATING_ID", "TESTRATING_DESC_C");
      CalcTestVersionRatingDescField(&d, "TEST_ID", "TEST_CONTENTVER", "TESTRATING_ID",
                                     "VERRATING_DESC_C");
    });
    return ds;
  }
};

}  // namespace

TEST(CalcRatingBar, BarsAndPercentagesByFieldType) {
  struct Case {
    Value value, minimum, maximum;
    int marks;
    long percentInt;
    const char* percentText;
    double percentFloat;
  };
  // Expected values follow (value − minimum) / (maximum − minimum), kept within 0..1. The bar
  // shows that fraction of ten marks rounded, and the percentage is that fraction of 100. E.g.
  // {-1, -3, 1} gives 2 / 4 = 0.5, so five marks and 50 in every percent field; {5, 5, 6} gives 0
  // / 1, so no marks.
  const Case cases[] = {
      {7, 0, 10, 7, 70, "70%", 70.0},
      {15, 0, 10, 10, 100, "100%", 100.0},  // clamped to the maximum
      {-4, 0, 10, 0, 0, "0%", 0.0},         // clamped to the minimum
      {3, 0, 8, 4, 38, "38%", 37.5},        // 3.75 marks round up; 37.5 % to an even 38
      {1, 0, 8, 1, 13, "12%", 12.5},        // 1.25 marks; 12.5 % rounds up as an integer only
      {5, 5, 6, 0, 0, "0%", 0.0},
      {-1, -3, 1, 5, 50, "50%", 50.0},
      {"6", "0", "12", 5, 50, "50%", 50.0},  // numbers that arrive as text
      // A range wider than a 64-bit difference can hold.
      {0LL, -9000000000000000000LL, 9000000000000000000LL, 5, 50, "50%", 50.0},
  };
  // A fresh dataset per case, so nothing calculated for one case can show in the next; the trace
  // names the value and scale of a failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.AsString() + " in " + c.minimum.AsString() + ".." + c.maximum.AsString());
    Dataset ds = ResultRow(c.value, c.minimum, c.maximum);
    EXPECT_EQ(ds.AsString("ACTRATING_VALUE_C"), Bar(c.marks));
    EXPECT_EQ(ds.Get("PERC_INT_C"), Value(c.percentInt));
    EXPECT_EQ(ds.AsString("PERC_TEXT_C"), c.percentText);
    EXPECT_DOUBLE_EQ(ds.AsFloat("ACTRATING_VALUE_PERC_C"), c.percentFloat);
    EXPECT_TRUE(ds.IsNull("PERC_DATE_C"));  // a type the percentage does not fit
  }
}

// A scale with no width (minimum equal to maximum) or upside down, a NULL in any of the three
// inputs, or a value that is not a number must leave every calculated field NULL rather than write
// a zero.
TEST(CalcRatingBar, NothingIsWrittenForAnEmptyOrUnusableScale) {
  const Value null;
  for (auto [v, lo, hi] : {std::tuple<Value, Value, Value>{5, 10, 10},
                           {5, 10, 0},
                           {null, 0, 10},
                           {5, null, 10},
                           {5, 0, null},
                           {"abc", 0, 10}}) {
    Dataset ds = ResultRow(v, lo, hi);
    EXPECT_TRUE(ds.IsNull("ACTRATING_VALUE_C"));
    EXPECT_TRUE(ds.IsNull("PERC_INT_C"));
    EXPECT_TRUE(ds.IsNull("PERC_TEXT_C"));
    EXPECT_TRUE(ds.IsNull("ACTRATING_VALUE_PERC_C"));
  }
  CalcRatingBarFields(nullptr, "a", "b", "c", "d", "e");  // no dataset: nothing happens
}

// Test descriptions come from the active entry, even when the row names an archived version.
// Version descriptions come from whichever list holds that version. Anything not found, or found
// with an empty description, shows as a placeholder built from the ids.
TEST_F(CalcFieldsTest, DescriptionsOfTestsVersionsAndScales) {
  const Value null;
  struct Case {
    Value id, ver, rating;
    Value test, version, rating1, versionRating;
  };
  // T1/V1 finds the archived entry, so its version and version-scale texts are the old ones while
  // the test text stays the active one. R2 exists but has an empty description, so it gets a
  // placeholder. An empty version still finds R1 for the scale text, but not for the version-scale
  // text. An empty id gives empty test and version texts yet a scale placeholder. A NULL id makes
  // all four NULL, while a NULL version and scale leave only the test text.
  const Case cases[] = {
      {"T1", "V2", "R1", "Тест один", "Тест один", "Внимание", "Внимание"},
      {"T1", "V1", "R1", "Тест один", "Тест один (старый)", "Внимание", "Внимание (старая)"},
      {"T1", "V9", "R2", "Тест один", "<T1:V9>", "<Шкала:R2>", "<Шкала:R2>"},
      {"T3", "V1", "R1", "<T3>", "<T3:V1>", "<Шкала:R1>", "<Шкала:R1>"},
      {"T9", "V1", "R1", "<T9>", "<T9:V1>", "<Шкала:R1>", "<Шкала:R1>"},
      {"", "", "", "", "", "<Шкала:>", "<Шкала:>"},
      {"T1", "", "R1", "Тест один", "", "Внимание", "<Шкала:R1>"},
      {null, "V1", "R1", null, null, null, null},
      {"T1", null, null, "Тест один", null, null, null},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.AsString() + "/" + c.ver.AsString() + "/" + c.rating.AsString());
    Dataset ds = DescRow(c.id, c.ver, c.rating);
    EXPECT_EQ(ds.Get("TEST_DESC_C"), c.test);
    EXPECT_EQ(ds.Get("TESTVER_DESC_C"), c.version);
    EXPECT_EQ(ds.Get("TESTRATING_DESC_C"), c.rating1);
    EXPECT_EQ(ds.Get("VERRATING_DESC_C"), c.versionRating);
  }
}

// A field name the dataset lacks, whether the output or the input, must raise the dataset's own
// DbError rather than be ignored; a null dataset must be a no-op.
TEST_F(CalcFieldsTest, AMissingFieldRaisesTheDatasetsError) {
  Dataset ds({{"TEST_ID", FieldType::Text}});
  ds.Append();
  ds.Set("TEST_ID", "T1");
  EXPECT_THROW(CalcTestDescField(&ds, "TEST_ID", "TEST_DESC_C"), DbError);
  EXPECT_THROW(CalcTestDescField(&ds, "NO_ID", "TEST_ID"), DbError);
  CalcTestDescField(nullptr, "TEST_ID", "TEST_DESC_C");
}

namespace {

// Runs each database test once per engine against a fresh test database, connecting the main
// module in mode 0. For PostgreSQL the user comes from QUIZA_TEST_PG_USER when it is set,
// otherwise the user is empty.
class CoreDataTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    const char* user = std::getenv("QUIZA_TEST_PG_USER");
    ASSERT_TRUE(ConnectDatabase(0, db_->dataSource(),
                                GetParam() == DbEngine::PostgreSQL && user ? user : "", ""));
  }
  // Frees the four global modules so the next test, on this engine or another, starts with none of
  // them bound.
  void TearDown() override {
    FreeBaseAdminDataModule();
    FreeBaseVersInfoDataModule();
    FreeQuizaCoreDataModule();
    FreeQuizaMainDataModule();
  }
  // Adds an integer column to the version table; the tests switch an option only by whether its
  // column exists, without setting a value in it.
  void AddOption(const std::string& column) {
    QuizaMainDataModule->MainConnection.ExecuteDirect("alter table QZ_A_Ver add " + column +
                                                      " integer");
  }
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace

// With no option columns the external registers are writable, so a full backup is forced and
// external tables are restored. The table list holds 18 tables, with only QZ_Person, QZ_PDep and
// QZ_PWPos marked as external.
TEST_P(CoreDataTest, OptionColumnsDecideTheBackupSwitches) {
  // CheckCoreData creates the core module and binds the version-info module, as the next two
  // checks confirm.
  ASSERT_TRUE(CheckCoreData());
  EXPECT_NE(QuizaCoreDataModule, nullptr);
  EXPECT_TRUE(IsBaseVersInfoBound());
  EXPECT_TRUE(CheckCoreData());  // a second call changes nothing

  EXPECT_FALSE(ExtRegistersReadOnly());
  ASSERT_TRUE(BuildTableList());
  ASSERT_TRUE(IsBaseAdminSetupReady());
  const auto& setup = *NovixBaseAdminDataModule->BaseAdminSetup;
  EXPECT_TRUE(setup.FullBackupForced);
  EXPECT_TRUE(setup.RestoreExternalTables);
  EXPECT_EQ(setup.VersionTableName, "QZ_A_Ver");
  EXPECT_EQ(setup.SaveCommand, "update/basesave  %s %s");
  // Expected order and external flag of each table, matched by index; TableCount is asserted to be
  // 18 first, so the loop never reads past either list.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"QZ_MailMess", false},      {"QZ_MailMessModel", false}, {"QZ_MailMessPassCode", false},
      {"QZ_PlanPerson", false},    {"QZ_PlanTest", false},      {"QZ_Plan", false},
      {"QZ_ActStepAnswer", false}, {"QZ_ActStep", false},       {"QZ_ActResult", false},
      {"QZ_Act", false},           {"QZ_PersonAuth", false},    {"QZ_Person", true},
      {"QZ_PDep", true},           {"QZ_PWPos", true},          {"QZ_PGender", false},
      {"QZ_PGrade", false},        {"QZ_PStatus", false},       {"QZ_A_Ver", false}};
  ASSERT_EQ(setup.TableCount, 18);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(setup.Tables[i].TableName, expected[i].first) << i;
    EXPECT_EQ(setup.Tables[i].External, expected[i].second) << i;
    // Every listed table exists in the schema.
    EXPECT_NO_THROW(platform::db::Query(QuizaMainDataModule->MainConnection,
                                        "select * from " + setup.Tables[i].TableName)
                        .Open());
  }

  // The QZ_PDep option column alone makes the registers read-only. After a fresh BuildTableList,
  // both backup switches must be off.
  AddOption("A_Opt_EV_PDep_RO");
  EXPECT_TRUE(ExtRegistersReadOnly());
  ASSERT_TRUE(BuildTableList());
  EXPECT_FALSE(NovixBaseAdminDataModule->BaseAdminSetup->FullBackupForced);
  EXPECT_FALSE(NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables);

  // Adding the other two columns as well keeps the registers read-only.
  AddOption("A_Opt_EV_Person_RO");
  AddOption("A_Opt_EV_PWPos_RO");
  EXPECT_TRUE(ExtRegistersReadOnly());
}

TEST_P(CoreDataTest, EachOptionColumnAloneSwitchesTheRegistersToReadOnly) {
  ASSERT_TRUE(CheckCoreData());
  for (const char* column : {"A_Opt_EV_PWPos_RO", "A_Opt_EV_Person_RO"}) {
    SCOPED_TRACE(column);
    AddOption(column);
    EXPECT_TRUE(ExtRegistersReadOnly());
    // Drops the column again so the next one is tested alone. SQLite needs the COLUMN keyword in
    // DROP, which PostgreSQL lets the statement leave out.
    QuizaMainDataModule->MainConnection.ExecuteDirect(
        std::string("alter table QZ_A_Ver drop ") +
        (GetParam() == DbEngine::SQLite ? "column " : "") + column);
    EXPECT_FALSE(ExtRegistersReadOnly());
  }
}

// Without the main module there is no connection, so both calls must report false.
TEST(CoreDataNoConnection, FalseWithoutTheMainModule) {
  FreeQuizaMainDataModule();
  EXPECT_FALSE(CheckCoreData());
  EXPECT_FALSE(BuildTableList());
}

// Gives each instance a name from its engine, so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Db, CoreDataTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
