#pragma once

#include <string>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "platform/db/Dataset.h"

// The mode items of text fields (contains, begins with, equals) and of number fields.
QStringList FilterStringModeItems();
QStringList FilterNumberModeItems();

// The run-time filter dialog of any dataset: one row (label, mode box, edit) per field that can be
// filtered, filled from the user part of the dataset's filter; OK writes the user part back, keeps
// the base part and switches filtering on. A filter the dataset refuses is reported and the old
// one restored; the dialog then stays open.
class TNovixDataSetFilterForm : public QDialog {
 public:
  TNovixDataSetFilterForm(QWidget* Owner, platform::db::Dataset& DataSet);

  QGroupBox* FilterGroupBox;
  QLabel* NothingToFilterLabel;
  QWidget* ButtonPanel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QPushButton* ResetButton;

  platform::db::Dataset& FilterDataSet;
  std::size_t FilterFieldCount;
  std::size_t OfferedFieldCount = 0;
  // Per field of the dataset (by its position): the row's controls, or null without a row.
  std::vector<QLabel*> FieldLabels;
  std::vector<QLineEdit*> FieldEdits;
  std::vector<QComboBox*> FieldModeCombos;

  void ResetButtonClick();
  // The user part the rows give now.
  std::string BuildUserFilterPart() const;
  // Applies the rows to the dataset; false (message shown, old filter restored) when the dataset
  // refuses the filter.
  bool ApplyFilter();

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
};

// Shows the dialog for the dataset; true when it was closed with OK.
bool ShowDataSetFilterDialog(platform::db::Dataset& DataSet);

// Marks a register window by whether the dataset has a filter: Mark as the tail of the window's
// caption and of its group's title, and as the text of its status panel.
void ShowDataSetFilterMark(const platform::db::Dataset& DataSet, const std::string& Mark,
                           QWidget* Window, QGroupBox* Group, QLabel* StatusPanel);
