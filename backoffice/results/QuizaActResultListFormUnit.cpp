/*
 * Shows results by test: a grid of tests that have acts, a grid of the chosen test's scales, and a
 * detail grid of that test's acts, either all of them or only the latest, filtered to one scale
 * when asked. Act counts per test come from QZ_Act, and each test's description and counts are
 * looked up in TestClientDataSet, a copy of the library's active tests. Moving the test row
 * rereads the scales, which rereads the details; moving the scale row or switching the scale mode
 * rereads the details. Two detail queries are built from the shared result SQL plus a test and
 * scale condition, and only the one the check box picks stays open. The queries take their
 * connection and look-ups from QuizaActResultDataModule, and database reads throw when it or its
 * connection is missing.
 */
#include "backoffice/results/QuizaActResultListFormUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultWindowSwitch.h"
#include "backoffice/results/QuizaDiagramViewFormUnit.h"
#include "backoffice/results/QuizaGridNavigator.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/results/QuizaScrollableWindow.h"
#include "backoffice/results/QuizaWrappingLayout.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "engine/ui/QuizaReportForm.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

// The open window, or null; the destructor clears it only while it points at that window.
TQuizaActResultListForm* QuizaActResultListForm = nullptr;

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// The detail query: the result query of one test, all its scales or one.
std::vector<std::string> DetailSqlLines(bool Last) {
  // The two conditions are inserted before the line holding QuizaSqlMarker1. With ACT_SHOW_ALL_P
  // '1' the scale test is true for every row; with '0' only rows of the scale in TESTRATING_ID
  // pass. The last line is overwritten with an ordering that puts the newest act first.
  std::vector<std::string> Lines = QuizaActResultSqlLines(Last);
  const int Marker = FindSqlMarkerLine(Lines, QuizaSqlMarker1);
  Lines.insert(
      Lines.begin() + Marker,
      {"   AND (QZ_ActResult.Test_Id   = :TEST_ID)",
       "   AND ((:ACT_SHOW_ALL_P = '1') OR (QZ_ActResult.TestRating_Id  =  :TESTRATING_ID))"});
  Lines.back() = " ORDER BY QZ_Act.Act_DateTime DESC";
  return Lines;
}

platform::db::Connection* ModuleConnection() {
  // Throws instead of returning null, so OpenActTests and ActTestDataChange stop before they build
  // a query with no connection.
  if (!QuizaActResultDataModule || !QuizaActResultDataModule->Connection)
    throw platform::db::DbError("Нет подключения к БД");
  return QuizaActResultDataModule->Connection;
}

}  // namespace

