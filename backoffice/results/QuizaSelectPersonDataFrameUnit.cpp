/*
 * Lets the user pick employees. The whole employee table fills the source grid, and marked rows
 * are copied into the selection dataset. Employees already selected leave the source through a
 * filter on a hidden calculated flag. The source filter joins three parts: the quick filter from
 * the four lookup boxes, the exclusion on the flag, and the part set in the filter dialog, which
 * is read back from the current filter and kept on each rebuild. Each change the selection dataset
 * reports, apart from its destruction, sets Modified and calls OnPersonResultDataChange.
 */
#include "backoffice/results/QuizaSelectPersonDataFrameUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/results/QuizaSelectFrameGrids.h"
#include "core/QuizaMainDataModule.h"
#include "lib/widgets/NovixDBGridADODataSetSorter.h"
#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "lib/widgets/NovixDataSetFilterText.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace {

using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;

// UpdateSourceState puts one of these three captions on the source group's title to show which
// filters are on. Both the dialog filter and the quick filter give this one.
const char* const kStateBoth = "Отфильтровано+Быстрый фильтр";
// The source's hidden calculated field: 1 for an employee in the selection. The exclusion is a
// condition on it, so its text stays the same size however many employees are selected.
const char* const kSelectedField = "PERSON_SELECTED_C";
const char* const kStateUser = "Отфильтровано";
const char* const kStateQuick = "Быстрый фильтр";

// The employee fields the frame shows, in column order; the selection keeps the first nine.
std::vector<FieldDef> PersonFields() {
  // The selection keeps the fields up to PERSON_ID, so PERSON_EMAIL and PERSON_NOTES appear only
  // in the source grid.
  return {
      {"PERSON_TNUM", FieldType::Text, true, 10, FieldKind::Data, "Таб.N"},
      {"PERSON_FULLNAME", FieldType::Text, true, 250, FieldKind::Data, "Фамилия имя отчество"},
      {"PERSON_DEP", FieldType::Text, true, 100, FieldKind::Data, "Отдел*(код)"},
      {"PERSON_WPOS", FieldType::Text, true, 100, FieldKind::Data, "Должность*(код)"},
      {"PERSON_BDATE", FieldType::DateTime, true, 0, FieldKind::Data, "Дата рождения"},
      {"PERSON_GENDER", FieldType::Text, true, 1, FieldKind::Data, "Пол*(код)"},
      {"PERSON_GRADE", FieldType::Integer, true, 0, FieldKind::Data, "Образование*(код)"},
      {"PERSON_STATUS", FieldType::Text, true, 10, FieldKind::Data, "Статус*(код)"},
      {"PERSON_ID", FieldType::Text, false, 10, FieldKind::Data, "Код сотрудника"},
      {"PERSON_EMAIL", FieldType::Text, true, 200, FieldKind::Data, "Email (основной адрес)"},
      {"PERSON_NOTES", FieldType::Text, true, 1024, FieldKind::Data, "Прочие реквизиты"},
  };
}

std::vector<FieldDef> SelectionFields() {
  std::vector<FieldDef> Fields = PersonFields();
  Fields.resize(9);
  return Fields;
}

// The SQL string literal of a value: single quotes, inner quotes doubled. Used only for the
// frame's dataset filters, which the filter parser reads as data.
std::string QuoteValue(const std::string& Value) {
  return QuoteFilterValue(Value);
}

platform::db::Dataset OpenQuery(const std::string& Sql) {
  // Throws before any lookup table is replaced. OpenSourceTables has by then already cleared both
  // filter strings.
  if (!QuizaMainDataModule)
    throw platform::db::DbError("Нет подключения к БД");
  platform::db::Query Query(QuizaMainDataModule->MainConnection, Sql);
  return Query.Open();
}

ZDBLookupComboBox* MakeLookupBox(QWidget* Parent, const char* Name, const char* KeyField,
                                 const char* ListField, platform::db::Dataset* List) {
  auto* Box = new ZDBLookupComboBox(Parent);
  Box->setObjectName(Name);
  Box->SetKeyFieldName(KeyField);
  Box->SetListFieldName(ListField);
  Box->SetListSource(List);
  return Box;
}

}  // namespace

