// The analysis and the results window on a generated database of thousands of employees, on both
// engines: what breaks or slows only at the size of a company.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTabWidget>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "bench/company/CompanyDatabase.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/Query.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

// More employees than SQLite's expression depth (1,000) and than the parameters at which
// psqlODBC lost the connection (about 7,450); one act at test 0 (one scale) for each of the first
// 2,000.
constexpr int kActs = 2000;
company_db::CompanySize Size() {
  company_db::CompanySize S;
  S.Employees = 8000;
  S.Acts = kActs;
  S.Plans = 2;
  S.Memberships = 8100;
  S.QueuedLetters = 10;
  S.Tests = 4;
  return S;
}

class ResultsAtSize : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    ASSERT_TRUE(ConnectDatabase(0, Db->dataSource(), "", ""));
    company_db::FillCompanyDatabase(QuizaMainDataModule->MainConnection, Size());
    ActiveTests = company_db::CompanyTests(Size());
    ArchivedTests.clear();
  }
  void TearDown() override {
    FreeQuizaActResultDataModule();
    ActiveTests.clear();
    FreeQuizaMainDataModule();
    Db.reset();
  }
  std::unique_ptr<quiza_test::TestDatabase> Db;
};

TEST_P(ResultsAtSize, TheAnalysisOfTheWholeCompanyWorks) {
  CreateQuizaActResultDataModule();
  TQuizaSelectDataForm Form;
  std::vector<std::string> Persons;
  for (int P = 0; P < Size().Employees; ++P)
    Persons.push_back(company_db::PersonId(P));
  Form.QuizaSelectPersonDataFrame->DisableControls();
  Form.QuizaSelectTestDataFrame->DisableControls();
  results_test::Select(Form.QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID",
                       Persons);
  results_test::Select(Form.QuizaSelectTestDataFrame->TestResultClientDataSet, "TEST_ID",
                       {company_db::TestId(0), company_db::TestId(1)});
  Form.QuizaSelectTestDataFrame->EnableControls();
  Form.QuizaSelectPersonDataFrame->EnableControls();
  backoffice_test::MessageRecorder Recorder;
  Form.PageControl->setCurrentIndex(2);
  EXPECT_TRUE(Recorder.Messages().empty());
  EXPECT_EQ(Form.ActResultFullDataSet.DataSet.RecordCount(), static_cast<std::size_t>(kActs));

  // The connection is still good for the next selection.
  Form.PageControl->setCurrentIndex(0);
  results_test::Select(
      Form.QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID",
      {company_db::PersonId(7), company_db::PersonId(kActs - 1), company_db::PersonId(7999)});
  Form.PageControl->setCurrentIndex(2);
  EXPECT_EQ(Form.ActResultFullDataSet.DataSet.RecordCount(), 2u);
}

TEST_P(ResultsAtSize, TheResultsWindowShowsEveryRowWithItsNames) {
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Form;
  platform::db::Dataset& Rows = QuizaActResultDataModule->ActResultFullDataSet.DataSet;
  ASSERT_EQ(Rows.RecordCount(), static_cast<std::size_t>(kActs));
  EXPECT_EQ(Form.ActResultGrid->model()->rowCount(), kActs);
  const std::size_t Dep = Rows.FieldIndex("PERSONDEP_NAME_L");
  const std::size_t DepCode = Rows.FieldIndex("PERSON_DEP");
  const std::size_t Gender = Rows.FieldIndex("personGender_Name_L");
  const std::size_t Test = Rows.FieldIndex("TEST_DESC_C");
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
    const std::string Code = Rows.ValueAt(Row, DepCode).AsString();
    ASSERT_EQ(Rows.ValueAt(Row, Dep).AsString(),
              "Отдел " + std::to_string(std::stoi(Code.substr(1)) + 1))
        << Row;
    ASSERT_FALSE(Rows.ValueAt(Row, Gender).IsNull()) << Row;
    ASSERT_EQ(Rows.ValueAt(Row, Test).AsString(), "Тест 1") << Row;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, ResultsAtSize, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

// More result rows than two of the pieces in which PostgreSQL's reading session hands them over
// (3,000 employees, 12,000 acts at four tests of one or two scales: 21,000 rows).
company_db::CompanySize PiecesSize() {
  company_db::CompanySize S;
  S.Employees = 3000;
  S.Acts = 12000;
  S.Plans = 1;
  S.Memberships = 10;
  S.QueuedLetters = 1;
  S.Tests = 4;
  return S;
}

class ResultsInPieces : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    ASSERT_TRUE(ConnectDatabase(0, Db->dataSource(), "", ""));
    company_db::FillCompanyDatabase(QuizaMainDataModule->MainConnection, PiecesSize());
    ActiveTests = company_db::CompanyTests(PiecesSize());
    ArchivedTests.clear();
  }
  void TearDown() override {
    FreeQuizaActResultDataModule();
    ActiveTests.clear();
    FreeQuizaMainDataModule();
    Db.reset();
  }
  void Exec(const std::string& Sql) {
    platform::db::Query(QuizaMainDataModule->MainConnection, Sql).Execute();
  }
  std::unique_ptr<quiza_test::TestDatabase> Db;
};

