/*
 * Shows one of two code-and-name staff registers (departments or work positions) as an MDI list
 * window, with a modal card for a single record. The register descriptor picks the table, the
 * columns and the captions. OpenGridDataSet copies the table into the in-memory GridDataSet, and
 * Insert, Edit, SetField, Post, Cancel and Delete change that dataset and write each row to the
 * database. Every change ends in Changed, which refreshes the record buttons, puts the grid on the
 * dataset's record and calls StateChangeHandlers. An open card registers itself there, and its
 * navigator and edits call the list window's methods rather than touching the dataset itself.
 */
#include "backoffice/staff/QuizaPersonCodeGridFormUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaKeyedWrite.h"
#include "backoffice/staff/QuizaRegisterGrid.h"
#include "backoffice/staff/QuizaRegisterRecordButtons.h"
#include "core/QuizaMainDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "lib/widgets/NovixDBGridADODataSetSorter.h"
#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "platform/base/Messages.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::FieldDef;
using platform::db::Query;
using platform::db::Value;

// Values follow the order of TQuizaPersonCodeRegister's fields: table, key column, key label,
// KeyRequired, name column, name label, the version-table option column, then captions and hints.
// With KeyRequired true, Post refuses an empty department code before anything reaches the
// database.
const TQuizaPersonCodeRegister QuizaPersonDepRegister = {
    "QZ_PDEP",
    "PERSON_DEP",
    "Код отдела",
    true,
    "PERSONDEP_NAME",
    "Наименование отдела",
    "A_Opt_EV_PDep_RO",
    "Справочник подразделений",
    " Справочник подразделений ",
    "Свойства записи\n(Полная карточка подразделения)",
    "Карточка подразделения (отдела)",
    " Карточка подразделения (отдела) ",
    "Код подразделения",
    "Наименование подразделения",
    " Быстрая навигация по списку подразделений "};

// KeyRequired is false here, so an empty position code is sent on as NULL (SetField stores empty
// text as NULL) and the database decides whether to accept it.
const TQuizaPersonCodeRegister QuizaPersonWPosRegister = {
    "QZ_PWPOS",
    "PERSON_WPOS",
    "Код должности",
    false,
    "PERSONWPOS_NAME",
    "Наименование должности",
    "A_Opt_EV_PWPos_RO",
    "Справочник должностей",
    " Справочник должностей ",
    "Свойства записи\n(Полная карточка должности)",
    "Карточка должности",
    " Карточка должности ",
    "Код должности",
    "Наименование должности",
    " Быстрая навигация по списку должностей "};

namespace {

// All literal texts of this file go through this UTF-8 conversion on their way into Qt widgets.
QString Q(const char* Text) {
  return QString::fromUtf8(Text);
}

// The dataset has exactly two fields, in the order OpenGridDataSet selects them: index 0 is the
// key and index 1 the name, which TextAt callers, Post and Delete rely on. Their size of 100
// matches the 100-character limit the card puts on its edits. The key may be NULL only when the
// register does not require it.
std::vector<FieldDef> RegisterFields(const TQuizaPersonCodeRegister& R) {
  FieldDef Key;
  Key.name = R.KeyField;
  Key.size = 100;
  Key.displayLabel = R.KeyLabel;
  Key.displayWidth = 25;
  Key.nullable = !R.KeyRequired;
  FieldDef Name;
  Name.name = R.NameField;
  Name.size = 100;
  Name.displayLabel = R.NameLabel;
  Name.displayWidth = 85;
  return {Key, Name};
}

// An empty dataset and a NULL field both give the empty text, so callers cannot tell them apart;
// Post relies on this to treat a NULL key as a missing one.
std::string TextAt(const Dataset& D, std::size_t Field) {
  if (D.IsEmpty() || D.Get(Field).IsNull()) {
    return {};
  }
  return D.Get(Field).AsString();
}

// The button is also added to List, so the card can later reach the list window's navigator
// buttons by their index.
QToolButton* AddNav(QWidget* Parent, QLayout* Layout, std::vector<QToolButton*>& List,
                    const char* Text, const char* Hint) {
  auto* B = new QToolButton(Parent);
  B->setText(Q(Text));
  B->setToolTip(Q(Hint));
  Layout->addWidget(B);
  List.push_back(B);
  return B;
}

}  // namespace

