// Testing plans on both databases: the wait list and the acts the database derives, plan
// numbering, the membership lists, and the card's notices for pairs new in the wait list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../BackOfficeTestSupport.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanGridFormUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"
#include "backoffice/plans/QuizaPlanItemTestFormUnit.h"
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/webserver/QuizaWebServerAdminFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/backoffice/plans/PlansTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::Query;
using platform::db::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

using plans_test::Shifted;

// Converts a database DateTime to a QDateTime, keeping the seconds, so it can be put into the
// card's date-time edits.
QDateTime ToQ(const DateTime& V) {
  return QDateTime(QDate(V.year, V.month, V.day), QTime(V.hour, V.minute, V.second));
}

// On top of the database, the mail module and the plans' data module, adds employees P1, P2 and P3
// with tab numbers T-1 to T-3. Tests are named only by id; no test rows are created.
class PlanDb : public plans_test::PlanModuleDatabase {
 protected:
  void SetUp() override {
    PlanModuleDatabase::SetUp();
    // If the base SetUp failed fatally there may be no connection, so the employees are not
    // inserted.
    if (HasFatalFailure())
      return;
    int N = 0;
    for (const char* Person : {"P1", "P2", "P3"}) {
      Exec("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values (?, ?, ?)",
           {Person, "T-" + std::to_string(++N), std::string("Сотрудник ") + Person});
    }
  }

  // The main connection, which the plans' data module also uses, so the helpers' writes are
  // visible to it.
  platform::db::Connection& Conn() { return QuizaMainDataModule->MainConnection; }
  void Exec(const std::string& Sql, std::vector<Value> Params = {}) {
    Query Q(Conn(), Sql);
    Q.SetParams(std::move(Params));
    Q.Execute();
  }
  // Opens a query with its ? parameters bound in order and returns the result as a Dataset.
  Dataset Rows(const std::string& Sql, std::vector<Value> Params = {}) {
    Query Q(Conn(), Sql);
    Q.SetParams(std::move(Params));
    return Q.Open();
  }
  // Reads the first column of the first row. With select count(*) this gives the number of rows.
  long Count(const std::string& Sql, std::vector<Value> Params = {}) {
    Dataset R = Rows(Sql, std::move(Params));
    R.First();
    return static_cast<long>(R.Get(std::size_t{0}).AsInteger());
  }
  // Inserts the plan row, then one membership row per employee and one per test. Empty lists give
  // a plan with no members or tests.
  void AddPlan(int Id, DateTime From, DateTime To, std::vector<const char*> Persons,
               std::vector<const char*> Tests) {
    Exec(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
        "values (?, ?, ?, ?)",
        {Id, From, To, "План " + std::to_string(Id)});
    for (const char* P : Persons)
      Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (?, ?)", {Id, P});
    for (const char* T : Tests)
      Exec("insert into QZ_PlanTest (Plan_Id, Test_Id) values (?, ?)", {Id, T});
  }
  // Records an act together with one result, value 5 on scale R1 from 0 to 10. An act's percent is
  // therefore 50 in every test.
  void AddAct(const char* Person, const char* Test, int ActId, DateTime When) {
    Exec(
        "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
        "Test_ContentVer) values (?, ?, ?, ?, 30, 'V1')",
        {Person, Test, ActId, When});
    Exec(
        "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
        "ActRating_MinValue, ActRating_MaxValue) values (?, ?, ?, 'R1', 5, 0, 10)",
        {Person, Test, ActId});
  }
  // Reads every row's (test, person) pair and sorts them, so a comparison does not depend on the
  // order the dataset returns rows in.
  static Pairs PairsOf(const Dataset& D) {
    Pairs Out;
    for (std::size_t R = 0; R < D.RecordCount(); ++R) {
      Out.emplace_back(D.ValueAt(R, D.FieldIndex("TEST_ID")).AsString(),
                       D.ValueAt(R, D.FieldIndex("PERSON_ID")).AsString());
    }
    std::sort(Out.begin(), Out.end());
    return Out;
  }
  // The waiting planned-test notices as (test, person, plan).
  std::multiset<std::tuple<std::string, std::string, long long>> Notices() {
    // Only rows of model 21 with pass code 0 are read. These are the notices counted as waiting
    // here.
    Dataset R = Rows(
        "select Test_Id, Person_Id, Plan_Id from QZ_MailMess where MailMess_Model = 21 "
        "and MailMess_PassCode = 0");
    // A multiset keeps duplicates, so a pair queued twice is seen twice.
    std::multiset<std::tuple<std::string, std::string, long long>> Out;
    for (R.First(); !R.Eof(); R.Next()) {
      Out.emplace(R.AsString("TEST_ID"), R.AsString("PERSON_ID"), R.AsInteger("PLAN_ID"));
    }
    return Out;
  }
  // A chooser that sets the plan's employees to these and confirms.
  static std::function<int(QDialog*)> ChoosePersons(std::vector<const char*> Persons,
                                                    bool Confirm = true) {
    // Sets the frame's result directly instead of working the dialog's controls. A new dataset
    // with the frame's field definitions replaces the result, and Modified is set so the card
    // treats the choice as changed. With Confirm false the dialog returns Rejected.
    return [Persons, Confirm](QDialog* Dialog) {
      auto* Frame = static_cast<TQuizaPlanItemPersonForm*>(Dialog)->SelectPersonDataFrame;
      // Gathered aside, as the frame's own grid would post a row appended under it.
      Dataset Chosen(Frame->PersonResultClientDataSet.fields());
      for (const char* P : Persons) {
        Chosen.Append();
        Chosen.Set("PERSON_ID", P);
        Chosen.Post();
      }
      Frame->PersonResultClientDataSet = std::move(Chosen);
      Frame->Modified = true;
      return Confirm ? QDialog::Accepted : QDialog::Rejected;
    };
  }
};