// Every value of every row as text, in the order read.
std::vector<std::vector<std::string>> Texts(const platform::db::Dataset& Rows) {
  std::vector<std::vector<std::string>> All(Rows.RecordCount());
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row)
    for (std::size_t Field = 0; Field < Rows.FieldCount(); ++Field)
      All[Row].push_back(Rows.ValueAt(Row, Field).IsNull() ? std::string("<NULL>")
                                                           : Rows.ValueAt(Row, Field).AsString());
  return All;
}

TEST_P(ResultsInPieces, TheResultsWindowShowsTheRowsOfOneWholeRead) {
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  // Values as other programs store them: a name with CR LF and a tab, a very long one, and on
  // SQLite a text in the integer column and bytes that are no UTF-8.
  Exec("update QZ_Person set Person_FullName = 'Иванов\r\nИван\tИванович' where Person_Id = '" +
       company_db::PersonId(5) + "'");
  Exec("update QZ_Person set Person_FullName = '" + std::string(240, 'x') +
       "' where Person_Id = '" + company_db::PersonId(2999) + "'");
  if (SQLite) {
    Exec("update QZ_ActResult set ActRating_Value = 'abc' where Person_Id = '" +
         company_db::PersonId(7) + "'");
    Exec("update QZ_Person set Person_FullName = CAST(x'C0FF2041' AS TEXT) where Person_Id = '" +
         company_db::PersonId(8) + "'");
  }
  platform::db::Connection& Main = QuizaMainDataModule->MainConnection;
  platform::db::Connection& Reading = QuizaMainDataModule->ReadConnection();
  if (SQLite) {
    EXPECT_EQ(&Reading, &Main);
  } else {
    ASSERT_NE(&Reading, &Main);
    EXPECT_NE(Reading.driverOptions().find("UseDeclareFetch=1"), std::string::npos);
  }

  CreateQuizaActResultDataModule();
  // The same text read whole on the main session.
  QuizaActResultQuery Whole("Whole", QuizaActResultSqlLines(false));
  Whole.Lookups = QuizaActResultDataModule->Lookups();
  Whole.Connection = &Main;
  Whole.PersonsApart = true;
  Whole.Open();
  const auto Expected = Texts(Whole.DataSet);
  ASSERT_EQ(Expected.size(), 21000u);

  {
    TQuizaActResultGridForm Form;
    Form.show();
    QApplication::processEvents();
    const platform::db::Dataset& Rows = QuizaActResultDataModule->ActResultFullDataSet.DataSet;
    EXPECT_EQ(Form.ActResultGrid->model()->rowCount(), 21000);
    auto Shown = Texts(Rows);
    ASSERT_EQ(Shown.size(), Expected.size());
    // The order is the query's; rows that tie in it (the scales of one act) may come in either
    // order from a cursor's plan.
    const std::size_t When = Rows.FieldIndex("ACT_DATETIME");
    for (std::size_t Row = 0; Row < Shown.size(); ++Row)
      ASSERT_EQ(Shown[Row][When], Expected[Row][When]) << "row " << Row;
    auto Sorted = Expected;
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Shown.begin(), Shown.end());
    for (std::size_t Row = 0; Row < Shown.size(); ++Row)
      ASSERT_EQ(Shown[Row], Sorted[Row]) << "row " << Row;
  }
  if (!SQLite) {
    // The reading session holds no transaction after its read: a protected restore's locks and
    // every writer go on as before.
    const platform::db::Dataset Open =
        platform::db::Query(Main,
                            "select count(*) from pg_stat_activity where datname = "
                            "current_database() and state like 'idle in transaction%'")
            .Open();
    EXPECT_EQ(Open.ValueAt(0, 0).AsInteger(), 0);
  }
  // An act stored after the first read is in the next one.
  Exec(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) values ('" +
      company_db::PersonId(1) + "', '" + company_db::TestId(0) + "', 99, '2025-01-01 10:00:00', " +
      "60, '" + company_db::TestContentVer(0) + "')");
  Exec(
      "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
      "ActRating_MinValue, ActRating_MaxValue) values ('" +
      company_db::PersonId(1) + "', '" + company_db::TestId(0) + "', 99, 'R1', 4, 0, 10)");
  {
    TQuizaActResultGridForm Form;
    Form.show();
    QApplication::processEvents();
    EXPECT_EQ(QuizaActResultDataModule->ActResultFullDataSet.DataSet.RecordCount(), 21001u);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, ResultsInPieces, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
