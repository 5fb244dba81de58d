/*
 * The plan card dialog: the constructor builds a plan tab, four list tabs and a bottom bar, and
 * every command works on the plan module's current plan row and its detail datasets.
 * ShowCurrentPlan copies the row into the controls and reopens the detail grids when the shown
 * plan number changes, while PlanGridDataSetStateChange switches the card between browsing and
 * editing. Before a change that can alter the wait list (editing the row, or running an employee
 * or test chooser), the wait rows are copied into PlanWaitMemDataSet. Afterwards NewPlanWaitPairs
 * compares that copy with the fresh list, and the added pairs go to QueuePlanMails.
 * SnapshotActive, Filling and ShownPlanId hold the state these steps share.
 */
#include "backoffice/plans/QuizaPlanItemFormUnit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailQueue.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"
#include "backoffice/plans/QuizaPlanItemTestFormUnit.h"
#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "lib/NovixDataSetCopy.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "platform/base/Messages.h"
#include "platform/db/DatasetView.h"

using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::DateTime;
using platform::db::FieldDef;
using platform::db::FieldType;
using PairList = std::vector<std::pair<std::string, std::string>>;

namespace {

// Returns one (test id, employee id) pair of strings per row, in row order, read by row index. A
// dataset that lacks either field yields an empty list.
PairList ReadPairs(const Dataset& Rows) {
  PairList Pairs;
  const auto Test = Rows.FindField("TEST_ID");
  const auto Person = Rows.FindField("PERSON_ID");
  if (!Test || !Person)
    return Pairs;
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
    Pairs.emplace_back(Rows.ValueAt(Row, *Test).AsString(), Rows.ValueAt(Row, *Person).AsString());
  }
  return Pairs;
}

// The plan's current members into a chooser's selection. The rows are gathered aside and the
// selection takes them at once: its grid posts a row the moment it becomes current, which would
// cut a row-by-row copy short.
void CopyIntoSelection(Dataset& Selection, Dataset& Members) {
  // Rows starts with the selection's field definitions, so only the fields the chooser knows are
  // copied from Members.
  Dataset Rows(Selection.fields());
  AppendRecordsFromDataSet(&Rows, &Members);
  Rows.SetName(Selection.name());
  // The calculated-fields handler is cleared before the move, so the moved-in dataset has none.
  Rows.SetOnCalcFields(nullptr);
  Selection = std::move(Rows);
  // The selection is left on its first row, and its views are told that the data changed.
  Selection.First();
  Selection.NotifyChanged();
}

// The grid's columns: the fields in this order, titled by their labels.
void ShowFields(TDBGrid* Grid, std::initializer_list<const char*> Fields) {
  // Makes one column per field name, in the order given.
  std::vector<DBGridColumn> Columns;
  for (const char* Field : Fields)
    Columns.push_back({Field});
  Grid->SetColumns(std::move(Columns));
}

// Converts field by field, down to seconds.
QDateTime ToQDateTime(const DateTime& V) {
  return QDateTime(QDate(V.year, V.month, V.day), QTime(V.hour, V.minute, V.second));
}

// Only whole seconds survive: a time of 12:30:45.500 becomes 12:30:45.
DateTime FromQDateTime(const QDateTime& V) {
  return DateTime{V.date().year(), V.date().month(),  V.date().day(),
                  V.time().hour(), V.time().minute(), V.time().second()};
}

}  // namespace

// A merge walk over both sorted lists: equal pairs advance both sides, a smaller New pair is
// added, and a smaller Old pair is skipped. For example, with Old (A,1),(B,2) and New
// (A,1),(A,3),(B,2), the first pairs match, then (A,3) < (B,2) is added, then (B,2) matches, so
// the result is [(A,3)]. Duplicates count one by one: Old (A,1) against New (A,1),(A,1) adds one
// (A,1).
PairList NewPlanWaitPairs(PairList Old, PairList New) {
  // Both lists in one byte-wise order, so that the walk's comparisons and the order agree.
  std::sort(Old.begin(), Old.end());
  std::sort(New.begin(), New.end());
  PairList Added;
  std::size_t O = 0;
  std::size_t N = 0;
  // A list that is used up reads as None from then on. When Old runs out, every remaining New pair
  // is added; when New runs out, the rest of Old is skipped.
  const std::pair<std::string, std::string> None;
  while (O < Old.size() || N < New.size()) {
    const auto& OldPair = O < Old.size() ? Old[O] : None;
    const auto& NewPair = N < New.size() ? New[N] : None;
    if (OldPair == NewPair) {
      ++O;
      ++N;
    } else if (OldPair.first.empty() || OldPair.second.empty()) {
      Added.push_back(NewPair);
      ++N;
    } else if (NewPair.first.empty() || NewPair.second.empty()) {
      ++O;
    } else if (NewPair < OldPair) {
      Added.push_back(NewPair);
      ++N;
    } else {
      ++O;
    }
  }
  return Added;
}