// The plan's range includes both ends: an act exactly at From or exactly at To counts as taken. An
// act an hour before From, or one in 2099, does not. Plan 1 has 3 employees × 2 tests = 6 pairs;
// the acts P1/T1 and P2/T1 count, which leaves 4 waiting pairs.
TEST_P(PlanDb, WaitListAndActsCountBothEndsOfTheRange) {
  const DateTime From = Shifted(-2 * 86400);
  const DateTime To = Shifted(2 * 86400);
  AddPlan(1, From, To, {"P1", "P2", "P3"}, {"T1", "T2"});
  AddAct("P1", "T1", 1, From);                        // at the start: counts
  AddAct("P2", "T1", 1, To);                          // at the end: counts
  AddAct("P3", "T1", 1, Shifted(-2 * 86400 - 3600));  // before: does not
  AddAct("P3", "T2", 1, platform::db::DateTime::Parse("2099-01-01").value());  // after
  // Another plan's members never mix in.
  AddPlan(2, From, To, {"P1"}, {"T3"});

  // Plan 2 also contains P1, but its test T3 must not appear in plan 1's wait list.
  Module->OpenPlanWait(1);
  EXPECT_EQ(PairsOf(Module->PlanWaitDataSet),
            (Pairs{{"T1", "P3"}, {"T2", "P1"}, {"T2", "P2"}, {"T2", "P3"}}));
  Dataset& Wait = Module->PlanWaitDataSet;
  Wait.First();
  EXPECT_FALSE(Wait.AsString("PERSON_FULLNAME").empty());
  // The test description column is expected to hold the test id in angle brackets.
  EXPECT_EQ(Wait.AsString("TEST_DESC_C"), "<" + Wait.AsString("TEST_ID") + ">");
  EXPECT_EQ(Wait.Field("TEST_ID").displayLabel, "Код теста*");

  // Only the two acts inside the range belong to the plan's acts, whatever other acts the members
  // have.
  Module->OpenPlanAct(1);
  EXPECT_EQ(PairsOf(Module->PlanActDataSet), (Pairs{{"T1", "P1"}, {"T1", "P2"}}));
  Dataset& Acts = Module->PlanActDataSet;
  Acts.First();
  // Newest first.
  EXPECT_EQ(Acts.AsString("PERSON_ID"), "P2");
  EXPECT_FALSE(Acts.AsString("ACTRATING_VALUE_C").empty());
  // Result 5 on the scale 0..10 gives 50 percent.
  EXPECT_DOUBLE_EQ(Acts.AsFloat("ACTRATING_VALUE_PERC_C"), 50.0);

  // A plan that has ended waits for nothing.
  Exec("update QZ_Plan set Plan_ToDateTime = ? where Plan_Id = 1", {Shifted(-60)});
  Module->OpenPlanWait(1);
  EXPECT_TRUE(Module->PlanWaitDataSet.IsEmpty());
}

