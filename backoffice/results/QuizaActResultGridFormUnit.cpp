/*
 * Shows the result list of every act in one grid, switching between the data module's full query
 * and its latest-only query, with the current row's value and employee shown in frames below. The
 * constructor builds the widgets, binds the grid to the module's ActResultDataSource and then
 * opens the shown query through ActDetCtrShowLastCheckBoxClick. The check-box, refresh and sort
 * handlers all work on queries owned by QuizaActResultDataModule, so without that module the grid
 * gets no dataset and those handlers return early. Closing the window closes both queries, clears
 * their sort and points ActResultDataSource back at the full list, so the next window starts like
 * the first.
 */
#include "backoffice/results/QuizaActResultGridFormUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultWindowSwitch.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/results/QuizaScrollableWindow.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaReportForm.h"

// The open window, or null; the destructor clears it only while it still points at that window.
TQuizaActResultGridForm* QuizaActResultGridForm = nullptr;

namespace {

// One column per field of QuizaActResultFields, in that order, captioned with the field's display
// label.
std::vector<DBGridColumn> ResultColumns() {
  std::vector<DBGridColumn> Columns;
  for (const platform::db::FieldDef& Field : QuizaActResultFields())
    Columns.push_back({Field.name, Field.displayLabel, true});
  return Columns;
}

}  // namespace

// The base sorter is asked first. Only when it gives no name for a non-null field are the three
// calculated columns mapped to the stored field they come from: a click on TEST_DESC_C orders by
// TEST_ID, so the rows follow the test code rather than the shown description. Any other field
// keeps the empty name.
std::string QuizaActResultGridADODataSetSorterEventProcClass::GetSortFieldName(
    const platform::db::FieldDef* Field) {
  std::string Name = NovixDBGridADODataSetSorterEventProcClass::GetSortFieldName(Field);
  if (!Name.empty() || !Field)
    return Name;
  if (Field->name == "ACTRATING_VALUE_C")
    return "ACTRATING_VALUE";
  if (Field->name == "TEST_DESC_C")
    return "TEST_ID";
  if (Field->name == "TESTRATING_DESC_C")
    return "TESTRATING_ID";
  return Name;
}

TQuizaActResultGridForm::TQuizaActResultGridForm(QWidget* Owner) : QWidget(Owner) {
  setObjectName("QuizaActResultGridForm");
  setWindowTitle("Результаты тестирования (весь список)");
  ActDetCtrShowLastCheckBox =
      new QCheckBox("Показывать только последние результаты по каждому тесту", this);
  ActDetCtrShowLastCheckBox->setObjectName("ActDetCtrShowLastCheckBox");
  ActResultGridRefreshButton = new QPushButton("Обновить", this);
  ActResultGridRefreshButton->setObjectName("ActResultGridRefreshButton");
  ListButton = new QPushButton("По тестам", this);
  ListButton->setObjectName("ListButton");
  ReportButton = new QPushButton("Отчет...", this);
  ReportButton->setObjectName("ReportButton");
  MessSortedByLabel = new QLabel("Сортировка по:", this);
  // Never shown; its text is read only by ActResultGridTitleClick, which hands it to the sorter.
  MessSortedByLabel->hide();
  // The check box under the buttons: beside them its long caption would make the window wider
  // than the main window's work area at its default size.
  auto* Bar = new QGridLayout;
  Bar->addWidget(ActResultGridRefreshButton, 0, 0);
  // Column 1 takes all spare width, so refresh stays left while the list and report buttons go to
  // the right edge; the check box spans all four columns of row 1.
  Bar->setColumnStretch(1, 1);
  Bar->addWidget(ListButton, 0, 2);
  Bar->addWidget(ReportButton, 0, 3);
  Bar->addWidget(ActDetCtrShowLastCheckBox, 1, 0, 1, 4);

  ActResultGrid = new TDBGrid(this);
  ActResultGrid->setObjectName("ActResultGrid");
  ActResultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActResultGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ActResultGrid->DataSource()->SetAutoEdit(false);
  // Binds to whichever query the module currently shows; after an earlier window closed, that is
  // the full list.
  ActResultGrid->SetDataSet(QuizaActResultDataModule ? QuizaActResultDataModule->ActResultDataSource
                                                     : nullptr);
  ActResultGrid->SetColumns(ResultColumns());
  ActResultGrid->OnTitleClick = [this](int Column) { ActResultGridTitleClick(Column); };

  ActResultValueFrame = new TQuizaActResultValueFrame(this);
  PersonInfoFrame = new TQuizaPersonInfoFrame(this);
  PersonInfoFrame->setObjectName("PersonInfoFrame");
  StatusBar = new QStatusBar(this);
  auto* Panel0 = new QLabel("Результаты тестирования", StatusBar);
  Panel0->setFixedWidth(200);
  // Panel index 1 is the one passed to the sorter with the status bar in ActResultGridTitleClick.
  auto* Panel1 = new QLabel(StatusBar);
  Panel1->setFixedWidth(250);
  auto* Panel2 = new QLabel(StatusBar);
  Panel2->setMinimumWidth(50);
  StatusBar->addWidget(Panel0);
  StatusBar->addWidget(Panel1);
  StatusBar->addWidget(Panel2, 1);

  auto* Layout = MakeScrollableWindowLayout(this);
  Layout->addLayout(Bar);
  Layout->addWidget(ActResultGrid, 1);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(ActResultValueFrame);
  Bottom->addWidget(PersonInfoFrame, 1);
  Layout->addLayout(Bottom);
  Layout->addWidget(StatusBar);

  // Each handler is wrapped in RunShowingErrors, as the query opens and reads inside them can
  // throw a database error.
  connect(ActDetCtrShowLastCheckBox, &QCheckBox::clicked, this,
          [this] { RunShowingErrors([this] { ActDetCtrShowLastCheckBoxClick(); }); });
  connect(ActResultGridRefreshButton, &QPushButton::clicked, this,
          [this] { RunShowingErrors([this] { ActResultGridRefreshButtonClick(); }); });
  connect(ReportButton, &QPushButton::clicked, this,
          [this] { RunShowingErrors([this] { ReportButtonClick(); }); });
  // Switches to the by-tests window only when both the work-window host and the switch function
  // are set; otherwise the click does nothing.
  connect(ListButton, &QPushButton::clicked, this, [] {
    if (QuizaWorkWindowHost && QuizaShowActResultListForm)
      QuizaShowActResultListForm();
  });

  SetDefaultColumnWidths(ActResultGrid);
  SetRatingBarColumn(ActResultGrid, "ACTRATING_VALUE_C");
  SetPercentColumn(ActResultGrid, "ACTRATING_VALUE_PERC_C");
  SetDateColumn(ActResultGrid, "PERSON_BDATE");
  BindFrames();
  // Binds the grid to the unchecked box's full list and opens it. When the grid already shows that
  // list open, it returns at once and the binding from BindFrames above stays.
  ActDetCtrShowLastCheckBoxClick();
}