TQuizaPlanItemForm::TQuizaPlanItemForm(TQuizaPlanDataModule* Module, QWidget* Owner)
    : QDialog(Owner), Module(Module) {
  setWindowTitle("Карточка плана тестирования");
  resize(720, 520);
  // Holds the wait-list snapshot. It needs fields so that SnapshotPlanWaitList can append the
  // module's wait rows into it.
  PlanWaitMemDataSet = Dataset({FieldDef{"Test_Id", FieldType::Text, true, 32},
                                FieldDef{"Person_Id", FieldType::Text, true, 10}});

  auto* Layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  Layout->addWidget(PageControl, 1);

  // "План"
  auto* PlanTab = new QWidget(PageControl);
  auto* PlanLayout = new QGridLayout(PlanTab);
  PlanLayout->addWidget(new QLabel("N плана", PlanTab), 0, 0);
  PlanIdEdit = new QLineEdit(PlanTab);
  PlanIdEdit->setReadOnly(true);
  PlanLayout->addWidget(PlanIdEdit, 0, 1);
  PlanLayout->addWidget(new QLabel("Примечания по плану  (основание для тестирования)", PlanTab), 1,
                        0, 1, 4);
  PlanTextEdit = new QLineEdit(PlanTab);
  new TQuizaEditLimit(100, PlanTextEdit);
  PlanLayout->addWidget(PlanTextEdit, 2, 0, 1, 4);
  PlanLayout->addWidget(new QLabel("Дата+время начала", PlanTab), 3, 0);
  PlanFromDateTimeEdit = new QDateTimeEdit(PlanTab);
  PlanFromDateTimeEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
  PlanFromDateTimeEdit->setCalendarPopup(true);
  PlanLayout->addWidget(PlanFromDateTimeEdit, 3, 1);
  FromNowButton = new QPushButton("Текущая", PlanTab);
  FromMinus1Button = new QPushButton("Текущая -1 мес", PlanTab);
  FromMinus3Button = new QPushButton("Текущая -3 мес", PlanTab);
  PlanLayout->addWidget(FromNowButton, 3, 2);
  PlanLayout->addWidget(FromMinus1Button, 3, 3);
  PlanLayout->addWidget(FromMinus3Button, 3, 4);
  PlanLayout->addWidget(new QLabel("Дата+время конца", PlanTab), 4, 0);
  PlanToDateTimeEdit = new QDateTimeEdit(PlanTab);
  PlanToDateTimeEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
  PlanToDateTimeEdit->setCalendarPopup(true);
  PlanLayout->addWidget(PlanToDateTimeEdit, 4, 1);
  ToNowButton = new QPushButton("Текущая", PlanTab);
  ToPlus1Button = new QPushButton("Текущая +1 мес", PlanTab);
  ToPlus3Button = new QPushButton("Текущая +3 мес", PlanTab);
  PlanLayout->addWidget(ToNowButton, 4, 2);
  PlanLayout->addWidget(ToPlus1Button, 4, 3);
  PlanLayout->addWidget(ToPlus3Button, 4, 4);
  auto* Explain = new QLabel(
      "Тест считается пройденным по плану, если сотрудник и тест входят в план, а время "
      "прохождения лежит между началом и концом плана (включительно). Одно прохождение может "
      "засчитываться нескольким планам.",
      PlanTab);
  Explain->setWordWrap(true);
  PlanLayout->addWidget(Explain, 5, 0, 1, 5);
  PlanLayout->setRowStretch(6, 1);
  PageControl->addTab(PlanTab, "План");

  // Builds one list tab: an optional button bar over a grid that only displays rows. Editing is
  // off both at its data source and in the view, and a click selects a whole row. The wait tab and
  // the results tab pass no button.
  auto MakeGridTab = [this](const char* Caption, TDBGrid*& Grid, QPushButton** Button,
                            const char* ButtonCaption) {
    auto* Tab = new QWidget(PageControl);
    auto* TabLayout = new QVBoxLayout(Tab);
    if (Button != nullptr) {
      *Button = new QPushButton(ButtonCaption, Tab);
      auto* Bar = new QHBoxLayout();
      Bar->addWidget(*Button);
      Bar->addStretch(1);
      TabLayout->addLayout(Bar);
    }
    Grid = new TDBGrid(Tab);
    Grid->DataSource()->SetAutoEdit(false);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TabLayout->addWidget(Grid, 1);
    PageControl->addTab(Tab, Caption);
    return Tab;
  };
  PlanPersonTab = MakeGridTab("Сотрудники-учасники", PlanPersonDBGrid, &PlanPersonButton,
                              "Добавить / удалить сотрудников");
  PlanTestTab =
      MakeGridTab("Тесты-учасники", PlanTestDBGrid, &PlanTestButton, "Добавить / удалить тесты");
  PlanWaitTab = MakeGridTab("Ожидающие тесты", PlanWaitDBGrid, nullptr, nullptr);
  PlanActTab = MakeGridTab("Результаты тестов", PlanActDBGrid, nullptr, nullptr);
  // The result-value frame sits under the results grid and is bound to the results dataset later
  // in the constructor.
  ActResultValueFrame = new TQuizaActResultValueFrame(PlanActTab);
  PlanActTab->layout()->addWidget(ActResultValueFrame);

  // Bottom bar: the navigator over the plan list, OK and the close button.
  auto* Bottom = new QHBoxLayout();
  PlanNavigator = new QWidget(this);
  PlanNavigator->setToolTip("Быстрая навигация по списку планов");
  auto* NavLayout = new QHBoxLayout(PlanNavigator);
  NavLayout->setContentsMargins(0, 0, 0, 0);
  // Steps -2, -1, 1 and 2 move to the first, prior, next and last plan; the other buttons act on
  // the current plan row.
  const std::vector<std::pair<const char*, std::function<void()>>> NavButtons = {
      {"|<", [this] { PlanNavigatorMove(-2); }}, {"<", [this] { PlanNavigatorMove(-1); }},
      {">", [this] { PlanNavigatorMove(1); }},   {">|", [this] { PlanNavigatorMove(2); }},
      {"+", [this] { PlanNavigatorInsert(); }},  {"-", [this] { PlanNavigatorDelete(); }},
      {"▲", [this] { PlanNavigatorEdit(); }},    {"✓", [this] { PlanNavigatorPost(); }},
      {"✗", [this] { PlanNavigatorCancel(); }}};
  for (const auto& [Caption, Handler] : NavButtons) {
    auto* Button = new QToolButton(PlanNavigator);
    Button->setText(QString::fromUtf8(Caption));
    // Each button gets its own handler from the table, and the buttons are kept in
    // PlanNavigatorButtons in table order.
    connect(Button, &QToolButton::clicked, this, Handler);
    NavLayout->addWidget(Button);
    PlanNavigatorButtons.push_back(Button);
  }
  Bottom->addWidget(PlanNavigator);
  Bottom->addStretch(1);
  OkButton = new QPushButton("OK", this);
  CloseButton = new QPushButton("Закрыть", this);
  Bottom->addWidget(OkButton);
  Bottom->addWidget(CloseButton);
  Layout->addLayout(Bottom);

  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  // While the row is being edited, this button is captioned as cancel and drops the edit.
  // Otherwise it closes the card as rejected.
  connect(CloseButton, &QPushButton::clicked, this, [this] {
    if (Editing()) {
      CancelButtonClick();
    } else {
      done(QDialog::Rejected);
    }
  });
  // textEdited fires only for user typing. dateTimeChanged also fires on programmatic setDateTime,
  // so ReadControls relies on its Filling guard to skip the changes WriteControls makes.
  connect(PlanTextEdit, &QLineEdit::textEdited, this, [this] { ReadControls(); });
  connect(PlanFromDateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { ReadControls(); });
  connect(PlanToDateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { ReadControls(); });
  // Each date button sets its edit. The resulting dateTimeChanged writes the value into the row
  // through ReadControls, and the buttons are enabled only while editing.
  connect(FromNowButton, &QPushButton::clicked, this,
          [this] { SetDate(PlanFromDateTimeEdit, DateTime::Now()); });
  connect(FromMinus1Button, &QPushButton::clicked, this,
          [this] { SetDate(PlanFromDateTimeEdit, AddPlanMonths(DateTime::Now(), -1)); });
  connect(FromMinus3Button, &QPushButton::clicked, this,
          [this] { SetDate(PlanFromDateTimeEdit, AddPlanMonths(DateTime::Now(), -3)); });
  connect(ToNowButton, &QPushButton::clicked, this,
          [this] { SetDate(PlanToDateTimeEdit, DateTime::Now()); });
  connect(ToPlus1Button, &QPushButton::clicked, this,
          [this] { SetDate(PlanToDateTimeEdit, AddPlanMonths(DateTime::Now(), 1)); });
  connect(ToPlus3Button, &QPushButton::clicked, this,
          [this] { SetDate(PlanToDateTimeEdit, AddPlanMonths(DateTime::Now(), 3)); });
  connect(PlanPersonButton, &QPushButton::clicked, this, [this] { PlanPersonButtonClick(); });
  connect(PlanTestButton, &QPushButton::clicked, this, [this] { PlanTestButtonClick(); });

  // Sets the order of each list's columns; widths and special column kinds follow once the
  // datasets are bound.
  ShowFields(PlanPersonDBGrid, {"PERSON_TNUM", "PERSON_FULLNAME", "PERSON_DEP", "PERSON_WPOS",
                                "PERSON_BDATE", "PERSON_EMAIL", "PERSON_ID", "PERSON_NOTES",
                                "PERSON_GENDER", "PERSON_GRADE", "PERSON_STATUS"});
  ShowFields(PlanTestDBGrid, {"TEST_DESC_C", "TEST_ID"});
  ShowFields(PlanWaitDBGrid,
             {"PERSON_TNUM", "PERSON_FULLNAME", "TEST_DESC_C", "TEST_ID", "PERSON_ID"});
  ShowFields(PlanActDBGrid,
             {"PERSON_TNUM", "PERSON_FULLNAME", "ACT_DATETIME", "TEST_DESC_C", "ACTRATING_VALUE",
              "ACTRATING_VALUE_C", "ACTRATING_VALUE_PERC_C", "ACT_DURATION", "TEST_ID", "ACT_ID",
              "TESTRATING_ID", "TESTRATING_DESC_C", "ACTRATING_MINVALUE", "ACTRATING_MAXVALUE",
              "TEST_CONTENTVER", "PERSON_ID"});
  // This binds the detail grids first, because their DataSet is still null, so the column setup
  // below works on bound grids.
  ShowCurrentPlan();
  for (TDBGrid* Grid : {PlanPersonDBGrid, PlanTestDBGrid, PlanWaitDBGrid, PlanActDBGrid})
    SetDefaultColumnWidths(Grid);
  SetDateColumn(PlanPersonDBGrid, "PERSON_BDATE");
  SetRatingBarColumn(PlanActDBGrid, "ACTRATING_VALUE_C");
  SetPercentColumn(PlanActDBGrid, "ACTRATING_VALUE_PERC_C");
  // Unbound again in the destructor.
  ActResultValueFrame->SetDataSet(&Module->PlanActDataSet, PlanActDBGrid);
  // Sets the card's initial mode from the row's state; a row that is already being edited also
  // gets its wait-list snapshot here.
  PlanGridDataSetStateChange();
}

