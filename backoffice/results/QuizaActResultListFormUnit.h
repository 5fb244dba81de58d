#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <string>

#include "backoffice/results/QuizaActResultQuery.h"
#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaGridNavigator.h"
#include "backoffice/results/QuizaPersonInfoFrameUnit.h"
#include "lib/widgets/DBGrid.h"
#include "platform/db/Dataset.h"

// "Результаты тестирования (по тестам)": the tests that have acts, their scales, and the results
// of the chosen test (all scales or the chosen one), last acts or all. An MDI child that exists at
// most once (QuizaActResultListForm); needs QuizaActResultDataModule.
class TQuizaActResultListForm : public QWidget {
 public:
  explicit TQuizaActResultListForm(QWidget* Owner = nullptr);
  ~TQuizaActResultListForm() override;

  // Reads the tests with acts and moves to the first one.
  void OpenActTests();
  // The current test row changed: its scales and results are read again.
  void ActTestDataChange();
  // The current scale row changed: the results are read again.
  void ActTestRatingDataChange();
  void SetRatingMode(bool AllRatings);
  void ActDetCtrShowLastCheckBoxClick();
  void ActTestRefreshButtonClick();
  void ResutGridExportButtonClick();
  void ResutGridDiagramButtonClick();
  void ResutGridReportButtonClick();

  platform::db::Dataset TestClientDataSet;
  platform::db::Dataset ActTestDataSet;
  platform::db::Dataset ActTestRatingQuery;
  QuizaActResultQuery ActResultDetLastDataSet;
  QuizaActResultQuery ActResultDetFullDataSet;

  TDBGrid* ActTestGrid;
  TDBGrid* ActTestRatingGrid;
  TDBGrid* ActResultDetGrid;
  TQuizaGridNavigator* ActTestNavigator;
  TQuizaGridNavigator* ActResultDetNavigator;
  QRadioButton* ActTestRatingShowAllRadioButton;
  QRadioButton* ActTestRatingShowSigleRadioButton;
  QCheckBox* ActDetCtrShowLastCheckBox;
  QLabel* TestNameLabel;
  QPushButton* ActTestRefreshButton;
  QPushButton* GridButton;
  QPushButton* ResutGridExportButton;
  QPushButton* ResutGridDiagramButton;
  QPushButton* ResutGridReportButton;
  TQuizaActResultValueFrame* ActResultValueFrame;
  TQuizaPersonInfoFrame* PersonInfoFrame;

 private:
  void ReadDetails();
  // The detail query the check box chooses: the latest acts or every act.
  QuizaActResultQuery& ShownDetails();
  std::string CurrentText(const platform::db::Dataset& DataSet, const char* Field) const;
};

extern TQuizaActResultListForm* QuizaActResultListForm;
