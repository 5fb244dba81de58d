/*
 * Tests of the notice list window, run once for each database engine. Notices are queued through
 * QueueLoginMail/QueuePlanMail; selecting a node of the state tree filters QZ_MailMessDataSource
 * and sets which of Send, Delete and Repeat are enabled. Repeat and Delete act on the selected
 * grid rows, and the outcome is checked against the database through MailDatabase::Notices. Each
 * test creates the form, stores it in the global pointer and deletes it at the end.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTest>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailLetterListFormUnit.h"
#include "platform/db/DbError.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/mail/MailTestSupport.h"

using mail_test::MailDatabase;
using quiza_test::DbEngine;

namespace {

class MailLetterListFormTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override { backoffice_test::App(); }
};

// Send, Delete and Repeat enabled states as one value; the defaulted == lets a whole expected
// triple be compared at once.
struct Actions {
  bool Send, Delete, Repeat;
  bool operator==(const Actions&) const = default;
};
Actions Enabled(const TQuizaMailLetterListForm& Form) {
  return {Form.SendMailAction->isEnabled(), Form.DeleteMailAction->isEnabled(),
          Form.RepeatSendMailAction->isEnabled()};
}

// Repeat and Delete act on the grid's selection, so selecting every row makes them act on the
// whole shown state.
void SelectAllRows(TQuizaMailLetterListForm& Form) {
  Form.MailMessDBGrid->selectAll();
}

// Three notices are queued: a login for P1, a plan T1 for P2 and a plan T9 for P1. Giving T9 pass
// code 9 and a processing time puts it under "Ошибка отправки", and leaves the other two waiting.
TEST_P(MailLetterListFormTest, StatesFilterTheListAndDriveTheActions) {
  MailDatabase Db(GetParam());
  Db.AddPerson("P1", "Иванова Анна", "F", "a@x");
  Db.AddPerson("P2", "Петров Пётр", "M", "p@x");
  QueueLoginMail("P1");
  QueuePlanMail("P2", "T1", 3);
  QueuePlanMail("P1", "T9", 4);
  Db.Exec(
      "update QZ_MailMess set MailMess_PassCode = 9, MailMess_PassDateTime = "
      "'2026-01-02 03:04:05' where Test_Id = 'T9'");

  auto* Form = new TQuizaMailLetterListForm();
  QuizaMailLetterListForm = Form;
  EXPECT_EQ(Form->windowTitle().toStdString(), "Сообщения системы оповещения");
  ASSERT_EQ(Form->MailMessPassCodeTreeView->topLevelItemCount(), 3);
  std::vector<std::string> Nodes;
  for (int I = 0; I < 3; ++I)
    Nodes.push_back(Form->MailMessPassCodeTreeView->topLevelItem(I)->text(0).toStdString());
  std::vector<std::string> Expected{"Ожидают отправки", "Ошибка отправки", "Отправлены"};
  // Both lists are sorted because the test does not pin the order of the tree's nodes.
  std::sort(Nodes.begin(), Nodes.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Nodes, Expected);
  // With no state selected, every action is off.
  EXPECT_EQ(Enabled(*Form), (Actions{false, false, false}));

  auto Select = [&](const std::string& Caption) {
    for (int I = 0; I < 3; ++I) {
      QTreeWidgetItem* Node = Form->MailMessPassCodeTreeView->topLevelItem(I);
      if (Node->text(0).toStdString() == Caption)
        Form->MailMessPassCodeTreeView->setCurrentItem(Node);
    }
  };
  platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;

  // The waiting state shows the P1 login and P2's T1. Send and Delete apply there, but Repeat does
  // not.
  Select("Ожидают отправки");
  EXPECT_EQ(Data.RecordCount(), 2u);
  EXPECT_EQ(Form->MailMessDBGrid->model()->rowCount(), 2);
  EXPECT_EQ(Enabled(*Form), (Actions{true, true, false}));
  EXPECT_EQ(Data.Field("MAILMESSMODEL_DESC").displayLabel, "Тип сообщения");
  EXPECT_EQ(Data.Field("TEST_DESC_C").displayLabel, "Название теста");

  Select("Отправлены");
  EXPECT_EQ(Data.RecordCount(), 0u);
  EXPECT_EQ(Enabled(*Form), (Actions{false, false, false}));

  // The failed state holds only T9. Delete and Repeat apply, and the detail fields follow the
  // current row.
  Select("Ошибка отправки");
  ASSERT_EQ(Data.RecordCount(), 1u);
  EXPECT_EQ(Enabled(*Form), (Actions{false, true, true}));
  EXPECT_EQ(Form->FullNameText->text().toStdString(), "Иванова Анна");
  EXPECT_EQ(Form->TestIdText->text().toStdString(), "T9");
  EXPECT_EQ(Form->PassDateTimeText->text().toStdString(), "2026-01-02 03:04:05");

  // "Повторить": the failed notice waits again, its processing time cleared.
  SelectAllRows(*Form);
  // Repeat turns "21|9|P1|T9|4|stamped" back into "21|0|P1|T9|4|-", so the failed list empties and
  // all three notices wait.
  Form->RepeatSendMailActionExecute();
  EXPECT_EQ(Data.RecordCount(), 0u);
  EXPECT_EQ(Db.Notices(),
            (std::vector<std::string>{"11|0|P1|NULL|NULL|-", "21|0|P1|T9|4|-", "21|0|P2|T1|3|-"}));

  // "Удалить": the selected notices of the shown state go.
  Select("Ожидают отправки");
  ASSERT_EQ(Data.RecordCount(), 3u);
  Form->MailMessDBGrid->selectRow(0);
  // The row's middle "|person|test|" is taken before deleting it. For a login notice this is
  // "|P1|NULL|", which afterwards must match no remaining row.
  const std::string Gone = "|" + Data.AsString("PERSON_ID") + "|" +
                           (Data.IsNull("TEST_ID") ? "NULL" : Data.AsString("TEST_ID")) + "|";
  Form->DeleteMailActionExecute();
  EXPECT_EQ(Data.RecordCount(), 2u);
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess"), 2);
  for (const auto& Row : Db.Notices())
    EXPECT_EQ(Row.find(Gone), std::string::npos) << Row;

  SelectAllRows(*Form);
  Form->DeleteMailActionExecute();
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess"), 0);
  EXPECT_EQ(Enabled(*Form), (Actions{false, false, false}));

  Form->close();
  delete Form;
  // Deleting the form leaves the global pointer null.
  EXPECT_EQ(QuizaMailLetterListForm, nullptr);
}

// A notice whose person is missing from QZ_Person still shows as a grid row. The loop finds its
// row by moving the dataset to each grid row's record, because the grid's row order is not fixed.
TEST_P(MailLetterListFormTest, NoticesOfAnEmployeeNoLongerInTheRegisterAreListedAndCanGo) {
  MailDatabase Db(GetParam());
  Db.AddPerson("P1", "Иванова Анна", "F", "a@x");
  QueueLoginMail("P1");
  QueueLoginMail("GONE");  // the external register dropped this employee
  auto* Form = new TQuizaMailLetterListForm();
  QuizaMailLetterListForm = Form;
  for (int I = 0; I < Form->MailMessPassCodeTreeView->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Node = Form->MailMessPassCodeTreeView->topLevelItem(I);
    if (Node->text(0).toStdString() == "Ожидают отправки")
      Form->MailMessPassCodeTreeView->setCurrentItem(Node);
  }
  platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;
  ASSERT_EQ(Form->MailMessDBGrid->model()->rowCount(), 2);
  int Gone = -1;
  for (int R = 0; R < 2; ++R) {
    Data.MoveTo(Form->MailMessDBGrid->DataSource()->DataSetRow(R));
    if (Data.AsString("PERSON_ID") == "GONE")
      Gone = R;
  }
  ASSERT_GE(Gone, 0);
  Form->MailMessDBGrid->selectRow(Gone);
  Form->DeleteMailActionExecute();
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"11|0|P1|NULL|NULL|-"}));

  // A notice deleted by someone else meanwhile is reported, and nothing else goes.
  Form->MailMessDBGrid->selectRow(0);
  Db.Exec("delete from QZ_MailMess");
  QueueLoginMail("P1");
  EXPECT_THROW(Form->DeleteMailActionExecute(), platform::db::DbError);
  EXPECT_EQ(Db.Count("select COUNT(*) from QZ_MailMess"), 1);
  Form->close();
  delete Form;
}

// "Повторить" on notices one of which another user deleted meanwhile: the error box names it, and
// the grid shows the database, where nothing was written.
TEST_P(MailLetterListFormTest, RepeatOfANoticeDeletedMeanwhileShowsTheDatabase) {
  // Both plan notices are marked failed, so the failed state lists two rows.
  MailDatabase Db(GetParam());
  Db.AddPerson("P1", "Иванова Анна", "F", "a@x");
  Db.AddPerson("P2", "Петров Пётр", "M", "p@x");
  QueuePlanMail("P1", "T1", 3);
  QueuePlanMail("P2", "T2", 4);
  Db.Exec(
      "update QZ_MailMess set MailMess_PassCode = 9, MailMess_PassDateTime = "
      "'2026-01-02 03:04:05'");
  backoffice_test::MessageRecorder Recorder;
  auto* Form = new TQuizaMailLetterListForm();
  QuizaMailLetterListForm = Form;
  Form->resize(900, 500);
  Form->show();
  for (int I = 0; I < Form->MailMessPassCodeTreeView->topLevelItemCount(); ++I) {
    QTreeWidgetItem* Node = Form->MailMessPassCodeTreeView->topLevelItem(I);
    if (Node->text(0).toStdString() == "Ошибка отправки")
      Form->MailMessPassCodeTreeView->setCurrentItem(Node);
  }
  platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;
  ASSERT_EQ(Form->MailMessDBGrid->model()->rowCount(), 2);
  SelectAllRows(*Form);
  // The later of the two rows goes, so that the earlier one is written before the failure.
  Data.MoveTo(Form->MailMessDBGrid->DataSource()->DataSetRow(1));
  Db.Exec("delete from QZ_MailMess where Person_Id = '" + Data.AsString("PERSON_ID") + "'");
  const std::string Kept = Data.AsString("PERSON_ID") == "P1" ? "P2" : "P1";

  // Clicked through the toolbar, the failure reaches the user as one recorded message box instead
  // of an exception to the test.
  QTest::mouseClick(Form->ToolBar->widgetForAction(Form->RepeatSendMailAction), Qt::LeftButton);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_NE(Recorder.Messages()[0].Text.find("Запись не найдена в базе данных"), std::string::npos);
  // Although the earlier row was written before the failure, it is stored still failed and
  // stamped, so the repeat as a whole left the database unchanged.
  EXPECT_EQ(Db.Notices(),
            (std::vector<std::string>{"21|9|" + Kept + "|" + (Kept == "P1" ? "T1|3" : "T2|4") +
                                      "|stamped"}));
  // The grid: the one stored notice, still failed, with its processing time.
  ASSERT_EQ(Form->MailMessDBGrid->model()->rowCount(), 1);
  Data.MoveTo(Form->MailMessDBGrid->DataSource()->DataSetRow(0));
  EXPECT_EQ(Data.AsString("PERSON_ID"), Kept);
  EXPECT_EQ(Data.AsInteger("MAILMESS_PASSCODE"), 9);
  EXPECT_EQ(Form->PassDateTimeText->text().toStdString(), "2026-01-02 03:04:05");
  const int Column = 3;  // "Дата обработки"
  EXPECT_EQ(Form->MailMessDBGrid->model()->index(0, Column).data().toString().toStdString(),
            "2026-01-02 03:04:05");

  // With the deleted row gone from the list, "Повторить" writes the one that is there.
  SelectAllRows(*Form);
  // After the refresh only the existing row is selected, so the repeat succeeds. No second message
  // box appears, and the grid of failed notices empties.
  QTest::mouseClick(Form->ToolBar->widgetForAction(Form->RepeatSendMailAction), Qt::LeftButton);
  EXPECT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Db.Notices(), (std::vector<std::string>{"21|0|" + Kept + "|" +
                                                    (Kept == "P1" ? "T1|3" : "T2|4") + "|-"}));
  EXPECT_EQ(Form->MailMessDBGrid->model()->rowCount(), 0);
  Form->close();
  delete Form;
}

// Each test runs once per engine from AllDbEngines, with test names taken from the engine.
INSTANTIATE_TEST_SUITE_P(Db, MailLetterListFormTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
