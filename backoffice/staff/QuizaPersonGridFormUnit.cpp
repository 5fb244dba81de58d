/*
 * Shows the employee list over QuizaPersonDataModule's PersonGridDataSet as a child window: two
 * rows of commands, a sortable and filterable grid, and a three-panel status bar. Every command
 * that moves or changes the dataset runs inside RunPersonEditStep, and the card
 * (TQuizaPersonItemForm) is opened for properties, insert and edit. A handler registered with the
 * data module re-enables the record buttons and moves the grid highlight to the dataset's cursor
 * after each data change. Closing with a person or access edit pending goes through CloseQuery,
 * and the destructor unregisters the handler and clears the global QuizaPersonGridForm pointer
 * when it points here.
 */
#include "backoffice/staff/QuizaPersonGridFormUnit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaUserDate.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonItemFormUnit.h"
#include "backoffice/staff/QuizaRegisterGrid.h"
#include "backoffice/staff/QuizaRegisterRecordButtons.h"
#include "core/QuizaKeyGen.h"
#include "lib/widgets/NovixDBGridADODataSetSorter.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "platform/base/Messages.h"
#include "platform/db/DbError.h"
#include "platform/ui/TerminationSignals.h"

// The destructor resets this pointer, but only when it still points at the form being destroyed.
TQuizaPersonGridForm* QuizaPersonGridForm = nullptr;

// The question a navigator asks before deleting the current record.
const char* const QuizaDeleteRecordQuestion = "Удалить запись?";
// Asked when the list closes while an employee is being edited.
const char* const QuizaPersonSaveChangesQuestion = "Сохранить изменения в записи сотрудника?";

namespace {

// The button is parented to Parent, so Qt owns and frees it; the caller keeps the returned pointer
// to connect its click.
QToolButton* NavButton(QWidget* Parent, QLayout* Layout, const char* Text, const char* Hint) {
  auto* B = new QToolButton(Parent);
  B->setText(QString::fromUtf8(Text));
  B->setToolTip(QString::fromUtf8(Hint));
  Layout->addWidget(B);
  return B;
}

// With the default empty Hint no tooltip is set; the test reads just the first character.
QPushButton* BarButton(QWidget* Parent, QLayout* Layout, const char* Text, const char* Hint = "") {
  auto* B = new QPushButton(QString::fromUtf8(Text), Parent);
  if (*Hint != 0) {
    B->setToolTip(QString::fromUtf8(Hint));
  }
  Layout->addWidget(B);
  return B;
}

// Shows a date column as dates, without a time of day.
class UserDateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The locale is ignored: the cell's value is read as text, wrapped in a db Value and formatted
  // by UserDateText.
  QString displayText(const QVariant& Value, const QLocale&) const override {
    return QString::fromStdString(
        UserDateText(platform::db::Value(Value.toString().toStdString())));
  }
};

}  // namespace