// On an empty table the next plan number is 1.
TEST_P(PlanDb, NewPlansAreNumberedAndTheUntouchedOneIsDropped) {
  EXPECT_EQ(Module->NextPlanId(), 1);
  Module->OpenPlanGrid();
  // Untouched: start equals end and no text; refused without a message, nothing written.
  Module->InsertPlan();
  // A plan inserted and posted untouched is refused with the cancel exception. ShowMessageFlag is
  // false, so no message is shown. CancelDataSetPost returns the dataset to Browse without any
  // row.
  try {
    Module->PostPlan();
    FAIL() << "posted";
  } catch (NovixDataSetPostCancelExpection& Refused) {
    EXPECT_FALSE(Refused.ShowMessageFlag);
    EXPECT_STREQ(Refused.what(), "Указанные значения не могут быть записаны");
    Refused.CancelDataSetPost();
  }
  EXPECT_EQ(Module->PlanGridDataSet.state(), platform::db::DatasetState::Browse);
  EXPECT_TRUE(Module->PlanGridDataSet.IsEmpty());
  EXPECT_EQ(Count("select count(*) from QZ_Plan"), 0);

  // With a text it is written as plan 1; with a gap the next is the highest plus 1.
  Module->InsertPlan();
  // With a text the new plan is accepted even though its start still equals its end, and it takes
  // number 1.
  Module->PlanGridDataSet.Set("PLAN_TEXT", "Аттестация");
  Module->PostPlan();
  EXPECT_EQ(Module->PlanGridDataSet.AsInteger("PLAN_ID"), 1);
  // Plan 5 is added directly, so the next number is the highest plus one, 6, not 2. Plan 6 gets no
  // text but a different end, and is written with a null text.
  AddPlan(5, Shifted(0), Shifted(60), {}, {});
  Module->InsertPlan();
  Module->PlanGridDataSet.Set("PLAN_TODATETIME", Shifted(3600));
  Module->PostPlan();
  EXPECT_EQ(Module->PlanGridDataSet.AsInteger("PLAN_ID"), 6);
  EXPECT_EQ(Count("select count(*) from QZ_Plan where Plan_Id = 6 and Plan_Text is null"), 1);

  // An edited plan may end where it starts.
  Module->OpenPlanGrid();
  // The first row is plan 1. Editing it to an empty text and an end equal to its start is
  // accepted, and the empty text is stored as null.
  Module->PlanGridDataSet.First();
  Module->EditPlan();
  Module->PlanGridDataSet.Set("PLAN_TEXT", "");
  Module->PlanGridDataSet.Set("PLAN_TODATETIME", Module->PlanGridDataSet.Get("PLAN_FROMDATETIME"));
  Module->PostPlan();
  EXPECT_EQ(Count("select count(*) from QZ_Plan where Plan_Id = 1 and Plan_Text is null"), 1);

  // Deletes the current row, plan 1, leaving plans 5 and 6.
  Module->DeletePlan();
  EXPECT_EQ(Count("select count(*) from QZ_Plan"), 2);
}

TEST_P(PlanDb, MembershipListIsReplacedWholeOrNotAtAll) {
  AddPlan(1, Shifted(-60), Shifted(3600), {"P1"}, {"T1"});
  Module->OpenPlanGrid();
  Module->PlanGridDataSet.First();
  // A one-column dataset of employee ids, like the chooser's result. P2 and P3 replace P1 in plan
  // 1.
  Dataset Chosen({platform::db::FieldDef{"PERSON_ID", platform::db::FieldType::Text, true, 10}});
  for (const char* P : {"P2", "P3"}) {
    Chosen.Append();
    Chosen.Set("PERSON_ID", P);
    Chosen.Post();
  }
  Module->ReplacePlanPersons(&Chosen);
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 1"), 2);
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Person_Id = 'P1'"), 0);

  // A failing list (the same employee twice) leaves the earlier one in place.
  Chosen.Append();
  Chosen.Set("PERSON_ID", "P2");
  Chosen.Post();
  // A duplicate P2 makes the replacement throw. No transaction is left open, and the two rows
  // written before remain.
  EXPECT_ANY_THROW(Module->ReplacePlanPersons(&Chosen));
  EXPECT_FALSE(Conn().InTransaction());
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 1"), 2);

  // An empty test list removes all of the plan's tests.
  Dataset Tests({platform::db::FieldDef{"TEST_ID", platform::db::FieldType::Text, true, 32}});
  Module->ReplacePlanTests(&Tests);
  EXPECT_EQ(Count("select count(*) from QZ_PlanTest where Plan_Id = 1"), 0);
}

