/*
 * Tests the results selection form on each database engine against a small results database.
 * Choosing employees and tests and then turning to the results page opens three queries: the full
 * results, the last results and the test filter, each narrowed by the chosen ids as bound values.
 * The fixture creates the result data module before it builds the form. On teardown the form is
 * released before the database. The tests cover missing choices, the condition lines between the
 * SQL markers, hostile and odd ids, lists longer than one chunk, and the client-side filter by
 * date, test, scale and version.
 */
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/DatasetView.h"
#include "platform/db/Query.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

// Gathers the field's text from the rows the dataset's filter leaves visible, then sorts it so
// each expectation holds whatever order the engine returns the rows in.
std::vector<std::string> Shown(const platform::db::Dataset& Rows, const char* Field) {
  std::vector<std::string> Values;
  for (std::size_t Row : platform::db::VisibleRows(Rows))
    Values.push_back(Rows.ValueAt(Row, Rows.FieldIndex(Field)).AsString());
  std::sort(Values.begin(), Values.end());
  return Values;
}

class SelectDataForm : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    // Each test gets a fresh results database for the engine in the parameter, so no selection or
    // edit carries over to the next test.
    Db = std::make_unique<results_test::ResultsDatabase>(GetParam());
    CreateQuizaActResultDataModule();
    Form = std::make_unique<TQuizaSelectDataForm>();
  }
  void TearDown() override {
    Form.reset();
    Db.reset();
  }
  // Fills both selection datasets with the given ids while the controls of both frames are
  // disabled, and re-enables them in the reverse order; an empty list leaves that side unselected.
  void Choose(const std::vector<std::string>& Persons, const std::vector<std::string>& Tests) {
    Form->QuizaSelectPersonDataFrame->DisableControls();
    Form->QuizaSelectTestDataFrame->DisableControls();
    results_test::Select(Form->QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID",
                         Persons);
    results_test::Select(Form->QuizaSelectTestDataFrame->TestResultClientDataSet, "TEST_ID", Tests);
    Form->QuizaSelectTestDataFrame->EnableControls();
    Form->QuizaSelectPersonDataFrame->EnableControls();
  }
  std::unique_ptr<results_test::ResultsDatabase> Db;
  std::unique_ptr<TQuizaSelectDataForm> Form;
};

TEST_P(SelectDataForm, MissingChoicesSendTheUserBack) {
  backoffice_test::MessageRecorder Recorder;
  // With nothing chosen, the switch gives one message and returns to the employees tab. With
  // employees but no tests, the second message returns to the tests tab, and the full results are
  // never opened.
  Form->PageControlChange(2);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "Для показа результатов необходимо выбрать сотрудников");
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->PersonalTabSheet);
  Choose({"P1"}, {});
  Form->PageControlChange(2);
  ASSERT_EQ(Recorder.Messages().size(), 2u);
  EXPECT_EQ(Recorder.Messages()[1].Text, "Для показа результатов необходимо выбрать тесты");
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->TestsTabSheet);
  EXPECT_FALSE(Form->ActResultFullDataSet.Active());
}

