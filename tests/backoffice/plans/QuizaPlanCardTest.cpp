// The plan card through its window: the grids it shows, and the employee chooser over a company
// of ten thousand employees, on both databases.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "../BackOfficeTestSupport.h"
#include "../results/ResultsTestSupport.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"
#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"
#include "tests/backoffice/plans/PlansTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::Query;
using platform::db::Value;
using results_test::Click;
using results_test::ClickRow;
using results_test::ClickTab;

namespace {

// The company size for the member-editor test: one recursive insert creates this many employees,
// and both the chooser's grids and the stored membership are checked against it.
constexpr int kEmployees = 10000;

using plans_test::Shifted;

// Runs once per database engine. The helpers go through the main connection that
// PlanDatabase::SetUp opened, so rows they write are the ones the plans' data module and the card
// then read.
class PlanCard : public plans_test::PlanModuleDatabase {
 protected:
  // Runs a statement that returns no rows, binding Params to its ? marks in order.
  void Exec(const std::string& Sql, std::vector<Value> Params = {}) {
    Query Q(QuizaMainDataModule->MainConnection, Sql);
    Q.SetParams(std::move(Params));
    Q.Execute();
  }
  // Reads the first column of the first row, so it is meant for single-value queries such as
  // select count(*).
  long long Count(const std::string& Sql) {
    Query Q(QuizaMainDataModule->MainConnection, Sql);
    Dataset R = Q.Open();
    R.First();
    return R.Get(std::size_t{0}).AsInteger();
  }
  // The plan runs from a day ago to a day ahead, so it is current while the test runs. Its text is
  // "План <Id>", and it has no members or tests until the test adds them.
  void AddPlan(int Id) {
    Exec(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) values "
        "(?, ?, ?, ?)",
        {Id, Shifted(-86400), Shifted(86400), "План " + std::to_string(Id)});
  }
  // The card on the plan, shown as the plan list opens it.
  std::unique_ptr<TQuizaPlanItemForm> ShowCard(int PlanId) {
    // CardOn moves the plan list's dataset onto the plan's row before it builds the card. Showing
    // the card makes its tabs and grids clickable by QTest.
    std::unique_ptr<TQuizaPlanItemForm> Card = CardOn(PlanId);
    Card->show();
    return Card;
  }
  // Runs the chooser as the user does: shown, worked through its controls, closed by OK.
  static std::function<int(QDialog*)> WorkChooser(
      std::function<void(TQuizaSelectPersonDataFrame*)> Work) {
    // The returned function takes the place of the card's ExecChooser. It casts the dialog to the
    // employee chooser and shows it, lets Work drive the selection frame, then clicks OK. It
    // returns the dialog's result, as a modal exec would.
    return [Work](QDialog* Dialog) {
      auto* Chooser = static_cast<TQuizaPlanItemPersonForm*>(Dialog);
      Chooser->show();
      Work(Chooser->SelectPersonDataFrame);
      Click(Chooser->OkButton);
      return Chooser->result();
    };
  }
};

// Collects the titles of the visible columns in model order, skipping hidden ones. The grid's own
// header labels are read, so the display labels are compared, not the field names.
std::vector<std::string> Titles(TDBGrid* Grid) {
  std::vector<std::string> Out;
  for (int Column = 0; Column < Grid->DataSource()->columnCount(); ++Column)
    if (!Grid->isColumnHidden(Column))
      Out.push_back(Grid->model()->headerData(Column, Qt::Horizontal).toString().toStdString());
  return Out;
}

// One employee with one act on plan 1. The act's result is 5 on a scale of 0 to 10, which is
// enough to check the percent, the bar and the value text.
TEST_P(PlanCard, GridsShowTheirColumnsInOrderWithWholeBarsPercentsAndDates) {
  Exec(
      "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_BDate) values "
      "('P1', 'T-1', 'Сотрудник P1', '1980-05-12 00:00:00')");
  AddPlan(1);
  Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, 'P1')");
  Exec("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, 'T1')");
  Exec(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) values ('P1', 'T1', 1, ?, 30, 'V1')",
      {Shifted(-60)});
  Exec(
      "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
      "ActRating_MinValue, ActRating_MaxValue) values ('P1', 'T1', 1, 'R1', 5, 0, 10)");
  std::unique_ptr<TQuizaPlanItemForm> Card = ShowCard(1);

  // Asterisked titles are code columns. Columns the grid hides are absent from these lists.
  EXPECT_EQ(Titles(Card->PlanPersonDBGrid),
            (std::vector<std::string>{"Таб.N", "Фамилия имя отчество", "Отдел", "Должность",
                                      "Дата рождения", "Email (основной адрес)", "Код сотрудника",
                                      "Прочие реквизиты", "Пол*(код)", "Образование*(код)",
                                      "Статус*(код)"}));
  EXPECT_EQ(Titles(Card->PlanTestDBGrid), (std::vector<std::string>{"Тест", "Код теста*"}));
  EXPECT_EQ(Titles(Card->PlanWaitDBGrid),
            (std::vector<std::string>{"Таб.N", "Фамилия имя отчество", "Тест", "Код теста*",
                                      "Код сотрудника"}));
  EXPECT_EQ(Titles(Card->PlanActDBGrid),
            (std::vector<std::string>{"Таб.N", "Фамилия имя отчество", "Дата и время", "Тест",
                                      "Значение*", "Результат", "%", "Время* (сек.)", "Код теста*",
                                      "N попытки", "Код шкалы*", "Шкала", "Шкала(мин.)",
                                      "Шкала(макс.)", "Версия теста*", "Код сотрудника"}));

  // The tab is clicked first so that its grid is shown. A birth date stored with time 00:00:00 is
  // expected to show as the date alone.
  ClickTab(Card->PageControl, Card->PageControl->indexOf(Card->PlanPersonTab));
  EXPECT_EQ(results_test::ShownText(Card->PlanPersonDBGrid, 0, "PERSON_BDATE"), "1980-05-12");
  ClickTab(Card->PageControl, Card->PageControl->indexOf(Card->PlanActTab));
  TDBGrid* Acts = Card->PlanActDBGrid;
  ASSERT_EQ(Acts->DataSource()->rowCount(), 1);
  // Value 5 on the scale 0..10 is expected to show as 50%.
  EXPECT_EQ(results_test::ShownText(Acts, 0, "ACTRATING_VALUE_PERC_C"), "50%");
  // An empty, a half and a full rating bar must each fit the value column's width.
  for (int Filled : {0, 5, 10})
    EXPECT_TRUE(
        results_test::FitsInColumn(Acts, "ACTRATING_VALUE_C", results_test::RatingBar(Filled)));
  // Selecting the act row fills the result frame below the grid. It shows the value against the
  // scale's maximum, "5 из 10".
  ClickRow(Acts, 0);
  EXPECT_EQ(
      Card->ActResultValueFrame->ActResultValue_ACTRATING_VALUE_C_X_Edit->text().toStdString(),
      "5 из 10");
}

