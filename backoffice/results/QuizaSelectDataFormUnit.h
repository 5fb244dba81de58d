#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QWidget>
#include <optional>
#include <string>

#include "backoffice/results/QuizaActResultQuery.h"
#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaGridNavigator.h"
#include "backoffice/results/QuizaSelectPersonDataFrameUnit.h"
#include "backoffice/results/QuizaSelectTestDataFrameUnit.h"
#include "backoffice/results/QuizaSqlTemplate.h"
#include "lib/widgets/DBGrid.h"
#include "lib/widgets/ZDBLookupComboBox.h"

// "Анализ результатов": the results of a chosen group of employees in a chosen group of tests.
// The first two pages choose employees and tests; entering "Результат" puts the choice between
// the marker lines of the result queries, as conditions whose values are bound parameters, and
// shows the rows, narrowed further by date, test, scale and version through the dataset filter.
// An MDI child that exists at most once (QuizaSelectDataForm); needs QuizaActResultDataModule.
class TQuizaSelectDataForm : public QWidget {
 public:
  explicit TQuizaSelectDataForm(QWidget* Owner = nullptr);
  ~TQuizaSelectDataForm() override;

  // The condition lines for the current selections, or none (with the message shown and the
  // page to fill made active) when employees or tests are missing.
  std::optional<QuizaSqlCondition> BuildSelectionCondition();
  // Puts the condition between the markers of a query when it differs from what stands there;
  // the query is opened again when it was open. False when the markers are missing (the query
  // then stays closed).
  bool ApplyCondition(QuizaActResultQuery& Query, const QuizaSqlCondition& Condition);
  void PageControlChange(int Index);
  void ActDetCtrShowLastCheckBoxClick();
  std::string BuildResultFilter() const;
  void ApplyResultFilter();
  void ResultFilterFromDateChange();
  void ResultFilterToDateChange();
  void ResultFilterTestNameLookupComboBoxDataChange();
  void SelectionDataChange();
  void ActResultGridRefreshButtonClick();
  void ResutGridExportButtonClick();
  void ResutGridDiagramButtonClick();
  void ResutGridReportButtonClick();

  QTabWidget* PageControl;
  QWidget* PersonalTabSheet;
  QWidget* TestsTabSheet;
  QWidget* ResultTabSheet;
  TQuizaSelectPersonDataFrame* QuizaSelectPersonDataFrame;
  TQuizaSelectTestDataFrame* QuizaSelectTestDataFrame;

  QuizaActResultQuery ActResultFullDataSet;
  QuizaActResultQuery ActResultLastDataSet;
  // The tests that have acts of the chosen employees and tests (TEST_ID, TEST_DESC_C).
  QuizaActResultQuery ResultFilterTestQuery;
  platform::db::Dataset ResultFilterTestRatingQuery;
  platform::db::Dataset ResultFilterTestVersionQuery;

  TDBGrid* ActResultGrid;
  TQuizaGridNavigator* ActResultGridNavigator;
  QCheckBox* ActDetCtrShowLastCheckBox;
  QPushButton* ActResultGridRefreshButton;
  QPushButton* ResutGridExportButton;
  QPushButton* ResutGridDiagramButton;
  QPushButton* ResutGridReportButton;
  TQuizaActResultValueFrame* ActResultValueFrame;

  QCheckBox* ResultFilterFromDateCheckBox;
  QDateEdit* ResultFilterFromDateDateTimePicker;
  QTimeEdit* ResultFilterFromTimeDateTimePicker;
  QLabel* ResultFilterToDateLabel;
  QCheckBox* ResultFilterToDateCheckBox;
  QDateEdit* ResultFilterToDateDateTimePicker;
  QTimeEdit* ResultFilterToTimeDateTimePicker;
  ZDBLookupComboBox* ResultFilterTestNameLookupComboBox;
  QLabel* ResultFilterTestRatingLabel;
  ZDBLookupComboBox* ResultFilterTestRatingNameLookupComboBox;
  QLabel* ResultFilterTestVersionLabel;
  ZDBLookupComboBox* ResultFilterTestVersionLookupComboBox;

  bool ToDateChecked = false;

 private:
  void SetRatingAndVersionEnabled(bool RatingOn, bool VersionOn);
  platform::db::Dataset* GridDataSet() const { return ActResultGrid->DataSet(); }
  bool Closing_ = false;
};

extern TQuizaSelectDataForm* QuizaSelectDataForm;
