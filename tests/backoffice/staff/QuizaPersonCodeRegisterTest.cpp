// The department and work-position registers on both databases: list, card edits written to the
// table, the required department code, the read-only option and the filter mark.

#include <QFontMetrics>
#include <QHeaderView>
#include <QTest>

#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"
#include "backoffice/staff/QuizaPersonWPosGridFormUnit.h"
#include "platform/db/DbError.h"
#include "tests/backoffice/staff/StaffTestSupport.h"

namespace {

using backoffice_test::MessageRecorder;

// Adds nothing to StaffDbTest, so Exec, Count, Text and AddOptionColumn come from the base
// fixture. The instantiation at the end of the file runs every test once for each engine.
class PersonCodeRegisterTest : public staff_test::StaffDbTest {};

// Column is a model column index counted from 0, so the checks compare the title the grid's data
// source gives that column with the text the user sees in the header.
std::string Title(const TQuizaPersonCodeGridForm& G, int Column) {
  return G.Grid->DataSource()->ColumnTitle(Column);
}

TEST_P(PersonCodeRegisterTest, DepartmentsAreAddedEditedAndDeleted) {
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('HR', 'Отдел кадров')");
  auto* G = new TQuizaPersonDepGridForm();
  EXPECT_EQ(G->windowTitle().toStdString(), "Справочник подразделений");
  EXPECT_EQ(G->MainStatusPanels[0]->text().toStdString(), "Справочник подразделений");
  EXPECT_EQ(Title(*G, 0), "Код отдела");
  EXPECT_EQ(Title(*G, 1), "Наименование отдела");
  EXPECT_EQ(G->Grid->DataSource()->rowCount(), 1);

  // Insert must come before the card is built so that the card opens on the new record. OK then
  // posts it, and IsEditing going false shows the post ended the insert state.
  G->Insert();
  auto* C = new TQuizaPersonDepItemForm(G);
  C->show();
  EXPECT_EQ(C->windowTitle().toStdString(), "Карточка подразделения (отдела)");
  EXPECT_FALSE(C->OkButton->isHidden());
  EXPECT_EQ(C->CloseButton->text().toStdString(), "Отмена");
  staff_test::Type(C->ItemIdDBEdit, "IT");
  staff_test::Type(C->ItemDescDBEdit, "Информационные технологии");
  C->OkButton->click();
  EXPECT_EQ(Text("select PersonDep_Name from QZ_PDep where Person_Dep = 'IT'"),
            "Информационные технологии");
  EXPECT_FALSE(G->IsEditing());
  delete C;

  // A changed code is written over the row it had.
  G->Edit();
  // The card is built after Edit. The code field is cleared first so that the typed "ITD" replaces
  // "IT" instead of being appended to it. The counts then show one row renamed, not one added.
  C = new TQuizaPersonDepItemForm(G);
  C->ItemIdDBEdit->clear();
  staff_test::Type(C->ItemIdDBEdit, "ITD");
  C->OkButton->click();
  EXPECT_EQ(Count("select count(*) from QZ_PDep where Person_Dep = 'IT'"), 0);
  EXPECT_EQ(Count("select count(*) from QZ_PDep where Person_Dep = 'ITD'"), 1);
  delete C;

  // Delete removes the current row, "ITD". The seeded "HR" remains, so both the table and the grid
  // hold one row.
  G->Delete();
  EXPECT_EQ(Count("select count(*) from QZ_PDep"), 1);
  EXPECT_EQ(G->Grid->DataSource()->rowCount(), 1);
  delete G;
}

// A card posted with a name but no code gives exactly one message with the field's title. The grid
// stays in insert and nothing reaches the table.
TEST_P(PersonCodeRegisterTest, DepartmentWithoutCodeIsRefusedAndStaysInInsert) {
  MessageRecorder Recorder;
  auto* G = new TQuizaPersonDepGridForm();
  G->Insert();
  auto* C = new TQuizaPersonDepItemForm(G);
  staff_test::Type(C->ItemDescDBEdit, "Без кода");
  C->OkButton->click();
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "Поле 'Код отдела' должно иметь значение");
  EXPECT_TRUE(G->IsEditing());
  EXPECT_EQ(Count("select count(*) from QZ_PDep"), 0);
  // A duplicate key is the database's refusal, shown as its error; the record stays in insert.
  Exec("insert into QZ_PDep (Person_Dep) values ('D1')");
  // "D1" already sits in the table, so this second OK fails in the database. It adds one message
  // (two in all) and the record is still in insert.
  staff_test::Type(C->ItemIdDBEdit, "D1");
  C->OkButton->click();
  EXPECT_EQ(Recorder.Messages().size(), 2u);
  EXPECT_TRUE(G->IsEditing());
  // Close acts as "Отмена" here and cancels the insert. The table keeps only the directly inserted
  // "D1", hence a count of 1.
  C->CloseButton->click();
  EXPECT_FALSE(G->IsEditing());
  EXPECT_EQ(Count("select count(*) from QZ_PDep"), 1);
  delete C;
  delete G;
}

