// The employee register on both databases: the list with its look-ups, the card's edits of an
// employee and the access record, the silent refusal of an empty new employee, the login notices
// of changed codes, the quick grant and clear buttons and the read-only register.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <set>

#include <signal.h>
#include <unistd.h>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/results/QuizaPersonInfoFrameUnit.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"
#include "backoffice/staff/QuizaPersonGridFormUnit.h"
#include "backoffice/staff/QuizaPersonItemFormUnit.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "platform/db/DbValue.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/TerminationSignals.h"
#include "tests/backoffice/OtherSystemCompany.h"
#include "tests/backoffice/staff/StaffTestSupport.h"

using platform::db::DatasetState;

namespace {

using backoffice_test::MessageRecorder;
using backoffice_test::WhenFound;

// The seed is one department "HR", one position "ENG" and two employees. P000000001 has every
// look-up filled and an access row with code "AAAA1111" and a password value. P000000002 has only
// its number and name, and no access row.
class PersonRegisterTest : public staff_test::StaffDbTest {
 protected:
  void SetUp() override {
    StaffDbTest::SetUp();
    // If the base SetUp failed fatally (for example, no database), the seeding is skipped, since
    // every Exec would fail as well.
    if (HasFatalFailure()) {
      return;
    }
    Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('HR', 'Отдел кадров')");
    Exec("insert into QZ_PWPos (Person_WPos, PersonWPos_Name) values ('ENG', 'Инженер')");
    Exec(
        "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_Dep, "
        "Person_WPos, Person_Gender, Person_Grade, Person_Status) values (?, ?, ?, ?, ?, ?, ?, ?)",
        {"P000000001", "1", "Иванова Анна", "HR", "ENG", "F", 4, "WORK"});
    Exec("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values (?, ?, ?)",
         {"P000000002", "2", "Петров Пётр"});
    Exec(
        "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, PersonAuth_Password) "
        "values (?, ?, ?)",
        {"P000000001", "AAAA1111", "5f4dcc3b5aa765d61d8327deb882cf99"});
  }
  // The card goes first and the data module last, because both the card and the grid work over the
  // module's datasets. Deleting a null pointer does nothing, so a test may have set any of them to
  // nullptr.
  void TearDown() override {
    delete Card;
    delete Grid;
    delete QuizaPersonDataModule;
    StaffDbTest::TearDown();
  }
  TQuizaPersonDataModule& Module() {
    // The new object is not kept here. The reference returned is the global QuizaPersonDataModule,
    // so its constructor must set that global.
    if (QuizaPersonDataModule == nullptr) {
      new TQuizaPersonDataModule(nullptr);
    }
    return *QuizaPersonDataModule;
  }
  // The module is made before the grid form, which reads its datasets. The form is also published
  // in the global QuizaPersonGridForm, where other code finds it.
  TQuizaPersonGridForm& GridForm() {
    Module();
    if (Grid == nullptr) {
      Grid = new TQuizaPersonGridForm();
      QuizaPersonGridForm = Grid;
    }
    return *Grid;
  }
  TQuizaPersonItemForm& OpenCard() {
    Module();
    // Only one card exists at a time: any earlier card is deleted before the next one is built
    // over the module's current record.
    delete Card;
    Card = new TQuizaPersonItemForm();
    Card->show();
    return *Card;
  }
  // After deleting the card, CloseCard sets the pointer to nullptr so that TearDown does not
  // delete it a second time.
  void CloseCard() {
    Card->close();
    delete Card;
    Card = nullptr;
  }
  // MoveTo scans the dataset's records for the PERSON_ID and scrolls the module to that record's
  // index. If no record matches, FAIL ends only this helper and the calling test goes on.
  void MoveTo(const std::string& Id) {
    auto& D = Module().PersonGridDataSet;
    for (std::size_t R = 0; R < D.RecordCount(); ++R) {
      if (D.ValueAt(R, D.FieldIndex("PERSON_ID")).AsString() == Id) {
        Module().ScrollTo(R);
        return;
      }
    }
    FAIL() << "no employee " << Id;
  }
  // Counts the employee's QZ_MailMess rows of model 11, the notices these tests expect each time a
  // new access code is stored.
  long long Notices(const std::string& Id) {
    return Count("select count(*) from QZ_MailMess where Person_Id = ? and MailMess_Model = 11",
                 {Id});
  }
  // The tests compare this with "<null>" for a NULL code, so Text gives that text for a NULL
  // value.
  std::string Code(const std::string& Id) {
    return Text("select PersonAuth_Code from QZ_PersonAuth where Person_Id = ?", {Id});
  }
  // The grid cell of an employee row under a column title.
  std::string Cell(const std::string& Id, const std::string& Title) {
    // The employee's row is found through the column titled "Код сотрудника". A missing title
    // fails the check and yields "", and a missing employee yields "<no row>".
    DataSetTableModel* M = GridForm().PersonGrid->DataSource();
    int IdColumn = -1, Column = -1;
    for (int C = 0; C < M->columnCount(); ++C) {
      if (M->ColumnTitle(C) == "Код сотрудника")
        IdColumn = C;
      if (M->ColumnTitle(C) == Title)
        Column = C;
    }
    EXPECT_GE(Column, 0) << Title;
    for (int R = 0; R < M->rowCount(); ++R) {
      if (M->CellText(R, IdColumn) == Id) {
        return Column < 0 ? "" : M->CellText(R, Column);
      }
    }
    return "<no row>";
  }
  // The list's column of the birth date.
  int DateColumn() {
    // If no column has this title, the test fails but the helper still returns 0, so the caller
    // keeps running.
    DataSetTableModel* M = GridForm().PersonGrid->DataSource();
    for (int C = 0; C < M->columnCount(); ++C) {
      if (M->ColumnTitle(C) == "Дата рождения")
        return C;
    }
    ADD_FAILURE() << "no birth date column";
    return 0;
  }
  static void PageShown(TQuizaPersonItemForm& C, int Page) {
    // The tab is picked by a mouse click at the centre of its rectangle on the tab bar, so the
    // page changes as it would for a user.
    QTest::mouseClick(C.PageControl->tabBar(), Qt::LeftButton, {},
                      C.PageControl->tabBar()->tabRect(Page).center());
  }
  TQuizaPersonGridForm* Grid = nullptr;
  TQuizaPersonItemForm* Card = nullptr;
};

// The look-ups show names instead of codes. The "Д" column is "+" only for the employee with an
// access row. P000000002 has no department and shows an empty cell.
TEST_P(PersonRegisterTest, ListShowsEmployeesWithLookupsAndAccessFlagButNoPassword) {
  TQuizaPersonGridForm& G = GridForm();
  EXPECT_EQ(G.windowTitle().toStdString(), "Список сотрудников");
  EXPECT_EQ(G.PersonGridStatusPanels[0]->text().toStdString(), "Таблица сотрудников");
  EXPECT_EQ(G.PersonGrid->DataSource()->rowCount(), 2);
  EXPECT_EQ(Cell("P000000001", "Фамилия имя отчество"), "Иванова Анна");
  EXPECT_EQ(Cell("P000000001", "Отдел"), "Отдел кадров");
  EXPECT_EQ(Cell("P000000001", "Должность"), "Инженер");
  EXPECT_EQ(Cell("P000000001", "Пол"), "Женский");
  EXPECT_EQ(Cell("P000000001", "Образование"), "Высшее");
  EXPECT_EQ(Cell("P000000001", "Статус"), "Работает");
  EXPECT_EQ(Cell("P000000001", "Д"), "+");
  EXPECT_EQ(Cell("P000000002", "Д"), "");
  EXPECT_EQ(Cell("P000000002", "Отдел"), "");
  // Neither the password hash nor the access code appears anywhere in the list.
  DataSetTableModel* M = G.PersonGrid->DataSource();
  // Every cell of every row is searched for the start of the stored password value and for the
  // code.
  for (int R = 0; R < M->rowCount(); ++R) {
    for (int C = 0; C < M->columnCount(); ++C) {
      EXPECT_EQ(M->CellText(R, C).find("5f4dcc3b"), std::string::npos);
      EXPECT_EQ(M->CellText(R, C).find("AAAA1111"), std::string::npos);
    }
  }
  EXPECT_TRUE(G.GridRecInsertButton->isEnabled());
  EXPECT_TRUE(G.GridRecEditButton->isEnabled());
  EXPECT_TRUE(G.GridRecDeleteButton->isEnabled());
}

// A filter set in the dialog marks the caption, the group's title and the status line; a
// cancelled dialog leaves the marks as they are, and a reset filter takes them away.
TEST_P(PersonRegisterTest, AFilterIsMarkedOnTheWindowUntilItIsReset) {
  // The first filter edit gets "1", which leaves one of the two employees.
  TQuizaPersonGridForm& G = GridForm();
  G.show();
  const QString Caption = G.windowTitle();
  const QString Group = G.PersonGridGroupBox->title();
  EXPECT_EQ(G.PersonGridStatusPanels[2]->text(), "");

  staff_test::AnswerFilterDialog(G.GridFilterButton, [](TNovixDataSetFilterForm& F) {
    if (QLineEdit* Edit = staff_test::FirstFilterEdit(F)) {
      QTest::keyClicks(Edit, "1");  // the personnel number
    }
    QTest::mouseClick(F.OkButton, Qt::LeftButton);
  });
  EXPECT_EQ(G.PersonGrid->DataSource()->rowCount(), 1);
  EXPECT_EQ(G.windowTitle(), Caption + " (Отфильтровано) ");
  EXPECT_EQ(G.PersonGridGroupBox->title(), Group + " (Отфильтровано) ");
  EXPECT_EQ(G.PersonGridStatusPanels[2]->text(), "Отфильтровано");

  staff_test::AnswerFilterDialog(G.GridFilterButton, [](TNovixDataSetFilterForm& F) {
    QTest::mouseClick(F.ResetButton, Qt::LeftButton);
    QTest::mouseClick(F.CancelButton, Qt::LeftButton);
  });
  EXPECT_EQ(G.windowTitle(), Caption + " (Отфильтровано) ");
  EXPECT_EQ(G.PersonGridStatusPanels[2]->text(), "Отфильтровано");

  staff_test::AnswerFilterDialog(G.GridFilterButton, [](TNovixDataSetFilterForm& F) {
    QTest::mouseClick(F.ResetButton, Qt::LeftButton);
    QTest::mouseClick(F.OkButton, Qt::LeftButton);
  });
  EXPECT_EQ(G.PersonGrid->DataSource()->rowCount(), 2);
  EXPECT_EQ(G.windowTitle(), Caption);
  EXPECT_EQ(G.PersonGridGroupBox->title(), Group);
  EXPECT_EQ(G.PersonGridStatusPanels[2]->text(), "");
}

// A gender written in lower case by a register kept elsewhere: the list names it as the card does.
TEST_P(PersonRegisterTest, AGenderInLowerCaseIsNamedInTheListAsInTheCard) {
  // The lower-case 'f' is written straight into the table, outside the register.
  Exec("update QZ_Person set Person_Gender = 'f' where Person_Id = 'P000000002'");
  EXPECT_EQ(Cell("P000000002", "Пол"), "Женский");
  MoveTo("P000000002");
  TQuizaPersonItemForm& C = OpenCard();
  EXPECT_NE(C.PersonGenderCombo->currentText().toStdString().find("Женский"), std::string::npos)
      << C.PersonGenderCombo->currentText().toStdString();
}

TEST_P(PersonRegisterTest, InfoFrameShowsTheCurrentEmployee) {
  // The frame reads the module's dataset. PersonInfoDataSourceDataChange is called by hand after
  // MoveTo to refill the edits, and SetDataSet(nullptr) empties them.
  TQuizaPersonInfoFrame Frame;
  Frame.SetDataSet(&Module().PersonGridDataSet);
  MoveTo("P000000001");
  Frame.PersonInfoDataSourceDataChange();
  EXPECT_EQ(Frame.PERSON_FULLNAME_DBEdit->text().toStdString(), "Иванова Анна");
  EXPECT_EQ(Frame.PERSONGENDER_NAME_L_DBEdit->text().toStdString(), "Женский");
  EXPECT_EQ(Frame.PERSONGRADE_NAME_L_DBEdit->text().toStdString(), "Высшее");
  EXPECT_EQ(Frame.PERSONSTATUS_NAME_L_DBEdit->text().toStdString(), "Работает");
  EXPECT_EQ(Frame.PERSON_DEP_DBEdit->text().toStdString(), "HR");
  EXPECT_EQ(Frame.PERSON_WPOS_DBEdit->text().toStdString(), "ENG");
  EXPECT_TRUE(Frame.PERSON_FULLNAME_DBEdit->isReadOnly());
  Frame.SetDataSet(nullptr);
  EXPECT_TRUE(Frame.PERSON_FULLNAME_DBEdit->text().isEmpty());
}

TEST_P(PersonRegisterTest, CardAddsEditsAndDeletesAnEmployeeWithItsAccessRecord) {
  TQuizaPersonDataModule& M = Module();
  // PersonInsert comes before OpenCard so that the card opens on the new record. The card makes a
  // 10-character id, and the title follows the typed name.
  M.PersonInsert();
  TQuizaPersonItemForm& C = OpenCard();
  EXPECT_EQ(C.windowTitle().toStdString(), "Сотрудник: <Новый>");
  EXPECT_FALSE(C.OkButton->isHidden());
  EXPECT_EQ(C.CloseButton->text().toStdString(), "Отмена");
  EXPECT_EQ(C.PersonItemAuthCodeInfoLabel->text().toStdString(), "НЕТ ДОСТУПА");
  const std::string Id = C.PersonIdEdit->text().toStdString();
  ASSERT_EQ(Id.size(), 10u);
  staff_test::Type(C.PersonFullNameEdit, "Сидоров Сидор");
  EXPECT_EQ(C.windowTitle().toStdString(), "Сотрудник: Сидоров Сидор");
  // The date is typed in ISO form here. After the save the card shows it back as "17.05.1980".
  staff_test::Type(C.PersonBDateEdit, "1980-05-17");
  // SetKeyFieldValue only sets the combo's key. OnDataChange is called by hand so that the key
  // reaches the record, as a pick by the user would.
  C.PersonGenderCombo->SetKeyFieldValue("M");
  C.PersonGenderCombo->OnDataChange(C.PersonGenderCombo);
  C.PersonGradeCombo->SetKeyFieldValue("2");
  C.PersonGradeCombo->OnDataChange(C.PersonGradeCombo);
  // The new code has 8 characters. The label turns to "ПРЕДОСТАВЛЕН", "make" is disabled and "new
  // code" is enabled.
  C.PersonAuthMakeCodeButton->click();
  const std::string NewCode = C.PersonAuthCodeEdit->text().toStdString();
  EXPECT_EQ(NewCode.size(), 8u);
  EXPECT_EQ(C.PersonItemAuthCodeInfoLabel->text().toStdString(), "ПРЕДОСТАВЛЕН");
  EXPECT_FALSE(C.PersonAuthMakeCodeButton->isEnabled());
  EXPECT_TRUE(C.PersonAuthNewCodeButton->isEnabled());
  // One OK posts both the employee and the access record, leaves neither dataset editing, and
  // queues exactly one notice for the new code.
  C.OkButton->click();
  EXPECT_FALSE(M.IsPersonEditing());
  EXPECT_FALSE(M.IsAuthEditing());
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = ?", {Id}),
            "Сидоров Сидор");
  EXPECT_EQ(Code(Id), NewCode);
  EXPECT_EQ(Notices(Id), 1);

