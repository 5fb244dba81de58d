// The result windows opened from the main window with their keys, closed and opened again: what
// each reads and keeps, and the state a window opened again starts in.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <string>
#include <vector>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

using results_test::GridValues;

class ResultWindowsOpenAgain : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<results_test::ResultsDatabase>(GetParam());
    Main = std::make_unique<TQuizaMainForm>();
    Main->show();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  }
  void TearDown() override {
    Main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeQuizaActResultDataModule();
    Db.reset();
  }
  // The window's key pressed on the main window, as the user does.
  void Press(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Main.get(), static_cast<Qt::Key>(Key), Modifiers);
    QCoreApplication::processEvents();
  }
  // The active work window closed with its frame's close, and gone.
  void CloseActive() {
    QMdiSubWindow* Sub = Main->MainMDIArea->activeSubWindow();
    ASSERT_NE(Sub, nullptr);
    Sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Rows every query of the data module holds.
  std::size_t ModuleRows() const {
    return QuizaActResultDataModule->ActResultFullDataSet.DataSet.RecordCount() +
           QuizaActResultDataModule->ActResultLastDataSet.DataSet.RecordCount();
  }

  std::unique_ptr<results_test::ResultsDatabase> Db;
  std::unique_ptr<TQuizaMainForm> Main;
};

// "Only the last" checked: the list by tests reads the latest acts of its test and nothing else;
// every act of the test is read when the box is cleared, and the latest ones are given back.
// Closed, the window leaves no rows behind, the data module's lists included.
TEST_P(ResultWindowsOpenAgain, ListByTestsReadsWhatItShowsAndKeepsNothingClosed) {
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE("opening " + std::to_string(Round + 1));
    Press(Qt::Key_F5, Qt::ControlModifier);
    TQuizaActResultListForm* Form = QuizaActResultListForm;
    ASSERT_NE(Form, nullptr);
    ASSERT_TRUE(Form->ActDetCtrShowLastCheckBox->isChecked());
    EXPECT_FALSE(QuizaActResultDataModule->ActResultFullDataSet.Active());
    EXPECT_FALSE(QuizaActResultDataModule->ActResultLastDataSet.Active());
    EXPECT_EQ(ModuleRows(), 0u);
    EXPECT_TRUE(Form->ActResultDetLastDataSet.Active());
    EXPECT_FALSE(Form->ActResultDetFullDataSet.Active());
    EXPECT_EQ(Form->ActResultDetFullDataSet.DataSet.RecordCount(), 0u);
    // T1's latest acts: P1's second and P2's.
    EXPECT_EQ(GridValues(Form->ActResultDetGrid, "ACT_ID"), (std::vector<std::string>{"2", "1"}));

    results_test::Click(Form->ActDetCtrShowLastCheckBox);
    EXPECT_EQ(GridValues(Form->ActResultDetGrid, "ACT_ID"),
              (std::vector<std::string>{"2", "1", "1"}));
    EXPECT_FALSE(Form->ActResultDetLastDataSet.Active());
    EXPECT_EQ(Form->ActResultDetLastDataSet.DataSet.RecordCount(), 0u);

    // Another test, every act: the latest acts stay unread.
    results_test::ClickRow(Form->ActTestGrid, 1);
    EXPECT_EQ(GridValues(Form->ActResultDetGrid, "TEST_ID"), std::vector<std::string>{"T2"});
    EXPECT_FALSE(Form->ActResultDetLastDataSet.Active());
    // Back to the latest acts: read for the test now chosen.
    results_test::Click(Form->ActDetCtrShowLastCheckBox);
    EXPECT_EQ(GridValues(Form->ActResultDetGrid, "TEST_ID"), std::vector<std::string>{"T2"});
    EXPECT_FALSE(Form->ActResultDetFullDataSet.Active());

    CloseActive();
    EXPECT_EQ(QuizaActResultListForm, nullptr);
    EXPECT_EQ(ModuleRows(), 0u);
  }
}