TEST_P(PlanDb, ChoosingEmployeesQueuesOneNoticePerNewPair) {
  AddPlan(1, Shifted(-86400), Shifted(86400), {"P1"}, {"T1", "T2"});
  AddPlan(2, Shifted(-86400), Shifted(86400), {"P3"}, {"T1"});
  // Plan 1 has P1 with tests T1 and T2, so 2 pairs wait. Plan 2 with P3 is there to show that
  // other plans add nothing.
  auto Card = CardOn(1);
  ASSERT_EQ(Card->PlanIdEdit->text(), "1");
  EXPECT_EQ(Module->PlanWaitDataSet.RecordCount(), 2u);

  // One employee more: one notice per test of the plan.
  Card->ExecChooser = ChoosePersons({"P1", "P2"});
  // Adding P2 creates the new pairs T1/P2 and T2/P2, one notice for each of the plan's tests. The
  // wait list grows to 4. The wait-list snapshot is released and the member grid is enabled again.
  Card->PlanPersonButtonClick();
  EXPECT_EQ(Notices(), (std::multiset<std::tuple<std::string, std::string, long long>>{
                           {"T1", "P2", 1}, {"T2", "P2", 1}}));
  EXPECT_EQ(Module->PlanPersonDataSet.RecordCount(), 2u);
  EXPECT_EQ(Module->PlanWaitDataSet.RecordCount(), 4u);
  EXPECT_FALSE(Card->IsPlanWaitSnapshotActive());
  EXPECT_TRUE(Card->PlanPersonDBGrid->isEnabled());

  // Unchanged, cancelled or shrinking choices queue nothing; a cancelled one writes nothing.
  Card->ExecChooser = [](QDialog*) { return int(QDialog::Accepted); };
  Card->PlanPersonButtonClick();
  Card->ExecChooser = ChoosePersons({"P1", "P2", "P3"}, false);
  Card->PlanPersonButtonClick();
  EXPECT_EQ(Count("select count(*) from QZ_PlanPerson where Plan_Id = 1"), 2);
  Card->ExecChooser = ChoosePersons({"P2"});
  Card->PlanPersonButtonClick();
  EXPECT_EQ(Notices().size(), 2u);

  // Back again: P1's pairs are new to the wait list once more, and queued, while P2's are not.
  Card->ExecChooser = ChoosePersons({"P1", "P2"});
  // P1's two pairs left the wait list when P1 was removed, so they count as new again and get 2
  // more notices. P2's pairs stayed in the list and get none.
  Card->PlanPersonButtonClick();
  EXPECT_EQ(Notices().size(), 4u);
  EXPECT_EQ(Count("select count(*) from QZ_MailMess where Person_Id = 'P1' and Plan_Id = 1"), 2);
}

// The chooser opens with the plan's one test, T1. Adding T2 queues a notice for each member on T2.
// The T1 pairs were already waiting and get none.
TEST_P(PlanDb, ChoosingTestsQueuesForEveryEmployee) {
  AddPlan(1, Shifted(-86400), Shifted(86400), {"P1", "P2"}, {"T1"});
  auto Card = CardOn(1);
  Card->ExecChooser = [](QDialog* Dialog) {
    auto* Frame = static_cast<TQuizaPlanItemTestForm*>(Dialog)->SelectTestDataFrame;
    EXPECT_EQ(Frame->TestResultClientDataSet.RecordCount(), 1u);
    Dataset Chosen(Frame->TestResultClientDataSet.fields());
    for (const char* T : {"T1", "T2"}) {
      Chosen.Append();
      Chosen.Set("TEST_ID", T);
      Chosen.Post();
    }
    Frame->TestResultClientDataSet = std::move(Chosen);
    Frame->Modified = true;
    return int(QDialog::Accepted);
  };
  Card->PlanTestButtonClick();
  EXPECT_EQ(Count("select count(*) from QZ_PlanTest where Plan_Id = 1"), 2);
  EXPECT_EQ(Notices(), (std::multiset<std::tuple<std::string, std::string, long long>>{
                           {"T2", "P1", 1}, {"T2", "P2", 1}}));
  EXPECT_TRUE(Card->PlanTestDBGrid->isEnabled());
}