  // Edit the name only: the code stays, no further notice.
  CloseCard();
  // The card is reopened on the saved employee. Only the name is changed, so gender, grade, birth
  // date and code must come back as stored, with no second notice.
  MoveTo(Id);
  M.PersonEdit();
  TQuizaPersonItemForm& E = OpenCard();
  E.PersonFullNameEdit->clear();
  staff_test::Type(E.PersonFullNameEdit, "Сидоров С.");
  E.OkButton->click();
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = ?", {Id}), "Сидоров С.");
  EXPECT_EQ(Text("select Person_Gender from QZ_Person where Person_Id = ?", {Id}), "M");
  EXPECT_EQ(Text("select Person_Grade from QZ_Person where Person_Id = ?", {Id}), "2");
  EXPECT_EQ(Text("select Person_BDate from QZ_Person where Person_Id = ?", {Id}).substr(0, 10),
            "1980-05-17");
  EXPECT_EQ(E.PersonBDateEdit->text().toStdString(), "17.05.1980");

  // Backspace in a look-up combo empties its key.
  CloseCard();
  MoveTo(Id);
  M.PersonEdit();
  TQuizaPersonItemForm& B = OpenCard();
  // Backspace in a look-up combo clears its key, so the gender is stored as NULL. The code and the
  // one notice stay as they were.
  QTest::keyClick(B.PersonGenderCombo, Qt::Key_Backspace);
  B.OkButton->click();
  EXPECT_EQ(Text("select Person_Gender from QZ_Person where Person_Id = ?", {Id}), "<null>");
  CloseCard();
  EXPECT_EQ(Code(Id), NewCode);
  EXPECT_EQ(Notices(Id), 1);

