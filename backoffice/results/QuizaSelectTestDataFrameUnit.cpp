/*
 * Implements the test-picking frame. LoadSourceTests fills the source from ActiveTests and fills
 * the category combo box; the two move buttons copy marked source rows into the selection or
 * delete marked selection rows. A move never deletes source rows. Instead, a hidden calculated
 * field records whether each row passes the category filter and is absent from SelectedIdList, and
 * the source dataset's filter shows only rows where that field is 1. Each move and
 * RefreshSelectedTests first rebuilds SelectedIdList and then calls ApplySourceFilter, so the
 * recalculation sees the new ids.
 */
#include "backoffice/results/QuizaSelectTestDataFrameUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/results/QuizaSelectFrameGrids.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixDataSetCopy.h"
#include "lib/NovixTextOrder.h"
#include "platform/db/DatasetView.h"

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// Category shown for tests whose FileFolder is empty. It is stored in TEST_NAVIGATIONPATH, so it
// can be picked and matched like any real category.
const char* const kNoCategoryText = "[Без категории]";
// First combo box entry. ReadCategoryFilter turns it into an empty CategoryFilter, which means no
// category filter.
const char* const kAllCategoriesText = "<Значение не определено>";
// The hidden field that carries the row filter's verdict, so that the dataset's own filter can
// hide the rows the frame's rule rejects.
const char* const kSourceShownField = "SOURCE_SHOWN_C";

// The datasets differ only in the size of TEST_SOURCE: 40 for the source, 20 for the selection.
// The grid columns are built from the 20 variant for both grids.
std::vector<FieldDef> TestFields(long SourceSize) {
  return {
      {"TEST_NAME", FieldType::Text, true, 300, FieldKind::Data, "Название теста"},
      {"TEST_STEPSCOUNT", FieldType::Integer, true, 0, FieldKind::Data, "К-во вопросов"},
      {"TEST_SOURCE", FieldType::Text, true, SourceSize, FieldKind::Data, "Источник"},
      {"TEST_ID", FieldType::Text, true, 20, FieldKind::Data, "Код теста"},
      {"TEST_VER", FieldType::Text, true, 20, FieldKind::Data, "Версия теста"},
      {"TEST_NAVIGATIONPATH", FieldType::Text, true, 200, FieldKind::Data, "Категория теста"},
  };
}

std::vector<DBGridColumn> TestColumns() {
  return ColumnsOf(TestFields(20));
}

}  // namespace