TQuizaActResultListForm::TQuizaActResultListForm(QWidget* Owner)
    : QWidget(Owner),
      TestClientDataSet({{"TEST_ID", FieldType::Text, false, 32},
                         {"TEST_DESC", FieldType::Text, true, 100},
                         {"TEST_STEPCOUNT", FieldType::Integer},
                         {"TEST_RATINGCOUNT", FieldType::Integer},
                         {"TEST_FILEPATH", FieldType::Text, true, 250}}),
      ActResultDetLastDataSet("ActResultDetLastDataSet", DetailSqlLines(true)),
      ActResultDetFullDataSet("ActResultDetFullDataSet", DetailSqlLines(false)) {
  setObjectName("QuizaActResultListForm");
  setWindowTitle("Результаты тестирования (по тестам)");
  for (QuizaActResultQuery* Query : {&ActResultDetLastDataSet, &ActResultDetFullDataSet}) {
    // Both detail queries start with all scales, matching the "all scales" radio button that is
    // checked below.
    Query->SQL.Params["ACT_SHOW_ALL_P"] = "1";
    // Without the data module the queries get neither a connection nor look-ups.
    if (QuizaActResultDataModule) {
      Query->Connection = QuizaActResultDataModule->Connection;
      Query->Lookups = QuizaActResultDataModule->Lookups();
    }
  }
  // The library's current tests, once per window.
  for (const QuizaListEntryClass& Entry : ActiveTests) {
    // OpenActTests looks up description, step count, scale count and folder here by TEST_ID, so a
    // test with acts that is not among ActiveTests has no row to match.
    TestClientDataSet.AppendRow(
        {Entry.TestHeader.TestId, Entry.TestHeader.TestDesc, Entry.TestHeader.StepCount,
         static_cast<long long>(Entry.TestHeader.Ratings.size()), Entry.FileFolder});
  }

  auto* TestGroup = new QGroupBox(" Результаты тестирования (по тестам) ", this);
  ActTestRefreshButton = new QPushButton("Обновить", TestGroup);
  ActTestGrid = new TDBGrid(TestGroup);
  ActTestGrid->setObjectName("ActTestGrid");
  ActTestGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActTestGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ActTestGrid->DataSource()->SetAutoEdit(false);
  auto* TestLayout = new QVBoxLayout(TestGroup);
  GridButton = new QPushButton("Весь список", TestGroup);
  GridButton->setObjectName("GridButton");
  ActTestNavigator = new TQuizaGridNavigator(ActTestGrid, TestGroup);
  ActTestNavigator->setObjectName("ActTestNavigator");
  // The bars above the grids go on in a second line where the window is narrower than they are:
  // at the main window's default size its work area is.
  auto* TestBar = new TQuizaWrappingLayout;
  TestBar->addWidget(ActTestNavigator);
  TestBar->addWidget(ActTestRefreshButton);
  TestBar->addWidget(GridButton);
  TestLayout->addLayout(TestBar);
  TestLayout->addWidget(ActTestGrid);

  auto* RatingGroup = new QGroupBox(" Фильтровать результаты по шкалам: ", this);
  ActTestRatingShowAllRadioButton = new QRadioButton("Показывать все шкалы", RatingGroup);
  ActTestRatingShowAllRadioButton->setChecked(true);
  ActTestRatingShowSigleRadioButton = new QRadioButton("Показывать выбранную шкалу", RatingGroup);
  ActTestRatingGrid = new TDBGrid(RatingGroup);
  ActTestRatingGrid->setObjectName("ActTestRatingGrid");
  ActTestRatingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActTestRatingGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ActTestRatingGrid->DataSource()->SetAutoEdit(false);
  // Enabled only in single-scale mode by SetRatingMode.
  ActTestRatingGrid->setEnabled(false);
  auto* RatingLayout = new QVBoxLayout(RatingGroup);
  RatingLayout->addWidget(ActTestRatingShowAllRadioButton);
  RatingLayout->addWidget(ActTestRatingShowSigleRadioButton);
  RatingLayout->addWidget(ActTestRatingGrid);

  auto* DetailGroup = new QGroupBox(" Последние результаты прохождения теста сотрудниками ", this);
  ActDetCtrShowLastCheckBox =
      new QCheckBox("Показывать только последние результаты по тесту", DetailGroup);
  // Checked, so the details start on the latest list, the one ReadDetails opens first.
  ActDetCtrShowLastCheckBox->setChecked(true);
  TestNameLabel = new QLabel(DetailGroup);
  QFont Bold = TestNameLabel->font();
  Bold.setBold(true);
  TestNameLabel->setFont(Bold);
  ResutGridExportButton = new QPushButton("Экспорт в Excel", DetailGroup);
  ResutGridDiagramButton = new QPushButton("Диаграмма...", DetailGroup);
  ResutGridReportButton = new QPushButton("Отчет...", DetailGroup);
  ActResultDetGrid = new TDBGrid(DetailGroup);
  ActResultDetGrid->setObjectName("ActResultDetGrid");
  ActResultDetGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActResultDetGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ActResultDetGrid->DataSource()->SetAutoEdit(false);
  std::vector<DBGridColumn> Columns;
  for (const char* Name : {"ACT_DATETIME",
                           "PERSON_TNUM",
                           "PERSON_FULLNAME",
                           "TEST_DESC_C",
                           "TESTRATING_DESC_C",
                           "ACTRATING_VALUE",
                           "ACTRATING_VALUE_C",
                           "ACTRATING_VALUE_PERC_C",
                           "ACT_DURATION",
                           "TEST_ID",
                           "ACT_ID",
                           "PERSONDEP_NAME_L",
                           "PERSONWPOS_NAME_L",
                           "PERSON_BDATE",
                           "PERSONGENDER_NAME_L",
                           "PERSONGRADE_NAME_L",
                           "PERSONSTATUS_NAME_L",
                           "PERSON_ID",
                           "PERSON_GENDER",
                           "PERSON_STATUS",
                           "PERSON_GRADE",
                           "PERSON_DEP",
                           "PERSON_WPOS",
                           "TESTRATING_ID",
                           "ACTRATING_MAXVALUE",
                           "ACTRATING_MINVALUE",
                           "TEST_CONTENTVER"}) {
    const std::string Field = Name;
    // The captions come from the full query's fields and are used for both detail lists. The
    // fourth member is false only for TEST_DESC_C and TEST_ID, the two columns that repeat the
    // test chosen above.
    Columns.push_back({Field, ActResultDetFullDataSet.DataSet.Field(Field).displayLabel, true,
                       Field != "TEST_DESC_C" && Field != "TEST_ID"});
  }
  ActResultDetGrid->SetColumns(Columns);
  ActResultDetNavigator = new TQuizaGridNavigator(ActResultDetGrid, DetailGroup);
  ActResultDetNavigator->setObjectName("ActResultDetNavigator");
  auto* DetailBar = new TQuizaWrappingLayout;
  DetailBar->addWidget(ActResultDetNavigator);
  DetailBar->addWidget(ActDetCtrShowLastCheckBox);
  DetailBar->addWidget(TestNameLabel);
  DetailBar->addWidget(ResutGridExportButton);
  DetailBar->addWidget(ResutGridDiagramButton);
  DetailBar->addWidget(ResutGridReportButton);
  auto* DetailLayout = new QVBoxLayout(DetailGroup);
  DetailLayout->addLayout(DetailBar);
  DetailLayout->addWidget(ActResultDetGrid);

  ActResultValueFrame = new TQuizaActResultValueFrame(this);
  PersonInfoFrame = new TQuizaPersonInfoFrame(this);
  PersonInfoFrame->setObjectName("PersonInfoFrame");
  auto* Top = new QHBoxLayout;
  Top->addWidget(TestGroup, 2);
  Top->addWidget(RatingGroup, 1);
  auto* Layout = MakeScrollableWindowLayout(this);
  Layout->addLayout(Top, 1);
  Layout->addWidget(DetailGroup, 2);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(ActResultValueFrame);
  Bottom->addWidget(PersonInfoFrame, 1);
  Layout->addLayout(Bottom);

  // Wraps a member handler in RunShowingErrors, the same way the radio-button slots do by hand.
  const auto Guarded = [this](void (TQuizaActResultListForm::*Handler)()) {
    return [this, Handler] { RunShowingErrors([this, Handler] { (this->*Handler)(); }); };
  };
  connect(ActTestRefreshButton, &QPushButton::clicked, this,
          Guarded(&TQuizaActResultListForm::ActTestRefreshButtonClick));
  connect(GridButton, &QPushButton::clicked, this, [] {
    // Switches to the full-list window only when both the host and the switch function are set.
    if (QuizaWorkWindowHost && QuizaShowActResultGridForm)
      QuizaShowActResultGridForm();
  });
  connect(ActTestRatingShowAllRadioButton, &QRadioButton::clicked, this,
          [this] { RunShowingErrors([this] { SetRatingMode(true); }); });
  connect(ActTestRatingShowSigleRadioButton, &QRadioButton::clicked, this,
          [this] { RunShowingErrors([this] { SetRatingMode(false); }); });
  connect(ActDetCtrShowLastCheckBox, &QCheckBox::clicked, this,
          Guarded(&TQuizaActResultListForm::ActDetCtrShowLastCheckBoxClick));
  connect(ResutGridExportButton, &QPushButton::clicked, this,
          Guarded(&TQuizaActResultListForm::ResutGridExportButtonClick));
  connect(ResutGridDiagramButton, &QPushButton::clicked, this,
          Guarded(&TQuizaActResultListForm::ResutGridDiagramButtonClick));
  connect(ResutGridReportButton, &QPushButton::clicked, this,
          Guarded(&TQuizaActResultListForm::ResutGridReportButtonClick));

  // The grids keep pointers to these member datasets; OpenActTests and ActTestDataChange later
  // replace their contents by move assignment, so the pointers stay valid.
  ActTestGrid->SetDataSet(&ActTestDataSet);
  ActTestRatingGrid->SetDataSet(&ActTestRatingQuery);
  // A new test row rereads scales and details; a new scale row rereads the details.
  connect(ActTestGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded(&TQuizaActResultListForm::ActTestDataChange));
  connect(ActTestRatingGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded(&TQuizaActResultListForm::ActTestRatingDataChange));
  // OpenActTests fills the tests, then the scales, and ReadDetails opens the latest list because
  // the box is checked. The check-box handler then binds the detail grid and frames to that list,
  // finds it already active and closes the full list.
  OpenActTests();
  ActDetCtrShowLastCheckBoxClick();
  SetDefaultColumnWidths(ActTestGrid);
  SetDefaultColumnWidths(ActTestRatingGrid);
  SetDefaultColumnWidths(ActResultDetGrid);
  SetRatingBarColumn(ActResultDetGrid, "ACTRATING_VALUE_C");
  SetPercentColumn(ActResultDetGrid, "ACTRATING_VALUE_PERC_C");
  SetDateColumn(ActResultDetGrid, "PERSON_BDATE");
}

