#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/ZADODataSourceOrdering.h"
#include "lib/widgets/ZDBLookupComboBox.h"
#include "lib/widgets/ZDBSortGrid.h"
#include "platform/db/Dataset.h"

// Picks a set of employees out of "QZ_Person": the selection on top, the source list below with a
// quick filter by department, position, education and status and the run-time filter dialog.
// Selected employees are hidden from the source. The selection lives only in
// PersonResultClientDataSet; the frame never writes to the database.
class TQuizaSelectPersonDataFrame : public QWidget {
 public:
  explicit TQuizaSelectPersonDataFrame(QWidget* Owner = nullptr);
  ~TQuizaSelectPersonDataFrame() override;

  // Reads the source and the four look-up tables from MainConnection and applies the filters.
  // A database error passes on to the host.
  void OpenSourceTables();
  void CloseSourceTables();
  // After the host appended rows to the selection: hides them from the source.
  void RefreshSelectedPersons();
  // Switch the grids off around the host's own appends and edits of the selection (a grid that
  // shows a dataset posts a new row as soon as its current row moves); nested calls count.
  void DisableControls();
  void EnableControls();
  void ClearModified() { Modified = false; }
  bool IsModified() const { return Modified; }
  void FrameResize();

  void BuildQuickFilter();
  void BuildExclusionFilter();
  void ApplySourceFilter();
  void UpdateSourceState();
  void PersonalSourceToResultButtonClick();
  void PersonalResultToSourceButtonClick();
  void PersonSourceDBSortGridTitleClick(int Column);
  void PersonSourceGridFilterButtonClick();
  void QuickFilterComboBoxDataChange();

  // Called after every change of the selection: the host's data-change handler of the
  // selection's data source.
  std::function<void()> OnPersonResultDataChange;

  platform::db::Dataset PersonSourceADOQuery;
  platform::db::Dataset PersonResultClientDataSet;
  platform::db::Dataset PDepADOTable;
  platform::db::Dataset PWPosADOTable;
  platform::db::Dataset PGradeADOTable;
  platform::db::Dataset PStatusADOTable;
  TZADODataSourceOrdering PersonSourceADODataSourceOrdering;

  QGroupBox* PersonalResultGroupBox;
  TDBGrid* PersonalResultDBGrid;
  QPushButton* PersonalSourceToResultButton;
  QPushButton* PersonalResultToSourceButton;
  QPushButton* PersonSourceGridFilterButton;
  QGroupBox* PersonalSourceGroupBox;
  TZDBSortGrid* PersonSourceDBSortGrid;
  QGroupBox* PersonalSourceFilterGroupBox;
  ZDBLookupComboBox* PDepDBLookupComboBox;
  ZDBLookupComboBox* PWPosDBLookupComboBox;
  ZDBLookupComboBox* PGradeDBLookupComboBox;
  ZDBLookupComboBox* PStatusDBLookupComboBox;

  // The source's condition that hides the selected employees, kept by their ids in SelectedIds
  // (a condition per id would grow with the selection past what a filter text may hold).
  std::string ExclusionFilter;
  std::unordered_set<std::string> SelectedIds;
  std::string QuickFilter;
  bool Modified = false;

 private:
  int DisabledCount_ = 0;
  std::vector<ZDBLookupComboBox*> QuickFilterBoxes() const;
  std::size_t ResultListenerId = 0;
};
