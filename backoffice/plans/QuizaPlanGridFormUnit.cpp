/*
 * A list window over the plan module's plan dataset: a navigator bar, command buttons, a read-only
 * grid and a status bar. Insert, Edit and Properties put the dataset into the state they need and
 * open a modal plan card through ExecCard; afterwards OpenCard cancels any insert or edit the card
 * left pending. The form registers its grid with the module and subscribes to dataset changes,
 * enabling the row buttons only while rows exist. The global QuizaPlanGridForm is cleared on close
 * and on destruction.
 */
#include "backoffice/plans/QuizaPlanGridFormUnit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/shell/QuizaApplication.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "platform/base/Messages.h"
#include "platform/db/DatasetView.h"

TQuizaPlanGridForm* QuizaPlanGridForm = nullptr;

TQuizaPlanGridForm::TQuizaPlanGridForm(TQuizaPlanDataModule* DataModule, QWidget* Owner)
    : QWidget(Owner), Module(DataModule != nullptr ? DataModule : QuizaPlanDataModule) {
  if (Module == nullptr)
    throw std::runtime_error("Не создан модуль данных планов тестирования");
  // Closing destroys the form, which runs the destructor's listener removal.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Список планов тестирования");
  resize(640, 400);
  // A replaceable hook that runs the card; by default it calls the card's exec.
  ExecCard = [](TQuizaPlanItemForm* Card) { return Card->exec(); };

  auto* Layout = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout();
  // Each step paired with a caption goes unchanged to NavigatorMove and from there to
  // VisibleRowAfterStep.
  const std::pair<const char*, int> Moves[] = {{"|<", -2}, {"<", -1}, {">", 1}, {">|", 2}};
  for (const auto& [Caption, Step] : Moves) {
    auto* Button = new QToolButton(this);
    Button->setText(Caption);
    // The step is copied into its own capture because a structured binding cannot be captured
    // directly before C++20.
    connect(Button, &QToolButton::clicked, this, [this, Step = Step] { NavigatorMove(Step); });
    Bar->addWidget(Button);
    NavigatorButtons.push_back(Button);
  }
  PropertiesButton = new QPushButton("Свойства", this);
  InsertButton = new QPushButton("Добавить", this);
  DeleteButton = new QPushButton("Удалить", this);
  EditButton = new QPushButton("Изменить", this);
  RefreshButton = new QPushButton("Обновить", this);
  for (QPushButton* Button :
       {PropertiesButton, InsertButton, DeleteButton, EditButton, RefreshButton}) {
    Bar->addWidget(Button);
  }
  Bar->addStretch(1);
  Layout->addLayout(Bar);

  PlanDBGrid = new TDBGrid(this);
  PlanDBGrid->setToolTip("Перечень планов тестирования");
  // Plans are changed on the card, which writes them; the grid only shows them.
  PlanDBGrid->DataSource()->SetAutoEdit(false);
  PlanDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PlanDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Layout->addWidget(PlanDBGrid, 1);
  MainStatusBar = new QStatusBar(this);
  MainStatusBar->setSizeGripEnabled(false);
  MainStatusBar->addWidget(new QLabel("Таблица планов тестирования", MainStatusBar));
  MainStatusBar->addWidget(new QLabel(MainStatusBar), 1);
  MainStatusBar->addWidget(new QLabel(MainStatusBar));
  Layout->addWidget(MainStatusBar);
  SortLabel = new QLabel("Сортировка по:", this);
  SortLabel->setVisible(false);

  connect(PropertiesButton, &QPushButton::clicked, this, [this] { PropertiesButtonClick(); });
  connect(InsertButton, &QPushButton::clicked, this, [this] { InsertButtonClick(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
  connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshButtonClick(); });

  // The grid is bound only after the dataset is filled; later refreshes reassign the same dataset
  // object, so the binding holds.
  Module->OpenPlanGrid();
  PlanDBGrid->SetDataSet(&Module->PlanGridDataSet);
  PlanDBGrid->SetColumns({{"PLAN_ID", "N плана"},
                          {"PLAN_FROMDATETIME", "Дата+время начала"},
                          {"PLAN_TODATETIME", "Дата+время конца"},
                          {"PLAN_TEXT", "Примечания (основание)"}});
  NovixDBGridSetFieldColumnReadyOnlyFlag(PlanDBGrid, "PLAN_ID", true);
  SetDefaultColumnWidths(PlanDBGrid);
  // Registering lets InsertPlan silence this grid's selection signals while a row is appended; the
  // QPointer becomes null once the grid is deleted.
  Module->PlanGridViews.emplace_back(PlanDBGrid);
  Sorter = std::make_unique<NovixDBGridADODataSetSorterEventProcClass>(PlanDBGrid, MainStatusBar, 1,
                                                                       "Сортировка по:");
  PlanDBGrid->OnTitleClick = [this](int Column) { Sorter->SortByColumn(Column); };
  PlanDBGrid->OnKeyDown = ClearDBGridLookupKeyOnBackspace;
  // The id is kept so the destructor can detach; the direct call then sets the buttons for the
  // rows already loaded.
  ListenerId = Module->PlanGridDataSet.AddChangeListener(
      [this](std::size_t) { PlanGridDataSourceDataChange(); });
  PlanGridDataSourceDataChange();
}

TQuizaPlanGridForm::~TQuizaPlanGridForm() {
  // The module must outlive the form, since the destructor calls into its dataset.
  Module->PlanGridDataSet.RemoveChangeListener(ListenerId);
  if (QuizaPlanGridForm == this)
    QuizaPlanGridForm = nullptr;
}

// With WA_DeleteOnClose the object is deleted later, so the global is cleared here already and no
// longer names a form that is closing.
void TQuizaPlanGridForm::closeEvent(QCloseEvent* Event) {
  if (QuizaPlanGridForm == this)
    QuizaPlanGridForm = nullptr;
  QWidget::closeEvent(Event);
}

void TQuizaPlanGridForm::PlanGridDataSourceDataChange() {
  const bool HasRows = !Module->PlanGridDataSet.IsEmpty();
  PropertiesButton->setEnabled(HasRows);
  EditButton->setEnabled(HasRows);
  DeleteButton->setEnabled(HasRows);
}

// The card is owned for this call only. Once it returns, any insert or edit still pending is
// cancelled, so the card must post whatever it keeps; the last NotifyChanged refreshes views and
// buttons even when nothing changed.
void TQuizaPlanGridForm::OpenCard(bool CloseOnOk, bool CloseOnCancel) {
  std::unique_ptr<TQuizaPlanItemForm> Card(new TQuizaPlanItemForm(Module, this));
  Card->CloseOnOk = CloseOnOk;
  Card->CloseOnCancel = CloseOnCancel;
  // A card that never opened must not leave the row half-edited either.
  try {
    ExecCard(Card.get());
  } catch (...) {
    if (Module->PlanGridDataSet.state() != platform::db::DatasetState::Browse)
      Module->CancelPlan();
    throw;
  }
  if (Module->PlanGridDataSet.state() != platform::db::DatasetState::Browse)
    Module->CancelPlan();
  Module->PlanGridDataSet.NotifyChanged();
}

// The row is appended before the card opens, so the card works on the new row; leaving the card
// without posting cancels that row in OpenCard.
void TQuizaPlanGridForm::InsertButtonClick() {
  Module->InsertPlan();
  OpenCard(false, true);
}

void TQuizaPlanGridForm::EditButtonClick() {
  if (Module->PlanGridDataSet.IsEmpty())
    return;
  Module->EditPlan();
  OpenCard(true, true);
}

// Opens the card on the current row without putting the dataset into Edit.
void TQuizaPlanGridForm::PropertiesButtonClick() {
  if (Module->PlanGridDataSet.IsEmpty())
    return;
  OpenCard(false, false);
}

void TQuizaPlanGridForm::DeleteButtonClick() {
  if (Module->PlanGridDataSet.IsEmpty())
    return;
  // Only Ok deletes; any other answer leaves the row.
  if (platform::ShowMessage(ApplicationTitle(), "Удалить запись?", platform::MessageKind::Question,
                            platform::MessageButtons::OkCancel) != platform::MessageResult::Ok) {
    return;
  }
  Module->DeletePlan();
}

void TQuizaPlanGridForm::RefreshButtonClick() {
  // The dataset is refilled in place, so the grid stays bound and the change listener updates the
  // buttons.
  Module->OpenPlanGrid();
}

void TQuizaPlanGridForm::NavigatorMove(int Step) {
  platform::db::Dataset& Plan = Module->PlanGridDataSet;
  // The steps go over the rows as the grid shows them, sorted by a title click or not.
  if (const auto Target = platform::db::VisibleRowAfterStep(Plan, Step)) {
    // When the step yields no row, nothing moves and no change is announced.
    Plan.MoveTo(*Target);
    Plan.NotifyChanged();
  }
}