TQuizaActResultListForm::~TQuizaActResultListForm() {
  // Only the frames are detached; the queries and datasets are members and go with the form.
  ActResultValueFrame->SetDataSet(nullptr);
  PersonInfoFrame->SetDataSet(nullptr);
  if (QuizaActResultListForm == this)
    QuizaActResultListForm = nullptr;
}

std::string TQuizaActResultListForm::CurrentText(const platform::db::Dataset& DataSet,
                                                 const char* Field) const {
  // Empty when the dataset has no rows, lacks the field or holds null. With no acts at all, TestId
  // is "" and the scales and details are read for an empty code.
  if (DataSet.IsEmpty() || !DataSet.FindField(Field))
    return {};
  const platform::db::Value& Value = DataSet.Get(Field);
  return Value.IsNull() ? std::string() : Value.AsString();
}

void TQuizaActResultListForm::OpenActTests() {
  platform::db::Query Query(ModuleConnection(),
                            "Select Test_Id, COUNT(*) as ActTest_PassCount \r\n from QZ_Act \r\n "
                            "group by Test_Id\r\n order by Test_Id");
  const platform::db::Dataset Fetched = Query.Open();
  platform::db::Dataset Tests(
      {{"TEST_DESC_L", FieldType::Text, true, 100, FieldKind::Lookup, "Тест"},
       {"TEST_STEPCOUNT_L", FieldType::Integer, true, 0, FieldKind::Lookup, "Вопросов"},
       {"TEST_RATINGCOUNT_L", FieldType::Integer, true, 0, FieldKind::Lookup, "К-во шкал"},
       {"ACTTEST_PASSCOUNT", FieldType::Integer, true, 0, FieldKind::Data, "Сдано раз"},
       {"TEST_FILEPATH_L", FieldType::Text, true, 250, FieldKind::Lookup, "Категория теста"},
       {"TEST_ID", FieldType::Text, true, 32, FieldKind::Data, "Код теста*"}});
  // Hides field 2, the scale count.
  Tests.MutableField(2).visible = false;
  for (std::size_t Row = 0; Row < Fetched.RecordCount(); ++Row) {
    const std::string TestId = Fetched.ValueAt(Row, Fetched.FieldIndex("TEST_ID")).AsString();
    // The values follow the field order above: three look-ups, the count from the query, the
    // folder look-up and the code.
    std::vector<platform::db::Value> Values = {
        LookupValue(&TestClientDataSet, "TEST_ID", TestId, "TEST_DESC"),
        LookupValue(&TestClientDataSet, "TEST_ID", TestId, "TEST_STEPCOUNT"),
        LookupValue(&TestClientDataSet, "TEST_ID", TestId, "TEST_RATINGCOUNT"),
        platform::db::Value(static_cast<long long>(
            Fetched.ValueAt(Row, Fetched.FieldIndex("ACTTEST_PASSCOUNT")).AsInteger())),
        LookupValue(&TestClientDataSet, "TEST_ID", TestId, "TEST_FILEPATH"),
        TestId};
    Tests.AppendRow(std::move(Values));
  }
  // Moved into the member the grid already shows, so ActTestGrid needs no new binding.
  ActTestDataSet = std::move(Tests);
  ActTestDataSet.First();
  ActTestGrid->FollowDataSetCursor();
  // Called directly so the first test's scales and details are read even if the cursor move alone
  // does not trigger it.
  ActTestDataChange();
}