  // Deleting removes the access row first, then the employee.
  M.PersonDelete();
  EXPECT_EQ(Count("select count(*) from QZ_PersonAuth where Person_Id = ?", {Id}), 0);
  EXPECT_EQ(Count("select count(*) from QZ_Person where Person_Id = ?", {Id}), 0);
  EXPECT_EQ(M.PersonGridDataSet.RecordCount(), 2u);
}

TEST_P(PersonRegisterTest, NewEmployeeWithNothingEnteredIsDroppedWithoutAMessage) {
  MessageRecorder Recorder;
  TQuizaPersonGridForm& G = GridForm();
  bool CardSeen = false;
  // The card opens modally from the insert button, so it is answered from inside its own loop. If
  // it is the card, OK is pressed; any other dialog is closed, which leaves CardSeen false.
  WhenFound([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); },
            [&CardSeen](QWidget* W) {
              auto* C = dynamic_cast<TQuizaPersonItemForm*>(W);
              CardSeen = C != nullptr;
              if (C != nullptr) {
                C->OkButton->click();
              } else {
                W->close();
              }
            });
  // OK on a new card with nothing entered drops the record: there is no message, nothing is
  // editing, no row is added to either table, and the dataset is unchanged.
  G.GridRecInsertButton->click();
  EXPECT_TRUE(CardSeen);
  EXPECT_TRUE(Recorder.Messages().empty());
  EXPECT_FALSE(Module().IsPersonEditing());
  EXPECT_FALSE(Module().IsAuthEditing());
  EXPECT_EQ(Module().PersonGridDataSet.RecordCount(), 2u);
  EXPECT_EQ(Count("select count(*) from QZ_Person"), 2);
  EXPECT_EQ(Count("select count(*) from QZ_PersonAuth"), 1);
}

TEST_P(PersonRegisterTest, TypedCodeQueuesANoticeOnlyWhenItDiffers) {
  struct Case {
    const char* Typed;
    long long NoticesAfter;
  };
  // The same code typed again is no change; another one is.
  for (const Case& K : {Case{"AAAA1111", 0}, Case{"BBBB2222", 1}}) {
    SCOPED_TRACE(K.Typed);
    MoveTo("P000000001");
    TQuizaPersonItemForm& C = OpenCard();
    EXPECT_EQ(C.PersonAuthCodeEdit->text().toStdString(), "AAAA1111");
    C.PersonAuthCodeEdit->clear();
    QTest::keyClicks(C.PersonAuthCodeEdit, K.Typed);
    // Typing in the code field puts both the access and the employee records into edit, so OK is
    // shown and posts both.
    EXPECT_TRUE(Module().IsAuthEditing());
    EXPECT_TRUE(Module().IsPersonEditing());
    EXPECT_FALSE(C.OkButton->isHidden());
    C.OkButton->click();
    EXPECT_EQ(Code("P000000001"), K.Typed);
    EXPECT_EQ(Notices("P000000001"), K.NoticesAfter);
    CloseCard();
  }
}

TEST_P(PersonRegisterTest, GrantAndClearButtonsStoreCodesAndWalkDownTheList) {
  TQuizaPersonGridForm& G = GridForm();
  MoveTo("P000000002");
  const std::size_t Row = Module().PersonGridDataSet.RecNo();
  // On an employee with no code, "Д+" stores an 8-character code, queues one notice, shows "+" and
  // posts at once. It then moves to the next row unless this was the last one.
  G.AccessGrantButton->click();
  const std::string Granted = Code("P000000002");
  EXPECT_EQ(Granted.size(), 8u);
  EXPECT_EQ(Notices("P000000002"), 1);
  EXPECT_EQ(Cell("P000000002", "Д"), "+");
  EXPECT_FALSE(Module().IsPersonEditing());
  if (Row + 1 < Module().PersonGridDataSet.RecordCount()) {
    EXPECT_EQ(Module().PersonGridDataSet.RecNo(), Row + 1);
  }
  // A second "Д+" on an employee that has a code only moves on.
  MoveTo("P000000002");
  G.AccessGrantButton->click();
  EXPECT_EQ(Code("P000000002"), Granted);
  EXPECT_EQ(Notices("P000000002"), 1);

  // "Д-" keeps the row with an empty code and queues nothing.
  MoveTo("P000000001");
  // "Д-" keeps the access row. Either an empty or a NULL code is accepted, since the check takes
  // both forms. No notice is queued.
  G.AccessClearButton->click();
  EXPECT_EQ(Count("select count(*) from QZ_PersonAuth where Person_Id = 'P000000001'"), 1);
  const std::string Cleared = Code("P000000001");
  EXPECT_TRUE(Cleared.empty() || Cleared == "<null>") << Cleared;
  EXPECT_EQ(Notices("P000000001"), 0);
  EXPECT_EQ(Cell("P000000001", "Д"), "");
}

TEST_P(PersonRegisterTest, QuickGrantWalksInTheOrderTheListShows) {
  TQuizaPersonGridForm& G = GridForm();
  // Sorted by name in descending order, "Петров Пётр" comes before "Иванова Анна", so P000000002
  // is first and P000000001 is row 1.
  Module().PersonGridDataSet.SetSort("PERSON_FULLNAME DESC");
  Module().First();
  EXPECT_EQ(Module().PersonGridDataSet.AsString("PERSON_ID"), "P000000002");
  G.AccessGrantButton->click();
  EXPECT_EQ(Module().PersonGridDataSet.AsString("PERSON_ID"), "P000000001");
  EXPECT_EQ(G.PersonGrid->currentIndex().row(), 1);
  // P000000001 already has a code, so the grant stores nothing. As it is on the last row, the
  // position stays.
  G.AccessGrantButton->click();  // has a code: only stays on the last row
  EXPECT_EQ(Module().PersonGridDataSet.AsString("PERSON_ID"), "P000000001");
  EXPECT_EQ(Code("P000000001"), "AAAA1111");
}

TEST_P(PersonRegisterTest, CardCloseAccessStoresNullAndEmptiedRecordIsDeleted) {
  // "Закрыть доступ" on an employee with a code: the row stays (the before-edit code keeps it).
  MoveTo("P000000001");
  TQuizaPersonItemForm& C = OpenCard();
  // "Закрыть доступ" followed by OK stores the code as NULL, keeps the access row and queues no
  // notice.
  C.PersonAuthClearCodeButton->click();
  EXPECT_EQ(C.PersonItemAuthCodeInfoLabel->text().toStdString(), "НЕТ ДОСТУПА");
  C.OkButton->click();
  EXPECT_EQ(Code("P000000001"), "<null>");
  EXPECT_EQ(Count("select count(*) from QZ_PersonAuth where Person_Id = 'P000000001'"), 1);
  EXPECT_EQ(Notices("P000000001"), 0);
  CloseCard();

  // An access row holding only an extra address, cleared while there was no code: deleted.
  Exec("insert into QZ_PersonAuth (Person_Id, PersonAuth_XEmail) values ('P000000002', 'x@y')");
  MoveTo("P000000001");
  MoveTo("P000000002");
  TQuizaPersonItemForm& D = OpenCard();
  EXPECT_EQ(D.PersonAuthXEMailEdit->text().toStdString(), "x@y");
  D.PersonAuthXEMailEdit->selectAll();
  QTest::keyClick(D.PersonAuthXEMailEdit, Qt::Key_Delete);
  D.OkButton->click();
  EXPECT_EQ(Count("select count(*) from QZ_PersonAuth where Person_Id = 'P000000002'"), 0);
  EXPECT_EQ(Count("select count(*) from QZ_Person where Person_Id = 'P000000002'"), 1);
}

