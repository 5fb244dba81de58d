/*
 * Builds the results-analysis work window: one tab to choose employees, one to choose tests, and a
 * results tab that is visible only while both choices hold rows. Entering the results tab turns
 * the two choices into a SQL condition and writes it between the markers of three queries: the
 * full result list, the last-results list and the list of tests. The check box then decides which
 * of the two result datasets the grid and the value frame show. The filter group narrows the shown
 * dataset with a dataset filter built from dates and lookup keys, and picking a test reloads its
 * scale and version lists. Every handler tied to a widget runs through RunShowingErrors.
 */
#include "backoffice/results/QuizaSelectDataFormUnit.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaDiagramViewFormUnit.h"
#include "backoffice/results/QuizaGridNavigator.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/results/QuizaScrollableWindow.h"
#include "backoffice/results/QuizaWrappingLayout.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "engine/ui/QuizaReportForm.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "lib/widgets/NovixDataSetFilterText.h"
#include "platform/base/Messages.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

// This is the window's global pointer. The destructor clears it only when it still points at this
// window.
TQuizaSelectDataForm* QuizaSelectDataForm = nullptr;

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

const char* const kNoPersonsMessage = "Для показа результатов необходимо выбрать сотрудников";
const char* const kNoTestsMessage = "Для показа результатов необходимо выбрать тесты";

// The result query text of the window: the data module's with the second marker line.
std::vector<std::string> AnalysisSqlLines(bool Last) {
  std::vector<std::string> Lines = QuizaActResultSqlLines(Last);
  const int Marker = FindSqlMarkerLine(Lines, QuizaSqlMarker1);
  Lines.insert(Lines.begin() + Marker + 1, "   AND (2 = 2)");
  return Lines;
}

// One visible column per result field, titled with the field's display label, in the order of the
// field list.
std::vector<DBGridColumn> ResultColumns() {
  std::vector<DBGridColumn> Columns;
  for (const FieldDef& Field : QuizaActResultFields())
    Columns.push_back({Field.name, Field.displayLabel, true});
  return Columns;
}

// Reads every record by its position rather than by moving the cursor, giving one text per record
// in record order.
std::vector<std::string> ColumnValues(const platform::db::Dataset& DataSet, const char* Field) {
  std::vector<std::string> Values;
  const std::size_t Index = DataSet.FieldIndex(Field);
  for (std::size_t Row = 0; Row < DataSet.RecordCount(); ++Row)
    Values.push_back(DataSet.ValueAt(Row, Index).AsString());
  return Values;
}

// Reads a scale or version list of one test; the test id is a bound value.
platform::db::Dataset OpenTestList(const std::string& Sql, const std::string& TestId,
                                   std::vector<FieldDef> Fields) {
  // Without the main data module there is no connection to ask, so a database error is thrown to
  // the caller.
  if (!QuizaMainDataModule)
    throw platform::db::DbError("Нет подключения к БД");
  platform::db::Query Query(QuizaMainDataModule->MainConnection, Sql);
  Query.SetParam("SOURCE_TEST_ID", TestId);
  const platform::db::Dataset Fetched = Query.Open();
  platform::db::Dataset Result(std::move(Fields));
  // Copies the fetched rows into a dataset of the given fields, matched by name. A field the query
  // did not return keeps a default value, and every non-NULL value is stored as its text, as the
  // declared Text fields expect.
  for (std::size_t Row = 0; Row < Fetched.RecordCount(); ++Row) {
    std::vector<platform::db::Value> Values(Result.FieldCount());
    for (std::size_t Index = 0; Index < Result.FieldCount(); ++Index) {
      const auto From = Fetched.FindField(Result.fields()[Index].name);
      if (From) {
        const platform::db::Value& Value = Fetched.ValueAt(Row, *From);
        Values[Index] = Value.IsNull() ? Value : platform::db::Value(Value.AsString());
      }
    }
    Result.AppendRow(std::move(Values));
  }
  return Result;
}

// The filter's date-time literal, as the dataset filter reads it.
std::string FilterDateTime(const QDate& Date, const QTime& Time) {
  // Day, month and four-digit year joined by dots, then the time to the second, all inside single
  // quotes: 'DD.MM.YYYY hh:mm:ss'.
  return "'" + Date.toString("dd.MM.yyyy").toStdString() + " " +
         Time.toString("hh:mm:ss").toStdString() + "'";
}

}  // namespace