// The data module is read from the global QuizaPersonDataModule once, here; if it is null, a
// DbError is thrown before any widget is built.
TQuizaPersonGridForm::TQuizaPersonGridForm(QWidget* Owner)
    : QWidget(Owner), DataModule(QuizaPersonDataModule) {
  if (DataModule == nullptr) {
    throw platform::db::DbError("Не создан модуль данных сотрудников");
  }
  // An accepted close deletes the widget, so the destructor runs and the data-change handler is
  // removed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Список сотрудников"));
  // Fits the work area of the main window at its design size (785 x 560 with the navigation
  // panel shown); the commands sit in two rows so that none falls off a narrow window.
  resize(600, 400);
  auto* Main = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout();
  auto* Bar2 = new QHBoxLayout();
  Main->addLayout(Bar);
  Main->addLayout(Bar2);
  // The first row holds record moves and record commands; the second row holds refresh, filter and
  // the two access buttons.
  NavFirstButton = NavButton(this, Bar, "|<", "Первая запись");
  NavPriorButton = NavButton(this, Bar, "<", "Предыдущая запись");
  NavNextButton = NavButton(this, Bar, ">", "Следующая запись");
  NavLastButton = NavButton(this, Bar, ">|", "Последняя запись");
  GridRecPropertiesButton =
      BarButton(this, Bar, "Свойства", "Свойства записи\n(Полная карточка сотрудника)");
  GridRecInsertButton = BarButton(this, Bar, "Добавить");
  GridRecDeleteButton = BarButton(this, Bar, "Удалить");
  GridRecEditButton = BarButton(this, Bar, "Изменить");
  Bar->addStretch();
  GridRefreshButton = BarButton(this, Bar2, "Обновить");
  GridFilterButton = BarButton(this, Bar2, "Фильтр...");
  AccessGrantButton =
      BarButton(this, Bar2, "Д+", "Предоставить сотруднику доступ к системе тестирования");
  AccessClearButton =
      BarButton(this, Bar2, "Д-", "Заблокировать доступ сотрудника к системе тестирования");
  Bar2->addStretch();

  PersonGridGroupBox = new QGroupBox(QString::fromUtf8(" Перечень сотрудников "), this);
  auto* GroupLayout = new QVBoxLayout(PersonGridGroupBox);
  PersonGrid = new TQuizaRegisterGrid(PersonGridGroupBox);
  // Editing in place is off: changes go through the card, the access buttons and the Backspace
  // handler.
  PersonGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PersonGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  PersonGrid->SetDataSet(&DataModule->PersonGridDataSet);
  GroupLayout->addWidget(PersonGrid);
  Main->addWidget(PersonGridGroupBox, 1);

  PersonGridStatusBar = new QStatusBar(this);
  // Panel 0 keeps a fixed caption, panel 1 gets the sort message (the sorter is given index 1 and
  // a refresh clears it), and panel 2 gets the filter mark.
  const int Widths[3] = {200, 250, 50};
  for (int I = 0; I < 3; ++I) {
    PersonGridStatusPanels[I] = new QLabel(PersonGridStatusBar);
    PersonGridStatusPanels[I]->setMinimumWidth(Widths[I]);
    PersonGridStatusBar->addWidget(PersonGridStatusPanels[I]);
  }
  PersonGridStatusPanels[0]->setText(QString::fromUtf8("Таблица сотрудников"));
  Main->addWidget(PersonGridStatusBar);
  // These labels stay hidden; only their texts are used, by the sorter and by the filter mark.
  MessSortedByLabel = new QLabel(QString::fromUtf8("Сортировка по:"), this);
  MessSortedByLabel->hide();
  MessStatusFilterOnLabel = new QLabel(QString::fromUtf8("Отфильтровано"), this);
  MessStatusFilterOnLabel->hide();

  // The key column cannot be edited even if editing were enabled.
  NovixDBGridSetFieldColumnReadyOnlyFlag(PersonGrid, "PERSON_ID", true);
  // Every grid column bound to PERSON_BDATE gets the date delegate; a column with no field gives
  // an empty index and is skipped.
  for (int C = 0; C < PersonGrid->DataSource()->columnCount(); ++C) {
    const auto Field = PersonGrid->DataSource()->ColumnFieldIndex(C);
    if (Field && DataModule->PersonGridDataSet.fields()[*Field].name == "PERSON_BDATE") {
      PersonGrid->setItemDelegateForColumn(C, new UserDateDelegate(PersonGrid));
    }
  }
  PersonGrid->OnTitleBtnClick = [this](int Column, const platform::db::FieldDef*) {
    PersonGridTitleClick(Column);
  };
  PersonGrid->OnKeyDown = [this](QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) {
    PersonGridKeyDown(Sender, Key, Shift);
  };
  connect(PersonGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) {
            // The row the user went to: an edited row is posted on the way (the register grid
            // keeps the dataset's cursor while a record is being edited).
            std::size_t Row = DataModule->PersonGridDataSet.RecNo();
            // An invalid index, or a row past the model's end, keeps the dataset's own RecNo as
            // the target.
            if (Current.isValid() && Current.row() < PersonGrid->DataSource()->rowCount()) {
              Row = PersonGrid->DataSource()->DataSetRow(Current.row());
            }
            // The scroll runs as an edit step, so a pending edit is posted through the data module
            // before the cursor moves.
            RunPersonEditStep([this, Row] { DataModule->ScrollTo(Row); });
            // A post that failed keeps the edited row: the highlight goes back to it.
            FollowCursor();
          });

  connect(NavFirstButton, &QToolButton::clicked, this,
          [this] { RunPersonEditStep([this] { DataModule->First(); }); });
  connect(NavPriorButton, &QToolButton::clicked, this,
          [this] { RunPersonEditStep([this] { DataModule->Prior(); }); });
  connect(NavNextButton, &QToolButton::clicked, this,
          [this] { RunPersonEditStep([this] { DataModule->Next(); }); });
  connect(NavLastButton, &QToolButton::clicked, this,
          [this] { RunPersonEditStep([this] { DataModule->Last(); }); });
  connect(GridRecPropertiesButton, &QPushButton::clicked, this,
          [this] { GridRecPropertiesButtonClick(); });
  connect(GridRecInsertButton, &QPushButton::clicked, this, [this] { GridRecInsertButtonClick(); });
  connect(GridRecDeleteButton, &QPushButton::clicked, this, [this] { GridRecDeleteButtonClick(); });
  connect(GridRecEditButton, &QPushButton::clicked, this, [this] { GridRecEditButtonClick(); });
  connect(GridRefreshButton, &QPushButton::clicked, this, [this] { GridRefreshButtonClick(); });
  connect(GridFilterButton, &QPushButton::clicked, this, [this] { GridFilterButtonClick(); });
  connect(AccessGrantButton, &QPushButton::clicked, this, [this] { AccessGrantButtonClick(); });
  connect(AccessClearButton, &QPushButton::clicked, this, [this] { AccessClearButtonClick(); });

  // The returned id is kept for RemoveDataChangeHandler in the destructor.
  HandlerId_ = DataModule->AddDataChangeHandler([this] {
    PersonGridAuxEventsDataSourceDataChange();
    FollowCursor();
  });
  // Called once directly so the buttons match the starting data before any change arrives.
  PersonGridAuxEventsDataSourceDataChange();
}

