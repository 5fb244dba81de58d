/*
 * Tests the frame that shows one act result. The first test runs a table of cases: it builds one
 * result row, overwrites its rating fields and binds the frame. It then checks the value, percent
 * and scale texts the frame computes, and that the review button is enabled. The second test
 * checks the review button with no rows and with a test id but no content version. It also checks
 * that a dataset destroyed while bound leaves the frame with no dataset and a disabled button.
 */
#include <gtest/gtest.h>

#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

struct ValueCase {
  platform::db::Value Value, Min, Max, Percent, RatingId, RatingDesc;
  const char* ValueText;
  const char* PercentText;
  const char* ScaleText;
};

TEST(QuizaActResultValueFrame, ComputedTexts) {
  backoffice_test::App();
  using V = platform::db::Value;
  // A zero minimum gives "7 из 10", any other shows the range "[-5..5]". A percent of 53.3 is
  // shown rounded as "53%". A null rating id gives an empty scale text, while an empty description
  // still gives "R1:". A null value empties both the value and percent texts.
  const ValueCase Cases[] = {
      {7, 0, 10, 70.0, "R1", "Шкала", "7 из 10", "70%", "R1:Шкала"},
      {0, -5, 5, 50.0, "R1", "", "0 из [-5..5]", "50%", "R1:"},
      {3, -5, 10, 53.3, V(), V(), "3 из [-5..10]", "53%", ""},
      {V(), 0, 10, V(), "R2", "D", "", "", "R2:D"},
  };
  for (const ValueCase& Case : Cases) {
    platform::db::Dataset Rows = results_test::MakeResultRows();
    results_test::AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "", "", 1, 0, 0, 0);
    // Edit and Post wrap the Set calls, which overwrite the row just added.
    Rows.Edit();
    Rows.Set("ACTRATING_VALUE", Case.Value);
    Rows.Set("ACTRATING_MINVALUE", Case.Min);
    Rows.Set("ACTRATING_MAXVALUE", Case.Max);
    Rows.Set("ACTRATING_VALUE_PERC_C", Case.Percent);
    Rows.Set("TESTRATING_ID", Case.RatingId);
    Rows.Set("TESTRATING_DESC_C", Case.RatingDesc);
    Rows.Post();
    TQuizaActResultValueFrame Frame;
    Frame.SetDataSet(&Rows);
    EXPECT_EQ(Frame.ActResultValue_ACTRATING_VALUE_C_X_Edit->text().toStdString(), Case.ValueText);
    EXPECT_EQ(Frame.ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit->text().toStdString(),
              Case.PercentText);
    EXPECT_EQ(Frame.ActResultValue_TESTRATING_DESC_C_X_Edit->text().toStdString(), Case.ScaleText);
    EXPECT_TRUE(Frame.ActResultValueShowTestResultButton->isEnabled());
    // Unbinding before Rows leaves scope at the end of each loop pass.
    Frame.SetDataSet(nullptr);
  }
}

TEST(QuizaActResultValueFrame, ReviewButtonNeedsATestAndAVersion) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  TQuizaActResultValueFrame Frame;
  Frame.SetDataSet(&Rows);
  EXPECT_FALSE(Frame.ActResultValueShowTestResultButton->isEnabled());
  EXPECT_TRUE(Frame.ActResultValue_ACTRATING_VALUE_C_X_Edit->text().isEmpty());
  // A test id without a version: enabled, and a click does nothing (no browser window).
  results_test::AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "R1", "", 1, 1, 0, 2);
  Rows.Edit();
  Rows.Set("TEST_CONTENTVER", platform::db::Value());
  Rows.Post();
  EXPECT_TRUE(Frame.ActResultValueShowTestResultButton->isEnabled());
  EXPECT_TRUE(Frame.TEST_CONTENTVER_DBEdit->text().isEmpty());
  Frame.ActResultValueShowTestResultButtonClick();
  // The dataset going away leaves the frame empty, not dangling.
  {
    platform::db::Dataset Short = results_test::MakeResultRows();
    results_test::AddResultRow(Short, "P2", "Петров", "T9", "Тест", "R1", "", 1, 1, 0, 2);
    Frame.SetDataSet(&Short);
    EXPECT_EQ(Frame.TEST_ID_DBEdit->text().toStdString(), "T9");
  }
  EXPECT_EQ(Frame.DataSet(), nullptr);
  EXPECT_FALSE(Frame.ActResultValueShowTestResultButton->isEnabled());
}

}  // namespace