TEST_P(PersonCodeRegisterTest, PositionsAreAddedEditedAndDeleted) {
  auto* G = new TQuizaPersonWPosGridForm();
  EXPECT_EQ(G->windowTitle().toStdString(), "Справочник должностей");
  // An empty register: only adding is possible.
  EXPECT_TRUE(G->GridRecInsertButton->isEnabled());
  EXPECT_FALSE(G->GridRecEditButton->isEnabled());
  EXPECT_FALSE(G->GridRecDeleteButton->isEnabled());
  EXPECT_FALSE(G->GridRecPropertiesButton->isEnabled());
  G->Insert();
  // SetField takes the dataset's upper-case field names, not the table's mixed-case column names.
  // Post writes the row and enables editing.
  G->SetField("PERSON_WPOS", "ENG");
  G->SetField("PERSONWPOS_NAME", "Инженер");
  G->Post();
  EXPECT_EQ(Text("select PersonWPos_Name from QZ_PWPos where Person_WPos = 'ENG'"), "Инженер");
  EXPECT_TRUE(G->GridRecEditButton->isEnabled());
  G->Edit();
  G->SetField("PERSONWPOS_NAME", "Ведущий инженер");
  G->Post();
  EXPECT_EQ(Text("select PersonWPos_Name from QZ_PWPos where Person_WPos = 'ENG'"),
            "Ведущий инженер");
  G->Delete();
  EXPECT_EQ(Count("select count(*) from QZ_PWPos"), 0);
  delete G;
}

TEST_P(PersonCodeRegisterTest, OptionColumnMakesTheRegisterReadOnly) {
  Exec("insert into QZ_PWPos (Person_WPos, PersonWPos_Name) values ('ENG', 'Инженер')");
  // Adding this option column switches the position register to read-only. Insert, edit and delete
  // are disabled, and only the properties card stays available.
  AddOptionColumn("A_Opt_EV_PWPos_RO");
  auto* G = new TQuizaPersonWPosGridForm();
  EXPECT_TRUE(G->ReadOnly);
  EXPECT_FALSE(G->GridRecInsertButton->isEnabled());
  EXPECT_FALSE(G->GridRecEditButton->isEnabled());
  EXPECT_FALSE(G->GridRecDeleteButton->isEnabled());
  EXPECT_TRUE(G->GridRecPropertiesButton->isEnabled());
  auto* C = new TQuizaPersonWPosItemForm(G);
  EXPECT_TRUE(C->ItemDescDBEdit->isReadOnly());
  // Typing into the card's read-only edit must not start an edit of the grid's record.
  staff_test::Type(C->ItemDescDBEdit, "X");
  EXPECT_FALSE(G->IsEditing());
  delete C;
  // In a read-only register both Insert and Edit are ignored, so the form is still not editing
  // after them.
  G->Insert();
  G->Edit();
  EXPECT_FALSE(G->IsEditing());
  // The department register has its own option and stays writable.
  auto* D = new TQuizaPersonDepGridForm();
  EXPECT_FALSE(D->ReadOnly);
  EXPECT_TRUE(D->GridRecInsertButton->isEnabled());
  delete D;
  delete G;
}