TEST_P(PersonRegisterTest, ReadOnlyRegisterKeepsEmployeesButLetsAccessChange) {
  // This option column makes the employee data read-only. Insert, edit and delete are off and only
  // properties stay, while the access record can still be changed.
  AddOptionColumn("A_Opt_EV_Person_RO");
  TQuizaPersonGridForm& G = GridForm();
  EXPECT_TRUE(Module().PersonGridReadOnly);
  EXPECT_FALSE(G.GridRecInsertButton->isEnabled());
  EXPECT_FALSE(G.GridRecEditButton->isEnabled());
  EXPECT_FALSE(G.GridRecDeleteButton->isEnabled());
  EXPECT_TRUE(G.GridRecPropertiesButton->isEnabled());
  // In read-only mode both calls are ignored, so no edit of the employee is open.
  Module().PersonEdit();
  Module().PersonInsert();
  EXPECT_FALSE(Module().IsPersonEditing());

  MoveTo("P000000002");
  TQuizaPersonItemForm& C = OpenCard();
  // The card swaps its usual navigator for the read-only one, and the name edit refuses typing.
  EXPECT_FALSE(C.PersonGridRODBNavigatorGroupBox->isHidden());
  EXPECT_TRUE(C.PersonGridDBNavigatorGroupBox->isHidden());
  EXPECT_TRUE(C.PersonFullNameEdit->isReadOnly());
  // Typing a code starts only the access edit. Moving to another employee posts it with one
  // notice, and no employee row is added or changed.
  staff_test::Type(C.PersonAuthCodeEdit, "CCCC3333");
  EXPECT_TRUE(Module().IsAuthEditing());
  EXPECT_FALSE(Module().IsPersonEditing());
  // Moving on stores the access change of a read-only register.
  MoveTo("P000000001");
  EXPECT_EQ(Code("P000000002"), "CCCC3333");
  EXPECT_EQ(Notices("P000000002"), 1);
  EXPECT_EQ(Count("select count(*) from QZ_Person"), 2);
  CloseCard();

  // The quick grant works there too.
  Exec("delete from QZ_PersonAuth where Person_Id = 'P000000001'");
  G.GridRefreshButton->click();
  MoveTo("P000000001");
  G.AccessGrantButton->click();
  EXPECT_EQ(Code("P000000001").size(), 8u);
  EXPECT_EQ(Notices("P000000001"), 1);
}

TEST_P(PersonRegisterTest, MainWindowOpensEachRegisterOnceAndKeepsTheDataModule) {
  // Triggering the action twice keeps one grid form. Closing the sub-windows and delivering the
  // deferred deletes clears the global. Reopening uses the same data module, and the department
  // register follows the same rule.
  auto Form = std::make_unique<TQuizaMainForm>();
  Form->PersonGridAction->trigger();
  ASSERT_NE(QuizaPersonGridForm, nullptr);
  TQuizaPersonDataModule* Module = QuizaPersonDataModule;
  ASSERT_NE(Module, nullptr);
  TQuizaPersonGridForm* First = QuizaPersonGridForm;
  Form->PersonGridAction->trigger();
  EXPECT_EQ(QuizaPersonGridForm, First);
  Form->MainMDIArea->closeAllSubWindows();
  // The sub-windows are freed by deferred delete, so the posted deletes are delivered here before
  // the global is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QuizaPersonGridForm, nullptr);
  Form->PersonGridAction->trigger();
  EXPECT_NE(QuizaPersonGridForm, nullptr);
  EXPECT_EQ(QuizaPersonDataModule, Module);
  Form->PersonDepGridAction->trigger();
  EXPECT_NE(QuizaPersonDepGridForm, nullptr);
  Form->MainMDIArea->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QuizaPersonDepGridForm, nullptr);
  Form.reset();
  // The data module belongs to the application; this test frees it itself.
  Module->setParent(nullptr);
}

TEST_P(PersonRegisterTest, GrantAndCardOkWriteOnlyWhatTheUserChanged) {
  MessageRecorder Recorder;
  TQuizaPersonGridForm& G = GridForm();
  G.show();
  MoveTo("P000000002");
  // Another back office changes the name and the address meanwhile.
  Exec("update QZ_Person set Person_FullName = ?, Person_EMail = ? where Person_Id = ?",
       {"Петров П. П.", "pp@example.org", "P000000002"});
  // Between the MoveTo and the grant, another session changes the name and address in the table.
  // The grant writes only the code, so those changes survive, and the list then shows the stored
  // row.
  QTest::mouseClick(G.AccessGrantButton, Qt::LeftButton);
  EXPECT_EQ(Code("P000000002").size(), 8u);
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = 'P000000002'"),
            "Петров П. П.");
  EXPECT_EQ(Text("select Person_EMail from QZ_Person where Person_Id = 'P000000002'"),
            "pp@example.org");
  // The list shows the row as stored.
  EXPECT_EQ(Cell("P000000002", "Фамилия имя отчество"), "Петров П. П.");
  // "Д-" likewise writes the code alone.
  MoveTo("P000000002");
  Exec("update QZ_PersonAuth set PersonAuth_XEmail = 'x2@example.org' where Person_Id = ?",
       {"P000000002"});
  Exec("update QZ_Person set Person_TNum = '22' where Person_Id = 'P000000002'");
  // The extra address and the personnel number are changed outside before "Д-". The clear writes
  // only the code, so both outside values remain.
  QTest::mouseClick(G.AccessClearButton, Qt::LeftButton);
  const std::string Cleared = Code("P000000002");
  EXPECT_TRUE(Cleared.empty() || Cleared == "<null>") << Cleared;
  EXPECT_EQ(Text("select PersonAuth_XEmail from QZ_PersonAuth where Person_Id = 'P000000002'"),
            "x2@example.org");
  EXPECT_EQ(Text("select Person_TNum from QZ_Person where Person_Id = 'P000000002'"), "22");

  // "Сменить код" with OK keeps what others changed in the employee and the access record.
  MoveTo("P000000001");
  Exec("update QZ_PersonAuth set PersonAuth_XEmail = 'extra@example.org' where Person_Id = ?",
       {"P000000001"});
  Exec(
      "update QZ_Person set Person_EMail = 'anna@example.org', Person_Dep = NULL where "
      "Person_Id = 'P000000001'");
  TQuizaPersonItemForm& C = OpenCard();
  // "Сменить код" with OK stores the new code only. The extra address, e-mail and NULL department
  // set by another session stay, and the name is unchanged.
  QTest::mouseClick(C.PersonAuthNewCodeButton, Qt::LeftButton);
  const std::string NewCode = C.PersonAuthCodeEdit->text().toStdString();
  ASSERT_NE(NewCode, "AAAA1111");
  QTest::mouseClick(C.OkButton, Qt::LeftButton);
  EXPECT_EQ(Code("P000000001"), NewCode);
  EXPECT_EQ(Text("select PersonAuth_XEmail from QZ_PersonAuth where Person_Id = 'P000000001'"),
            "extra@example.org");
  EXPECT_EQ(Text("select Person_EMail from QZ_Person where Person_Id = 'P000000001'"),
            "anna@example.org");
  EXPECT_EQ(Text("select Person_Dep from QZ_Person where Person_Id = 'P000000001'"), "<null>");
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = 'P000000001'"),
            "Иванова Анна");
  CloseCard();

  // A name typed in the card goes in alone.
  Exec("update QZ_Person set Person_TNum = '77' where Person_Id = 'P000000001'");
  // Only the name is typed, so the personnel number "77" written outside survives the post. No
  // message appears during the whole test.
  Module().PersonEdit();
  TQuizaPersonItemForm& E = OpenCard();
  E.PersonFullNameEdit->clear();
  staff_test::Type(E.PersonFullNameEdit, "Иванова А. И.");
  QTest::mouseClick(E.OkButton, Qt::LeftButton);
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = 'P000000001'"),
            "Иванова А. И.");
  EXPECT_EQ(Text("select Person_TNum from QZ_Person where Person_Id = 'P000000001'"), "77");
  EXPECT_TRUE(Recorder.Messages().empty());
}