TQuizaSelectPersonDataFrame::TQuizaSelectPersonDataFrame(QWidget* Owner)
    : QWidget(Owner),
      PersonSourceADOQuery(PersonFields()),
      PersonResultClientDataSet(SelectionFields()) {
  setObjectName("QuizaSelectPersonDataFrame");
  PersonSourceADOQuery.SetName("PersonSourceADOQuery");
  // The flag goes after the persistent fields and is hidden and read-only. The source grid's
  // columns are built from PersonFields, so it never gets a column.
  FieldDef Selected{kSelectedField, FieldType::Integer, true, 0, FieldKind::Calculated};
  Selected.visible = false;
  Selected.readOnly = true;
  PersonSourceADOQuery.AddField(Selected);
  // Run for every source row: the field positions are looked up once.
  const std::size_t IdField = PersonSourceADOQuery.FieldIndex("PERSON_ID");
  const std::size_t SelectedField = PersonSourceADOQuery.FieldIndex(kSelectedField);
  // Each recalculation sets the flag to 1 only for a row whose non-null PERSON_ID is in
  // SelectedIds. For example, with SelectedIds {"17"}, the row with id "17" gets 1 and the filter
  // PERSON_SELECTED_C = 0 hides it, while a row with a null id gets 0.
  PersonSourceADOQuery.SetOnCalcFields([this, IdField, SelectedField](platform::db::Dataset& Rows) {
    const platform::db::Value& Id = Rows.Get(IdField);
    Rows.Set(SelectedField, !Id.IsNull() && SelectedIds.contains(Id.AsString()) ? 1 : 0);
  });
  PersonResultClientDataSet.SetName("PersonResultClientDataSet");
  PersonSourceADODataSourceOrdering.Query = &PersonSourceADOQuery;
  // The lambda holds this, so the destructor removes it. The destruction notice returns without
  // touching Modified or the host callback.
  ResultListenerId = PersonResultClientDataSet.AddChangeListener([this](std::size_t Row) {
    if (Row == platform::db::Dataset::kDestroyed)
      return;
    Modified = true;
    if (OnPersonResultDataChange)
      OnPersonResultDataChange();
  });

  PersonalResultGroupBox = new QGroupBox(" Отобраные сотрудники ", this);
  PersonalResultDBGrid = new TDBGrid(PersonalResultGroupBox);
  SetUpSelectGrid(PersonalResultDBGrid, "PersonalResultDBGrid", &PersonResultClientDataSet,
                  ColumnsOf(SelectionFields()));
  SetDateColumn(PersonalResultDBGrid, "PERSON_BDATE");
  auto* ResultLayout = new QVBoxLayout(PersonalResultGroupBox);
  ResultLayout->addWidget(PersonalResultDBGrid);

  auto* Bottom = new QWidget(this);
  PersonalSourceToResultButton = new QPushButton(Bottom);
  PersonalSourceToResultButton->setObjectName("PersonalSourceToResultButton");
  PersonalSourceToResultButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  PersonalResultToSourceButton = new QPushButton(Bottom);
  PersonalResultToSourceButton->setObjectName("PersonalResultToSourceButton");
  PersonalResultToSourceButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  PersonSourceGridFilterButton = new QPushButton("Фильтр...", Bottom);
  PersonSourceGridFilterButton->setObjectName("PersonSourceGridFilterButton");
  auto* ButtonBar = new QHBoxLayout;
  ButtonBar->addWidget(PersonalSourceToResultButton);
  ButtonBar->addWidget(PersonalResultToSourceButton);
  ButtonBar->addStretch(1);
  ButtonBar->addWidget(PersonSourceGridFilterButton);

  PersonalSourceGroupBox = new QGroupBox(" Общий список сотрудников ", Bottom);
  PersonalSourceGroupBox->setObjectName("PersonalSourceGroupBox");
  PersonSourceDBSortGrid = new TZDBSortGrid(PersonalSourceGroupBox);
  SetUpSelectGrid(PersonSourceDBSortGrid, "PersonSourceDBSortGrid", &PersonSourceADOQuery,
                  ColumnsOf(PersonFields()));
  SetDateColumn(PersonSourceDBSortGrid, "PERSON_BDATE");
  PersonSourceDBSortGrid->OnTitleBtnClick = [this](int Column, const platform::db::FieldDef*) {
    PersonSourceDBSortGridTitleClick(Column);
  };
  PersonalSourceFilterGroupBox = new QGroupBox(" Быстрый фильтр ", PersonalSourceGroupBox);
  PDepDBLookupComboBox = MakeLookupBox(PersonalSourceFilterGroupBox, "PDepDBLookupComboBox",
                                       "PERSON_DEP", "PERSONDEP_NAME", &PDepADOTable);
  PWPosDBLookupComboBox = MakeLookupBox(PersonalSourceFilterGroupBox, "PWPosDBLookupComboBox",
                                        "PERSON_WPOS", "PERSONWPOS_NAME", &PWPosADOTable);
  PGradeDBLookupComboBox = MakeLookupBox(PersonalSourceFilterGroupBox, "PGradeDBLookupComboBox",
                                         "PERSON_GRADE", "PERSONGRADE_NAME", &PGradeADOTable);
  PStatusDBLookupComboBox = MakeLookupBox(PersonalSourceFilterGroupBox, "PStatusDBLookupComboBox",
                                          "PERSON_STATUS", "PERSONSTATUS_NAME", &PStatusADOTable);
  auto* FilterLayout = new QGridLayout(PersonalSourceFilterGroupBox);
  // Same order as QuickFilterBoxes, which pairs each label with its box by position.
  const char* const Labels[] = {"Подразделение", "Должность", "Образование", "Статус"};
  int Line = 0;
  for (ZDBLookupComboBox* Box : QuickFilterBoxes()) {
    FilterLayout->addWidget(new QLabel(Labels[Line], PersonalSourceFilterGroupBox), Line, 0);
    FilterLayout->addWidget(Box, Line, 1);
    Box->OnDataChange = [this](ZDBLookupComboBox*) { QuickFilterComboBoxDataChange(); };
    ++Line;
  }
  auto* SourceLayout = new QVBoxLayout(PersonalSourceGroupBox);
  SourceLayout->addWidget(PersonSourceDBSortGrid, 1);
  SourceLayout->addWidget(PersonalSourceFilterGroupBox);
  auto* BottomLayout = new QVBoxLayout(Bottom);
  BottomLayout->setContentsMargins(0, 0, 0, 0);
  BottomLayout->addLayout(ButtonBar);
  BottomLayout->addWidget(PersonalSourceGroupBox, 1);

  auto* Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->addWidget(PersonalResultGroupBox);
  Splitter->addWidget(Bottom);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Splitter);

  connect(PersonalSourceToResultButton, &QPushButton::clicked, this,
          [this] { PersonalSourceToResultButtonClick(); });
  connect(PersonalResultToSourceButton, &QPushButton::clicked, this,
          [this] { PersonalResultToSourceButtonClick(); });
  connect(PersonSourceGridFilterButton, &QPushButton::clicked, this,
          [this] { PersonSourceGridFilterButtonClick(); });
  // Cleared after all setup, so the frame starts unmodified whatever the listener saw while it was
  // being built.
  Modified = false;
}