TEST_P(PlanDb, EditingDatesQueuesOnlyPairsThatEnterTheWaitList) {
  // P1 passed before the start (waiting), P2 inside the range (not waiting).
  AddPlan(1, Shifted(-3600), Shifted(86400), {"P1", "P2"}, {"T1"});
  AddAct("P1", "T1", 1, Shifted(-7200));
  AddAct("P2", "T1", 1, Shifted(-1800));
  auto Card = CardOn(1);
  EXPECT_EQ(PairsOf(Module->PlanWaitDataSet), (Pairs{{"T1", "P1"}}));

  // Unchanged: nothing.
  Card->PlanNavigatorEdit();
  // Editing takes a snapshot of the wait list, shows OK and labels the close button Отмена.
  // Posting without changes queues nothing and restores the label Закрыть.
  EXPECT_TRUE(Card->IsPlanWaitSnapshotActive());
  EXPECT_FALSE(Card->OkButton->isHidden());
  EXPECT_EQ(Card->CloseButton->text(), "Отмена");
  Card->OkButtonClick();
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Card->CloseButton->text(), "Закрыть");

  // The start moved past P2's act: P2 enters the wait list; P1 was waiting already.
  Card->PlanNavigatorEdit();
  // With the start at ten minutes ago, P2's act at thirty minutes ago falls before the range, so
  // T1/P2 enters the wait list. P1 was already waiting and gets no new notice.
  Card->PlanFromDateTimeEdit->setDateTime(ToQ(Shifted(-600)));
  Card->OkButtonClick();
  EXPECT_EQ(Notices(),
            (std::multiset<std::tuple<std::string, std::string, long long>>{{"T1", "P2", 1}}));
  EXPECT_FALSE(Card->IsPlanWaitSnapshotActive());

  // A cancelled edit changes and queues nothing.
  Card->PlanNavigatorEdit();
  // A start 2.5 hours ago would have put P1's act inside the range. After the cancel, the wait
  // list still has 2 rows and only the 1 notice exists.
  Card->PlanFromDateTimeEdit->setDateTime(ToQ(Shifted(-9000)));
  Card->CancelButtonClick();
  EXPECT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Module->PlanWaitDataSet.RecordCount(), 2u);
}

TEST_P(PlanDb, NewPlanFromTheCardQueuesNothingOnItsFirstPost) {
  AddPlan(3, Shifted(-60), Shifted(60), {"P1"}, {"T1"});
  auto Card = CardOn(3);
  // Inserting from the card disables the navigator and hides the wait tab. Posting untouched drops
  // the new row silently, and the card goes back to plan 3.
  Card->PlanNavigatorInsert();
  EXPECT_TRUE(Card->PlanNavigator->isEnabled() == false);
  EXPECT_FALSE(Card->PageControl->isTabVisible(Card->PageControl->indexOf(Card->PlanWaitTab)));
  // Untouched: silently dropped, the card stays in browse state.
  Card->OkButtonClick();
  EXPECT_EQ(Count("select count(*) from QZ_Plan"), 1);
  EXPECT_EQ(Card->CloseButton->text(), "Закрыть");
  EXPECT_EQ(Card->PlanIdEdit->text(), "3");

  Card->PlanNavigatorInsert();
  Card->PlanTextEdit->setText("Новый план");
  // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand, as typing
  // would. The new plan is numbered 4, the highest plus one. Its first post queues nothing, and
  // the wait tab is shown again.
  emit Card->PlanTextEdit->textEdited("Новый план");
  Card->PlanToDateTimeEdit->setDateTime(ToQ(Shifted(86400)));
  Card->OkButtonClick();
  EXPECT_EQ(Card->PlanIdEdit->text(), "4");
  EXPECT_EQ(Count("select count(*) from QZ_Plan where Plan_Text = ?", {"Новый план"}), 1);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Card->PageControl->isTabVisible(Card->PageControl->indexOf(Card->PlanWaitTab)));
}