TEST_P(PersonRegisterTest, OkOnAnEmployeeDeletedMeanwhileIsReportedAndStoresNothing) {
  MessageRecorder Recorder;
  MoveTo("P000000001");
  TQuizaPersonItemForm& C = OpenCard();
  C.PersonFullNameEdit->clear();
  staff_test::Type(C.PersonFullNameEdit, "Иванова А.");
  // The card holds two changes, a new name and a new code. The employee row is then deleted
  // outside while its access row stays.
  QTest::mouseClick(C.PersonAuthNewCodeButton, Qt::LeftButton);
  // The external register drops the employee; the access row is still there.
  Exec("delete from QZ_Person where Person_Id = 'P000000001'");
  // OK fails on the employee row. The message names the deletion, and both the new code and its
  // notice are absent afterwards, so they went back with the failed row.
  QTest::mouseClick(C.OkButton, Qt::LeftButton);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_NE(Recorder.Messages()[0].Text.find("удалена другим пользователем"), std::string::npos);
  // One transaction: the new code and its notice went back with the failed employee row.
  EXPECT_EQ(Code("P000000001"), "AAAA1111");
  EXPECT_EQ(Notices("P000000001"), 0);
  EXPECT_EQ(Count("select count(*) from QZ_Person where Person_Id = 'P000000001'"), 0);
  // The card stays open with the edit, for the user to cancel.
  EXPECT_TRUE(C.isVisible());
  EXPECT_TRUE(Module().IsPersonEditing());
  // The card stays open in edit until Close cancels it.
  QTest::mouseClick(C.CloseButton, Qt::LeftButton);
  EXPECT_FALSE(Module().IsPersonEditing());

  // Deleting an employee someone else deleted is reported too.
  Recorder.Messages().clear();
  MoveTo("P000000002");
  Exec("delete from QZ_Person where Person_Id = 'P000000002'");
  // The delete runs through the fixture's RunPersonEditStep. With the row already gone, the
  // failure ends as one message with the same text.
  RunPersonEditStep([this] { Module().PersonDelete(); });
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_NE(Recorder.Messages()[0].Text.find("удалена другим пользователем"), std::string::npos);
}

TEST_P(PersonRegisterTest, CardFieldsKeepToTheirColumnSizes) {
  MoveTo("P000000002");
  TQuizaPersonItemForm& C = OpenCard();
  // A pasted note longer than its column is cut to the column's 1,024 characters.
  const auto Paste = [](QPlainTextEdit* Memo, const QString& Text) {
    QApplication::clipboard()->setText(Text);
    QTest::keyClick(Memo, Qt::Key_V, Qt::ControlModifier);
  };
  // The memo gets focus before Ctrl+V so that the paste goes into it.
  QTest::mouseClick(C.PersonNotesMemo->viewport(), Qt::LeftButton);
  // Pasting 1100 characters into the empty notes keeps 1024.
  Paste(C.PersonNotesMemo, QString(1100, QChar(u'ж')));
  EXPECT_EQ(C.PersonNotesMemo->toPlainText().size(), 1024);
  // In the middle of a note, the cut takes the end of what came in and keeps what follows the
  // cursor; one undo gives the note back; a key typed at the limit changes nothing.
  const QString Note = QString::fromUtf8("начало конец");
  C.PersonNotesMemo->setPlainText(Note);
  QTest::mouseClick(C.PersonNotesMemo->viewport(), Qt::LeftButton);
  QTest::keyClick(C.PersonNotesMemo, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(C.PersonNotesMemo, Qt::Key_Right);
  }
  // Pasting after the 6th character of the 12-character note leaves room for 1024 − 12 = 1012 'x'.
  // The text stays at 1024, and " конец" follows them.
  Paste(C.PersonNotesMemo, QString(1100, QChar('x')));
  EXPECT_EQ(C.PersonNotesMemo->toPlainText(), QString::fromUtf8("начало") +
                                                  QString(1024 - Note.size(), QChar('x')) +
                                                  QString::fromUtf8(" конец"));
  QTest::keyClick(C.PersonNotesMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(C.PersonNotesMemo->toPlainText(), Note);
  // At exactly 1024 characters, a key typed at position 1 changes nothing and the cursor stays at
  // 1.
  C.PersonNotesMemo->setPlainText(QString(1023, QChar('a')) + "b");
  QTest::keyClick(C.PersonNotesMemo, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(C.PersonNotesMemo, Qt::Key_Right);
  QTest::keyClick(C.PersonNotesMemo, Qt::Key_Z);
  EXPECT_EQ(C.PersonNotesMemo->toPlainText(), QString(1023, QChar('a')) + "b");
  EXPECT_EQ(C.PersonNotesMemo->textCursor().position(), 1);
  // Page 3 holds the access notes, which also stop at 1024 characters.
  PageShown(C, 3);
  QTest::mouseClick(C.PersonAuthNotesMemo->viewport(), Qt::LeftButton);
  Paste(C.PersonAuthNotesMemo, QString(1030, QChar('n')));
  EXPECT_EQ(C.PersonAuthNotesMemo->toPlainText().size(), 1024);
  // The edits show their texts from the start: the typing goes on from the end.
  QTest::keyClick(C.PersonTNumEdit, Qt::Key_End);
  QTest::keyClicks(C.PersonTNumEdit, "123456789012345");
  QTest::keyClick(C.PersonEMailEdit, Qt::Key_End);
  QTest::keyClicks(C.PersonEMailEdit, QString(210, QChar('e')));
  QTest::mouseClick(C.OkButton, Qt::LeftButton);
  EXPECT_FALSE(Module().IsPersonEditing());
  EXPECT_EQ(Count("select count(*) from QZ_Person where Person_Id = 'P000000002' and "
                  "Person_Notes is not null and Person_TNum = '2123456789'"),
            1);
  EXPECT_EQ(Text("select PersonAuth_Notes from QZ_PersonAuth where Person_Id = 'P000000002'"),
            std::string(1024, 'n'));
  EXPECT_EQ(Text("select Person_EMail from QZ_Person where Person_Id = 'P000000002'"),
            std::string(200, 'e'));
  // These limits are read from the edits themselves: 250 for the name, 200 for the extra address
  // and 32 for the code.
  EXPECT_EQ(TQuizaEditLimit::LimitOf(C.PersonFullNameEdit), 250);
  EXPECT_EQ(TQuizaEditLimit::LimitOf(C.PersonAuthXEMailEdit), 200);
  EXPECT_EQ(TQuizaEditLimit::LimitOf(C.PersonAuthCodeEdit), 32);
}

TEST_P(PersonRegisterTest, BirthDateTakesTheFormsAUserTypesAndRefusesANonDate) {
  struct Case {
    const char* Typed;
    const char* Stored;
    const char* Shown;
  };
  // Each typed form is stored in ISO form and shown as dd.MM.yyyy. "03/04/1990" is read day first,
  // giving 3 April. The last case leaves 1980-05-17 stored for the checks that follow.
  for (const Case& K : {Case{"12.05.1980", "1980-05-12", "12.05.1980"},
                        Case{"1.2.1975", "1975-02-01", "01.02.1975"},
                        Case{"03/04/1990", "1990-04-03", "03.04.1990"},
                        Case{"1980-05-17", "1980-05-17", "17.05.1980"}}) {
    SCOPED_TRACE(K.Typed);
    MoveTo("P000000002");
    TQuizaPersonItemForm& C = OpenCard();
    C.PersonBDateEdit->selectAll();
    QTest::keyClicks(C.PersonBDateEdit, K.Typed);
    QTest::mouseClick(C.OkButton, Qt::LeftButton);
    EXPECT_EQ(
        Text("select Person_BDate from QZ_Person where Person_Id = 'P000000002'").substr(0, 10),
        K.Stored);
    CloseCard();
    TQuizaPersonItemForm& Again = OpenCard();
    EXPECT_EQ(Again.PersonBDateEdit->text().toStdString(), K.Shown);
    CloseCard();
  }
  // The list shows the date without a time of day.
  {
    TQuizaPersonGridForm& G = GridForm();
    MoveTo("P000000002");
    // The list's model row comes from the dataset's current record. The column's delegate, not the
    // raw value, gives the text shown without a time of day.
    const QModelIndex Cell = G.PersonGrid->model()->index(
        G.PersonGrid->DataSource()->ModelRow(Module().PersonGridDataSet.RecNo()), DateColumn());
    auto* Shown =
        dynamic_cast<QStyledItemDelegate*>(G.PersonGrid->itemDelegateForColumn(DateColumn()));
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->displayText(Cell.data(), QLocale()).toStdString(), "17.05.1980");
  }

  // "31.02.1980" is no real day, "12.05" has no year, and the third is a word. Each gives the
  // message "'<text>' - неверная дата" and leaves the record in edit with 1980-05-17 still stored.
  for (const char* Bad : {"31.02.1980", "12.05", "завтра"}) {
    SCOPED_TRACE(Bad);
    MessageRecorder Recorder;
    MoveTo("P000000002");
    TQuizaPersonItemForm& C = OpenCard();
    C.PersonBDateEdit->clear();
    staff_test::Type(C.PersonBDateEdit, Bad);
    // Another field changed meanwhile does not drop the text being typed.
    staff_test::Type(C.PersonTNumEdit, "9");
    EXPECT_EQ(C.PersonBDateEdit->text().toStdString(), Bad);
    QTest::mouseClick(C.OkButton, Qt::LeftButton);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Text, std::string("'") + Bad + "' - неверная дата");
    EXPECT_TRUE(Module().IsPersonEditing());
    EXPECT_EQ(
        Text("select Person_BDate from QZ_Person where Person_Id = 'P000000002'").substr(0, 10),
        "1980-05-17");
    QTest::mouseClick(C.CloseButton, Qt::LeftButton);
    CloseCard();
  }
}

