/*
 * Checks how the results grid and list windows show percentages and keep their person-info frame
 * in step with the grid. FormatPercentText is tested directly against a table of inputs. The frame
 * tests run through the cell delegate, by way of Shown, and through the show-last check box. Each
 * window is built after a fresh results database and data module, so the frame must follow
 * whichever dataset the grid is bound to at that moment.
 */
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QLocale>
#include <QStyledItemDelegate>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

TEST(PercentColumn, FormatsLikeThreeHashesAndASign) {
  // Zero, and any value that rounds to zero, shows only the sign, so "0.4" gives "%" while "0.5"
  // gives "1%". Empty input stays empty. Values are rounded to whole percents, so 66.6667 gives
  // 67.
  const std::pair<const char*, const char*> Cases[] = {
      {"", ""},      {"0", "%"},         {"0.4", "%"},       {"0.5", "1%"},
      {"70", "70%"}, {"33.3333", "33%"}, {"66.6667", "67%"}, {"100", "100%"}};
  // The input is streamed with each failure so the failing case can be identified.
  for (const auto& [Value, Shown] : Cases)
    EXPECT_EQ(FormatPercentText(Value), Shown) << Value;
}

// The text a grid shows in a cell, through the column's delegate.
std::string Shown(TDBGrid* Grid, int Row, const char* FieldName) {
  // Returns "(no column)" when no column has that field name, so a renamed field fails the
  // comparison visibly instead of crashing.
  const auto& Columns = Grid->Columns();
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    if (Columns[i].FieldName != FieldName)
      continue;
    const QModelIndex Index = Grid->DataSource()->index(Row, static_cast<int>(i));
    // The delegate must be a QStyledItemDelegate, because displayText is what formats the cell.
    // Any other kind of delegate fails the test and yields an empty string.
    auto* Delegate = qobject_cast<QStyledItemDelegate*>(Grid->itemDelegateForIndex(Index));
    EXPECT_NE(Delegate, nullptr);
    if (!Delegate)
      return {};
    // The default QLocale is passed, so the text depends on the test machine's locale only as far
    // as the delegate uses it.
    return Delegate->displayText(Index.data(), QLocale()).toStdString();
  }
  return "(no column)";
}

class ActResultFrames : public ::testing::TestWithParam<quiza_test::DbEngine> {};

TEST_P(ActResultFrames, FullListShowsTheEmployeeAndPercentOfTheCurrentRow) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Form;
  Form.show();
  TDBGrid* Grid = Form.ActResultGrid;
  EXPECT_EQ(Form.PersonInfoFrame->DataSet(), Grid->DataSet());
  EXPECT_EQ(Shown(Grid, 0, "ACTRATING_VALUE_PERC_C"), "30%");
  // Setting the grid's current index is what moves the shared dataset cursor that the frame reads.
  Grid->setCurrentIndex(Grid->DataSource()->index(0, 0));
  EXPECT_EQ(Form.PersonInfoFrame->PERSON_FULLNAME_DBEdit->text().toStdString(), "Иванов");
  EXPECT_EQ(Form.PersonInfoFrame->PERSON_DEP_DBEdit->text().toStdString(), "D1");
  // Each row is selected in turn, so the frame must follow the cursor and not just the first
  // record.
  for (int Row = 0; Row < Grid->DataSource()->rowCount(); ++Row) {
    Grid->setCurrentIndex(Grid->DataSource()->index(Row, 0));
    EXPECT_EQ(Form.PersonInfoFrame->PERSON_FULLNAME_DBEdit->text().toStdString(),
              Grid->DataSet()->AsString("PERSON_FULLNAME"));
    // Every field shows its text from the start ("Женский", not "кий"), whatever its width.
    for (const QLineEdit* Edit : Form.PersonInfoFrame->findChildren<QLineEdit*>())
      EXPECT_EQ(Edit->cursorPosition(), 0)
          << Edit->objectName().toStdString() << " " << Edit->text().toStdString();
  }
  // The other list keeps both.
  Form.ActDetCtrShowLastCheckBox->setChecked(true);
  // setChecked alone does not switch the list; the click handler must be called to rebind the
  // grid, and the frame has to follow.
  Form.ActDetCtrShowLastCheckBoxClick();
  EXPECT_EQ(Form.PersonInfoFrame->DataSet(), Grid->DataSet());
  EXPECT_EQ(Shown(Grid, 0, "ACTRATING_VALUE_PERC_C"), "30%");
}

TEST_P(ActResultFrames, ListByTestsShowsTheEmployeeAndPercentOfTheCurrentResult) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  // The extra act for P3 is there to give a zero percentage, which must show only the sign.
  Db.AddAct("P3", "T1", 1, {2026, 2, 1, 8, 0, 0}, "R1", 0, 0, 10);
  CreateQuizaActResultDataModule();
  TQuizaActResultListForm Form;
  Form.show();
  TDBGrid* Grid = Form.ActResultDetGrid;
  EXPECT_EQ(Form.PersonInfoFrame->DataSet(), Grid->DataSet());
  bool SawZero = false;
  for (int Row = 0; Row < Grid->DataSource()->rowCount(); ++Row) {
    Grid->setCurrentIndex(Grid->DataSource()->index(Row, 0));
    const platform::db::Dataset& Rows = *Grid->DataSet();
    EXPECT_EQ(Form.PersonInfoFrame->PERSON_FULLNAME_DBEdit->text().toStdString(),
              Rows.AsString("PERSON_FULLNAME"));
    // SawZero proves the P3 row was actually reached, since the loop alone would pass with no
    // matching row.
    if (Rows.AsString("PERSON_ID") == "P3") {
      EXPECT_EQ(Shown(Grid, Row, "ACTRATING_VALUE_PERC_C"), "%");
      SawZero = true;
    }
  }
  EXPECT_TRUE(SawZero);
  Form.ActDetCtrShowLastCheckBox->setChecked(false);
  Form.ActDetCtrShowLastCheckBoxClick();
  // Unchecking binds the frame to the full detail dataset, even though the grid here is checked
  // only indirectly.
  EXPECT_EQ(Form.PersonInfoFrame->DataSet(), &Form.ActResultDetFullDataSet.DataSet);
}

// Each test runs once per engine from AllDbEngines, with DbEngineParamName naming the instances.
INSTANTIATE_TEST_SUITE_P(Db, ActResultFrames, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