// The full list sorted by a title, closed, an act stored, F5: the window opened again lists in
// the query's order (newest first, the new act on top), its status bar names no sort, and the
// first click on the same title sorts by it.
TEST_P(ResultWindowsOpenAgain, FullListOpenedAgainStartsInTheQueryOrder) {
  const auto Title = [](TDBGrid* Grid, const char* Field) {
    const std::vector<DBGridColumn>& Columns = Grid->Columns();
    for (std::size_t Column = 0; Column < Columns.size(); ++Column)
      if (Columns[Column].FieldName == Field)
        return static_cast<int>(Column);
    return -1;
  };
  // A click on the title of the column, scrolled into view first.
  const auto ClickTitle = [](TDBGrid* Grid, int Column) {
    QHeaderView* Header = Grid->horizontalHeader();
    Grid->scrollTo(Grid->model()->index(0, Column));
    QCoreApplication::processEvents();
    const int X = Header->sectionViewportPosition(Column) + Header->sectionSize(Column) / 2;
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(X, Header->height() / 2));
  };
  const auto SortPanel = [](TQuizaActResultGridForm* Form) {
    return Form->StatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)
        .at(1)
        ->text()
        .toStdString();
  };
  Press(Qt::Key_F5);
  TQuizaActResultGridForm* Form = QuizaActResultGridForm;
  ASSERT_NE(Form, nullptr);
  const int Name = Title(Form->ActResultGrid, "PERSON_FULLNAME");
  ASSERT_GE(Name, 0);
  ASSERT_EQ(GridValues(Form->ActResultGrid, "PERSON_FULLNAME"),
            (std::vector<std::string>{"Иванов", "Петров", "Петров", "Иванов"}));
  ClickTitle(Form->ActResultGrid, Name);
  ASSERT_EQ(GridValues(Form->ActResultGrid, "PERSON_FULLNAME"),
            (std::vector<std::string>{"Иванов", "Иванов", "Петров", "Петров"}));
  ASSERT_NE(SortPanel(Form), "");
  CloseActive();
  ASSERT_EQ(QuizaActResultGridForm, nullptr);

  Db->AddAct("P3", "T1", 1, {2026, 2, 1, 8, 0, 0}, "R1", 10, 0, 10);
  Press(Qt::Key_F5);
  Form = QuizaActResultGridForm;
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->ActResultGrid->DataSet()->sort(), "");
  EXPECT_EQ(SortPanel(Form), "");
  EXPECT_EQ(GridValues(Form->ActResultGrid, "PERSON_FULLNAME"),
            (std::vector<std::string>{"Сидоров", "Иванов", "Петров", "Петров", "Иванов"}));
  ClickTitle(Form->ActResultGrid, Name);
  EXPECT_EQ(GridValues(Form->ActResultGrid, "PERSON_FULLNAME"),
            (std::vector<std::string>{"Иванов", "Иванов", "Петров", "Петров", "Сидоров"}));
  EXPECT_EQ(SortPanel(Form),
            "Сортировка по:" + Form->ActResultGrid->DataSource()->ColumnTitle(Name));

  // The latest acts shown and sorted, closed: opened again, the full list in its order.
  results_test::Click(Form->ActDetCtrShowLastCheckBox);
  ClickTitle(Form->ActResultGrid, Name);
  CloseActive();
  Press(Qt::Key_F5);
  Form = QuizaActResultGridForm;
  ASSERT_NE(Form, nullptr);
  EXPECT_FALSE(Form->ActDetCtrShowLastCheckBox->isChecked());
  EXPECT_EQ(Form->ActResultGrid->DataSet(),
            &QuizaActResultDataModule->ActResultFullDataSet.DataSet);
  EXPECT_EQ(SortPanel(Form), "");
  EXPECT_EQ(GridValues(Form->ActResultGrid, "PERSON_FULLNAME"),
            (std::vector<std::string>{"Сидоров", "Иванов", "Петров", "Петров", "Иванов"}));
}

INSTANTIATE_TEST_SUITE_P(Db, ResultWindowsOpenAgain, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