TQuizaSelectPersonDataFrame::~TQuizaSelectPersonDataFrame() {
  // Members are destroyed after this body, so without this the selection dataset could still call
  // a lambda holding this.
  PersonResultClientDataSet.RemoveChangeListener(ResultListenerId);
  OnPersonResultDataChange = nullptr;
}

std::vector<ZDBLookupComboBox*> TQuizaSelectPersonDataFrame::QuickFilterBoxes() const {
  return {PDepDBLookupComboBox, PWPosDBLookupComboBox, PGradeDBLookupComboBox,
          PStatusDBLookupComboBox};
}

void TQuizaSelectPersonDataFrame::OpenSourceTables() {
  // ExclusionFilter stays empty after this load. Employees already selected therefore show in the
  // source until BuildExclusionFilter runs again, through a move or RefreshSelectedPersons.
  ExclusionFilter.clear();
  QuickFilter.clear();
  PDepADOTable = OpenQuery("SELECT * FROM QZ_PDep");
  PWPosADOTable = OpenQuery("SELECT * FROM QZ_PWPos");
  PGradeADOTable = OpenQuery("SELECT * FROM QZ_PGrade");
  PStatusADOTable = OpenQuery("SELECT * FROM QZ_PStatus");
  platform::db::Dataset Rows = OpenQuery("SELECT * FROM QZ_Person");
  // The persistent fields: only those columns, with their labels and types, whatever else the
  // table holds.
  PersonSourceADOQuery.Clear();
  // Each frame field is mapped once to its column in the loaded rows. The calculated flag has no
  // column, starts as an empty value and is filled by Recalculate.
  std::vector<std::optional<std::size_t>> From;
  for (const FieldDef& Field : PersonSourceADOQuery.fields())
    From.push_back(Field.kind == FieldKind::Data ? std::optional(Rows.FieldIndex(Field.name))
                                                 : std::nullopt);
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
    std::vector<platform::db::Value> Values;
    for (const auto& Index : From)
      Values.push_back(Index ? Rows.ValueAt(Row, *Index) : platform::db::Value());
    PersonSourceADOQuery.AppendRow(std::move(Values));
  }
  // Recalculate sets the flags from the current SelectedIds, First puts the cursor on the first
  // row, and NotifyChanged tells listeners about the appended rows.
  PersonSourceADOQuery.Recalculate();
  PersonSourceADOQuery.First();
  PersonSourceADOQuery.NotifyChanged();
  PersonSourceADODataSourceOrdering.SetActive(true);
  // The boxes reload their lists from the lookup tables just reopened. The quick filter is then
  // rebuilt from whatever key each box still holds.
  for (ZDBLookupComboBox* Box : QuickFilterBoxes())
    Box->Refresh();
  BuildQuickFilter();
  ApplySourceFilter();
  FrameResize();
}