void TQuizaActResultListForm::ActTestDataChange() {
  const std::string TestId = CurrentText(ActTestDataSet, "TEST_ID");
  TestNameLabel->setText(QString::fromStdString(CurrentText(ActTestDataSet, "TEST_DESC_L")));
  // One row per scale used in the current test's results, with the number of result rows for it.
  platform::db::Query Query(ModuleConnection(),
                            "Select Test_Id,TestRating_Id,COUNT(*) as ActTestRating_UseCount\n"
                            "  from QZ_ActResult\n where (Test_Id = :TEST_ID)\n"
                            " group by Test_Id,TestRating_Id\n order by Test_Id,TestRating_Id");
  Query.SetParam("TEST_ID", TestId);
  const platform::db::Dataset Fetched = Query.Open();
  platform::db::Dataset Ratings(
      {{"TESTRATING_ID", FieldType::Text, true, 10, FieldKind::Data, "Код шкалы*"},
       {"TESTRATING_DESC_C", FieldType::Text, true, 100, FieldKind::Calculated, "Шкала"},
       {"ACTTESTRATING_USECOUNT", FieldType::Integer, true, 0, FieldKind::Data, "Сдано раз*"},
       {"TEST_ID", FieldType::Text, true, 32}});
  // TEST_ID stays hidden; it is kept so CalcRatingDescField can find each scale's description.
  Ratings.MutableField(3).visible = false;
  for (std::size_t Row = 0; Row < Fetched.RecordCount(); ++Row)
    Ratings.AppendRow(
        {Fetched.ValueAt(Row, Fetched.FieldIndex("TESTRATING_ID")).AsString(),
         {},
         platform::db::Value(static_cast<long long>(
             Fetched.ValueAt(Row, Fetched.FieldIndex("ACTTESTRATING_USECOUNT")).AsInteger())),
         TestId});
  ActTestRatingQuery = std::move(Ratings);
  // Each scale's description is computed from its TEST_ID and TESTRATING_ID.
  ActTestRatingQuery.SetOnCalcFields([](platform::db::Dataset& Rows) {
    CalcRatingDescField(&Rows, "TEST_ID", "TESTRATING_ID", "TESTRATING_DESC_C");
  });
  ActTestRatingQuery.First();
  ActTestRatingGrid->FollowDataSetCursor();
  // Details of the new test start on its first scale.
  ReadDetails();
}

