#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaPersonInfoFrameUnit.h"
#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridADODataSetSorter.h"

// Sorts the full result list by a column; the calculated columns sort by the stored value they
// are computed from.
class QuizaActResultGridADODataSetSorterEventProcClass
    : public NovixDBGridADODataSetSorterEventProcClass {
 public:
  using NovixDBGridADODataSetSorterEventProcClass::NovixDBGridADODataSetSorterEventProcClass;
  std::string GetSortFieldName(const platform::db::FieldDef* Field) override;
};

// "Результаты тестирования (весь список)": every scale value of every act, newest first, or only
// those of the latest act per employee and test; the current row's value below the grid. An MDI
// child that exists at most once (QuizaActResultGridForm); needs QuizaActResultDataModule.
class TQuizaActResultGridForm : public QWidget {
 public:
  explicit TQuizaActResultGridForm(QWidget* Owner = nullptr);
  ~TQuizaActResultGridForm() override;

  void ActDetCtrShowLastCheckBoxClick();
  void ActResultGridTitleClick(int Column);
  void ActResultGridRefreshButtonClick();
  void ReportButtonClick();
  // Points the value frame and the employee frame at the grid's dataset.
  void BindFrames();

  TDBGrid* ActResultGrid;
  QCheckBox* ActDetCtrShowLastCheckBox;
  QPushButton* ActResultGridRefreshButton;
  QPushButton* ListButton;
  QPushButton* ReportButton;
  QLabel* MessSortedByLabel;
  QStatusBar* StatusBar;
  TQuizaActResultValueFrame* ActResultValueFrame;
  TQuizaPersonInfoFrame* PersonInfoFrame;

 protected:
  void showEvent(QShowEvent* Event) override;
};

extern TQuizaActResultGridForm* QuizaActResultGridForm;