// Exceptions (database errors, Post's refusal) go to the application's handler and are not
// rethrown. A failed step therefore leaves the dataset as the throw left it, and callers such as
// the insert and edit buttons check IsEditing afterwards to see whether it worked.
void RunPersonCodeStep(const std::function<void()>& Step) {
  try {
    Step();
  } catch (...) {
    TQuizaApplication::HandleException(std::current_exception());
  }
}

TQuizaPersonCodeGridForm::TQuizaPersonCodeGridForm(const TQuizaPersonCodeRegister& R,
                                                   QWidget* Owner)
    : QWidget(Owner), Register(R), GridDataSet(RegisterFields(R)) {
  GridDataSet.SetName("GridDataSet");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(R.Caption));
  resize(648, 331);
  auto* Main = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout();
  Main->addLayout(Bar);
  const std::pair<const char*, const char*> Moves[] = {{"|<", "Первая запись"},
                                                       {"<", "Предыдущая запись"},
                                                       {">", "Следующая запись"},
                                                       {">|", "Последняя запись"}};
  // Step codes as MoveInView expects them, in the same order as Moves: -2 first, -1 prior, 1 next,
  // 2 last.
  const int Steps[] = {-2, -1, 1, 2};
  for (int I = 0; I < 4; ++I) {
    const int Step = Steps[I];
    // Step is captured by value, so each button keeps its own code. An error while posting a
    // pending edit before the move is shown and stops the move.
    connect(AddNav(this, Bar, GridNavigatorButtons, Moves[I].first, Moves[I].second),
            &QToolButton::clicked, this,
            [this, Step] { RunPersonCodeStep([this, Step] { MoveInView(Step); }); });
  }
  // An empty hint leaves the tooltip unset.
  auto Button = [this, Bar](const char* Text, const char* Hint = "") {
    auto* B = new QPushButton(Q(Text), this);
    if (*Hint != 0) {
      B->setToolTip(Q(Hint));
    }
    Bar->addWidget(B);
    return B;
  };
  GridRecPropertiesButton = Button("Свойства", R.PropertiesHint);
  GridRecInsertButton = Button("Добавить");
  GridRecDeleteButton = Button("Удалить");
  GridRecEditButton = Button("Изменить");
  GridRefreshButton = Button("Обновить");
  GridFilterButton = Button("Фильтр...");
  Bar->addStretch();

  GridGroupBox = new QGroupBox(Q(R.GroupCaption), this);
  auto* GroupLayout = new QVBoxLayout(GridGroupBox);
  Grid = new TQuizaRegisterGrid(GridGroupBox);
  Grid->setMinimumHeight(120);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->SetDataSet(&GridDataSet);
  GroupLayout->addWidget(Grid);
  Main->addWidget(GridGroupBox, 1);
  MainStatusBar = new QStatusBar(this);
  // Panel 0 holds the caption, panel 1 is the one the sorter is given (index 1) and is cleared
  // after a refresh, and panel 2 takes the filter mark.
  const int Widths[3] = {200, 250, 50};
  for (int I = 0; I < 3; ++I) {
    MainStatusPanels[I] = new QLabel(MainStatusBar);
    MainStatusPanels[I]->setMinimumWidth(Widths[I]);
    MainStatusBar->addWidget(MainStatusPanels[I]);
  }
  MainStatusPanels[0]->setText(Q(R.Caption));
  Main->addWidget(MainStatusBar);
  // Both labels stay hidden: only their texts are used, as the sorter's prefix and as the filter
  // mark.
  MessSortedByLabel = new QLabel(Q("Сортировка по:"), this);
  MessSortedByLabel->hide();
  MessStatusFilterOnLabel = new QLabel(Q("Отфильтровано"), this);
  MessStatusFilterOnLabel->hide();

  Grid->OnTitleBtnClick = [this](int Column, const FieldDef*) { GridTitleClick(Column); };
  // A change of the grid's current row only refreshes the record buttons here.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { GridDataSourceDataChange(); });
  connect(GridRecPropertiesButton, &QPushButton::clicked, this,
          [this] { GridRecPropertiesButtonClick(); });
  connect(GridRecInsertButton, &QPushButton::clicked, this, [this] { GridRecInsertButtonClick(); });
  connect(GridRecDeleteButton, &QPushButton::clicked, this, [this] { GridRecDeleteButtonClick(); });
  connect(GridRecEditButton, &QPushButton::clicked, this, [this] { GridRecEditButtonClick(); });
  connect(GridRefreshButton, &QPushButton::clicked, this, [this] { GridRefreshButtonClick(); });
  connect(GridFilterButton, &QPushButton::clicked, this, [this] { GridFilterButtonClick(); });

  // ReadOnly starts false, so the check always runs. When the version table has the register's
  // option column, Insert, Edit, SetField and Delete return at once, and the card opens with
  // read-only edits.
  if (!ReadOnly && HasBaseVersInfoColumn(R.ReadOnlyOption)) {
    ReadOnly = true;
  }
  // The table is read last, so that Changed finds the grid and the buttons already built. A
  // missing connection throws here, which fails the construction.
  OpenGridDataSet();
}