// The two result queries differ only by AnalysisSqlLines(Last). The test query selects the
// distinct test ids of the acts under the same condition lines and fills TEST_DESC_C by
// calculation.
TQuizaSelectDataForm::TQuizaSelectDataForm(QWidget* Owner)
    : QWidget(Owner),
      ActResultFullDataSet("ActResultFullDataSet", AnalysisSqlLines(false)),
      ActResultLastDataSet("ActResultLastDataSet", AnalysisSqlLines(true)),
      ResultFilterTestQuery(
          "ResultFilterTestQuery",
          {"select Distinct", "  QZ_Act.Test_Id", " FROM QZ_Act", " WHERE (0 = 0)",
           "   AND (1 = 1)", "   AND (2 = 2)", ""},
          {{"TEST_ID", FieldType::Text, true, 32},
           {"TEST_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated, "Тест"}},
          [](platform::db::Dataset& Rows) { CalcTestDescField(&Rows, "TEST_ID", "TEST_DESC_C"); }) {
  setObjectName("QuizaSelectDataForm");
  setWindowTitle("Анализ результатов");
  // Both result queries read persons apart and in pieces, and take the data module's lookups and
  // connection. Without a data module their connection is left as it is, and
  // BuildSelectionCondition then falls back to the main connection to choose the SQL dialect.
  for (QuizaActResultQuery* Query : {&ActResultFullDataSet, &ActResultLastDataSet}) {
    Query->PersonsApart = true;
    Query->ReadInPieces = true;
    if (QuizaActResultDataModule) {
      Query->Lookups = QuizaActResultDataModule->Lookups();
      Query->Connection = QuizaActResultDataModule->Connection;
    }
  }
  if (QuizaActResultDataModule)
    ResultFilterTestQuery.Connection = QuizaActResultDataModule->Connection;
  ResultFilterTestQuery.ReadInPieces = true;

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PersonalTabSheet = new QWidget;
  TestsTabSheet = new QWidget;
  ResultTabSheet = new QWidget;
  QuizaSelectPersonDataFrame = new TQuizaSelectPersonDataFrame(PersonalTabSheet);
  (new QVBoxLayout(PersonalTabSheet))->addWidget(QuizaSelectPersonDataFrame);
  QuizaSelectTestDataFrame = new TQuizaSelectTestDataFrame(TestsTabSheet);
  (new QVBoxLayout(TestsTabSheet))->addWidget(QuizaSelectTestDataFrame);
  PageControl->addTab(PersonalTabSheet, "Сотрудники");
  PageControl->addTab(TestsTabSheet, "Тесты");
  PageControl->addTab(ResultTabSheet, "Результат");
  // The results tab stays hidden until SelectionDataChange finds both employees and tests chosen.
  PageControl->setTabVisible(2, false);

  // The result page: the bar, the grid, the value frame and the filter.
  auto* GridGroup = new QGroupBox(" Результаты тестирования ", ResultTabSheet);
  ActResultGrid = new TDBGrid(GridGroup);
  ActResultGridNavigator = new TQuizaGridNavigator(ActResultGrid, ResultTabSheet);
  ActResultGridNavigator->setObjectName("ActResultGridNavigator");
  ActResultGridRefreshButton = new QPushButton("Обновить", ResultTabSheet);
  ActDetCtrShowLastCheckBox =
      new QCheckBox("Показывать только последние результаты по каждому тесту", ResultTabSheet);
  ResutGridExportButton = new QPushButton("Экспорт в Excel", ResultTabSheet);
  ResutGridDiagramButton = new QPushButton("Диаграмма...", ResultTabSheet);
  ResutGridReportButton = new QPushButton("Отчет...", ResultTabSheet);
  // The bar goes on in a second line where the window is narrower than it is: at the main
  // window's default size its work area is.
  auto* Bar = new TQuizaWrappingLayout;
  for (QWidget* Widget : std::initializer_list<QWidget*>{
           ActResultGridNavigator, ActResultGridRefreshButton, ActDetCtrShowLastCheckBox,
           ResutGridExportButton, ResutGridDiagramButton, ResutGridReportButton})
    Bar->addWidget(Widget);
  ActResultGrid->setObjectName("ActResultGrid");
  ActResultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActResultGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The grid is read-only: it has no edit triggers, selects whole rows, and its data source does
  // not start an edit by itself.
  ActResultGrid->DataSource()->SetAutoEdit(false);
  ActResultGrid->SetDataSet(&ActResultFullDataSet.DataSet);
  ActResultGrid->SetColumns(ResultColumns());
  // Widths are set after the columns exist, because SetDefaultColumnWidths fills only columns that
  // have no width yet. The percent and date delegates attach by field name.
  SetDefaultColumnWidths(ActResultGrid);
  SetPercentColumn(ActResultGrid, "ACTRATING_VALUE_PERC_C");
  SetDateColumn(ActResultGrid, "PERSON_BDATE");
  (new QVBoxLayout(GridGroup))->addWidget(ActResultGrid);
  ActResultValueFrame = new TQuizaActResultValueFrame(ResultTabSheet);

  auto* FilterGroup = new QGroupBox(" Фильтр ", ResultTabSheet);
  ResultFilterFromDateCheckBox = new QCheckBox("Дата (время) от, включительно", FilterGroup);
  // The from date defaults to thirty days back and the to date to today. The times run from the
  // start to the end of the day, and each time edit stays disabled until its date's box is ticked.
  ResultFilterFromDateDateTimePicker =
      new QDateEdit(QDate::currentDate().addDays(-30), FilterGroup);
  ResultFilterFromDateDateTimePicker->setCalendarPopup(true);
  ResultFilterFromTimeDateTimePicker = new QTimeEdit(QTime(0, 0, 0), FilterGroup);
  ResultFilterFromTimeDateTimePicker->setDisplayFormat("HH:mm:ss");
  ResultFilterFromTimeDateTimePicker->setEnabled(false);
  // The to-date box has no text of its own; its caption is a separate label, so that
  // ActDetCtrShowLastCheckBoxClick can disable the caption together with the box.
  ResultFilterToDateCheckBox = new QCheckBox(FilterGroup);
  ResultFilterToDateLabel = new QLabel("Дата (время) до, включительно", FilterGroup);
  ResultFilterToDateDateTimePicker = new QDateEdit(QDate::currentDate(), FilterGroup);
  ResultFilterToDateDateTimePicker->setCalendarPopup(true);
  ResultFilterToTimeDateTimePicker = new QTimeEdit(QTime(23, 59, 59), FilterGroup);
  ResultFilterToTimeDateTimePicker->setDisplayFormat("HH:mm:ss");
  ResultFilterToTimeDateTimePicker->setEnabled(false);
  ResultFilterTestNameLookupComboBox = new ZDBLookupComboBox(FilterGroup);
  ResultFilterTestNameLookupComboBox->SetKeyFieldName("TEST_ID");
  ResultFilterTestNameLookupComboBox->SetListFieldName("TEST_DESC_C");
  ResultFilterTestNameLookupComboBox->SetListSource(&ResultFilterTestQuery.DataSet);
  ResultFilterTestRatingLabel = new QLabel("Код шкалы теста", FilterGroup);
  ResultFilterTestRatingNameLookupComboBox = new ZDBLookupComboBox(FilterGroup);
  ResultFilterTestRatingNameLookupComboBox->SetKeyFieldName("TESTRATING_ID");
  ResultFilterTestRatingNameLookupComboBox->SetListFieldName("TESTRATING_DESC_C");
  ResultFilterTestVersionLabel = new QLabel("Код версии теста", FilterGroup);
  ResultFilterTestVersionLookupComboBox = new ZDBLookupComboBox(FilterGroup);
  ResultFilterTestVersionLookupComboBox->SetKeyFieldName("TEST_CONTENTVER");
  ResultFilterTestVersionLookupComboBox->SetListFieldName("TEST_CONTENTVER");
  // The dates and the test's lists stand side by side, or one under the other in a narrow window.
  auto* Dates = new QGridLayout;
  Dates->addWidget(ResultFilterFromDateCheckBox, 0, 0);
  Dates->addWidget(ResultFilterFromDateDateTimePicker, 0, 1);
  Dates->addWidget(ResultFilterFromTimeDateTimePicker, 0, 2);
  auto* ToLabel = new QHBoxLayout;
  ToLabel->addWidget(ResultFilterToDateCheckBox);
  ToLabel->addWidget(ResultFilterToDateLabel, 1);
  Dates->addLayout(ToLabel, 1, 0);
  Dates->addWidget(ResultFilterToDateDateTimePicker, 1, 1);
  Dates->addWidget(ResultFilterToTimeDateTimePicker, 1, 2);
  auto* Lists = new QGridLayout;
  Lists->addWidget(new QLabel("Тест", FilterGroup), 0, 0);
  Lists->addWidget(ResultFilterTestNameLookupComboBox, 0, 1);
  Lists->addWidget(ResultFilterTestRatingLabel, 1, 0);
  Lists->addWidget(ResultFilterTestRatingNameLookupComboBox, 1, 1);
  Lists->addWidget(ResultFilterTestVersionLabel, 2, 0);
  Lists->addWidget(ResultFilterTestVersionLookupComboBox, 2, 1);
  auto* Filter = new TQuizaWrappingLayout(FilterGroup);
  Filter->addLayout(Dates);
  Filter->addLayout(Lists);
  // The scale and version lists start disabled, because they are filled only after a test is
  // picked.
  SetRatingAndVersionEnabled(false, false);

  auto* ResultLayout = new QVBoxLayout(ResultTabSheet);
  ResultLayout->addLayout(Bar);
  ResultLayout->addWidget(GridGroup, 1);
  auto* Bottom = new TQuizaWrappingLayout;
  Bottom->addWidget(ActResultValueFrame);
  Bottom->addWidget(FilterGroup);
  ResultLayout->addLayout(Bottom);
  auto* Layout = MakeScrollableWindowLayout(this);
  Layout->addWidget(PageControl);

  // Guarded wraps a member handler so that it runs inside RunShowingErrors. The signal's own
  // argument, such as the checked state or the new date, is dropped, and each handler reads the
  // widgets itself.
  const auto Guarded = [this](void (TQuizaSelectDataForm::*Handler)()) {
    return [this, Handler] { RunShowingErrors([this, Handler] { (this->*Handler)(); }); };
  };
  connect(PageControl, &QTabWidget::currentChanged, this,
          [this](int Index) { RunShowingErrors([this, Index] { PageControlChange(Index); }); });
  connect(ActDetCtrShowLastCheckBox, &QCheckBox::clicked, this,
          Guarded(&TQuizaSelectDataForm::ActDetCtrShowLastCheckBoxClick));
  connect(ActResultGridRefreshButton, &QPushButton::clicked, this,
          Guarded(&TQuizaSelectDataForm::ActResultGridRefreshButtonClick));
  connect(ResutGridExportButton, &QPushButton::clicked, this,
          Guarded(&TQuizaSelectDataForm::ResutGridExportButtonClick));
  connect(ResutGridDiagramButton, &QPushButton::clicked, this,
          Guarded(&TQuizaSelectDataForm::ResutGridDiagramButtonClick));
  connect(ResutGridReportButton, &QPushButton::clicked, this,
          Guarded(&TQuizaSelectDataForm::ResutGridReportButtonClick));
  // Ticking a date box or changing a date also updates whether its time edit is enabled. A time
  // change only reapplies the filter.
  connect(ResultFilterFromDateCheckBox, &QCheckBox::toggled, this,
          Guarded(&TQuizaSelectDataForm::ResultFilterFromDateChange));
  connect(ResultFilterFromDateDateTimePicker, &QDateEdit::dateChanged, this,
          Guarded(&TQuizaSelectDataForm::ResultFilterFromDateChange));
  connect(ResultFilterFromTimeDateTimePicker, &QTimeEdit::timeChanged, this,
          Guarded(&TQuizaSelectDataForm::ApplyResultFilter));
  connect(ResultFilterToDateCheckBox, &QCheckBox::toggled, this,
          Guarded(&TQuizaSelectDataForm::ResultFilterToDateChange));
  connect(ResultFilterToDateDateTimePicker, &QDateEdit::dateChanged, this,
          Guarded(&TQuizaSelectDataForm::ResultFilterToDateChange));
  connect(ResultFilterToTimeDateTimePicker, &QTimeEdit::timeChanged, this,
          Guarded(&TQuizaSelectDataForm::ApplyResultFilter));
  // The lookup boxes report changes through a callback rather than a signal. A new test rebuilds
  // the scale and version lists, while a new scale or version only reapplies the filter.
  ResultFilterTestNameLookupComboBox->OnDataChange = [this](ZDBLookupComboBox*) {
    RunShowingErrors([this] { ResultFilterTestNameLookupComboBoxDataChange(); });
  };
  ResultFilterTestRatingNameLookupComboBox->OnDataChange = [this](ZDBLookupComboBox*) {
    RunShowingErrors([this] { ApplyResultFilter(); });
  };
  ResultFilterTestVersionLookupComboBox->OnDataChange = [this](ZDBLookupComboBox*) {
    RunShowingErrors([this] { ApplyResultFilter(); });
  };
  // Choice changes are not wrapped in RunShowingErrors; SelectionDataChange only shows or hides
  // the results tab.
  QuizaSelectPersonDataFrame->OnPersonResultDataChange = [this] { SelectionDataChange(); };
  QuizaSelectTestDataFrame->OnTestResultDataChange = [this] { SelectionDataChange(); };

  // FormCreate
  QuizaSelectPersonDataFrame->OpenSourceTables();
  QuizaSelectTestDataFrame->LoadSourceTests();
  ToDateChecked = false;
  ActResultValueFrame->SetDataSet(GridDataSet(), ActResultGrid);
}

TQuizaSelectDataForm::~TQuizaSelectDataForm() {
  // Closing_ is raised and the choice callbacks are cleared first, so that closing the person
  // frame's source tables cannot reach SelectionDataChange on a window being torn down. The value
  // frame is unbound before its dataset goes.
  Closing_ = true;
  QuizaSelectPersonDataFrame->OnPersonResultDataChange = nullptr;
  QuizaSelectTestDataFrame->OnTestResultDataChange = nullptr;
  ActResultValueFrame->SetDataSet(nullptr);
  QuizaSelectPersonDataFrame->CloseSourceTables();
  if (QuizaSelectDataForm == this)
    QuizaSelectDataForm = nullptr;
}

void TQuizaSelectDataForm::SelectionDataChange() {
  if (Closing_)
    return;
  // Both chosen lists must hold a row. If either is empty the results tab is hidden, even while it
  // is the tab shown.
  const bool Both = !QuizaSelectPersonDataFrame->PersonResultClientDataSet.IsEmpty() &&
                    !QuizaSelectTestDataFrame->TestResultClientDataSet.IsEmpty();
  PageControl->setTabVisible(2, Both);
}

std::optional<QuizaSqlCondition> TQuizaSelectDataForm::BuildSelectionCondition() {
  // The engine decides how BuildSqlInCondition writes the IN lists. With no connection at all,
  // Engine::Other is used.
  const platform::db::Connection* Connection =
      ActResultFullDataSet.Connection
          ? ActResultFullDataSet.Connection
          : (QuizaMainDataModule ? &QuizaMainDataModule->MainConnection : nullptr);
  const platform::db::Engine Engine =
      Connection ? Connection->engine() : platform::db::Engine::Other;
  const QuizaSqlCondition Tests = BuildSqlInCondition(
      "QZ_Act.TEST_ID", ColumnValues(QuizaSelectTestDataFrame->TestResultClientDataSet, "TEST_ID"),
      "SelTestId", Engine);
  const QuizaSqlCondition Persons = BuildSqlInCondition(
      "QZ_Act.PERSON_ID",
      ColumnValues(QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID"),
      "SelPersonId", Engine);
  // An empty condition text means nothing was chosen on that side. A message is shown, the user is
  // moved to that tab and no condition is returned. Employees are checked before tests.
  if (Persons.Text.empty()) {
    platform::ShowMessage("", kNoPersonsMessage);
    PageControl->setCurrentWidget(PersonalTabSheet);
    return std::nullopt;
  }
  if (Tests.Text.empty()) {
    platform::ShowMessage("", kNoTestsMessage);
    PageControl->setCurrentWidget(TestsTabSheet);
    return std::nullopt;
  }
  QuizaSqlCondition Condition;
  // Example: with persons text P and tests text T, the condition reads " AND P AND T", and the
  // parameters of both are merged into one set.
  Condition.Text = " AND " + Persons.Text + " AND " + Tests.Text;
  Condition.Params = Persons.Params;
  Condition.Params.insert(Tests.Params.begin(), Tests.Params.end());
  return Condition;
}

bool TQuizaSelectDataForm::ApplyCondition(QuizaActResultQuery& Query,
                                          const QuizaSqlCondition& Condition) {
  // The query is left alone when its text between the markers and its parameters already equal the
  // new condition, so coming back to the results tab with the same choice does not reread the
  // data.
  const QuizaSqlCondition Current{
      GetSqlBetweenMarkers(Query.SQL.Lines, QuizaSqlMarker1, QuizaSqlMarker2), Query.SQL.Params};
  if (Current == Condition)
    return true;
  // A changed condition closes the query before its text is rewritten, and reopens it only if it
  // was open before. The result is false when the markers are not found, and the query is then
  // left closed.
  const bool WasOpen = Query.Active();
  Query.Close();
  if (!ReplaceSqlBetweenMarkers(Query.SQL.Lines, Condition.Text, QuizaSqlMarker1, QuizaSqlMarker2))
    return false;
  Query.SQL.Params = Condition.Params;
  if (WasOpen)
    Query.Open();
  return true;
}

void TQuizaSelectDataForm::PageControlChange(int Index) {
  // Only a switch to the results tab does anything. BuildSelectionCondition may send the user back
  // to a choice tab; that switch lands here again with another index and returns at once.
  if (Index != PageControl->indexOf(ResultTabSheet))
    return;
  const std::optional<QuizaSqlCondition> Condition = BuildSelectionCondition();
  if (!Condition)
    return;
  // The same condition goes into all three queries, so the test list offers only the tests of the
  // chosen acts.
  for (QuizaActResultQuery* Query :
       {&ActResultFullDataSet, &ActResultLastDataSet, &ResultFilterTestQuery})
    ApplyCondition(*Query, *Condition);
  SetRatingBarColumn(ActResultGrid, "ACTRATING_VALUE_C");
  if (!ResultFilterTestQuery.Active())
    ResultFilterTestQuery.Open();
  // The test filter is cleared every time the tab is entered. ActDetCtrShowLastCheckBoxClick then
  // picks the dataset, opens it if needed and reapplies the filter.
  ResultFilterTestNameLookupComboBox->SetEmptyKeyValue();
  ResultFilterTestNameLookupComboBox->Refresh();
  SetRatingAndVersionEnabled(false, false);
  ActDetCtrShowLastCheckBoxClick();
}

void TQuizaSelectDataForm::SetRatingAndVersionEnabled(bool RatingOn, bool VersionOn) {
  ResultFilterTestRatingLabel->setEnabled(RatingOn);
  ResultFilterTestRatingNameLookupComboBox->setEnabled(RatingOn);
  ResultFilterTestVersionLabel->setEnabled(VersionOn);
  ResultFilterTestVersionLookupComboBox->setEnabled(VersionOn);
}

void TQuizaSelectDataForm::ActDetCtrShowLastCheckBoxClick() {
  const bool Last = ActDetCtrShowLastCheckBox->isChecked();
  QuizaActResultQuery& Query = Last ? ActResultLastDataSet : ActResultFullDataSet;
  // The grid and the value frame switch datasets only when the dataset really changes, and the
  // rating-bar column is then sized again.
  if (GridDataSet() != &Query.DataSet) {
    ActResultGrid->SetDataSet(&Query.DataSet);
    SetRatingBarColumn(ActResultGrid, "ACTRATING_VALUE_C");
    ActResultValueFrame->SetDataSet(&Query.DataSet, ActResultGrid);
  }
  // A dataset is opened the first time it is shown and stays open afterwards. Only ApplyCondition
  // and the refresh button close it.
  if (!Query.Active())
    Query.Open();
  {
    // The to-date box's signals are blocked while it is set, so the filter is applied once, by the
    // ResultFilterToDateChange call below. For the last-results list the box is unticked and
    // disabled; the full list gets back the state kept in ToDateChecked.
    const QSignalBlocker Block(ResultFilterToDateCheckBox);
    if (Last) {
      ResultFilterToDateLabel->setEnabled(false);
      ResultFilterToDateCheckBox->setEnabled(false);
      ResultFilterToDateDateTimePicker->setEnabled(false);
      ResultFilterToDateCheckBox->setChecked(false);
    } else {
      ResultFilterToDateLabel->setEnabled(true);
      ResultFilterToDateCheckBox->setEnabled(true);
      ResultFilterToDateDateTimePicker->setEnabled(true);
      ResultFilterToDateCheckBox->setChecked(ToDateChecked);
    }
  }
  ResultFilterToDateChange();
}

// Joins the ticked date bounds and each chosen lookup key with AND, for example "ACT_DATETIME >=
// '…' AND TEST_ID = …". With nothing chosen the text is empty.
std::string TQuizaSelectDataForm::BuildResultFilter() const {
  std::vector<std::string> Parts;
  if (ResultFilterFromDateCheckBox->isChecked())
    Parts.push_back("ACT_DATETIME >= " +
                    FilterDateTime(ResultFilterFromDateDateTimePicker->date(),
                                   ResultFilterFromTimeDateTimePicker->time()));
  if (ResultFilterToDateCheckBox->isChecked())
    Parts.push_back("ACT_DATETIME <= " + FilterDateTime(ResultFilterToDateDateTimePicker->date(),
                                                        ResultFilterToTimeDateTimePicker->time()));
  for (const ZDBLookupComboBox* Box :
       {ResultFilterTestNameLookupComboBox, ResultFilterTestRatingNameLookupComboBox,
        ResultFilterTestVersionLookupComboBox})
    if (!Box->GetKeyFieldValue().empty())
      Parts.push_back(Box->GetKeyFieldName() + " = " + QuoteFilterValue(Box->GetKeyFieldValue()));
  std::string Filter;
  for (const std::string& Part : Parts)
    Filter += (Filter.empty() ? "" : " AND ") + Part;
  return Filter;
}

void TQuizaSelectDataForm::ApplyResultFilter() {
  platform::db::Dataset* DataSet = GridDataSet();
  if (!DataSet)
    return;
  // The filter is switched off, its text is set, and it is switched on again, so the dataset takes
  // the new text each time.
  DataSet->SetFiltered(false);
  DataSet->SetFilter(BuildResultFilter());
  DataSet->SetFiltered(true);
}

void TQuizaSelectDataForm::ResultFilterFromDateChange() {
  ResultFilterFromTimeDateTimePicker->setEnabled(ResultFilterFromDateCheckBox->isChecked());
  ApplyResultFilter();
}

void TQuizaSelectDataForm::ResultFilterToDateChange() {
  ResultFilterToTimeDateTimePicker->setEnabled(ResultFilterToDateCheckBox->isChecked());
  ApplyResultFilter();
  // ToDateChecked is updated only while the box is enabled. While the last-results list forces the
  // box off, the user's choice for the full list is kept.
  if (ResultFilterToDateCheckBox->isEnabled())
    ToDateChecked = ResultFilterToDateCheckBox->isChecked();
}

void TQuizaSelectDataForm::ResultFilterTestNameLookupComboBoxDataChange() {
  // A new test first empties both dependent lists and their keys, so no scale or version of the
  // former test stays in the filter. With no test chosen, both lists stay empty and disabled.
  SetRatingAndVersionEnabled(false, false);
  ResultFilterTestRatingQuery.Clear();
  ResultFilterTestRatingNameLookupComboBox->SetListSource(nullptr);
  ResultFilterTestRatingNameLookupComboBox->SetEmptyKeyValue();
  ResultFilterTestRatingNameLookupComboBox->Refresh();
  ResultFilterTestVersionQuery.Clear();
  ResultFilterTestVersionLookupComboBox->SetListSource(nullptr);
  ResultFilterTestVersionLookupComboBox->SetEmptyKeyValue();
  ResultFilterTestVersionLookupComboBox->Refresh();
  const std::string TestId = ResultFilterTestNameLookupComboBox->GetKeyFieldValue();
  if (!TestId.empty()) {
    // Reads the scale ids found in the test's act results, each with a calculated description.
    // Each list is enabled and bound to its box only when it has rows.
    ResultFilterTestRatingQuery = OpenTestList(
        "SELECT  DISTINCT Test_Id,TestRating_Id\nFROM    QZ_ActResult\nWHERE   Test_Id = "
        ":SOURCE_TEST_ID",
        TestId,
        {{"TEST_ID", FieldType::Text, true, 32},
         {"TESTRATING_ID", FieldType::Text, true, 10},
         {"TESTRATING_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated, "Шкала"}});
    ResultFilterTestRatingQuery.SetOnCalcFields([](platform::db::Dataset& Rows) {
      CalcRatingDescField(&Rows, "TEST_ID", "TESTRATING_ID", "TESTRATING_DESC_C");
    });
    if (!ResultFilterTestRatingQuery.IsEmpty()) {
      ResultFilterTestRatingLabel->setEnabled(true);
      ResultFilterTestRatingNameLookupComboBox->setEnabled(true);
      ResultFilterTestRatingNameLookupComboBox->SetListSource(&ResultFilterTestRatingQuery);
      ResultFilterTestRatingNameLookupComboBox->Refresh();
    }
    ResultFilterTestVersionQuery = OpenTestList(
        "SELECT  DISTINCT Test_Id,Test_ContentVer\nFROM    QZ_Act\nWHERE   Test_Id = "
        ":SOURCE_TEST_ID",
        TestId,
        {{"TEST_ID", FieldType::Text, true, 32}, {"TEST_CONTENTVER", FieldType::Text, true, 32}});
    if (!ResultFilterTestVersionQuery.IsEmpty()) {
      ResultFilterTestVersionLabel->setEnabled(true);
      ResultFilterTestVersionLookupComboBox->setEnabled(true);
      ResultFilterTestVersionLookupComboBox->SetListSource(&ResultFilterTestVersionQuery);
      ResultFilterTestVersionLookupComboBox->Refresh();
    }
  }
  ApplyResultFilter();
}

void TQuizaSelectDataForm::ActResultGridRefreshButtonClick() {
  // Guard turns the grid's data source back on when the method leaves, including when a reopen
  // throws.
  struct Enable {
    TDBGrid* Grid;
    ~Enable() { Grid->DataSource()->SetEnabled(true); }
  } Guard{ActResultGrid};
  ActResultGrid->DataSource()->SetEnabled(false);
  if (QuizaActResultDataModule) {
    QuizaActResultDataModule->OpenDepAndWPosLookups();
  }
  // The department and position lookups are reopened first. After that, only the queries that are
  // already open are read again.
  for (QuizaActResultQuery* Query : {&ActResultLastDataSet, &ActResultFullDataSet})
    if (Query->Active()) {
      Query->Close();
      Query->Open();
    }
}

void TQuizaSelectDataForm::ResutGridExportButtonClick() {
  // The rating-bar column is hidden for the export and shown again by the guard's destructor,
  // however the dialog ends.
  NovixDBGridSetFieldColumnVisibleFlag(ActResultGrid, "ACTRATING_VALUE_C", false);
  struct Show {
    TDBGrid* Grid;
    ~Show() { NovixDBGridSetFieldColumnVisibleFlag(Grid, "ACTRATING_VALUE_C", true); }
  } Guard{ActResultGrid};
  ShowDBGridExportDialog(ActResultGrid);
}

void TQuizaSelectDataForm::ResutGridDiagramButtonClick() {
  // The chart window lives on the stack for its modal run. It reads the grid's current dataset
  // with its filter applied, and it is destroyed when exec returns.
  TQuizaDiagramViewForm Form(this);
  Form.SetResultDataSet(GridDataSet());
  Form.exec();
}

void TQuizaSelectDataForm::ResutGridReportButtonClick() {
  // The report takes the grid's current dataset and offers the templates that match the
  // result-report mask.
  MakeReport(GridDataSet(), QuizaResultReportTemplateMask, "");
}