TQuizaSelectTestDataFrame::TQuizaSelectTestDataFrame(QWidget* Owner)
    : QWidget(Owner),
      TestSourceClientDataSet(TestFields(40)),
      TestResultClientDataSet(TestFields(20)) {
  setObjectName("QuizaSelectTestDataFrame");
  TestSourceClientDataSet.SetName("TestSourceClientDataSet");
  TestResultClientDataSet.SetName("TestResultClientDataSet");
  // Calculated and hidden, so it never appears as a grid column. OnCalcFields sets it to 1 or 0
  // for each row.
  FieldDef Shown{kSourceShownField, FieldType::Integer, true, 0, FieldKind::Calculated};
  Shown.visible = false;
  TestSourceClientDataSet.AddField(Shown);
  // The verdict depends on CategoryFilter and SelectedIdList at calculation time, so both must be
  // up to date before Recalculate runs.
  TestSourceClientDataSet.SetOnCalcFields([this](platform::db::Dataset& DataSet) {
    const bool Accepted = TestSourceClientDataSetFilterRecord(
        DataSet.AsString("TEST_ID"), DataSet.AsString("TEST_NAVIGATIONPATH"));
    DataSet.Set(kSourceShownField, Accepted ? 1 : 0);
  });
  // Selection changes made while Loading is set do not mark the frame modified, but the host is
  // still notified. The kDestroyed notice is skipped because the frame is going away.
  ResultListenerId = TestResultClientDataSet.AddChangeListener([this](std::size_t Row) {
    if (Row == platform::db::Dataset::kDestroyed)
      return;
    if (!Loading)
      Modified = true;
    if (OnTestResultDataChange)
      OnTestResultDataChange();
  });

  SourceGroupBox = new QGroupBox(" Общий список тестов", this);
  SourceTestsDBSortGrid = new TZDBSortGrid(SourceGroupBox);
  SetUpSelectGrid(SourceTestsDBSortGrid, "SourceTestsDBSortGrid", &TestSourceClientDataSet,
                  TestColumns());
  QuickFilterGroupBox = new QGroupBox(" Быстрый фильтр ", SourceGroupBox);
  TestNavigationPathLabel = new QLabel("Категория теста", QuickFilterGroupBox);
  TestNavigationPathComboBox = new QComboBox(QuickFilterGroupBox);
  TestNavigationPathComboBox->setObjectName("TestNavigationPathComboBox");
  // The caption over its list: beside it, the two would make the page wider than the analysis
  // window at the main window's default size.
  auto* FilterLayout = new QVBoxLayout(QuickFilterGroupBox);
  FilterLayout->addWidget(TestNavigationPathLabel);
  FilterLayout->addWidget(TestNavigationPathComboBox);
  auto* SourceLayout = new QVBoxLayout(SourceGroupBox);
  SourceLayout->addWidget(SourceTestsDBSortGrid, 1);
  SourceLayout->addWidget(QuickFilterGroupBox);

  TestSourceToResultButton = new QPushButton("--->", this);
  TestSourceToResultButton->setObjectName("TestSourceToResultButton");
  TestResultToSourceButton = new QPushButton("<---", this);
  TestResultToSourceButton->setObjectName("TestResultToSourceButton");
  auto* ButtonLayout = new QVBoxLayout;
  ButtonLayout->addStretch(1);
  ButtonLayout->addWidget(TestSourceToResultButton);
  ButtonLayout->addWidget(TestResultToSourceButton);
  ButtonLayout->addStretch(1);

  ResultGroupBox = new QGroupBox(" Отобраные тесты", this);
  ResultTestsDBGrid = new TDBGrid(ResultGroupBox);
  SetUpSelectGrid(ResultTestsDBGrid, "ResultTestsDBGrid", &TestResultClientDataSet, TestColumns());
  auto* ResultLayout = new QVBoxLayout(ResultGroupBox);
  ResultLayout->addWidget(ResultTestsDBGrid);

  auto* Layout = new QHBoxLayout(this);
  Layout->addWidget(SourceGroupBox, 1);
  Layout->addLayout(ButtonLayout);
  Layout->addWidget(ResultGroupBox, 1);

  connect(TestSourceToResultButton, &QPushButton::clicked, this,
          [this] { TestSourceToResultButtonClick(); });
  connect(TestResultToSourceButton, &QPushButton::clicked, this,
          [this] { TestResultToSourceButtonClick(); });
  // Filling the combo box in LoadSourceTests fires this signal repeatedly; Loading suppresses
  // those calls, and LoadSourceTests reads the filter once itself at the end.
  connect(TestNavigationPathComboBox, &QComboBox::currentTextChanged, this, [this] {
    if (!Loading)
      TestNavigationPathComboBoxChange();
  });
  // Both datasets are empty here, so both buttons start disabled.
  UpdateMoveButtons();
}

TQuizaSelectTestDataFrame::~TQuizaSelectTestDataFrame() {
  // Detaches the listener, whose lambda captures this, so the selection dataset cannot call into a
  // destroyed frame.
  TestResultClientDataSet.RemoveChangeListener(ResultListenerId);
  OnTestResultDataChange = nullptr;
}

void TQuizaSelectTestDataFrame::LoadSourceTests() {
  // Cleared first, so every appended row calculates as shown. Rows already in the selection stay
  // visible in the source until the host calls RefreshSelectedTests.
  SelectedIdList.clear();
  CategoryFilter.clear();
  Loading = true;
  TestNavigationPathComboBox->clear();
  std::vector<QString> Categories;
  DisabledControls<TQuizaSelectTestDataFrame> Guard(this);
  TestSourceClientDataSet.Clear();
  for (const QuizaListEntryClass& Entry : ActiveTests) {
    // Categories are collected without duplicates by a linear search. For example, folders "A",
    // "", "A" give the items "A" and the no-category text.
    const std::string Category = Entry.FileFolder.empty() ? kNoCategoryText : Entry.FileFolder;
    TestSourceClientDataSet.Append();
    TestSourceClientDataSet.Set("TEST_NAME", Entry.TestHeader.TestDesc);
    TestSourceClientDataSet.Set("TEST_STEPSCOUNT", Entry.TestHeader.StepCount);
    TestSourceClientDataSet.Set("TEST_SOURCE", Entry.TestHeader.Source);
    TestSourceClientDataSet.Set("TEST_ID", Entry.TestHeader.TestId);
    TestSourceClientDataSet.Set("TEST_VER", Entry.TestHeader.FormatVer);
    TestSourceClientDataSet.Set("TEST_NAVIGATIONPATH", Category);
    TestSourceClientDataSet.Post();
    const QString Item = QString::fromStdString(Category);
    if (std::find(Categories.begin(), Categories.end(), Item) == Categories.end())
      Categories.push_back(Item);
  }
  // The entry for every category stands first; the categories follow as the library sorts them.
  std::sort(Categories.begin(), Categories.end(),
            [](const QString& A, const QString& B) { return CompareTextForUser(A, B) < 0; });
  Categories.insert(Categories.begin(), kAllCategoriesText);
  for (const QString& Item : Categories)
    TestNavigationPathComboBox->addItem(Item);
  TestNavigationPathComboBox->setCurrentText(kAllCategoriesText);
  TestSourceClientDataSet.First();
  // Cleared before the filter is read, so the change listener and the combo box signal work
  // normally again.
  Loading = false;
  ReadCategoryFilter();
  ApplySourceFilter();
}