void TQuizaSelectPersonDataFrame::CloseSourceTables() {
  PDepADOTable.Clear();
  PWPosADOTable.Clear();
  PGradeADOTable.Clear();
  PStatusADOTable.Clear();
  PersonSourceADOQuery.Clear();
}

void TQuizaSelectPersonDataFrame::BuildQuickFilter() {
  std::string Filter;
  // Boxes with an empty key are skipped. For example, with department D1 and status A chosen, the
  // result is PERSON_DEP = 'D1' AND PERSON_STATUS = 'A', and with no box set it is empty.
  for (ZDBLookupComboBox* Box : QuickFilterBoxes()) {
    if (Box->GetKeyFieldValue().empty())
      continue;
    if (!Filter.empty())
      Filter += " AND ";
    Filter += Box->GetKeyFieldName() + " = " + QuoteValue(Box->GetKeyFieldValue());
  }
  QuickFilter = Filter;
}

void TQuizaSelectPersonDataFrame::QuickFilterComboBoxDataChange() {
  BuildQuickFilter();
  ApplySourceFilter();
}

void TQuizaSelectPersonDataFrame::BuildExclusionFilter() {
  // SelectedIds is rebuilt from every selection row, which the flag calculation reads. With no
  // employee selected the exclusion stays empty, so no flag condition is added.
  SelectedIds.clear();
  const std::size_t Id = PersonResultClientDataSet.FieldIndex("PERSON_ID");
  for (std::size_t Row = 0; Row < PersonResultClientDataSet.RecordCount(); ++Row)
    SelectedIds.insert(PersonResultClientDataSet.ValueAt(Row, Id).AsString());
  ExclusionFilter = SelectedIds.empty() ? std::string() : std::string(kSelectedField) + " = 0";
}

void TQuizaSelectPersonDataFrame::ApplySourceFilter() {
  // The flags are recalculated first, so the exclusion matches the current SelectedIds.
  PersonSourceADOQuery.Recalculate();
  std::string Base = QuickFilter;
  if (!ExclusionFilter.empty())
    Base += (Base.empty() ? "" : " AND ") + ExclusionFilter;
  // The dialog's part is taken from the filter being replaced and joined after the quick and
  // exclusion parts. It therefore survives each rebuild of those two.
  const std::string Previous = PersonSourceADOQuery.filter();
  PersonSourceADOQuery.SetFiltered(false);
  PersonSourceADOQuery.SetFilter(JoinFilterParts(Base, GetUserFilterPart(Previous)));
  PersonSourceADOQuery.SetFiltered(true);
  UpdateSourceState();
}

void TQuizaSelectPersonDataFrame::UpdateSourceState() {
  // Moving into the selection needs a visible source row, and moving back needs a selection row.
  PersonalSourceToResultButton->setEnabled(
      !platform::db::VisibleRows(PersonSourceADOQuery).empty());
  PersonalResultToSourceButton->setEnabled(!PersonResultClientDataSet.IsEmpty());
  const bool User = IsQueryUserFiltered(PersonSourceADOQuery);
  const bool Quick = !QuickFilter.empty();
  const std::string State = User && Quick ? kStateBoth
                            : User        ? kStateUser
                            : Quick       ? kStateQuick
                                          : "";
  const std::string Old = PersonalSourceGroupBox->title().toStdString();
  std::string Caption = Old;
  // Each of the three captions is stripped first, then only the one for the current state is
  // added. The title is set only when the text actually changed.
  for (const char* Tail : {kStateBoth, kStateUser, kStateQuick})
    Caption = UpdateFilteredCaption(Caption, false, Tail);
  if (!State.empty())
    Caption = UpdateFilteredCaption(Caption, true, State);
  if (Caption != Old)
    PersonalSourceGroupBox->setTitle(QString::fromStdString(Caption));
}