TEST_P(PlanCard, MemberEditorWorksForACompanyOfTenThousand) {
  // A single statement builds the ids P1..P10000, the tab numbers T1..T10000 and the names. It
  // uses a recursive common table expression, and the same text runs on both engines.
  Exec(
      "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) "
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
      std::to_string(kEmployees) + ") select 'P' || i, 'T' || i, 'Сотрудник ' || i from n");
  // Stops here if the bulk insert did not produce the full company, since every later count
  // depends on it.
  ASSERT_EQ(Count("select count(*) from QZ_Person"), kEmployees);
  AddPlan(1);
  // Puts every employee into plan 1 with an insert-select. Plan 2, added below, has no members or
  // tests.
  Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) select 1, Person_Id from QZ_Person");
  Exec("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, 'T1')");
  AddPlan(2);

  // The plan of everyone opens in the chooser, and one employee leaves it.
  std::unique_ptr<TQuizaPlanItemForm> Card = ShowCard(1);
  ClickTab(Card->PageControl, Card->PageControl->indexOf(Card->PlanPersonTab));
  std::string Removed;
  // Everyone is already in the plan, so the result grid opens with all 10000 rows and the source
  // grid is empty. The first member is moved back to the source, and that id is kept for the
  // checks after OK.
  Card->ExecChooser = WorkChooser([&Removed](TQuizaSelectPersonDataFrame* Frame) {
    EXPECT_EQ(Frame->PersonalResultDBGrid->DataSource()->rowCount(), kEmployees);
    EXPECT_EQ(Frame->PersonSourceDBSortGrid->DataSource()->rowCount(), 0);
    ClickRow(Frame->PersonalResultDBGrid, 0);
    Removed = results_test::GridValues(Frame->PersonalResultDBGrid, "PERSON_ID").front();
    Click(Frame->PersonalResultToSourceButton);
    EXPECT_EQ(results_test::GridValues(Frame->PersonSourceDBSortGrid, "PERSON_ID"),
              std::vector<std::string>{Removed});
  });
  // The click runs ExecChooser, and OK writes the new list. That leaves 9999 members with the
  // removed id gone. No notice is queued, because taking a member away adds no new waiting pair.
  Click(Card->PlanPersonButton);
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 1"), kEmployees - 1);
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 1 and Person_Id = '" +
                  Removed + "'"),
            0);
  EXPECT_EQ(Count("select count(*) from QZ_MailMess"), 0);

  // The first card is destroyed before a card is opened on plan 2 over the same module.
  Card.reset();

  // A new plan takes everyone at once.
  Card = ShowCard(2);
  ClickTab(Card->PageControl, Card->PageControl->indexOf(Card->PlanPersonTab));
  Card->ExecChooser = WorkChooser([](TQuizaSelectPersonDataFrame* Frame) {
    // Marks all 10000 rows of the source grid and moves them in one click. The result grid must
    // then hold the whole company.
    results_test::MarkAllRows(Frame->PersonSourceDBSortGrid);
    Click(Frame->PersonalSourceToResultButton);
    EXPECT_EQ(Frame->PersonalResultDBGrid->DataSource()->rowCount(), kEmployees);
  });
  Click(Card->PlanPersonButton);
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 2"), kEmployees);
  // After OK, the card's member grid is reloaded and shows all of plan 2's new members.
  EXPECT_EQ(Card->PlanPersonDBGrid->DataSource()->rowCount(), kEmployees);
}

// Each test of the suite runs once for every engine that AllDbEngines yields, and
// DbEngineParamName names the runs.
INSTANTIATE_TEST_SUITE_P(Db, PlanCard, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());

}  // namespace