TQuizaPlanItemForm::~TQuizaPlanItemForm() {
  // Detaches the frame from the results dataset before the card's widgets go away.
  ActResultValueFrame->SetDataSet(nullptr);
}

// Any state other than Browse, such as edit or insert, counts as editing.
bool TQuizaPlanItemForm::Editing() const {
  return Module->PlanGridDataSet.state() != DatasetState::Browse;
}

void TQuizaPlanItemForm::SetDate(QDateTimeEdit* Edit, const DateTime& Value) {
  Edit->setDateTime(ToQDateTime(Value));
}

// Copies the controls into the plan row, but only while the row is being edited and no fill is
// running.
void TQuizaPlanItemForm::ReadControls() {
  if (Filling || !Editing())
    return;
  Dataset& Plan = Module->PlanGridDataSet;
  Plan.Set("PLAN_TEXT", PlanTextEdit->text().toStdString());
  Plan.Set("PLAN_FROMDATETIME", FromQDateTime(PlanFromDateTimeEdit->dateTime()));
  Plan.Set("PLAN_TODATETIME", FromQDateTime(PlanToDateTimeEdit->dateTime()));
}

// Copies the current plan row into the controls. Filling stays set throughout, so the signals this
// raises do not write back into the row. On an empty list only the number and text are cleared;
// the date edits, like any date whose field is null, keep their previous values.
void TQuizaPlanItemForm::WriteControls() {
  Filling = true;
  const Dataset& Plan = Module->PlanGridDataSet;
  if (Plan.IsEmpty()) {
    PlanIdEdit->clear();
    PlanTextEdit->clear();
  } else {
    PlanIdEdit->setText(QString::fromStdString(Plan.AsString("PLAN_ID")));
    PlanTextEdit->setText(QString::fromStdString(Plan.AsString("PLAN_TEXT")));
    for (auto [Edit, Name] : {std::pair{PlanFromDateTimeEdit, "PLAN_FROMDATETIME"},
                              std::pair{PlanToDateTimeEdit, "PLAN_TODATETIME"}}) {
      if (!Plan.IsNull(Name))
        Edit->setDateTime(ToQDateTime(Plan.AsDateTime(Name)));
    }
  }
  Filling = false;
}