void TQuizaSelectPersonDataFrame::PersonalSourceToResultButtonClick() {
  {
    MarkCurrentWhenNoneMarked(PersonSourceDBSortGrid);
    // Dataset positions of the marked source rows, taken before the grids are switched off by the
    // guard.
    const std::vector<std::size_t> Rows = MarkedRows(PersonSourceDBSortGrid);
    DisabledControls<TQuizaSelectPersonDataFrame> Guard(this);
    // Holds every id already selected, so duplicates are caught both against the selection and
    // among the marked rows themselves.
    std::unordered_set<std::string> Present;
    const std::size_t SelectedId = PersonResultClientDataSet.FieldIndex("PERSON_ID");
    for (std::size_t Own = 0; Own < PersonResultClientDataSet.RecordCount(); ++Own)
      Present.insert(PersonResultClientDataSet.ValueAt(Own, SelectedId).AsString());
    for (std::size_t Row : Rows) {
      PersonSourceADOQuery.MoveTo(Row);
      const std::string PersonId = PersonSourceADOQuery.AsString("PERSON_ID");
      // insert fails for an id already in the set, so that employee is not appended a second time.
      if (!Present.insert(PersonId).second)
        continue;
      PersonResultClientDataSet.Append();
      // Only the nine selection fields are copied, each read from the source's current row at Row.
      for (const char* Name :
           {"PERSON_ID", "PERSON_TNUM", "PERSON_FULLNAME", "PERSON_DEP", "PERSON_GENDER",
            "PERSON_BDATE", "PERSON_WPOS", "PERSON_STATUS", "PERSON_GRADE"})
        PersonResultClientDataSet.Set(Name, PersonSourceADOQuery.Get(Name));
      PersonResultClientDataSet.Post();
    }
    // The newly selected employees get flag 1 and drop out of the visible source.
    BuildExclusionFilter();
    ApplySourceFilter();
  }
  // Runs after the guard's scope has ended, so the grids are enabled again before their marks are
  // cleared.
  PersonSourceDBSortGrid->clearSelection();
  PersonalResultDBGrid->clearSelection();
}

void TQuizaSelectPersonDataFrame::PersonalResultToSourceButtonClick() {
  {
    MarkCurrentWhenNoneMarked(PersonalResultDBGrid);
    std::vector<std::size_t> Rows = MarkedRows(PersonalResultDBGrid);
    DisabledControls<TQuizaSelectPersonDataFrame> Guard(this);
    // Deleting selection rows and rebuilding the exclusion lets those employees show in the source
    // again.
    DeleteRows(PersonResultClientDataSet, std::move(Rows));
    BuildExclusionFilter();
    ApplySourceFilter();
  }
  PersonSourceDBSortGrid->clearSelection();
  PersonalResultDBGrid->clearSelection();
}

// Recomputes the exclusion from the selection as it stands now, for example after the selection
// dataset was filled from outside the move buttons.
void TQuizaSelectPersonDataFrame::RefreshSelectedPersons() {
  BuildExclusionFilter();
  ApplySourceFilter();
}

void TQuizaSelectPersonDataFrame::PersonSourceDBSortGridTitleClick(int Column) {
  NovixDBGridADODataSetSorterEventProcClass Sorter(PersonSourceDBSortGrid, nullptr, 0, "");
  if (Sorter.SortByColumn(Column)) {
    // After a successful sort, the source cursor goes to the first of the marked rows, so the
    // current record stays on a marked employee.
    const std::vector<std::size_t> Marked = MarkedRows(PersonSourceDBSortGrid);
    if (!Marked.empty())
      PersonSourceADOQuery.MoveTo(Marked.front());
  }
}

void TQuizaSelectPersonDataFrame::PersonSourceGridFilterButtonClick() {
  // UpdateSourceState runs only when the dialog reports a change, refreshing the move buttons and
  // the caption that shows the dialog filter.
  if (ShowDataSetFilterDialog(PersonSourceADOQuery))
    UpdateSourceState();
}

void TQuizaSelectPersonDataFrame::FrameResize() {
  // The grid layout stretches the four boxes over the group's width (less its margin); the host
  // calls this once it is shown, when the group's width is known.
  if (QLayout* Layout = PersonalSourceFilterGroupBox->layout())
    Layout->activate();
}

void TQuizaSelectPersonDataFrame::DisableControls() {
  // Guards may nest. Only the first disable turns both data sources off.
  if (DisabledCount_++ == 0) {
    PersonSourceDBSortGrid->DataSource()->SetEnabled(false);
    PersonalResultDBGrid->DataSource()->SetEnabled(false);
  }
}

void TQuizaSelectPersonDataFrame::EnableControls() {
  // Only the enable that brings the count back to zero turns the data sources on again. An enable
  // at zero changes nothing.
  if (DisabledCount_ > 0 && --DisabledCount_ == 0) {
    PersonalResultDBGrid->DataSource()->SetEnabled(true);
    PersonSourceDBSortGrid->DataSource()->SetEnabled(true);
  }
}