TEST_P(SelectDataForm, ConditionsNarrowTheQueriesThroughBoundValues) {
  Choose({"P1", "P3"}, {"T1", "T2"});
  EXPECT_TRUE(Form->PageControl->isTabVisible(2));
  Form->PageControlChange(2);
  const auto& Lines = Form->ActResultFullDataSet.SQL.Lines;
  // Only parameter names such as :SelPersonId0 stand between the markers, one per chosen id; the
  // ids themselves are bound and never written into the text.
  EXPECT_EQ(GetSqlBetweenMarkers(Lines, QuizaSqlMarker1, QuizaSqlMarker2),
            " AND (QZ_Act.PERSON_ID IN (:SelPersonId0, :SelPersonId1)) AND "
            "(QZ_Act.TEST_ID IN (:SelTestId0, :SelTestId1))");
  // Of the acts of P1 and P3 at T1 and T2, only acts 1 and 2 match, and only T1 appears in the
  // test filter query.
  EXPECT_EQ(Shown(Form->ActResultFullDataSet.DataSet, "ACT_ID"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Shown(Form->ResultFilterTestQuery.DataSet, "TEST_ID"), std::vector<std::string>{"T1"});
  Form->ResultFilterTestQuery.DataSet.First();
  EXPECT_EQ(Form->ResultFilterTestQuery.DataSet.AsString("TEST_DESC_C"), "Тест один");

  // Last results only: the latest act of P1.
  Form->ActDetCtrShowLastCheckBox->setChecked(true);
  Form->ActDetCtrShowLastCheckBoxClick();
  EXPECT_EQ(Shown(Form->ActResultLastDataSet.DataSet, "ACT_ID"), std::vector<std::string>{"2"});

  // Another selection: still exactly one condition line, with the new values.
  Choose({"P2"}, {"T2"});
  Form->PageControlChange(2);
  // The end marker is two lines after the start marker, so the new selection replaced the old
  // condition line instead of adding a second one.
  EXPECT_EQ(FindSqlMarkerLine(Lines, QuizaSqlMarker2),
            FindSqlMarkerLine(Lines, QuizaSqlMarker1) + 2);
  EXPECT_EQ(Shown(Form->ActResultFullDataSet.DataSet, "TEST_ID"), std::vector<std::string>{"T2"});
  EXPECT_EQ(Shown(Form->ActResultLastDataSet.DataSet, "TEST_ID"), std::vector<std::string>{"T2"});
}

TEST_P(SelectDataForm, AHostileIdStaysAValue) {
  // The test id has a quote and parenthesis appended so that, if written into the text, it would
  // close the IN list and add a true condition.
  const std::string Hostile = "x' OR '1'='1";
  Choose({"P1", Hostile}, {Hostile + "') OR (1=1"});
  Form->PageControlChange(2);
  for (const QuizaActResultQuery* Query :
       {&Form->ActResultFullDataSet, &Form->ActResultLastDataSet, &Form->ResultFilterTestQuery}) {
    // None of the three queries contains the hostile text, and none returns a row, because no
    // stored id equals it.
    EXPECT_EQ(Query->SQL.Text().find(Hostile), std::string::npos);
    EXPECT_TRUE(Query->DataSet.IsEmpty()) << Query->DataSet.name();
  }
  Choose({"P1", Hostile}, {"T1"});
  Form->PageControlChange(2);
  // With T1 as a real test, the hostile person matches nothing, so only P1's two acts are shown.
  EXPECT_EQ(Shown(Form->ActResultFullDataSet.DataSet, "PERSON_ID"),
            (std::vector<std::string>{"P1", "P1"}));
}

TEST_P(SelectDataForm, ALongSelectionFindsExactlyItsEmployeesWhateverTheirIdsHold) {
  // Past the longest list of single values: the ids travel as one bound value, split by the
  // engine. An id holding the split's separator (P2 would come with it if it were split there),
  // quotes or a backslash is still matched whole. The user clicks the results tab and back.
  Form->show();
  QTabBar* Tabs = Form->PageControl->tabBar();
  const auto Click = [Tabs](int Tab) {
    QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(Tab).center());
  };
  for (const std::string& Odd : {std::string("Q\\\"'"), std::string("P2\x1fX")}) {
    std::vector<std::string> Persons = {"P1", "P3", Odd};
    // Starts at three ids and adds N0, N1 and so on until the list holds QuizaSqlInChunkSize + 1
    // entries, one more than a single list of values takes.
    for (int Filler = 0; Persons.size() <= QuizaSqlInChunkSize; ++Filler)
      Persons.push_back("N" + std::to_string(Filler));
    Choose(Persons, {"T1", "T2"});
    Click(2);
    ASSERT_EQ(Form->PageControl->currentIndex(), 2);
    // A filler id missing from the SQL text shows the list was sent as one bound value.
    EXPECT_EQ(Form->ActResultFullDataSet.SQL.Text().find("N17"), std::string::npos);
    EXPECT_EQ(Shown(Form->ActResultFullDataSet.DataSet, "ACT_ID"),
              (std::vector<std::string>{"1", "2"}))
        << Odd;
    Click(0);
  }
  // The planner setting the result reads change is the session's own again afterwards.
  if (GetParam() == quiza_test::DbEngine::PostgreSQL) {
    EXPECT_EQ(platform::db::Query(QuizaMainDataModule->MainConnection,
                                  "select current_setting('enable_memoize') as S")
                  .Open()
                  .Get(std::size_t{0})
                  .AsString(),
              "on");
  }
}