void TQuizaActResultListForm::ActTestRatingDataChange() {
  ReadDetails();
}

void TQuizaActResultListForm::ReadDetails() {
  const std::string TestId = CurrentText(ActTestDataSet, "TEST_ID");
  // In all-scales mode the scale code is still set, but ACT_SHOW_ALL_P '1' makes the SQL ignore
  // it.
  const std::string RatingId = CurrentText(ActTestRatingQuery, "TESTRATING_ID");
  // Only the list the grid shows is read; the other gives its rows back and is read with these
  // values when the check box shows it (a test's every act can be most of a company's results).
  QuizaActResultQuery& Shown = ShownDetails();
  for (QuizaActResultQuery* Query : {&ActResultDetFullDataSet, &ActResultDetLastDataSet}) {
    // Both queries get the current test and scale, so the closed one already has them when the
    // check box shows it.
    Query->SQL.Params["TEST_ID"] = TestId;
    Query->SQL.Params["TESTRATING_ID"] = RatingId;
    if (Query != &Shown)
      Query->Close();
  }
  Shown.Open();
}

QuizaActResultQuery& TQuizaActResultListForm::ShownDetails() {
  return ActDetCtrShowLastCheckBox->isChecked() ? ActResultDetLastDataSet : ActResultDetFullDataSet;
}