void TQuizaSelectTestDataFrame::ReadCategoryFilter() {
  const std::string Text = TestNavigationPathComboBox->currentText().toStdString();
  CategoryFilter = Text == kAllCategoriesText ? std::string() : Text;
}

void TQuizaSelectTestDataFrame::TestNavigationPathComboBoxChange() {
  ReadCategoryFilter();
  ApplySourceFilter();
}

// Matches whole items only. For "A1\tB2\tC3" and "B2", the middle-item search finds "\tB2\t". For
// "B", none of the four checks match, because "B" never stands between tabs or at a list edge. A
// list shorter than the id cannot hold it.
bool TQuizaSelectTestDataFrame::IdListHolds(const std::string& List, const std::string& Id) {
  if (List.size() < Id.size())
    return false;
  if (List == Id)
    return true;
  const std::string Tab = "\t";
  if (List.starts_with(Id + Tab) || List.ends_with(Tab + Id))
    return true;
  return List.find(Tab + Id + Tab) != std::string::npos;
}

bool TQuizaSelectTestDataFrame::TestSourceClientDataSetFilterRecord(
    const std::string& TestId, const std::string& NavigationPath) const {
  // An empty CategoryFilter passes every category; otherwise the path must equal it exactly.
  if (!CategoryFilter.empty() && CategoryFilter != NavigationPath)
    return false;
  if (!SelectedIdList.empty() && IdListHolds(SelectedIdList, TestId))
    return false;
  return true;
}

void TQuizaSelectTestDataFrame::ApplySourceFilter() {
  // Recalculation must come before the filter text is set, so the filter tests fresh
  // SOURCE_SHOWN_C values.
  TestSourceClientDataSet.Recalculate();
  TestSourceClientDataSet.SetFiltered(false);
  // With no category and no selection, every row passes; the filter stays off with an empty text.
  if (!CategoryFilter.empty() || !SelectedIdList.empty()) {
    TestSourceClientDataSet.SetFilter(std::string(kSourceShownField) + " = 1");
    TestSourceClientDataSet.SetFiltered(true);
  } else {
    TestSourceClientDataSet.SetFilter(std::string());
  }
  // The shown source rows changed, so the enabled state of "--->" may have changed too.
  UpdateMoveButtons();
}

std::size_t TQuizaSelectTestDataFrame::VisibleSourceCount() const {
  return platform::db::VisibleRows(TestSourceClientDataSet).size();
}

void TQuizaSelectTestDataFrame::UpdateMoveButtons() {
  TestSourceToResultButton->setEnabled(VisibleSourceCount() > 0);
  TestResultToSourceButton->setEnabled(!TestResultClientDataSet.IsEmpty());
}

// Joins the selection's TEST_IDs with TAB, for example "T1\tT2", in selection order. This is the
// list IdListHolds searches.
void TQuizaSelectTestDataFrame::BuildSelectedIdList() {
  std::string List;
  // The walk moves the cursor. The old row is restored only if it still exists, since deletes can
  // leave the saved position past the last record.
  const std::size_t Current = TestResultClientDataSet.RecNo();
  for (TestResultClientDataSet.First(); !TestResultClientDataSet.Eof();
       TestResultClientDataSet.Next()) {
    if (!List.empty())
      List += '\t';
    List += TestResultClientDataSet.AsString("TEST_ID");
  }
  if (Current < TestResultClientDataSet.RecordCount())
    TestResultClientDataSet.MoveTo(Current);
  SelectedIdList = List;
}