// The row the card is editing is deleted directly in the table before OK. The post then fails with
// one message whose text contains "удалена другим пользователем", and the form stays in edit.
TEST_P(PersonCodeRegisterTest, ARowDeletedMeanwhileIsReportedOnSaveAndOnDelete) {
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('HR', 'Отдел кадров')");
  MessageRecorder Recorder;
  auto* G = new TQuizaPersonDepGridForm();
  G->Edit();
  auto* C = new TQuizaPersonDepItemForm(G);
  C->show();
  C->ItemDescDBEdit->clear();
  staff_test::Type(C->ItemDescDBEdit, "Кадры");
  Exec("delete from QZ_PDep where Person_Dep = 'HR'");
  QTest::mouseClick(C->OkButton, Qt::LeftButton);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_NE(Recorder.Messages()[0].Text.find("удалена другим пользователем"), std::string::npos);
  EXPECT_TRUE(G->IsEditing());
  EXPECT_EQ(Count("select count(*) from QZ_PDep"), 0);
  QTest::mouseClick(C->CloseButton, Qt::LeftButton);
  delete C;
  // Once the row is gone, Delete on the grid form lets the DbError out to the caller instead of
  // turning it into a message.
  EXPECT_THROW(G->Delete(), platform::db::DbError);
  delete G;
}

// A filter set in the dialog marks the caption, the group's title and the status line; a
// cancelled dialog leaves the marks as they are, and a reset filter takes them away.
TEST_P(PersonCodeRegisterTest, AFilterIsMarkedOnTheWindowUntilItIsReset) {
  // Two rows go in so the filter's effect shows as a count going from 2 to 1. The marks add "
  // (Отфильтровано) " with a space on each side to the caption and the group's title.
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('HR', 'Отдел кадров')");
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('IT', 'Отдел ИТ')");
  auto* G = new TQuizaPersonDepGridForm();
  G->show();
  const QString Caption = G->windowTitle();
  const QString Group = G->GridGroupBox->title();
  EXPECT_EQ(G->MainStatusPanels[2]->text(), "");

  staff_test::AnswerFilterDialog(G->GridFilterButton, [](TNovixDataSetFilterForm& F) {
    if (QLineEdit* Edit = staff_test::FirstFilterEdit(F)) {
      QTest::keyClicks(Edit, "HR");
    }
    QTest::mouseClick(F.OkButton, Qt::LeftButton);
  });
  EXPECT_EQ(G->Grid->DataSource()->rowCount(), 1);
  EXPECT_EQ(G->windowTitle(), Caption + " (Отфильтровано) ");
  EXPECT_EQ(G->GridGroupBox->title(), Group + " (Отфильтровано) ");
  EXPECT_EQ(G->MainStatusPanels[2]->text(), "Отфильтровано");

  staff_test::AnswerFilterDialog(G->GridFilterButton, [](TNovixDataSetFilterForm& F) {
    QTest::mouseClick(F.ResetButton, Qt::LeftButton);
    QTest::mouseClick(F.CancelButton, Qt::LeftButton);
  });
  EXPECT_EQ(G->windowTitle(), Caption + " (Отфильтровано) ");
  EXPECT_EQ(G->MainStatusPanels[2]->text(), "Отфильтровано");

  staff_test::AnswerFilterDialog(G->GridFilterButton, [](TNovixDataSetFilterForm& F) {
    QTest::mouseClick(F.ResetButton, Qt::LeftButton);
    QTest::mouseClick(F.OkButton, Qt::LeftButton);
  });
  EXPECT_EQ(G->Grid->DataSource()->rowCount(), 2);
  EXPECT_EQ(G->windowTitle(), Caption);
  EXPECT_EQ(G->GridGroupBox->title(), Group);
  EXPECT_EQ(G->MainStatusPanels[2]->text(), "");
  delete G;
}

// The name column must be wider than its title in the header's font and at least 85 average cell
// characters wide. The code column must be at least 25 wide.
TEST_P(PersonCodeRegisterTest, ColumnsShowTheirWholeTitles) {
  auto* G = new TQuizaPersonDepGridForm();
  G->show();
  const QFontMetrics Titles(G->Grid->horizontalHeader()->font());
  const QFontMetrics Cells(G->Grid->font());
  EXPECT_GT(G->Grid->columnWidth(1),
            Titles.horizontalAdvance(QString::fromUtf8("Наименование отдела")));
  EXPECT_GE(G->Grid->columnWidth(1), 85 * Cells.averageCharWidth());
  EXPECT_GE(G->Grid->columnWidth(0), 25 * Cells.averageCharWidth());
  delete G;
}

// AllDbEngines gives the engines, and DbEngineParamName turns each one into the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Db, PersonCodeRegisterTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