void TQuizaPlanItemForm::ReopenDetailGrids() {
  // Text that is empty or not a number gives 0, so a new, unposted plan opens its details for plan
  // 0.
  const std::int64_t PlanId = PlanIdEdit->text().toLongLong();
  Module->OpenPlanDetails(PlanId);
  PlanPersonDBGrid->SetDataSet(&Module->PlanPersonDataSet);
  PlanTestDBGrid->SetDataSet(&Module->PlanTestDataSet);
  PlanWaitDBGrid->SetDataSet(&Module->PlanWaitDataSet);
  PlanActDBGrid->SetDataSet(&Module->PlanActDataSet);
}

// Details are reopened only when the shown number changes or the grids are still unbound. Moving
// from plan 7 to plan 8 closes the snapshot and reopens the lists; showing plan 7 again leaves
// them as they are.
void TQuizaPlanItemForm::ShowCurrentPlan() {
  WriteControls();
  const std::string Shown = PlanIdEdit->text().toStdString();
  if (Shown != ShownPlanId || PlanPersonDBGrid->DataSet() == nullptr) {
    ShownPlanId = Shown;
    ClosePlanWaitSnapshot();
    ReopenDetailGrids();
  }
}

// Entering edit takes the wait-list snapshot once. In edit the list tabs are hidden, the date
// buttons and fields become editable, and the navigator is off; browsing reverses all of this.
void TQuizaPlanItemForm::PlanGridDataSetStateChange() {
  const bool Edit = Editing();
  if (Edit && !SnapshotActive)
    SnapshotPlanWaitList();
  for (QWidget* Tab : {PlanPersonTab, PlanTestTab, PlanWaitTab, PlanActTab}) {
    PageControl->setTabVisible(PageControl->indexOf(Tab), !Edit);
  }
  for (QPushButton* Button : {FromNowButton, FromMinus1Button, FromMinus3Button, ToNowButton,
                              ToPlus1Button, ToPlus3Button}) {
    Button->setEnabled(Edit);
  }
  PlanTextEdit->setReadOnly(!Edit);
  PlanFromDateTimeEdit->setReadOnly(!Edit);
  PlanToDateTimeEdit->setReadOnly(!Edit);
  PlanNavigator->setEnabled(!Edit);
  OkButton->setVisible(Edit);
  CloseButton->setText(Edit ? "Отмена" : "Закрыть");
}

