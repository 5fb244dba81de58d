#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/ZDBSortGrid.h"
#include "platform/db/Dataset.h"

// Picks a set of tests out of the current tests of the test library: the source list on the left,
// the selection on the right, "--->" and "<---" between them. A selected test is hidden from the
// source, and the source can be narrowed to one category. The selection lives only in
// TestResultClientDataSet; the frame never writes to the database. Hosts (the analysis window, the
// plan editor) read the selection and may fill it themselves, then call RefreshSelectedTests.
class TQuizaSelectTestDataFrame : public QWidget {
 public:
  explicit TQuizaSelectTestDataFrame(QWidget* Owner = nullptr);
  ~TQuizaSelectTestDataFrame() override;

  // Fills the source from ActiveTests and the category list; once, after creation.
  void LoadSourceTests();
  // Completes the rows the host appended to the selection (at least TEST_ID) from the source and
  // hides them from it.
  void RefreshSelectedTests();
  // Switch the grids off around the host's own appends and edits of the selection (a grid that
  // shows a dataset posts a new row as soon as its current row moves); nested calls count.
  void DisableControls();
  void EnableControls();
  void ClearModified() { Modified = false; }
  bool IsModified() const { return Modified; }

  void ReadCategoryFilter();
  void ApplySourceFilter();
  void UpdateMoveButtons();
  void BuildSelectedIdList();
  // Whether the source row passes the category filter and is not selected yet.
  bool TestSourceClientDataSetFilterRecord(const std::string& TestId,
                                           const std::string& NavigationPath) const;
  void TestSourceToResultButtonClick();
  void TestResultToSourceButtonClick();
  void TestNavigationPathComboBoxChange();

  // Whether the TAB-separated list holds the id as a whole item.
  static bool IdListHolds(const std::string& List, const std::string& Id);
  // The number of source rows shown.
  std::size_t VisibleSourceCount() const;

  // Called after every change of the selection (rows, values, order): the host's data-change
  // handler of the selection's data source.
  std::function<void()> OnTestResultDataChange;

  platform::db::Dataset TestSourceClientDataSet;
  platform::db::Dataset TestResultClientDataSet;

  QGroupBox* SourceGroupBox;
  QGroupBox* ResultGroupBox;
  TZDBSortGrid* SourceTestsDBSortGrid;
  TDBGrid* ResultTestsDBGrid;
  QPushButton* TestSourceToResultButton;
  QPushButton* TestResultToSourceButton;
  QGroupBox* QuickFilterGroupBox;
  QLabel* TestNavigationPathLabel;
  QComboBox* TestNavigationPathComboBox;

  std::string SelectedIdList;
  std::string CategoryFilter;
  bool Modified = false;

 private:
  int DisabledCount_ = 0;

  std::size_t ResultListenerId = 0;
  bool Loading = false;
};