TEST_P(PersonRegisterTest, BackspaceInTheListClearsALookupThatIsShownPostedAndAskedAbout) {
  MessageRecorder Recorder;
  TQuizaPersonGridForm& G = GridForm();
  // The list is resized and shown so that clicks land on real cell rectangles. The cells are found
  // by the employee's id and the column title.
  G.resize(785, 560);
  G.show();
  DataSetTableModel* M = G.PersonGrid->DataSource();
  auto CellAt = [&](const std::string& Id, const std::string& Title) {
    int Column = -1, IdColumn = -1;
    for (int C = 0; C < M->columnCount(); ++C) {
      if (M->ColumnTitle(C) == Title)
        Column = C;
      if (M->ColumnTitle(C) == "Код сотрудника")
        IdColumn = C;
    }
    for (int R = 0; R < M->rowCount(); ++R) {
      if (M->CellText(R, IdColumn) == Id)
        return M->index(R, Column);
    }
    return QModelIndex();
  };
  auto Click = [&](const QModelIndex& Cell) {
    G.PersonGrid->scrollTo(Cell);
    QTest::mouseClick(G.PersonGrid->viewport(), Qt::LeftButton, {},
                      G.PersonGrid->visualRect(Cell).center());
  };
  Click(CellAt("P000000001", "Отдел"));
  EXPECT_EQ(Module().PersonGridDataSet.AsString("PERSON_ID"), "P000000001");
  // Backspace on the "Отдел" cell clears the department key and puts the record in edit. The list
  // shows the cell empty before anything is posted.
  QTest::keyClick(G.PersonGrid, Qt::Key_Backspace);
  EXPECT_TRUE(Module().IsPersonEditing());
  EXPECT_EQ(Cell("P000000001", "Отдел"), "");
  // Another user renames the employee meanwhile; moving to another row posts the cleared key
  // alone.
  Exec("update QZ_Person set Person_FullName = 'Иванова-Петрова Анна' where Person_Id = ?",
       {"P000000001"});
  // Moving to another row posts the pending change. Only the department becomes NULL, while the
  // outside rename and the position are kept, and no message is shown.
  Click(CellAt("P000000002", "Фамилия имя отчество"));
  EXPECT_FALSE(Module().IsPersonEditing());
  EXPECT_EQ(Module().PersonGridDataSet.AsString("PERSON_ID"), "P000000002");
  EXPECT_EQ(G.PersonGrid->currentIndex().row(), CellAt("P000000002", "Отдел").row());
  EXPECT_EQ(Text("select Person_Dep from QZ_Person where Person_Id = 'P000000001'"), "<null>");
  EXPECT_EQ(Text("select Person_FullName from QZ_Person where Person_Id = 'P000000001'"),
            "Иванова-Петрова Анна");
  EXPECT_EQ(Text("select Person_WPos from QZ_Person where Person_Id = 'P000000001'"), "ENG");
  EXPECT_TRUE(Recorder.Messages().empty());

  // Closing the list with a cleared key pending asks, and "Да" stores it.
  Click(CellAt("P000000001", "Должность"));
  QTest::keyClick(G.PersonGrid, Qt::Key_Backspace);
  EXPECT_EQ(Cell("P000000001", "Должность"), "");
  // Closing with the cleared position pending shows one question. The recorder's answer lets the
  // close go on, and the NULL is stored.
  EXPECT_TRUE(G.close());
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "Сохранить изменения в записи сотрудника?");
  EXPECT_EQ(Text("select Person_WPos from QZ_Person where Person_Id = 'P000000001'"), "<null>");
  // Closing the list frees it, so Grid is set to nullptr to keep TearDown from deleting it again.
  Grid = nullptr;  // freed on close
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(PersonRegisterTest, EveryCommandOfTheListIsReachableAtTheDefaultSizeAndMaximised) {
  auto Form = std::make_unique<TQuizaMainForm>();
  Form->resize(785, 560);
  Form->show();
  // The list is opened from the main window at 785×560. All 12 command buttons must be visible and
  // fully inside the MDI area's viewport, both as opened and maximised.
  Form->PersonGridAction->trigger();
  ASSERT_NE(QuizaPersonGridForm, nullptr);
  TQuizaPersonGridForm* G = QuizaPersonGridForm;
  QMdiSubWindow* Sub = nullptr;
  for (QMdiSubWindow* W : Form->MainMDIArea->subWindowList()) {
    if (W->widget() == G)
      Sub = W;
  }
  ASSERT_NE(Sub, nullptr);
  auto Check = [&](const char* How) {
    SCOPED_TRACE(How);
    QCoreApplication::processEvents();
    const QRect Area = Form->MainMDIArea->viewport()->rect();
    for (QAbstractButton* B : std::initializer_list<QAbstractButton*>{
             G->NavFirstButton, G->NavPriorButton, G->NavNextButton, G->NavLastButton,
             G->GridRecPropertiesButton, G->GridRecInsertButton, G->GridRecDeleteButton,
             G->GridRecEditButton, G->GridRefreshButton, G->GridFilterButton, G->AccessGrantButton,
             G->AccessClearButton}) {
      const QRect Shown(B->mapTo(Form->MainMDIArea->viewport(), QPoint(0, 0)), B->size());
      EXPECT_TRUE(B->isVisible()) << B->toolTip().toStdString();
      EXPECT_TRUE(Area.contains(Shown))
          << B->text().toStdString() << " at " << Shown.x() << "," << Shown.y() << " "
          << Shown.width() << "x" << Shown.height() << " in " << Area.width() << "x"
          << Area.height();
      // A button narrower than its minimum size hint would cut its text, so each width is checked
      // against it.
      EXPECT_GE(B->width(), B->minimumSizeHint().width()) << B->text().toStdString();
    }
  };
  Check("as opened");
  Sub->showMaximized();
  Check("maximised");
  Form->MainMDIArea->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Form.reset();
  // The grid was freed with its sub-window, so Grid is cleared before TearDown runs.
  Grid = nullptr;
}