TQuizaPersonCodeGridForm::~TQuizaPersonCodeGridForm() = default;

// The rows are copied one by one into the existing GridDataSet instead of replacing it, so the
// grid bound to it stays bound. For example, 3 table rows give 3 appended rows, with the cursor on
// the first.
void TQuizaPersonCodeGridForm::OpenGridDataSet() {
  if (QuizaMainDataModule == nullptr) {
    throw platform::db::DbError("Нет подключения к базе данных");
  }
  Query Rows(QuizaMainDataModule->MainConnection, std::string("select ") + Register.KeyField +
                                                      ", " + Register.NameField + " from " +
                                                      Register.TableName);
  const Dataset Source = Rows.Open();
  GridDataSet.Clear();
  for (std::size_t R = 0; R < Source.RecordCount(); ++R) {
    GridDataSet.AppendRow({Source.ValueAt(R, 0), Source.ValueAt(R, 1)});
  }
  GridDataSet.First();
  GridDataSet.NotifyChanged();
  Changed();
}

// A pending edit is cancelled first, so the dataset is cleared in browse state and nothing is
// written.
void TQuizaPersonCodeGridForm::CloseGridDataSet() {
  if (IsEditing()) {
    Cancel();
  }
  GridDataSet.Clear();
  Changed();
}