void TQuizaSelectTestDataFrame::TestSourceToResultButtonClick() {
  {
    // With nothing marked, the current row is moved. The rows are collected before the guard is
    // taken.
    MarkCurrentWhenNoneMarked(SourceTestsDBSortGrid);
    const std::vector<std::size_t> Rows = MarkedRows(SourceTestsDBSortGrid);
    DisabledControls<TQuizaSelectTestDataFrame> Guard(this);
    for (std::size_t Row : Rows) {
      TestSourceClientDataSet.MoveTo(Row);
      const std::string TestId = TestSourceClientDataSet.AsString("TEST_ID");
      bool Present = false;
      // A test whose TEST_ID is already in the selection is skipped, so repeated moves never
      // duplicate a selected test.
      for (std::size_t Own = 0; Own < TestResultClientDataSet.RecordCount() && !Present; ++Own)
        Present =
            TestResultClientDataSet.ValueAt(Own, TestResultClientDataSet.FieldIndex("TEST_ID"))
                .AsString() == TestId;
      if (Present)
        continue;
      TestResultClientDataSet.Append();
      // Copies the fields whose names match in both datasets; this covers all six, since both use
      // TestFields.
      AssignSameNamedFields(&TestResultClientDataSet, &TestSourceClientDataSet);
      TestResultClientDataSet.Post();
    }
    // Rebuilding the id list and refiltering hides the newly selected tests from the source.
    BuildSelectedIdList();
    ApplySourceFilter();
  }
  // The inner block ends the guard first, so the marks are cleared after the guard's scope has
  // closed.
  SourceTestsDBSortGrid->clearSelection();
  ResultTestsDBGrid->clearSelection();
}

void TQuizaSelectTestDataFrame::TestResultToSourceButtonClick() {
  {
    MarkCurrentWhenNoneMarked(ResultTestsDBGrid);
    std::vector<std::size_t> Rows = MarkedRows(ResultTestsDBGrid);
    DisabledControls<TQuizaSelectTestDataFrame> Guard(this);
    // Once deleted from the selection, these tests no longer appear in SelectedIdList and show
    // again in the source after the refilter.
    DeleteRows(TestResultClientDataSet, std::move(Rows));
    BuildSelectedIdList();
    ApplySourceFilter();
  }
  SourceTestsDBSortGrid->clearSelection();
  ResultTestsDBGrid->clearSelection();
}

void TQuizaSelectTestDataFrame::RefreshSelectedTests() {
  {
    DisabledControls<TQuizaSelectTestDataFrame> Guard(this);
    const std::size_t SourceId = TestSourceClientDataSet.FieldIndex("TEST_ID");
    // Each selection row is completed from the first source row with the same TEST_ID. A row with
    // no match keeps only what the host wrote.
    for (std::size_t Row = 0; Row < TestResultClientDataSet.RecordCount(); ++Row) {
      TestResultClientDataSet.MoveTo(Row);
      const std::string TestId = TestResultClientDataSet.AsString("TEST_ID");
      for (std::size_t Source = 0; Source < TestSourceClientDataSet.RecordCount(); ++Source) {
        if (TestSourceClientDataSet.ValueAt(Source, SourceId).AsString() != TestId)
          continue;
        TestSourceClientDataSet.MoveTo(Source);
        TestResultClientDataSet.Edit();
        AssignSameNamedFields(&TestResultClientDataSet, &TestSourceClientDataSet);
        TestResultClientDataSet.Post();
        break;
      }
    }
    BuildSelectedIdList();
    ApplySourceFilter();
    // Leaves the cursor on the last selected test and on the first source row.
    TestResultClientDataSet.Last();
    TestSourceClientDataSet.First();
  }
}

void TQuizaSelectTestDataFrame::DisableControls() {
  // Only the first of nested calls switches the data sources off. For example, Disable, Disable,
  // Enable keeps them off; a second Enable turns them on.
  if (DisabledCount_++ == 0) {
    SourceTestsDBSortGrid->DataSource()->SetEnabled(false);
    ResultTestsDBGrid->DataSource()->SetEnabled(false);
  }
}

void TQuizaSelectTestDataFrame::EnableControls() {
  // An Enable with no matching Disable leaves the count at zero and changes nothing.
  if (DisabledCount_ > 0 && --DisabledCount_ == 0) {
    ResultTestsDBGrid->DataSource()->SetEnabled(true);
    SourceTestsDBSortGrid->DataSource()->SetEnabled(true);
  }
}