TEST_P(PersonRegisterTest, ListColumnsHaveTheirWidthsAndWholeTitles) {
  TQuizaPersonGridForm& G = GridForm();
  G.show();
  DataSetTableModel* M = G.PersonGrid->DataSource();
  const QFontMetrics Cells(G.PersonGrid->font());
  const QFontMetrics Titles(G.PersonGrid->horizontalHeader()->font());
  // Widths are counted in average character widths of the cell font. Every visible column must
  // also be wider than its title in the header's font.
  const std::pair<const char*, int> Widths[] = {
      {"Таб.N", 5}, {"Фамилия имя отчество", 40}, {"Отдел", 25},  {"Должность", 25},
      {"Пол", 10},  {"Образование", 30},          {"Статус", 30}, {"Email (основной адрес)", 30}};
  for (const auto& [Title, Chars] : Widths) {
    SCOPED_TRACE(Title);
    int Column = -1;
    for (int C = 0; C < M->columnCount(); ++C) {
      if (M->ColumnTitle(C) == Title)
        Column = C;
    }
    ASSERT_GE(Column, 0);
    EXPECT_GE(G.PersonGrid->columnWidth(Column), Chars * Cells.averageCharWidth());
  }
  for (int C = 0; C < M->columnCount(); ++C) {
    if (!G.PersonGrid->isColumnHidden(C)) {
      EXPECT_GT(G.PersonGrid->columnWidth(C),
                Titles.horizontalAdvance(QString::fromStdString(M->ColumnTitle(C))))
          << M->ColumnTitle(C);
    }
  }
  // Refreshing keeps them.
  QTest::mouseClick(G.GridRefreshButton, Qt::LeftButton);
  EXPECT_GE(G.PersonGrid->columnWidth(1), 40 * Cells.averageCharWidth());
}

TEST_P(PersonRegisterTest, CardResultsShowPercentAndBarAndHaveNavigators) {
  Exec(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) values "
      "('P000000001', 'T1', 1, '2026-03-01 10:00:00', 60)");
  Exec(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) values "
      "('P000000001', 'T1', 2, '2026-03-02 10:00:00', 70)");
  // Two runs of T1 score 5 and 6 on a 0–6 scale. Their percentages are 5/6 ≈ 83% and 6/6 = 100%,
  // and the "Результат" column draws a bar of "■".
  Exec(
      "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
      "ActRating_MinValue, ActRating_MaxValue) values ('P000000001', 'T1', 1, 'R1', 5, 0, 6)");
  Exec(
      "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
      "ActRating_MinValue, ActRating_MaxValue) values ('P000000001', 'T1', 2, 'R1', 6, 0, 6)");
  MoveTo("P000000001");
  TQuizaPersonItemForm& C = OpenCard();
  PageShown(C, 1);
  TDBGrid* G = C.PersonActDetGrid;
  ASSERT_EQ(G->model()->rowCount(), 2);
  DataSetTableModel* M = G->DataSource();
  int Percent = -1, Bar = -1;
  for (int Col = 0; Col < M->columnCount(); ++Col) {
    if (M->ColumnTitle(Col) == "%")
      Percent = Col;
    if (M->ColumnTitle(Col) == "Результат")
      Bar = Col;
  }
  ASSERT_GE(Percent, 0);
  ASSERT_GE(Bar, 0);
  std::set<std::string> Shown;
  for (int R = 0; R < 2; ++R) {
    auto* D = dynamic_cast<QStyledItemDelegate*>(G->itemDelegateForColumn(Percent));
    ASSERT_NE(D, nullptr);
    Shown.insert(D->displayText(M->index(R, Percent).data(), QLocale()).toStdString());
    EXPECT_NE(M->CellText(R, Bar).find("■"), std::string::npos);
  }
  EXPECT_EQ(Shown, (std::set<std::string>{"83%", "100%"}));
  EXPECT_GT(G->columnWidth(Bar), 0);

  // The result grid's navigator walks its rows; refresh reads them again.
  ASSERT_EQ(C.PersonActDetNavigatorButtons.size(), 5u);
  // Button 3 takes the result grid to row 1 and button 1 back to row 0. Button 4 reads again, so
  // after the second run's result is deleted one row is left.
  QTest::mouseClick(C.PersonActDetNavigatorButtons[3], Qt::LeftButton);
  EXPECT_EQ(G->currentIndex().row(), 1);
  QTest::mouseClick(C.PersonActDetNavigatorButtons[1], Qt::LeftButton);
  EXPECT_EQ(G->currentIndex().row(), 0);
  Exec("delete from QZ_ActResult where Act_Id = 2");
  QTest::mouseClick(C.PersonActDetNavigatorButtons[4], Qt::LeftButton);
  EXPECT_EQ(G->model()->rowCount(), 1);
  EXPECT_EQ(C.PersonPlanWaitNavigatorButtons.size(), 5u);
}

TEST_P(PersonRegisterTest, EveryCommandOfTheCardIsReachableOnTheScreen) {
  MoveTo("P000000001");
  TQuizaPersonItemForm& C = OpenCard();
  QCoreApplication::processEvents();
  // The card must fit in 785×560. Its code buttons, Close and navigator buttons must lie within it
  // at no less than their size hints.
  EXPECT_LE(C.width(), 785);
  EXPECT_LE(C.height(), 560);
  std::vector<QAbstractButton*> Buttons = {C.PersonAuthMakeCodeButton, C.PersonAuthClearCodeButton,
                                           C.PersonAuthNewCodeButton, C.CloseButton};
  for (QToolButton* B : C.NavigatorButtons)
    Buttons.push_back(B);
  for (QAbstractButton* B : Buttons) {
    const QRect Shown(B->mapTo(&C, QPoint(0, 0)), B->size());
    EXPECT_TRUE(C.rect().contains(Shown)) << B->toolTip().toStdString();
    EXPECT_GE(B->width(), B->minimumSizeHint().width()) << B->text().toStdString();
  }
}

// The register as another system filled it (the company the result windows' tests share): the
// name whose bytes are no UTF-8 shows each bad byte as "?", and a grade that is a text names no
// grade.
TEST_P(PersonRegisterTest, NamesAndGradesOfAnotherSystemShowByOneRule) {
  using backoffice_test::OtherSystemCompany;
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  // OtherSystemCompany adds employees to "HR". The name expected for X1 depends on the engine, and
  // the grades of X4, X5, X6 and X8 name nothing.
  OtherSystemCompany::Add(Conn(), SQLite, "HR");
  TQuizaPersonGridForm& G = GridForm();
  G.resize(1000, 700);
  G.show();
  EXPECT_EQ(Cell("X1", "Фамилия имя отчество"), OtherSystemCompany::NameShown(SQLite));
  for (const char* Id : {"X4", "X5", "X6", "X8"})
    EXPECT_EQ(Cell(Id, "Образование"), "") << Id;
}