// The wait grid is turned back on on both paths, and an exception is rethrown after the grid is
// re-enabled.
void TQuizaPlanItemForm::WithWaitControlsDisabled(const std::function<void()>& Change) {
  PlanWaitDBGrid->setEnabled(false);
  try {
    Change();
  } catch (...) {
    PlanWaitDBGrid->setEnabled(true);
    throw;
  }
  PlanWaitDBGrid->setEnabled(true);
}

// The old rows are cleared before the module's current wait rows are appended, so the snapshot
// holds exactly the list as it was before the change.
void TQuizaPlanItemForm::SnapshotPlanWaitList() {
  PlanWaitMemDataSet.Clear();
  SnapshotActive = true;
  WithWaitControlsDisabled(
      [this] { AppendRecordsFromDataSet(&PlanWaitMemDataSet, &Module->PlanWaitDataSet); });
}

void TQuizaPlanItemForm::ClosePlanWaitSnapshot() {
  PlanWaitMemDataSet.Clear();
  SnapshotActive = false;
}

// Without a snapshot nothing is compared and no notice is queued.
void TQuizaPlanItemForm::NotifyNewPlanPairs() {
  if (!SnapshotActive)
    return;
  WithWaitControlsDisabled([this] {
    // All the plan's new notices in one transaction: all of them or, on an error, none.
    QueuePlanMails(
        PlanIdEdit->text().toInt(),
        NewPlanWaitPairs(ReadPairs(PlanWaitMemDataSet), ReadPairs(Module->PlanWaitDataSet)));
  });
}

