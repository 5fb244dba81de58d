/*
 * Tests the results data module and the two results windows against each database engine. The full
 * and last-acts queries open lazily, when a window needs them. Their calculated fields come from
 * the test library and the stored acts, and are computed again on refresh. Closing a window
 * releases the full list. Title clicks sort calculated columns by their source field. The
 * list-by-tests window narrows results by test and scale. Each test builds a fresh database, then
 * the data module, then the form, and that order is needed because the form opens the module's
 * queries.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/DatasetView.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

class ActResultList : public ::testing::TestWithParam<quiza_test::DbEngine> {};

// Builds the expected ten-character rating bar: the first Filled positions use the filled glyph
// and the rest the empty one, so Bar(3) is three filled and seven empty.
std::string Bar(int Filled) {
  std::string Text;
  for (int Index = 0; Index < 10; ++Index)
    Text += Index < Filled ? QuizaRatingBarFilled : QuizaRatingBarEmpty;
  return Text;
}

TEST_P(ActResultList, RowsAndCalculatedFields) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  // Read when the results window opens, not with the data module.
  EXPECT_FALSE(QuizaActResultDataModule->ActResultFullDataSet.Active());
  // Constructing the form is what opens the full query, so the row and field counts below depend
  // on it.
  TQuizaActResultGridForm Form;
  platform::db::Dataset& Rows = QuizaActResultDataModule->ActResultFullDataSet.DataSet;
  // The fixture holds four acts, and 27 is the full column set, including the calculated fields.
  ASSERT_EQ(Rows.RecordCount(), 4u);
  ASSERT_EQ(Rows.FieldCount(), 27u);
  // Newest first.
  Rows.First();
  EXPECT_EQ(Rows.AsString("PERSON_ID"), "P1");
  EXPECT_EQ(Rows.AsInteger("ACT_ID"), 2);
  EXPECT_EQ(Rows.AsDateTime("ACT_DATETIME"), (platform::db::DateTime{2026, 1, 12, 9, 30, 0}));
  EXPECT_EQ(Rows.AsString("PERSON_FULLNAME"), "Иванов");
  EXPECT_EQ(Rows.AsString("PERSON_TNUM"), "NP1");
  EXPECT_EQ(Rows.AsString("TEST_DESC_C"), "Тест один");
  EXPECT_EQ(Rows.AsString("TESTRATING_DESC_C"), "Шкала один");
  EXPECT_EQ(Rows.AsString("ACTRATING_VALUE_C"), Bar(3));
  EXPECT_DOUBLE_EQ(Rows.AsFloat("ACTRATING_VALUE_PERC_C"), 30.0);
  EXPECT_EQ(Rows.AsString("PERSONDEP_NAME_L"), "Отдел один");
  EXPECT_EQ(Rows.AsInteger("ACT_DURATION"), 62);
  // A test the library does not know: the fallback texts, and still a bar of -2 on -5..5.
  Rows.Next();
  EXPECT_EQ(Rows.AsString("TEST_ID"), "T2");
  EXPECT_EQ(Rows.AsString("TEST_DESC_C"), "<T2:v1>");
  EXPECT_EQ(Rows.AsString("TESTRATING_DESC_C"), "<Шкала:R2>");
  // The bar is still computed for a test missing from the library, from the stored value and its
  // range.
  EXPECT_EQ(Rows.AsString("ACTRATING_VALUE_C"), Bar(3));
  EXPECT_EQ(Rows.AsString("PERSONDEP_NAME_L"), "Отдел два");
}

TEST_P(ActResultList, LastActsOnlyAndTheGridSwitch) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  platform::db::Dataset& Last = QuizaActResultDataModule->ActResultLastDataSet.DataSet;
  // The latest acts are read when first shown, not with the full list.
  EXPECT_FALSE(QuizaActResultDataModule->ActResultLastDataSet.Active());

  TQuizaActResultGridForm Form;
  // The grid starts on the full list, which has four rows.
  EXPECT_EQ(Form.ActResultGrid->DataSet(), &QuizaActResultDataModule->ActResultFullDataSet.DataSet);
  EXPECT_EQ(Form.ActResultGrid->DataSource()->rowCount(), 4);
  Form.ActDetCtrShowLastCheckBox->setChecked(true);
  // The handler rebinds three places to the last-acts dataset: the grid, the module's
  // ActResultDataSource and the value frame.
  Form.ActDetCtrShowLastCheckBoxClick();
  EXPECT_EQ(Form.ActResultGrid->DataSet(), &Last);
  EXPECT_EQ(QuizaActResultDataModule->ActResultDataSource, &Last);
  EXPECT_EQ(Form.ActResultValueFrame->DataSet(), &Last);
  EXPECT_EQ(Form.ActResultGrid->DataSource()->rowCount(), 3);
  ASSERT_EQ(Last.RecordCount(), 3u);
  for (Last.First(); !Last.Eof(); Last.Next()) {
    if (Last.AsString("PERSON_ID") == "P1") {
      // P1 has acts 1 and 2, so only the later act 2 appears among the last acts.
      EXPECT_EQ(Last.AsInteger("ACT_ID"), 2);
    }
  }

  // A new act shows after "Обновить".
  Db.AddAct("P3", "T1", 1, {2026, 2, 1, 8, 0, 0}, "R1", 10, 0, 10);
  // Refresh rereads both queries: the new P3 act adds a last act (3 to 4) and a full row (4 to 5).
  Form.ActResultGridRefreshButtonClick();
  EXPECT_EQ(Last.RecordCount(), 4u);
  EXPECT_EQ(QuizaActResultDataModule->ActResultFullDataSet.DataSet.RecordCount(), 5u);
  // The data source is expected to be enabled again once the refresh has finished.
  EXPECT_TRUE(Form.ActResultGrid->DataSource()->Enabled());
}

// Closed, the results window gives its rows back (hundreds of megabytes at a company's size);
// opened again, it reads them anew, with what was stored meanwhile.
TEST_P(ActResultList, ClosingTheWindowGivesItsRowsBackAndOpeningReadsThemAgain) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  QuizaActResultQuery& Full = QuizaActResultDataModule->ActResultFullDataSet;
  QPointer<TQuizaActResultGridForm> Form = new TQuizaActResultGridForm;
  // WA_DeleteOnClose together with the QPointer lets the test observe that closing really destroys
  // the form.
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->show();
  EXPECT_EQ(Form->ActResultGrid->DataSource()->rowCount(), 4);
  Form->close();
  // Deletion is deferred, so the posted DeferredDelete events must be flushed before checking the
  // pointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(Form.isNull());
  // With the window gone, the full query is closed and holds no records.
  EXPECT_FALSE(Full.Active());
  EXPECT_EQ(Full.DataSet.RecordCount(), 0u);

  Db.AddAct("P3", "T1", 1, {2026, 2, 1, 8, 0, 0}, "R1", 10, 0, 10);
  TQuizaActResultGridForm Again;
  EXPECT_TRUE(Full.Active());
  EXPECT_EQ(Again.ActResultGrid->DataSet(), &Full.DataSet);
  // The new window reopens the query, so the act added while it was closed shows: five rows.
  EXPECT_EQ(Again.ActResultGrid->DataSource()->rowCount(), 5);
}

// Rows of one test, scale and value share their calculated values while the list is read; what
// the library and the stored acts hold by the next "Обновить" shows then, in every row.
TEST_P(ActResultList, RefreshCalculatesEveryRowFromTheLibraryAndTheActsOfNow) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Form;
  platform::db::Dataset& Rows = *Form.ActResultGrid->DataSet();
  // The lambda walks every row of the dataset, moving its cursor, and keeps the T1 rows in display
  // order. Strings are compared, so the percent appears as "30", not as a float.
  const auto RowsOfT1 = [&Rows] {
    std::vector<std::vector<std::string>> Shown;
    for (Rows.First(); !Rows.Eof(); Rows.Next())
      if (Rows.AsString("TEST_ID") == "T1")
        Shown.push_back({Rows.AsString("PERSON_ID"), Rows.AsString("ACT_ID"),
                         Rows.AsString("TEST_DESC_C"), Rows.AsString("TESTRATING_DESC_C"),
                         Rows.AsString("ACTRATING_VALUE_C"),
                         Rows.AsString("ACTRATING_VALUE_PERC_C")});
    return Shown;
  };
  using Row = std::vector<std::string>;
  EXPECT_EQ(RowsOfT1(), (std::vector<Row>{{"P1", "2", "Тест один", "Шкала один", Bar(3), "30"},
                                          {"P2", "1", "Тест один", "Шкала один", Bar(9), "90"},
                                          {"P1", "1", "Тест один", "Шкала один", Bar(7), "70"}}));

  // The library entry and the stored value are changed behind the window's back; nothing shows
  // until refresh.
  ActiveTests[0].TestHeader.TestDesc = "Тест первый";
  ActiveTests[0].TestHeader.Ratings[0].RatingDesc = "Шкала первая";
  // P2's T1 value drops to 3, so after refresh its bar is Bar(3) and its percent is 30.
  Db.Exec("update QZ_ActResult set ActRating_Value = 3 where Person_Id = 'P2' and Test_Id = 'T1'");
  results_test::Click(Form.ActResultGridRefreshButton);
  EXPECT_EQ(RowsOfT1(),
            (std::vector<Row>{{"P1", "2", "Тест первый", "Шкала первая", Bar(3), "30"},
                              {"P2", "1", "Тест первый", "Шкала первая", Bar(3), "30"},
                              {"P1", "1", "Тест первый", "Шкала первая", Bar(7), "70"}}));
}

TEST_P(ActResultList, TitleClickSortsCalculatedColumnsByTheirSource) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Form;
  platform::db::Dataset& Rows = *Form.ActResultGrid->DataSet();
  // The index is checked against the title first, so a column reorder fails here and not as a
  // wrong sort.
  const int TestColumn = 3;  // "Тест"
  ASSERT_EQ(Form.ActResultGrid->DataSource()->ColumnTitle(TestColumn), "Тест");
  // The calculated "Тест" column sorts by its source TEST_ID, not by its displayed description.
  Form.ActResultGridTitleClick(TestColumn);
  EXPECT_EQ(Rows.sort(), "TEST_ID");
  const auto Order = platform::db::VisibleRows(Rows);
  // After an ascending sort, T2 is the last visible row.
  EXPECT_EQ(Rows.ValueAt(Order.back(), Rows.FieldIndex("TEST_ID")).AsString(), "T2");
  // A second click on the same title clears the sort instead of reversing it.
  Form.ActResultGridTitleClick(TestColumn);
  EXPECT_EQ(Rows.sort(), "");
}

INSTANTIATE_TEST_SUITE_P(Db, ActResultList, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace

#include "backoffice/results/QuizaActResultListFormUnit.h"

namespace {

class ActResultByTests : public ::testing::TestWithParam<quiza_test::DbEngine> {};

TEST_P(ActResultByTests, TestsScalesAndTheirResults) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  // The extra act uses scale R9, which gives T1 a second scale and P3 a last act.
  Db.AddAct("P3", "T1", 1, {2026, 2, 1, 8, 0, 0}, "R9", 1, 0, 2);
  CreateQuizaActResultDataModule();
  TQuizaActResultListForm Form;
  auto& Tests = Form.ActTestDataSet;
  ASSERT_EQ(Tests.RecordCount(), 2u);
  Tests.First();
  EXPECT_EQ(Tests.AsString("TEST_ID"), "T1");
  EXPECT_EQ(Tests.AsString("TEST_DESC_L"), "Тест один");
  // The pass count of 4 includes the added P3 act alongside the fixture's three T1 acts.
  EXPECT_EQ(Tests.AsInteger("ACTTEST_PASSCOUNT"), 4);
  EXPECT_EQ(Form.TestNameLabel->text().toStdString(), "Тест один");
  ASSERT_EQ(Form.ActTestRatingQuery.RecordCount(), 2u);
  EXPECT_EQ(Form.ActTestRatingQuery.AsString("TESTRATING_DESC_C"), "Шкала один");
  // Last acts of all scales of T1: P1 act 2, P2 act 1, P3 act 1.
  EXPECT_EQ(Form.ActResultDetGrid->DataSet(), &Form.ActResultDetLastDataSet.DataSet);
  EXPECT_EQ(Form.ActResultDetLastDataSet.DataSet.RecordCount(), 3u);
  // Every act of the test is read when shown.
  EXPECT_FALSE(Form.ActResultDetFullDataSet.Active());
  // One scale: only R1's results, and the scale columns hidden.
  Form.SetRatingMode(false);
  EXPECT_EQ(Form.ActResultDetLastDataSet.DataSet.RecordCount(), 2u);
  EXPECT_FALSE(Form.ActResultDetLastDataSet.DataSet.Field("TESTRATING_ID").visible);
  Form.SetRatingMode(true);
  EXPECT_EQ(Form.ActResultDetLastDataSet.DataSet.RecordCount(), 3u);
  // Another test: its own scales and results; a test unknown to the library has empty names.
  Tests.Next();
  // Moving the cursor with Next does not fire the change handler here, so it is called explicitly
  // to reload that test's scales and results.
  Form.ActTestDataChange();
  // T2 is unknown to the library, so its description stays null.
  EXPECT_TRUE(Tests.IsNull("TEST_DESC_L"));
  EXPECT_EQ(Form.ActResultDetLastDataSet.DataSet.RecordCount(), 1u);
  Form.ActDetCtrShowLastCheckBox->setChecked(false);
  // Unchecking switches the value frame to the full detail dataset, which is opened on demand and
  // holds T2's single act.
  Form.ActDetCtrShowLastCheckBoxClick();
  EXPECT_EQ(Form.ActResultValueFrame->DataSet(), &Form.ActResultDetFullDataSet.DataSet);
  EXPECT_EQ(Form.ActResultDetFullDataSet.DataSet.RecordCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Db, ActResultByTests, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
