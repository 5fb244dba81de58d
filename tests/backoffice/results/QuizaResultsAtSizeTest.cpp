// The analysis and the results window on a generated database of thousands of employees, on both
// engines: what breaks or slows only at the size of a company.
#include <gtest/gtest.h>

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

}  // namespace