TQuizaActResultGridForm::~TQuizaActResultGridForm() {
  // The frames and the grid let go of the datasets before the queries are closed below.
  ActResultValueFrame->SetDataSet(nullptr);
  PersonInfoFrame->SetDataSet(nullptr);
  ActResultGrid->SetDataSet(nullptr);
  // The window alone shows these rows (hundreds of megabytes at a company's size): closed, it
  // gives them back, and opens them anew when it opens again. Their order goes with them: a
  // window opened again starts on the query's order, as its status bar and titles say.
  if (TQuizaActResultDataModule* Module = QuizaActResultDataModule) {
    for (QuizaActResultQuery* Query :
         {&Module->ActResultLastDataSet, &Module->ActResultFullDataSet}) {
      Query->Close();
      Query->DataSet.SetSort({});
    }
    // The next window's constructor binds to this, which matches its check box starting unchecked.
    Module->ActResultDataSource = &Module->ActResultFullDataSet.DataSet;
  }
  if (QuizaActResultGridForm == this)
    QuizaActResultGridForm = nullptr;
}

void TQuizaActResultGridForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The rating bar column is set again each time the window is shown, not only once in the
  // constructor.
  SetRatingBarColumn(ActResultGrid, "ACTRATING_VALUE_C");
}

void TQuizaActResultGridForm::BindFrames() {
  ActResultValueFrame->SetDataSet(ActResultGrid->DataSet(), ActResultGrid);
  PersonInfoFrame->SetDataSet(ActResultGrid->DataSet(), ActResultGrid);
}

void TQuizaActResultGridForm::ActDetCtrShowLastCheckBoxClick() {
  TQuizaActResultDataModule* Module = QuizaActResultDataModule;
  if (!Module)
    return;
  QuizaActResultQuery& Query = ActDetCtrShowLastCheckBox->isChecked()
                                   ? Module->ActResultLastDataSet
                                   : Module->ActResultFullDataSet;
  // A new window meets ActResultDataSource on the full list's closed dataset; the grid already
  // points at it, but it is inactive, so the test fails and the query is opened below.
  if (ActResultGrid->DataSet() == &Query.DataSet && Query.Active())
    return;
  if (!Query.Active())
    Query.Open();
  // Later windows bind to the list chosen here.
  Module->ActResultDataSource = &Query.DataSet;
  ActResultGrid->SetDataSet(&Query.DataSet);
  // Binding another dataset means the bar column and both frames have to be set again.
  SetRatingBarColumn(ActResultGrid, "ACTRATING_VALUE_C");
  BindFrames();
}

void TQuizaActResultGridForm::ActResultGridTitleClick(int Column) {
  // A sorter is made for each click. Being this subclass, its calculated columns sort through
  // GetSortFieldName above.
  QuizaActResultGridADODataSetSorterEventProcClass Sorter(
      ActResultGrid, StatusBar, 1, MessSortedByLabel->text().toStdString().c_str());
  Sorter.SortByColumn(Column);
}

void TQuizaActResultGridForm::ActResultGridRefreshButtonClick() {
  TQuizaActResultDataModule* Module = QuizaActResultDataModule;
  if (!Module)
    return;
  // The grid shows nothing while the queries are read again, and comes back also on failure.
  struct Disabled {
    TDBGrid* Grid;
    TQuizaActResultValueFrame* Frame;
    ~Disabled() {
      Grid->DataSource()->SetEnabled(true);
      Frame->SetDataSourceEnabled(true);
    }
  } Guard{ActResultGrid, ActResultValueFrame};
  // Disabled before the reads, so the guard's destructor enables both again even when OpenLookup
  // or Open throws.
  ActResultGrid->DataSource()->SetEnabled(false);
  ActResultValueFrame->SetDataSourceEnabled(false);
  // Department and position look-ups are read again first, so the rows reread below show current
  // names.
  Module->OpenDepAndWPosLookups();
  for (QuizaActResultQuery* Query : {&Module->ActResultLastDataSet, &Module->ActResultFullDataSet})
    if (Query->Active()) {
      Query->Close();
      Query->Open();
    }
}

void TQuizaActResultGridForm::ReportButtonClick() {
  // The report takes the dataset the grid currently shows, so it covers the full or the latest
  // list as the check box chose.
  MakeReport(ActResultGrid->DataSet(), QuizaResultReportTemplateMask, "");
}