TEST_P(PlanDb, GridWindowEnablesCommandsByRows) {
  // With no plans, Edit and Delete are disabled. ExecCard stands in for opening the card modally:
  // it types a text and clicks OK, which creates plan 1 and enables the commands.
  auto Grid = std::make_unique<TQuizaPlanGridForm>(Module.get());
  EXPECT_FALSE(Grid->EditButton->isEnabled());
  EXPECT_FALSE(Grid->DeleteButton->isEnabled());
  Grid->ExecCard = [](TQuizaPlanItemForm* Card) {
    EXPECT_FALSE(Card->CloseOnOk);
    Card->PlanTextEdit->setText("Из списка");
    emit Card->PlanTextEdit->textEdited("Из списка");
    Card->OkButtonClick();
    return int(QDialog::Accepted);
  };
  Grid->InsertButtonClick();
  EXPECT_EQ(Count("select count(*) from QZ_Plan where Plan_Id = 1"), 1);
  EXPECT_TRUE(Grid->EditButton->isEnabled());
  EXPECT_TRUE(Grid->PropertiesButton->isEnabled());
  backoffice_test::MessageRecorder Recorder;
  Grid->DeleteButtonClick();
  EXPECT_EQ(Count("select count(*) from QZ_Plan"), 0);
  EXPECT_FALSE(Grid->DeleteButton->isEnabled());
}

TEST_P(PlanDb, MainWindowOpensEachWindowOnce) {
  AddPlan(1, Shifted(-60), Shifted(60), {"P1"}, {"T1"});
  {
    TQuizaMainForm Form;
    // The first trigger creates the plans' data module and the list window in their globals. The
    // second trigger reuses the same window; the web-server admin window behaves the same way.
    Form.PlanGridAction->trigger();
    ASSERT_NE(QuizaPlanDataModule, nullptr);
    ASSERT_NE(QuizaPlanGridForm, nullptr);
    TQuizaPlanGridForm* First = QuizaPlanGridForm;
    EXPECT_EQ(First->Module->PlanGridDataSet.RecordCount(), 1u);
    Form.PlanGridAction->trigger();
    EXPECT_EQ(QuizaPlanGridForm, First);
    Form.WebServerAdminAction->trigger();
    ASSERT_NE(QuizaWebServerAdminForm, nullptr);
    TQuizaWebServerAdminForm* Admin = QuizaWebServerAdminForm;
    Form.WebServerAdminAction->trigger();
    EXPECT_EQ(QuizaWebServerAdminForm, Admin);
    First->close();
    Admin->close();
    // Closing the windows schedules their deletion. Running the deferred deletes here destroys
    // them, and their globals are expected to be null afterwards. Deleting the module clears its
    // own global.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QuizaPlanGridForm, nullptr);
    EXPECT_EQ(QuizaWebServerAdminForm, nullptr);
  }
  delete QuizaPlanDataModule;
  EXPECT_EQ(QuizaPlanDataModule, nullptr);
}

TEST_P(PlanDb, NavigatorsStepThroughThePlansAsTheListShowsThem) {
  // Started in the reverse order of their numbers: sorted by the start, the list shows 3, 2, 1.
  AddPlan(1, Shifted(3000), Shifted(4000), {}, {});
  AddPlan(2, Shifted(2000), Shifted(4000), {}, {});
  AddPlan(3, Shifted(1000), Shifted(4000), {}, {});
  auto Grid = std::make_unique<TQuizaPlanGridForm>(Module.get());
  Grid->show();
  QHeaderView* Header = Grid->PlanDBGrid->horizontalHeader();
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, {},
                    QPoint(Header->sectionViewportPosition(1) + Header->sectionSize(1) / 2,
                           Header->height() / 2));
  ASSERT_FALSE(Module->PlanGridDataSet.sort().empty());
  auto Card = std::make_unique<TQuizaPlanItemForm>(Module.get());
  // Buttons in the order |<, <, >, >|; the plan each click leads to.
  const std::vector<std::pair<int, long long>> Steps = {{0, 3}, {2, 2}, {2, 1}, {2, 1},
                                                        {1, 2}, {3, 1}, {0, 3}, {1, 3}};
  // The same steps run first on the list's navigator and then on the card's. Both move the one
  // shared dataset. On the list, plan P sits at row 3 − P, so plan 3 is row 0.
  for (const bool OnCard : {false, true}) {
    const std::vector<QToolButton*>& Buttons =
        OnCard ? Card->PlanNavigatorButtons : Grid->NavigatorButtons;
    for (const auto& [Button, Plan] : Steps) {
      QTest::mouseClick(Buttons[static_cast<std::size_t>(Button)], Qt::LeftButton);
      EXPECT_EQ(Module->PlanGridDataSet.AsInteger("PLAN_ID"), Plan)
          << (OnCard ? "card" : "list") << ", button " << Button;
      if (!OnCard) {
        EXPECT_EQ(Grid->PlanDBGrid->currentIndex().row(), 3 - static_cast<int>(Plan));
      }
    }
  }
}