TEST_P(SelectDataForm, DatasetFilterByDateTestScaleAndVersion) {
  Choose({"P1", "P2"}, {"T1", "T2"});
  Form->PageControlChange(2);
  platform::db::Dataset& Rows = Form->ActResultFullDataSet.DataSet;
  ASSERT_EQ(platform::db::VisibleRows(Rows).size(), 4u);
  // Whole days: from 11.01 00:00:00 to 11.01 23:59:59.
  Form->ResultFilterFromDateDateTimePicker->setDate(QDate(2026, 1, 11));
  Form->ResultFilterFromDateCheckBox->setChecked(true);
  Form->ResultFilterToDateDateTimePicker->setDate(QDate(2026, 1, 11));
  Form->ResultFilterToDateCheckBox->setChecked(true);
  // The dates in the filter are written day first, with the start and end times of the day added.
  EXPECT_EQ(Rows.filter(),
            "ACT_DATETIME >= '11.01.2026 00:00:00' AND ACT_DATETIME <= '11.01.2026 23:59:59'");
  EXPECT_EQ(Shown(Rows, "PERSON_ID"), (std::vector<std::string>{"P2", "P2"}));
  // ToDateChecked keeps the end date's checked state while last-results mode hides it; the mode's
  // exit below restores it from this value.
  EXPECT_TRUE(Form->ToDateChecked);

  // Last results: the end date is off and unchecked, and comes back when the mode is left.
  Form->ActDetCtrShowLastCheckBox->setChecked(true);
  Form->ActDetCtrShowLastCheckBoxClick();
  EXPECT_FALSE(Form->ResultFilterToDateCheckBox->isChecked());
  EXPECT_FALSE(Form->ResultFilterToDateDateTimePicker->isEnabled());
  EXPECT_EQ(Form->ActResultLastDataSet.DataSet.filter(), "ACT_DATETIME >= '11.01.2026 00:00:00'");
  Form->ActDetCtrShowLastCheckBox->setChecked(false);
  Form->ActDetCtrShowLastCheckBoxClick();
  EXPECT_TRUE(Form->ResultFilterToDateCheckBox->isChecked());

  Form->ResultFilterFromDateCheckBox->setChecked(false);
  Form->ResultFilterToDateCheckBox->setChecked(false);
  // The lookup is refreshed before its key is set, so that T1 is among its items.
  Form->ResultFilterTestNameLookupComboBox->Refresh();
  Form->ResultFilterTestNameLookupComboBox->SetKeyFieldValue("T1");
  // Choosing a test enables the scale lookup and narrows the scale and version queries to that
  // test: one scale and one version for T1.
  Form->ResultFilterTestNameLookupComboBoxDataChange();
  EXPECT_TRUE(Form->ResultFilterTestRatingNameLookupComboBox->isEnabled());
  EXPECT_EQ(Form->ResultFilterTestRatingQuery.RecordCount(), 1u);
  Form->ResultFilterTestRatingQuery.First();
  EXPECT_EQ(Form->ResultFilterTestRatingQuery.AsString("TESTRATING_DESC_C"), "Шкала один");
  EXPECT_EQ(Form->ResultFilterTestVersionQuery.RecordCount(), 1u);
  Form->ResultFilterTestRatingNameLookupComboBox->SetKeyFieldValue("R1");
  Form->ResultFilterTestVersionLookupComboBox->SetKeyFieldValue("v1");
  // ApplyResultFilter joins the equality conditions for the test, scale and version with AND, and
  // so keeps the three T1 rows.
  Form->ApplyResultFilter();
  EXPECT_EQ(Rows.filter(), "TEST_ID = 'T1' AND TESTRATING_ID = 'R1' AND TEST_CONTENTVER = 'v1'");
  EXPECT_EQ(Shown(Rows, "TEST_ID"), (std::vector<std::string>{"T1", "T1", "T1"}));
  // Another test empties the scale and version choices first.
  Form->ResultFilterTestNameLookupComboBox->SetKeyFieldValue("");
  Form->ResultFilterTestNameLookupComboBoxDataChange();
  EXPECT_FALSE(Form->ResultFilterTestRatingNameLookupComboBox->isEnabled());
  // Clearing the test leaves an empty filter, so all four rows are visible again.
  EXPECT_EQ(Rows.filter(), "");
  EXPECT_EQ(platform::db::VisibleRows(Rows).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Db, SelectDataForm, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