// The shapes another system may leave in the grade column (blanks, a sign, an exponent, a fraction,
// leading zeros, a hexadecimal text, 'inf', an empty and a long text) and names with a line break,
// a tab and one name twice: a grade names its grade when, and only when, the sort and the number
// filter take it for that number; the register reads each as the result list does.
TEST_P(PersonRegisterTest, AGradeOfAnotherSystemNamesItsGradeByTheRuleOfSortAndFilter) {
  using backoffice_test::OtherSystemCompany;
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  OtherSystemCompany::Add(Conn(), SQLite, "HR");
  OtherSystemCompany::AddMore(Conn(), SQLite, "HR", "", "");
  TQuizaPersonGridForm& G = GridForm();
  G.resize(1000, 700);
  G.show();
  QCoreApplication::processEvents();
  platform::db::Dataset& D = *G.PersonGrid->DataSet();
  const std::size_t Grade = D.FieldIndex("PERSON_GRADE");
  const std::size_t Id = D.FieldIndex("PERSON_ID");
  for (std::size_t K = 0; K < OtherSystemCompany::MoreValues().size(); ++K) {
    const std::string& Stored = OtherSystemCompany::MoreValues()[K];
    // In the register, a grade is named "Учёная степень" only when ReadAs gives "5|number" for the
    // stored value.
    if (Stored == "3.5")
      continue;  // a real: stored as a number, its text '3.5' no whole number
    const std::string Person = "Y" + std::to_string(K + 1);
    SCOPED_TRACE(Person + " '" + Stored.substr(0, 20) + "'");
    const std::string Read = OtherSystemCompany::ReadAs(SQLite, Stored);
    EXPECT_EQ(Cell(Person, "Образование"), Read == "5|number" ? "Учёная степень" : "");
    EXPECT_EQ(Cell(Person, "Фамилия имя отчество"), OtherSystemCompany::MoreNames()[K]);
    for (std::size_t Row = 0; Row < D.RecordCount(); ++Row)
      if (D.ValueAt(Row, Id).AsString() == Person) {
        const platform::db::Value& V = D.ValueAt(Row, Grade);
        // A non-text value counts as a number. A text counts only if NumberInText reads it as an
        // integer, and that must match the "|number" ending ReadAs gives.
        const bool Number = !V.IsText() || platform::db::NumberInText(
                                               platform::db::FieldType::Integer, *V.TextIf());
        EXPECT_EQ(Number, Read.ends_with("|number"));
      }
  }
  // The number filter keeps the employees whose grade names "Учёная степень", and no other.
  D.SetFilter("PERSON_GRADE = 5");
  D.SetFiltered(true);
  QCoreApplication::processEvents();
  DataSetTableModel* M = G.PersonGrid->DataSource();
  for (int R = 0; R < M->rowCount(); ++R)
    EXPECT_EQ(D.ValueAt(M->DataSetRow(R), D.FieldIndex("PERSONGRADE_NAME_L")).AsString(),
              "Учёная степень")
        << D.ValueAt(M->DataSetRow(R), Id).AsString();
  D.SetFiltered(false);
}

// The card of an employee whose grade another system left as a text shows the grade the register
// names for it: "005" is grade 5 in both, " 5" and "abc" no grade in either.
TEST_P(PersonRegisterTest, AGradeOfAnotherSystemShowsOnTheCardAsInTheRegister) {
  using backoffice_test::OtherSystemCompany;
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  OtherSystemCompany::Add(Conn(), SQLite, "HR");
  OtherSystemCompany::AddMore(Conn(), SQLite, "HR", "", "");
  TQuizaPersonGridForm& G = GridForm();
  G.show();
  QCoreApplication::processEvents();
  for (std::size_t K = 0; K < OtherSystemCompany::MoreValues().size(); ++K) {
    const std::string Person = "Y" + std::to_string(K + 1);
    SCOPED_TRACE(Person + " '" + OtherSystemCompany::MoreValues()[K].substr(0, 20) + "'");
    const std::string Named = Cell(Person, "Образование");
    MoveTo(Person);
    TQuizaPersonItemForm& C = OpenCard();
    QCoreApplication::processEvents();
    // The combo shows "[5] " followed by the grade's name when the list names one, and "<Значение
    // не определено>" when it does not.
    EXPECT_EQ(C.PersonGradeCombo->currentText().toStdString(),
              Named.empty() ? "<Значение не определено>" : "[5] " + Named);
    CloseCard();
  }
  // Only shown: the card, closed unchanged, wrote nothing.
  if (!SQLite) {
    // The stored text is checked on the other engine only. There Y11 still holds "005" after the
    // card was opened and closed.
    EXPECT_EQ(Text("select Person_Grade from QZ_Person where Person_Id = ?", {"Y11"}), "005");
  }
}

// The signal's handling is set once a program and stays: the register that a signal ends runs as
// a program of its own, one per case, started by the test below. Case "unasked": an edit pending;
// case "asked": an edit pending and the save question standing (the user closed the list);
// case "dialog": an edit pending and a file dialog of the list's standing.
constexpr const char* kSignalCase = "QUIZA_TEST_REGISTER_SIGNAL_CASE";

TEST_P(PersonRegisterTest, ASignalEndsTheRegister) {
  const char* Case = ::getenv(kSignalCase);
  // Without the variable the test is skipped. It runs only as a child process started by the next
  // test, one process per case.
  if (Case == nullptr)
    GTEST_SKIP() << "run by ASignalDropsAnEditUnaskedAndStoresNothing";
  // Real Qt message boxes are put in place so that a question can stand modally. The earlier
  // messages object is restored at the end.
  const auto Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  // A QPointer is used because the signal may free the list. It turns null when that happens.
  QPointer<TQuizaPersonGridForm> G = &GridForm();
  G->resize(785, 560);
  G->show();
  platform::CloseOnTerminationSignals(G);
  DataSetTableModel* M = G->PersonGrid->DataSource();
  int Column = -1;
  for (int C = 0; C < M->columnCount(); ++C)
    if (M->ColumnTitle(C) == "Должность")
      Column = C;
  ASSERT_GE(Column, 0);
  // Clicking the cell that shows "Инженер" puts P000000001 current. Backspace then clears its
  // position and opens the edit.
  for (int R = 0; R < M->rowCount(); ++R)
    if (M->CellText(R, Column) == "Инженер") {
      G->PersonGrid->scrollTo(M->index(R, Column));
      QTest::mouseClick(G->PersonGrid->viewport(), Qt::LeftButton, {},
                        G->PersonGrid->visualRect(M->index(R, Column)).center());
    }
  QTest::keyClick(G->PersonGrid, Qt::Key_Backspace);
  ASSERT_TRUE(Module().IsPersonEditing());
  bool Asked = false;
  if (std::string(Case) == "asked") {
    WhenFound([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
              [&Asked](QWidget*) {
                Asked = true;
                ::raise(SIGTERM);
              });
    // close() shows the save question and stays in its loop until the SIGTERM raised from inside
    // it ends the run.
    G->close();  // the question's own loop, until the signal ends it
    EXPECT_TRUE(Asked);
  } else if (std::string(Case) == "dialog") {
    WhenFound([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
              [&Asked](QWidget*) {
                Asked = true;
                ::raise(SIGTERM);
              });
    // A dialog of the list's own on the stack, as the export's file dialog is: the list must not
    // be freed under it while its loop runs.
    QFileDialog Dialog(G);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is parented to the list. The signal must reject it before the list goes, so exec
    // returns Rejected.
    EXPECT_EQ(Dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(Asked);
  } else {
    ::raise(SIGTERM);
  }
  // The test waits up to 20 s for the list to be freed or hidden. No modal may be left, the edit
  // must be dropped, and the position must still be "ENG".
  EXPECT_TRUE(QTest::qWaitFor([&] { return !G || !G->isVisible(); }, 20000));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(Module().IsPersonEditing());
  EXPECT_EQ(Text("select Person_WPos from QZ_Person where Person_Id = 'P000000001'"), "ENG");
  // G is null if the list was freed, so TearDown then deletes nothing.
  Grid = G;  // freed on close
  platform::SetMessages(Previous);
}

// SIGTERM (logout) while the register holds an edit: nobody can answer a question then, so the
// list closes without one, and the edit is dropped, not stored: a half-done edit never reaches
// the database unasked. A question already standing ends unanswered, as its "Отмена", and the
// list closes all the same; a dialog of the list's standing is rejected before the list goes.
TEST_P(PersonRegisterTest, ASignalDropsAnEditUnaskedAndStoresNothing) {
  if (::getenv(kSignalCase) != nullptr)
    GTEST_SKIP() << "the program of one case";
  // The filter names this engine's instance of ASignalEndsTheRegister. Each of the three cases
  // runs test_backoffice_staff with the variable set to that case, and 24 seconds is passed with
  // them.
  const std::string Filter =
      std::string("--gtest_filter=Db/PersonRegisterTest.ASignalEndsTheRegister/") +
      (GetParam() == quiza_test::DbEngine::SQLite ? "SQLite" : "PostgreSQL");
  backoffice_test::RunCasesSideBySide(kSignalCase, "test_backoffice_staff", Filter,
                                      {"unasked", "asked", "dialog"}, std::chrono::seconds(24));
}

// The suite runs once for each engine from AllDbEngines, with names from DbEngineParamName. The
// child's filter ends in "SQLite" or "PostgreSQL" to match these names.
INSTANTIATE_TEST_SUITE_P(Db, PersonRegisterTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