TQuizaPersonGridForm::~TQuizaPersonGridForm() {
  // If the global module was replaced or cleared, the handler is not removed through the old
  // pointer.
  if (QuizaPersonDataModule == DataModule && DataModule != nullptr) {
    DataModule->RemoveDataChangeHandler(HandlerId_);
  }
  if (QuizaPersonGridForm == this) {
    QuizaPersonGridForm = nullptr;
  }
}

// Moves the grid highlight to the dataset's cursor. Example: RecNo 7 mapping to model row 3 while
// the highlight is on row 5 selects row 3 and keeps the current column.
void TQuizaPersonGridForm::FollowCursor() {
  const auto& D = DataModule->PersonGridDataSet;
  if (D.IsEmpty()) {
    return;
  }
  // A negative row means the record has no model row, and the highlight is left alone.
  const int Row = PersonGrid->DataSource()->ModelRow(D.RecNo());
  if (Row >= 0 && PersonGrid->currentIndex().row() != Row) {
    // With no current index the column is -1, so column 0 is used.
    const int Column = std::max(0, PersonGrid->currentIndex().column());
    PersonGrid->selectionModel()->setCurrentIndex(
        PersonGrid->DataSource()->index(Row, Column),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

// Acts only on Backspace, when the register is writable, the dataset has rows and the selected
// column is a lookup field.
void TQuizaPersonGridForm::PersonGridKeyDown(QObject* Sender, int& Key,
                                             Qt::KeyboardModifiers Shift) {
  if (Key != Qt::Key_Backspace || DataModule->PersonGridReadOnly ||
      DataModule->PersonGridDataSet.IsEmpty()) {
    return;
  }
  const auto Field = PersonGrid->SelectedFieldIndex();
  if (!Field ||
      DataModule->PersonGridDataSet.fields()[*Field].kind != platform::db::FieldKind::Lookup) {
    return;
  }
  // The edit starts through the data module, so the access copy and the kept values follow,
  // and the cleared key is shown at once.
  RunPersonEditStep([&] {
    DataModule->PersonEdit();
    ClearDBGridLookupKeyOnBackspace(Sender, Key, Shift);
    DataModule->PersonFieldsChanged();
  });
}

// Returns true when nothing is pending or the edit was dropped or stored; returns false for Cancel
// and when a Yes post leaves either edit open.
bool TQuizaPersonGridForm::CloseQuery() {
  if (!DataModule->IsPersonEditing() && !DataModule->IsAuthEditing()) {
    return true;
  }
  // Ended by a signal (logout): nobody can answer, and a half-done edit is not stored unasked.
  if (platform::TerminationSignalCame()) {
    RunPersonEditStep([this] { DataModule->PersonCancel(); });
    return true;
  }
  // Yes stores the edit, No drops it, and Cancel keeps the window open.
  const platform::MessageResult Answer =
      platform::ShowMessage(ApplicationTitle(), QuizaPersonSaveChangesQuestion,
                            platform::MessageKind::Question, platform::MessageButtons::YesNoCancel);
  // A signal while the question stood ends it unanswered: the edit is dropped all the same.
  if (platform::TerminationSignalCame()) {
    RunPersonEditStep([this] { DataModule->PersonCancel(); });
    return true;
  }
  if (Answer == platform::MessageResult::Cancel) {
    return false;
  }
  if (Answer == platform::MessageResult::Yes) {
    RunPersonEditStep([this] { DataModule->PersonPost(); });
    // A failed post keeps the window; the error was shown.
    return !DataModule->IsPersonEditing() && !DataModule->IsAuthEditing();
  }
  // Reached on No: the pending edit is cancelled and the window may close.
  RunPersonEditStep([this] { DataModule->PersonCancel(); });
  return true;
}

void TQuizaPersonGridForm::closeEvent(QCloseEvent* Event) {
  // When CloseAgreed is set, the question is not asked again.
  if (!CloseAgreed && !CloseQuery()) {
    Event->ignore();
    return;
  }
  QWidget::closeEvent(Event);
}

// The card, insert, edit and delete buttons follow the read-only flag and whether the dataset has
// any row.
void TQuizaPersonGridForm::PersonGridAuxEventsDataSourceDataChange() {
  EnableRecordButtons(GridRecPropertiesButton, GridRecInsertButton, GridRecEditButton,
                      GridRecDeleteButton, DataModule->PersonGridReadOnly,
                      !DataModule->PersonGridDataSet.IsEmpty());
}

void TQuizaPersonGridForm::ShowPersonItemForm(bool CloseOnOk, bool CloseOnCancel) {
  // The card is modal; the flags say whether OK and Cancel also close it.
  ExecRegisterCard<TQuizaPersonItemForm>(CloseOnOk, CloseOnCancel, this);
}

void TQuizaPersonGridForm::GridRecPropertiesButtonClick() {
  // Both flags are false, so the card stays open after OK or Cancel and can browse on.
  ShowPersonItemForm(false, false);
}

void TQuizaPersonGridForm::GridRecInsertButtonClick() {
  if (DataModule->PersonGridReadOnly) {
    return;
  }
  // The card opens only if the insert actually left the module in edit state; a failed insert
  // shows no card.
  RunPersonEditStep([this] { DataModule->PersonInsert(); });
  if (DataModule->IsPersonEditing()) {
    ShowPersonItemForm(true, true);
  }
}

void TQuizaPersonGridForm::GridRecEditButtonClick() {
  if (DataModule->PersonGridReadOnly || DataModule->PersonGridDataSet.IsEmpty()) {
    return;
  }
  // As with insert, a failed edit start opens no card.
  RunPersonEditStep([this] { DataModule->PersonEdit(); });
  if (DataModule->IsPersonEditing()) {
    ShowPersonItemForm(true, true);
  }
}

void TQuizaPersonGridForm::GridRecDeleteButtonClick() {
  if (DataModule->PersonGridReadOnly || DataModule->PersonGridDataSet.IsEmpty()) {
    return;
  }
  // Any answer other than Yes keeps the record.
  if (platform::ShowMessage(ApplicationTitle(), QuizaDeleteRecordQuestion,
                            platform::MessageKind::Question,
                            platform::MessageButtons::YesNo) != platform::MessageResult::Yes) {
    return;
  }
  RunPersonEditStep([this] { DataModule->PersonDelete(); });
}

void TQuizaPersonGridForm::GridRefreshButtonClick() {
  // The window is disabled while the grid and lookups reload, so no command can start in between.
  setEnabled(false);
  RunPersonEditStep([this] {
    // The grid closes before the lookups, and only the grid is reopened here.
    DataModule->ClosePersonGrid();
    DataModule->CloseLookups();
    DataModule->OpenPersonGrid();
  });
  setEnabled(true);
  // The sort message in panel 1 is cleared after the reload.
  PersonGridStatusPanels[1]->clear();
}

void TQuizaPersonGridForm::UpdateFilterStatus() {
  // The filter label's text is the mark, shown on the group box and in panel 2.
  ShowDataSetFilterMark(DataModule->PersonGridDataSet,
                        MessStatusFilterOnLabel->text().toStdString(), this, PersonGridGroupBox,
                        PersonGridStatusPanels[2]);
}

void TQuizaPersonGridForm::GridFilterButtonClick() {
  // The mark is updated only when the dialog returns true.
  if (ShowDataSetFilterDialog(DataModule->PersonGridDataSet)) {
    UpdateFilterStatus();
  }
}

void TQuizaPersonGridForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Each time the window is shown, the filter mark is brought up to date.
  UpdateFilterStatus();
}

void TQuizaPersonGridForm::PersonGridTitleClick(int Column) {
  RunPersonEditStep([this, Column] {
    // A sorter is built for each click, writing its message into panel 1 with the hidden sort
    // label's text as prefix.
    NovixDBGridADODataSetSorterEventProcClass Sorter(
        PersonGrid, PersonGridStatusBar, 1, MessSortedByLabel->text().toUtf8().constData());
    Sorter.SortByColumn(Column);
  });
}

void TQuizaPersonGridForm::AccessGrantButtonClick() {
  AccessButtonClick(true);
}

void TQuizaPersonGridForm::AccessClearButtonClick() {
  AccessButtonClick(false);
}

// Grants access by setting a new code or clears it by emptying the code. Quick (no person or
// access edit pending) stores at once and moves to the next employee, so repeated clicks walk down
// the list.
void TQuizaPersonGridForm::AccessButtonClick(bool Grant) {
  RunPersonEditStep([this, Grant] {
    TQuizaPersonDataModule& M = *DataModule;
    if (M.PersonGridDataSet.IsEmpty()) {
      return;
    }
    // Quick is measured before the change, because SetAuthField may start an edit.
    const bool Quick = !M.IsAuthEditing() && !M.IsPersonEditing();
    // A code counts as present only when the access copy has a row and the code is neither null
    // nor empty.
    const bool HasCode = !M.PersonAuthMemDataSet.IsEmpty() &&
                         !M.PersonAuthMemDataSet.IsNull("PERSONAUTH_CODE") &&
                         !M.PersonAuthMemDataSet.AsString("PERSONAUTH_CODE").empty();
    // Only a change of state is written. Example: Grant with an empty code sets a new one; Grant
    // with a code already there writes nothing but, if Quick, still moves on.
    if (Grant != HasCode) {
      M.SetAuthField("PERSONAUTH_CODE", Grant ? MakePersonAuthCode() : std::string());
      if (M.IsPersonEditing()) {
        if (Quick) {
          // In quick mode the person edit that SetAuthField opened is posted at once.
          M.PersonPost();
        } else {
          // Shown until the user posts.
          M.PersonGridDataSet.Set("PERSONAUTH_FLAG_C", Grant ? "+" : "");
        }
      } else if (Quick) {
        // When only the access copy is editing, it is posted directly.
        M.AuthPost();
      }
    }
    if (Quick) {
      M.Next();
    }
  });
}