// Returns true at once when nothing is being edited. ReadControls runs first, so the last control
// values reach the row before the post.
bool TQuizaPlanItemForm::PlanNavigatorPost() {
  if (!Editing())
    return true;
  ReadControls();
  try {
    // A refusal arrives as NovixDataSetPostCancelExpection; any other exception passes on to the
    // caller with the edit still open.
    Module->PostPlan();
  } catch (NovixDataSetPostCancelExpection& Refused) {
    // The untouched new plan: dropped, silently unless the exception asks otherwise.
    Refused.CancelDataSetPost();
    Module->CancelPlan();
    ClosePlanWaitSnapshot();
    ShowCurrentPlan();
    PlanGridDataSetStateChange();
    return false;
  }
  // The posted plan's lists as the database now derives them; a new number closes the snapshot.
  ShowCurrentPlan();
  // The lists are reopened even when the number is unchanged, so the comparison below sees the
  // saved plan's wait list. A just-inserted plan gets a new number, which has already closed the
  // snapshot, so it queues no notices here.
  ReopenDetailGrids();
  NotifyNewPlanPairs();
  ClosePlanWaitSnapshot();
  PlanGridDataSetStateChange();
  return true;
}

void TQuizaPlanItemForm::OkButtonClick() {
  // A refused post keeps the card open.
  if (!PlanNavigatorPost())
    return;
  ClosePlanWaitSnapshot();
  // With CloseOnOk false, the card stays open in browse mode after a successful post.
  if (CloseOnOk)
    done(QDialog::Accepted);
}

// Drops any edit, then refreshes the controls from the restored row and switches back to browse
// mode.
void TQuizaPlanItemForm::PlanNavigatorCancel() {
  if (Editing())
    Module->CancelPlan();
  ClosePlanWaitSnapshot();
  ShowCurrentPlan();
  PlanGridDataSetStateChange();
}

void TQuizaPlanItemForm::CancelButtonClick() {
  PlanNavigatorCancel();
  // With CloseOnCancel false, the card stays open after the cancel.
  if (CloseOnCancel)
    done(QDialog::Rejected);
}

// ShowCurrentPlan sees the new row's empty number, reopens the lists, and the state change then
// takes the snapshot for the new plan.
void TQuizaPlanItemForm::PlanNavigatorInsert() {
  Module->InsertPlan();
  ClosePlanWaitSnapshot();
  ShowCurrentPlan();
  PlanGridDataSetStateChange();
}

void TQuizaPlanItemForm::PlanNavigatorEdit() {
  if (Module->PlanGridDataSet.IsEmpty())
    return;
  Module->EditPlan();
  // The old snapshot is closed first, so that the state change right after takes a fresh one of
  // the current wait list.
  ClosePlanWaitSnapshot();
  PlanGridDataSetStateChange();
}

void TQuizaPlanItemForm::PlanNavigatorDelete() {
  if (Module->PlanGridDataSet.IsEmpty())
    return;
  // Only an OK answer deletes the plan; any other answer leaves it in place.
  if (platform::ShowMessage(ApplicationTitle(), "Удалить запись?", platform::MessageKind::Question,
                            platform::MessageButtons::OkCancel) != platform::MessageResult::Ok) {
    return;
  }
  Module->DeletePlan();
  // Shows whichever row the plan list is on after the delete.
  ShowCurrentPlan();
}

