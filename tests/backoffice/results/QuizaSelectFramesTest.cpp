/*
 * Tests the two selection frames. The test frame loads from the in-memory ActiveTests list, with
 * no database. The person frame is tested on each engine against the results database. Marked rows
 * move from a source grid to a result grid and back. The test frame keeps the chosen ids as a
 * tab-separated SelectedIdList, and the person frame keeps them in a SelectedIds set. Rows already
 * chosen are hidden from the source, and the tests check that this hiding and the category and
 * quick filters act on whole ids only.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "backoffice/results/QuizaSelectPersonDataFrameUnit.h"
#include "backoffice/results/QuizaSelectTestDataFrameUnit.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/DatasetView.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

// Builds a list entry with the given id, description and folder, which the frame shows as the
// test's category. Format version "2" is set on every entry.
QuizaListEntryClass Entry(const std::string& Id, const std::string& Desc,
                          const std::string& Folder) {
  QuizaListEntryClass Result;
  Result.TestHeader.TestId = Id;
  Result.TestHeader.TestDesc = Desc;
  Result.TestHeader.FormatVer = "2";
  Result.FileFolder = Folder;
  return Result;
}

std::vector<std::string> Shown(const platform::db::Dataset& DataSet, const char* Field) {
  std::vector<std::string> Values;
  for (std::size_t Row : platform::db::VisibleRows(DataSet))
    Values.push_back(DataSet.ValueAt(Row, DataSet.FieldIndex(Field)).AsString());
  std::sort(Values.begin(), Values.end());  // the database's order is its own
  return Values;
}

// Marks the grid rows whose field holds one of the values.
void Mark(TDBGrid* Grid, const char* Field, const std::vector<std::string>& Values) {
  Grid->clearSelection();
  DataSetTableModel* Model = Grid->DataSource();
  for (int Row = 0; Row < Model->rowCount(); ++Row) {
    // The grid's row is mapped to the dataset's own row before the value is read, since the two
    // can differ once rows are filtered out.
    const std::size_t Own = Model->DataSetRow(Row);
    const std::string Value =
        Grid->DataSet()->ValueAt(Own, Grid->DataSet()->FieldIndex(Field)).AsString();
    if (std::find(Values.begin(), Values.end(), Value) != Values.end())
      Grid->selectionModel()->select(Model->index(Row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

class SelectTestFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    backoffice_test::App();
    // T10 starts with T1, so a prefix match would treat the two as one. T1 has no folder, and the
    // other two share the folder "Кат".
    ActiveTests = {Entry("T1", "Первый", ""), Entry("T10", "Десятый", "Кат"),
                   Entry("T2", "Второй", "Кат")};
    Frame.LoadSourceTests();
  }
  void TearDown() override { ActiveTests.clear(); }
  TQuizaSelectTestDataFrame Frame;
};

TEST_F(SelectTestFrame, CategoriesAndTheCategoryFilter) {
  std::vector<std::string> Items;
  for (int Index = 0; Index < Frame.TestNavigationPathComboBox->count(); ++Index)
    Items.push_back(Frame.TestNavigationPathComboBox->itemText(Index).toStdString());
  // The category list begins with the item for no choice, then the item for entries without a
  // folder, then each folder name once.
  EXPECT_EQ(Items,
            (std::vector<std::string>{"<Значение не определено>", "[Без категории]", "Кат"}));
  EXPECT_EQ(Frame.TestNavigationPathComboBox->currentText().toStdString(),
            "<Значение не определено>");
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID").size(), 3u);
  Frame.TestNavigationPathComboBox->setCurrentText("[Без категории]");
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID"), std::vector<std::string>{"T1"});
  Frame.TestNavigationPathComboBox->setCurrentText("<Значение не определено>");
  // Returning to the item for no choice empties CategoryFilter and shows all three tests again;
  // filtering alone does not mark the frame modified.
  EXPECT_EQ(Frame.CategoryFilter, "");
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID").size(), 3u);
  EXPECT_FALSE(Frame.IsModified());
}

TEST_F(SelectTestFrame, MovesHideWholeIdsOnly) {
  Mark(Frame.SourceTestsDBSortGrid, "TEST_ID", {"T1"});
  Frame.TestSourceToResultButtonClick();
  EXPECT_EQ(Frame.SelectedIdList, "T1");
  // "T10" starts with "T1" and stays in the source.
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID"),
            (std::vector<std::string>{"T10", "T2"}));
  EXPECT_TRUE(Frame.IsModified());
  EXPECT_EQ(Frame.TestResultClientDataSet.AsString("TEST_NAME"), "Первый");
  Mark(Frame.SourceTestsDBSortGrid, "TEST_ID", {"T10", "T2"});
  Frame.TestSourceToResultButtonClick();
  // The ids are joined with tabs in the order they were chosen.
  EXPECT_EQ(Frame.SelectedIdList, "T1\tT10\tT2");
  EXPECT_TRUE(Shown(Frame.TestSourceClientDataSet, "TEST_ID").empty());
  // With the source empty, the move button is disabled.
  EXPECT_FALSE(Frame.TestSourceToResultButton->isEnabled());
  // Without a mark the current row moves back.
  Frame.ResultTestsDBGrid->clearSelection();
  // Result row 1 holds T10, between T1 and T2, so moving it back leaves "T1\tT2".
  Frame.ResultTestsDBGrid->setCurrentIndex(Frame.ResultTestsDBGrid->DataSource()->index(1, 0));
  Frame.TestResultToSourceButtonClick();
  EXPECT_EQ(Frame.SelectedIdList, "T1\tT2");
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID"), std::vector<std::string>{"T10"});
  EXPECT_TRUE(TQuizaSelectTestDataFrame::IdListHolds("A\tB\tC", "B"));
  // IdListHolds matches whole tab-separated entries only: "B" is neither found inside "AB" or
  // "BC", nor is "AB" found in "A".
  EXPECT_FALSE(TQuizaSelectTestDataFrame::IdListHolds("AB\tBC", "B"));
  EXPECT_FALSE(TQuizaSelectTestDataFrame::IdListHolds("A", "AB"));
}

TEST_F(SelectTestFrame, HostRowsAreCompletedFromTheSource) {
  auto& Selection = Frame.TestResultClientDataSet;
  Frame.DisableControls();
  // Rows written straight into the selection carry only an id; GONE is an id that no source test
  // has.
  for (const char* Id : {"T2", "GONE"}) {
    Selection.Append();
    Selection.Set("TEST_ID", Id);
    Selection.Post();
  }
  Frame.EnableControls();
  // RefreshSelectedTests takes the name and category from the source for T2 and hides it there.
  // GONE keeps a null name, and ClearModified resets the flag these edits set.
  Frame.RefreshSelectedTests();
  Frame.ClearModified();
  Selection.First();
  EXPECT_EQ(Selection.AsString("TEST_NAME"), "Второй");
  EXPECT_EQ(Selection.AsString("TEST_NAVIGATIONPATH"), "Кат");
  Selection.Next();
  EXPECT_TRUE(Selection.IsNull("TEST_NAME"));
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID"),
            (std::vector<std::string>{"T1", "T10"}));
  EXPECT_FALSE(Frame.IsModified());
}

// The arrows clicked with no row marked take the row the user stands on, one at a time, until
// the last row has gone over and come back; an empty list moves nothing; the grids come back on
// after every move.
TEST_F(SelectTestFrame, ArrowsWithNothingMarkedMoveOneRowAtATimeToTheLast) {
  // The frame is given a size and shown so that QTest can click its buttons.
  Frame.resize(760, 480);
  Frame.show();
  for (std::size_t Moved = 1; Moved <= 3; ++Moved) {
    Frame.SourceTestsDBSortGrid->clearSelection();
    ASSERT_TRUE(Frame.TestSourceToResultButton->isEnabled()) << Moved;
    QTest::mouseClick(Frame.TestSourceToResultButton, Qt::LeftButton);
    EXPECT_EQ(Frame.TestResultClientDataSet.RecordCount(), Moved);
    EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID").size(), 3 - Moved);
    EXPECT_TRUE(Frame.SourceTestsDBSortGrid->isEnabled());
    EXPECT_TRUE(Frame.ResultTestsDBGrid->isEnabled());
  }
  EXPECT_FALSE(Frame.TestSourceToResultButton->isEnabled());
  // A direct call with nothing left in the source still moves no row.
  Frame.TestSourceToResultButtonClick();  // nothing left to take
  EXPECT_EQ(Frame.TestResultClientDataSet.RecordCount(), 3u);
  for (std::size_t Left : {2u, 1u, 0u}) {
    Frame.ResultTestsDBGrid->clearSelection();
    ASSERT_TRUE(Frame.TestResultToSourceButton->isEnabled()) << Left;
    QTest::mouseClick(Frame.TestResultToSourceButton, Qt::LeftButton);
    EXPECT_EQ(Frame.TestResultClientDataSet.RecordCount(), Left);
    EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID").size(), 3 - Left);
  }
  EXPECT_EQ(Frame.SelectedIdList, "");
  EXPECT_FALSE(Frame.TestResultToSourceButton->isEnabled());
  // With the selection empty, a direct call leaves all three tests in the source.
  Frame.TestResultToSourceButtonClick();  // the selection is empty
  EXPECT_EQ(Shown(Frame.TestSourceClientDataSet, "TEST_ID"),
            (std::vector<std::string>{"T1", "T10", "T2"}));
  EXPECT_TRUE(Frame.TestSourceToResultButton->isEnabled());
}

class SelectPersonFrame : public ::testing::TestWithParam<quiza_test::DbEngine> {};

TEST_P(SelectPersonFrame, QuickFilterExclusionAndCaption) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  // Status W is given to both P1 and P2, so the status alone is not enough and only the department
  // narrows the list to P1.
  Db.Exec("insert into QZ_PStatus (Person_Status, PersonStatus_Name) values ('W', 'Работает')");
  Db.Exec("update QZ_Person set Person_Status = 'W' where Person_Id in ('P1', 'P2')");
  TQuizaSelectPersonDataFrame Frame;
  Frame.OpenSourceTables();
  const auto& Source = Frame.PersonSourceADOQuery;
  EXPECT_EQ(Shown(Source, "PERSON_ID").size(), 3u);
  EXPECT_EQ(Source.Field("PERSON_FULLNAME").displayLabel, "Фамилия имя отчество");

  Frame.PDepDBLookupComboBox->Refresh();
  Frame.PDepDBLookupComboBox->SetKeyFieldValue("D1");
  Frame.PStatusDBLookupComboBox->Refresh();
  Frame.PStatusDBLookupComboBox->SetKeyFieldValue("W");
  Frame.QuickFilterComboBoxDataChange();
  // The quick filter joins the department and status conditions with AND, and the group box
  // caption gains a suffix while it is on.
  EXPECT_EQ(Frame.QuickFilter, "PERSON_DEP = 'D1' AND PERSON_STATUS = 'W'");
  EXPECT_EQ(Shown(Source, "PERSON_ID"), std::vector<std::string>{"P1"});
  EXPECT_EQ(Frame.PersonalSourceGroupBox->title().toStdString(),
            " Общий список сотрудников  (Быстрый фильтр) ");

  Mark(Frame.PersonSourceDBSortGrid, "PERSON_ID", {"P1"});
  Frame.PersonalSourceToResultButtonClick();
  // Once an employee is chosen, ExclusionFilter hides the chosen rows by PERSON_SELECTED_C. With
  // the quick filter still on, no source row is left.
  EXPECT_EQ(Frame.ExclusionFilter, "PERSON_SELECTED_C = 0");
  EXPECT_EQ(Frame.SelectedIds, std::unordered_set<std::string>{"P1"});
  EXPECT_TRUE(Shown(Source, "PERSON_ID").empty());
  EXPECT_EQ(Frame.PersonResultClientDataSet.AsString("PERSON_FULLNAME"), "Иванов");
  EXPECT_TRUE(Frame.IsModified());

  Frame.PDepDBLookupComboBox->SetKeyFieldValue("");
  Frame.PStatusDBLookupComboBox->SetKeyFieldValue("");
  Frame.QuickFilterComboBoxDataChange();
  // Without the quick filter, the caption goes back to plain, but P1 stays hidden because it is
  // still chosen.
  EXPECT_EQ(Shown(Source, "PERSON_ID"), (std::vector<std::string>{"P2", "P3"}));
  EXPECT_EQ(Frame.PersonalSourceGroupBox->title().toStdString(), " Общий список сотрудников ");
  // Moved back, the employee is listed again.
  Frame.PersonalResultToSourceButtonClick();
  // With the selection empty again, the exclusion filter is cleared and all three employees are
  // listed.
  EXPECT_EQ(Frame.ExclusionFilter, "");
  EXPECT_EQ(Shown(Source, "PERSON_ID").size(), 3u);
  Frame.CloseSourceTables();
}

TEST_P(SelectPersonFrame, AQuoteInAnIdStaysAValue) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  // The new id holds a quote followed by an OR, and the name holds a quote too.
  Db.AddPerson("Q'1 OR 1", "O'Brien", "D2");
  TQuizaSelectPersonDataFrame Frame;
  Frame.OpenSourceTables();
  Mark(Frame.PersonSourceDBSortGrid, "PERSON_ID", {"Q'1 OR 1"});
  Frame.PersonalSourceToResultButtonClick();
  EXPECT_EQ(Frame.SelectedIds, std::unordered_set<std::string>{"Q'1 OR 1"});
  // After the quoted id is chosen, the three other employees are still listed, so only the row
  // with that exact id was hidden.
  EXPECT_EQ(Shown(Frame.PersonSourceADOQuery, "PERSON_ID"),
            (std::vector<std::string>{"P1", "P2", "P3"}));
}

INSTANTIATE_TEST_SUITE_P(Db, SelectPersonFrame, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