// Another statement deletes the row being edited. Posting the edit then throws DbError and the row
// does not come back. After the cancel, deleting the row also throws DbError.
TEST_P(PlanDb, SavingOrDeletingAPlanDeletedMeanwhileIsAnError) {
  AddPlan(3, Shifted(0), Shifted(60), {}, {});
  Module->OpenPlanGrid();
  Module->PlanGridDataSet.First();
  Module->EditPlan();
  Module->PlanGridDataSet.Set("PLAN_TEXT", "Переаттестация");
  Exec("delete from QZ_Plan where Plan_Id = 3");
  EXPECT_THROW(Module->PostPlan(), platform::db::DbError);
  EXPECT_EQ(Count("select count(*) from QZ_Plan"), 0);
  Module->CancelPlan();
  EXPECT_THROW(Module->DeletePlan(), platform::db::DbError);
}

INSTANTIATE_TEST_SUITE_P(Db, PlanDb, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());

// NewPlanWaitPairs returns the pairs in New that are not in Old, sorted. The second case gives New
// out of order and expects sorted output. Pairs found only in Old never appear.
TEST(PlanWaitPairs, OnlyPairsNewToTheListCount) {
  struct Case {
    Pairs Old, New, Added;
  };
  const std::vector<Case> Cases = {
      {{}, {}, {}},
      {{}, {{"T2", "P1"}, {"T1", "P2"}}, {{"T1", "P2"}, {"T2", "P1"}}},
      {{{"T1", "P1"}}, {}, {}},
      {{{"T1", "P1"}, {"T2", "P1"}},
       {{"T1", "P1"}, {"T1", "P2"}, {"T2", "P1"}, {"T2", "P2"}},
       {{"T1", "P2"}, {"T2", "P2"}}},
      {{{"T1", "P2"}, {"T3", "P1"}},
       {{"T2", "P1"}, {"T3", "P1"}, {"T4", "P1"}},
       {{"T2", "P1"}, {"T4", "P1"}}},
      // Byte order, case-sensitive: "a" sorts after "B".
      {{{"B", "P1"}}, {{"a", "P1"}, {"B", "P1"}}, {{"a", "P1"}}},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(NewPlanWaitPairs(C.Old, C.New), C.Added);
}

// AddPlanMonths keeps the time of day and moves the month in either direction, across year ends
// too. The day is clamped to the target month's last day: 31 January + 1 month is 28 February in
// 2023 and 29 February in the leap year 2024. 30 November 2023 + 3 months is 29 February 2024.
TEST(PlanMonths, DayClampedTimeKept) {
  struct Case {
    DateTime From;
    int Months;
    DateTime To;
  };
  const std::vector<Case> Cases = {
      {{2023, 1, 31, 10, 5, 6}, 1, {2023, 2, 28, 10, 5, 6}},
      {{2024, 1, 31, 0, 0, 0}, 1, {2024, 2, 29, 0, 0, 0}},
      {{2024, 5, 31, 23, 59, 59}, -3, {2024, 2, 29, 23, 59, 59}},
      {{2023, 11, 30, 1, 2, 3}, 3, {2024, 2, 29, 1, 2, 3}},
      {{2023, 12, 15, 1, 2, 3}, 1, {2024, 1, 15, 1, 2, 3}},
      {{2024, 2, 10, 1, 2, 3}, -3, {2023, 11, 10, 1, 2, 3}},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(AddPlanMonths(C.From, C.Months), C.To);
}

}  // namespace