void TQuizaPlanItemForm::PlanNavigatorMove(int Step) {
  Dataset& Plan = Module->PlanGridDataSet;
  // Moving is ignored while the row is being edited; the navigator is disabled then too.
  if (Editing())
    return;
  // The same rows, in the same order, as the plan list behind the card shows.
  const auto Target = platform::db::VisibleRowAfterStep(Plan, Step);
  // An empty result means there is no row to go to, so the card stays where it is.
  if (!Target)
    return;
  Plan.MoveTo(*Target);
  // The change notice lets the plan list's own views follow the card's move.
  Plan.NotifyChanged();
  ShowCurrentPlan();
}

// Leaving the card drops any unposted edit rather than posting it, and discards the snapshot.
void TQuizaPlanItemForm::EndPendingEdit() {
  if (Editing())
    Module->CancelPlan();
  ClosePlanWaitSnapshot();
}

void TQuizaPlanItemForm::closeEvent(QCloseEvent* Event) {
  EndPendingEdit();
  QDialog::closeEvent(Event);
}

void TQuizaPlanItemForm::reject() {
  EndPendingEdit();
  QDialog::reject();
}

void TQuizaPlanItemForm::RunPlanChooser(QDialog* Chooser, TDBGrid* Grid,
                                        const std::function<void()>& Fill,
                                        const std::function<bool()>& Changed,
                                        const std::function<void()>& Save) {
  // The snapshot is taken before Fill, so the comparison afterwards covers whatever Save changes.
  SnapshotPlanWaitList();
  Grid->setEnabled(false);
  try {
    Fill();
    // Save and the reopen run only for an accepted chooser that reports a change; in any other
    // case the wait list is unchanged and the comparison below finds no new pairs.
    if (ExecChooser(Chooser) == QDialog::Accepted && Changed()) {
      Save();
      ReopenDetailGrids();
    }
  } catch (...) {
    // On failure the grid is re-enabled and the snapshot closed before the exception is rethrown,
    // so no notices are queued.
    Grid->setEnabled(true);
    ClosePlanWaitSnapshot();
    throw;
  }
  Grid->setEnabled(true);
  NotifyNewPlanPairs();
  ClosePlanWaitSnapshot();
}

void TQuizaPlanItemForm::PlanPersonButtonClick() {
  // Only for a posted plan in browse mode.
  if (Editing() || Module->PlanGridDataSet.IsEmpty())
    return;
  // The unique_ptr deletes the chooser on return, including when RunPlanChooser throws.
  std::unique_ptr<TQuizaPlanItemPersonForm> Chooser(new TQuizaPlanItemPersonForm(this));
  TQuizaSelectPersonDataFrame* Frame = Chooser->SelectPersonDataFrame;
  RunPlanChooser(
      Chooser.get(), PlanPersonDBGrid,
      [this, Frame] {
        CopyIntoSelection(Frame->PersonResultClientDataSet, Module->PlanPersonDataSet);
        Frame->RefreshSelectedPersons();
        // Clears the modified flag so that the copying itself does not count as a change.
        Frame->ClearModified();
      },
      [Frame] { return Frame->IsModified(); },
      [this, Frame] { Module->ReplacePlanPersons(&Frame->PersonResultClientDataSet); });
}

void TQuizaPlanItemForm::PlanTestButtonClick() {
  // The same flow as the employee chooser, for the plan's tests.
  if (Editing() || Module->PlanGridDataSet.IsEmpty())
    return;
  std::unique_ptr<TQuizaPlanItemTestForm> Chooser(new TQuizaPlanItemTestForm(this));
  TQuizaSelectTestDataFrame* Frame = Chooser->SelectTestDataFrame;
  RunPlanChooser(
      Chooser.get(), PlanTestDBGrid,
      [this, Frame] {
        CopyIntoSelection(Frame->TestResultClientDataSet, Module->PlanTestDataSet);
        Frame->RefreshSelectedTests();
        // Clears the modified flag so that only the user's choices count as a change.
        Frame->ClearModified();
      },
      [Frame] { return Frame->IsModified(); },
      [this, Frame] { Module->ReplacePlanTests(&Frame->TestResultClientDataSet); });
}