void TQuizaPersonCodeGridForm::Changed() {
  GridDataSourceDataChange();
  // The grid shows the dataset's current record.
  if (!GridDataSet.IsEmpty()) {
    // ModelRow maps the dataset's record number to the grid's row. A negative result (the record
    // is not shown) leaves the selection as it is; the current column is kept, or column 0 when
    // there is none.
    const int Row = Grid->DataSource()->ModelRow(GridDataSet.RecNo());
    if (Row >= 0 && Grid->currentIndex().row() != Row) {
      Grid->selectionModel()->setCurrentIndex(
          Grid->DataSource()->index(Row, std::max(0, Grid->currentIndex().column())),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  // The loop runs over a copy, so a handler may add or remove entries during the call without
  // breaking it; a closing card removes its own entry in its destructor.
  const auto Handlers = StateChangeHandlers;
  for (const auto& [Id, H] : Handlers) {
    (void)Id;
    H();
  }
}

// A pending edit is posted first. If Post throws, the cursor does not move. VisibleRowAfterStep
// returns nothing when there is no row to go to, for example in an empty view, and then nothing
// changes.
void TQuizaPersonCodeGridForm::MoveInView(int Step) {
  if (IsEditing()) {
    Post();
  }
  const auto Target = platform::db::VisibleRowAfterStep(GridDataSet, Step);
  if (!Target) {
    return;
  }
  GridDataSet.MoveTo(*Target);
  Changed();
}

// Clearing EditKey_ matters only for Edit. Post chooses insert from the dataset's Insert state.
void TQuizaPersonCodeGridForm::Insert() {
  if (ReadOnly) {
    return;
  }
  if (IsEditing()) {
    Post();
  }
  GridDataSet.Append();
  EditKey_.reset();
  Changed();
}

// The key is remembered as it is stored, so Post can find the row even after the key was changed.
// For example, editing code "10" to "11" runs the update with KEYVALUE "11" where the key equals
// OLDKEY "10".
void TQuizaPersonCodeGridForm::Edit() {
  if (ReadOnly || GridDataSet.IsEmpty() || IsEditing()) {
    return;
  }
  GridDataSet.Edit();
  EditKey_ = TextAt(GridDataSet, 0);
  Changed();
}

// This starts an edit when none is open. Empty text is stored as NULL, so clearing an edit box
// gives a NULL column rather than an empty string.
void TQuizaPersonCodeGridForm::SetField(const std::string& Name, const std::string& Text) {
  if (ReadOnly) {
    return;
  }
  if (!IsEditing()) {
    Edit();
  }
  GridDataSet.Set(Name, Text.empty() ? Value() : Value(Text));
  Changed();
}

// The dataset's state chooses the statement: Insert gives an insert, and Edit gives an update by
// the key the row had.
void TQuizaPersonCodeGridForm::Post() {
  if (!IsEditing()) {
    return;
  }
  const std::string Key = TextAt(GridDataSet, 0);
  if (Register.KeyRequired && Key.empty()) {
    throw std::runtime_error(std::string("Поле '") + Register.KeyLabel + "' должно иметь значение");
  }
  std::string Sql;
  if (GridDataSet.state() == DatasetState::Insert) {
    Sql = std::string("insert into ") + Register.TableName + " (" + Register.KeyField + ", " +
          Register.NameField + ") values (:KEYVALUE, :NAMEVALUE)";
  } else {
    Sql = std::string("update ") + Register.TableName + " set " + Register.KeyField +
          " = :KEYVALUE, " + Register.NameField + " = :NAMEVALUE where " + Register.KeyField +
          " = :OLDKEY";
  }
  // Updates go through ExecuteByKey with OLDKEY, and inserts through a plain Execute.
  Query Q(QuizaMainDataModule->MainConnection, Sql);
  Q.SetParam("KEYVALUE", GridDataSet.Get(0));
  Q.SetParam("NAMEVALUE", GridDataSet.Get(1));
  if (GridDataSet.state() == DatasetState::Edit) {
    Q.SetParam("OLDKEY", EditKey_.value_or(""));
    ExecuteByKey(Q);
  } else {
    Q.Execute();
  }
  // The dataset is posted only after the database accepted the row, so any throw above leaves the
  // record in its edit state with its values.
  GridDataSet.Post();
  EditKey_.reset();
  Changed();
}

void TQuizaPersonCodeGridForm::Cancel() {
  if (IsEditing()) {
    GridDataSet.Cancel();
  }
  EditKey_.reset();
  Changed();
}

// A pending edit is cancelled first, so Get(0) returns the key as stored, not an edited one. The
// database row is deleted before the dataset row; a failing delete throws and the list keeps the
// row.
void TQuizaPersonCodeGridForm::Delete() {
  if (ReadOnly || GridDataSet.IsEmpty()) {
    return;
  }
  if (IsEditing()) {
    Cancel();
  }
  Query Q(QuizaMainDataModule->MainConnection, std::string("delete from ") + Register.TableName +
                                                   " where " + Register.KeyField + " = :KEYVALUE");
  Q.SetParam("KEYVALUE", GridDataSet.Get(0));
  ExecuteByKey(Q);
  GridDataSet.Delete();
  Changed();
}

// The buttons follow two facts: ReadOnly, and whether the dataset has rows.
void TQuizaPersonCodeGridForm::GridDataSourceDataChange() {
  EnableRecordButtons(GridRecPropertiesButton, GridRecInsertButton, GridRecEditButton,
                      GridRecDeleteButton, ReadOnly, !GridDataSet.IsEmpty());
}

void TQuizaPersonCodeGridForm::ShowItemForm(bool CloseOnOk, bool CloseOnCancel) {
  ExecRegisterCard<TQuizaPersonCodeItemForm>(CloseOnOk, CloseOnCancel, this);
}

void TQuizaPersonCodeGridForm::GridRecPropertiesButtonClick() {
  ShowItemForm(false, false);
}

// The card opens only when Insert really started an edit. A read-only register, or a pending edit
// that failed to post, opens no card.
void TQuizaPersonCodeGridForm::GridRecInsertButtonClick() {
  RunPersonCodeStep([this] { Insert(); });
  if (IsEditing()) {
    ShowItemForm(true, true);
  }
}

// Same as insert: without an open edit (read-only, empty list, error) the card stays closed.
void TQuizaPersonCodeGridForm::GridRecEditButtonClick() {
  RunPersonCodeStep([this] { Edit(); });
  if (IsEditing()) {
    ShowItemForm(true, true);
  }
}

// The read-only and empty checks come before the question, so the user is not asked about a
// deletion that would do nothing.
void TQuizaPersonCodeGridForm::GridRecDeleteButtonClick() {
  if (ReadOnly || GridDataSet.IsEmpty()) {
    return;
  }
  if (platform::ShowMessage(ApplicationTitle(), "Удалить запись?", platform::MessageKind::Question,
                            platform::MessageButtons::YesNo) == platform::MessageResult::Yes) {
    RunPersonCodeStep([this] { Delete(); });
  }
}

// The window is disabled while the table is re-read, and enabled again even when the read failed,
// since RunPersonCodeStep swallows the error. Closing first drops any pending edit. Panel 1, the
// sorter's panel, is cleared afterwards.
void TQuizaPersonCodeGridForm::GridRefreshButtonClick() {
  setEnabled(false);
  RunPersonCodeStep([this] {
    CloseGridDataSet();
    OpenGridDataSet();
  });
  setEnabled(true);
  MainStatusPanels[1]->clear();
}

// The filter mark is updated only when the dialog reports that a filter was applied.
void TQuizaPersonCodeGridForm::GridFilterButtonClick() {
  if (!ShowDataSetFilterDialog(GridDataSet)) {
    return;
  }
  ShowDataSetFilterMark(GridDataSet, MessStatusFilterOnLabel->text().toStdString(), this,
                        GridGroupBox, MainStatusPanels[2]);
}

// A sorter is built for each click, over the grid and status panel 1, with the hidden label's text
// as its prefix.
void TQuizaPersonCodeGridForm::GridTitleClick(int Column) {
  RunPersonCodeStep([this, Column] {
    NovixDBGridADODataSetSorterEventProcClass Sorter(
        Grid, MainStatusBar, 1, MessSortedByLabel->text().toUtf8().constData());
    Sorter.SortByColumn(Column);
  });
}

// The card is bound to its list window's dataset. It shows the current record, edits it through
// SetField, and follows every change through a StateChangeHandlers entry.
TQuizaPersonCodeItemForm::TQuizaPersonCodeItemForm(TQuizaPersonCodeGridForm* Owner)
    : QDialog(Owner), GridForm(Owner) {
  const TQuizaPersonCodeRegister& R = Owner->Register;
  setWindowTitle(Q(R.CardCaption));
  resize(480, 180);
  auto* Main = new QVBoxLayout(this);
  ItemGroupBox = new QGroupBox(Q(R.CardGroupCaption), this);
  auto* Form = new QFormLayout(ItemGroupBox);
  ItemIdDBEdit = new QLineEdit(ItemGroupBox);
  // Both edits are limited to 100 characters, the size of the dataset's two fields.
  new TQuizaEditLimit(100, ItemIdDBEdit);
  ItemDescDBEdit = new QLineEdit(ItemGroupBox);
  new TQuizaEditLimit(100, ItemDescDBEdit);
  Form->addRow(Q(R.CardKeyLabel), ItemIdDBEdit);
  Form->addRow(Q(R.CardNameLabel), ItemDescDBEdit);
  Main->addWidget(ItemGroupBox);
  if (GridForm->ReadOnly) {
    ItemIdDBEdit->setReadOnly(true);
    ItemDescDBEdit->setReadOnly(true);
  }
  auto* Bar = new QHBoxLayout();
  Main->addLayout(Bar);
  NavigatorGroupBox = new QGroupBox(Q(R.CardNavigatorCaption), this);
  auto* Nav = new QHBoxLayout(NavigatorGroupBox);
  // The card's navigator drives the list window's own navigator and edit commands.
  TQuizaPersonCodeGridForm* G = GridForm;
  // Up to four buttons copy the list window's navigator buttons. A click clicks the original, so a
  // move from the card goes through MoveInView, including posting a pending edit.
  for (std::size_t I = 0; I < 4 && I < G->GridNavigatorButtons.size(); ++I) {
    QToolButton* Source = G->GridNavigatorButtons[I];
    auto* B = AddNav(this, Nav, NavigatorButtons, Source->text().toUtf8().constData(),
                     Source->toolTip().toUtf8().constData());
    connect(B, &QToolButton::clicked, Source, &QToolButton::click);
  }
  // The remaining buttons call the list window's methods through G, so the checks for read-only
  // and empty data, and the error box, are the same as for the list window.
  connect(AddNav(this, Nav, NavigatorButtons, "+", "Добавить запись"), &QToolButton::clicked, this,
          [G] { RunPersonCodeStep([G] { G->Insert(); }); });
  connect(AddNav(this, Nav, NavigatorButtons, "-", "Удалить запись"), &QToolButton::clicked, this,
          [G] {
            if (!G->ReadOnly && !G->GridDataSet.IsEmpty() &&
                platform::ShowMessage(
                    ApplicationTitle(), "Удалить запись?", platform::MessageKind::Question,
                    platform::MessageButtons::YesNo) == platform::MessageResult::Yes) {
              RunPersonCodeStep([G] { G->Delete(); });
            }
          });
  connect(AddNav(this, Nav, NavigatorButtons, "^", "Изменить запись"), &QToolButton::clicked, this,
          [G] { RunPersonCodeStep([G] { G->Edit(); }); });
  connect(AddNav(this, Nav, NavigatorButtons, "✓", "Сохранить изменения"), &QToolButton::clicked,
          this, [G] { RunPersonCodeStep([G] { G->Post(); }); });
  connect(AddNav(this, Nav, NavigatorButtons, "✗", "Отменить изменения"), &QToolButton::clicked,
          this, [G] { RunPersonCodeStep([G] { G->Cancel(); }); });
  Bar->addWidget(NavigatorGroupBox);
  Bar->addStretch();
  // OK stays hidden until an edit is open; GridAuxEventDataSourceStateChange shows it.
  OkButton = new QPushButton(Q("OK"), this);
  OkButton->hide();
  CloseButton = new QPushButton(Q("Закрыть"), this);
  Bar->addWidget(OkButton);
  Bar->addWidget(CloseButton);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkActionExecute(); });
  // During an edit the close button cancels the edit, closing the card only when CloseOnCancel is
  // set. Otherwise it closes the card.
  connect(CloseButton, &QPushButton::clicked, this, [this] {
    if (GridForm->IsEditing()) {
      CancelActionExecute();
    } else {
      reject();
    }
  });
  // textEdited fires only for the user's typing, not for setText, so Fill's updates do not feed
  // back into SetField.
  connect(ItemIdDBEdit, &QLineEdit::textEdited, this, [this](const QString& T) {
    RunPersonCodeStep(
        [this, T] { GridForm->SetField(GridForm->Register.KeyField, T.toStdString()); });
  });
  connect(ItemDescDBEdit, &QLineEdit::textEdited, this, [this](const QString& T) {
    RunPersonCodeStep(
        [this, T] { GridForm->SetField(GridForm->Register.NameField, T.toStdString()); });
  });
  // The counter is shared by all cards, so each card's id is unique for the program's run and its
  // destructor removes only its own handler.
  static int NextId = 1;
  HandlerId_ = NextId++;
  // The handler refills the edits and sets the buttons after every change of the list window,
  // whether it came from the card or from the list window.
  GridForm->StateChangeHandlers.emplace_back(HandlerId_, [this] {
    Fill();
    GridAuxEventDataSourceStateChange();
  });
  Fill();
  GridAuxEventDataSourceStateChange();
}

// Removing the entry by id keeps the list window's Changed from calling a card that no longer
// exists.
TQuizaPersonCodeItemForm::~TQuizaPersonCodeItemForm() {
  std::erase_if(GridForm->StateChangeHandlers,
                [this](const auto& H) { return H.first == HandlerId_; });
}

// setText runs only when the text differs, so the edit the user is typing in is not reset (the
// cursor jumps) after each SetField.
void TQuizaPersonCodeItemForm::Fill() {
  const std::string Key = TextAt(GridForm->GridDataSet, 0);
  const std::string Name = TextAt(GridForm->GridDataSet, 1);
  if (ItemIdDBEdit->text().toStdString() != Key) {
    ItemIdDBEdit->setText(QString::fromStdString(Key));
  }
  if (ItemDescDBEdit->text().toStdString() != Name) {
    ItemDescDBEdit->setText(QString::fromStdString(Name));
  }
}

// The navigator is disabled during an edit, so a move cannot post half-typed values. OK is shown
// and the close button turns into cancel.
void TQuizaPersonCodeItemForm::GridAuxEventDataSourceStateChange() {
  const bool Editing = GridForm->IsEditing();
  NavigatorGroupBox->setEnabled(!Editing);
  OkButton->setVisible(Editing);
  CloseButton->setText(Editing ? Q("Отмена") : Q("Закрыть"));
}

// The card closes only when the post succeeded (no edit left open) and CloseOnOk is set. A refused
// post keeps the card open with its values.
void TQuizaPersonCodeItemForm::OkActionExecute() {
  RunPersonCodeStep([this] { GridForm->Post(); });
  if (CloseOnOk && !GridForm->IsEditing()) {
    accept();
  }
}

void TQuizaPersonCodeItemForm::CancelActionExecute() {
  RunPersonCodeStep([this] { GridForm->Cancel(); });
  if (CloseOnCancel) {
    reject();
  }
}

// This runs before QDialog::done for OK, cancel, Esc and the window's close alike. An error while
// cancelling is shown, and the card still closes.
void TQuizaPersonCodeItemForm::done(int Result) {
  // Closing the card by any way drops a pending edit.
  if (GridForm->IsEditing()) {
    RunPersonCodeStep([this] { GridForm->Cancel(); });
  }
  QDialog::done(Result);
}