void TQuizaActResultListForm::SetRatingMode(bool AllRatings) {
  ActTestRatingGrid->setEnabled(!AllRatings);
  for (QuizaActResultQuery* Query : {&ActResultDetFullDataSet, &ActResultDetLastDataSet}) {
    // In single-scale mode every row has the same scale, so its code and description columns are
    // hidden in the datasets and in the grid.
    Query->SQL.Params["ACT_SHOW_ALL_P"] = AllRatings ? "1" : "0";
    for (const char* Field : {"TESTRATING_ID", "TESTRATING_DESC_C"})
      Query->DataSet.MutableField(Query->DataSet.FieldIndex(Field)).visible = AllRatings;
  }
  NovixDBGridSetFieldColumnVisibleFlag(ActResultDetGrid, "TESTRATING_ID", AllRatings);
  NovixDBGridSetFieldColumnVisibleFlag(ActResultDetGrid, "TESTRATING_DESC_C", AllRatings);
  // The rows follow the first scale, and so does the scale grid's highlight.
  ActTestRatingQuery.First();
  ActTestRatingGrid->FollowDataSetCursor();
  ReadDetails();
}

// Nothing is done while the grid already shows the chosen list. ReadDetails has already opened
// that list for the current test and scale, so this usually only rebinds.
void TQuizaActResultListForm::ActDetCtrShowLastCheckBoxClick() {
  QuizaActResultQuery& Query = ShownDetails();
  if (ActResultDetGrid->DataSet() == &Query.DataSet)
    return;
  if (!Query.Active())
    Query.Open();
  ActResultDetGrid->SetDataSet(&Query.DataSet);
  SetRatingBarColumn(ActResultDetGrid, "ACTRATING_VALUE_C");
  ActResultValueFrame->SetDataSet(&Query.DataSet, ActResultDetGrid);
  PersonInfoFrame->SetDataSet(&Query.DataSet, ActResultDetGrid);
  // The list no longer shown gives its rows back.
  for (QuizaActResultQuery* Other : {&ActResultDetFullDataSet, &ActResultDetLastDataSet})
    if (Other != &Query)
      Other->Close();
}

void TQuizaActResultListForm::ActTestRefreshButtonClick() {
  // Department and position look-ups are read again. The act counts per test keep the values read
  // when the window opened; only the scales and details of the first test are read again.
  if (QuizaActResultDataModule)
    QuizaActResultDataModule->OpenDepAndWPosLookups();
  ActTestDataSet.First();
  ActTestGrid->FollowDataSetCursor();
  ActTestDataChange();
}

void TQuizaActResultListForm::ResutGridExportButtonClick() {
  // The rating bar column is hidden during the export dialog; the guard shows it again even when
  // the dialog throws.
  NovixDBGridSetFieldColumnVisibleFlag(ActResultDetGrid, "ACTRATING_VALUE_C", false);
  struct Show {
    TDBGrid* Grid;
    ~Show() { NovixDBGridSetFieldColumnVisibleFlag(Grid, "ACTRATING_VALUE_C", true); }
  } Guard{ActResultDetGrid};
  ShowDBGridExportDialog(ActResultDetGrid);
}

void TQuizaActResultListForm::ResutGridDiagramButtonClick() {
  // A modal dialog on the stack: exec returns when it closes, and the diagram takes the dataset
  // the detail grid shows.
  TQuizaDiagramViewForm Form(this);
  Form.SetResultDataSet(ActResultDetGrid->DataSet());
  Form.exec();
}

void TQuizaActResultListForm::ResutGridReportButtonClick() {
  // The report covers the detail dataset currently shown, so it follows the test, the scale filter
  // and the check box.
  MakeReport(ActResultDetGrid->DataSet(), QuizaResultReportTemplateMask, "");
}
