#pragma once

// The report dialog of the result lists: the user picks a report template and where the report
// goes; MakeReport then makes the report from a dataset and opens it with the program the system
// associates with its kind.

#include <QDialog>
#include <functional>
#include <string>

#include "platform/db/Dataset.h"

class QButtonGroup;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TQuizaReportForm : public QDialog {
 public:
  // TemplateMask: the templates' folder and file mask, e.g. "rep_tpl/*.xsl".
  TQuizaReportForm(QWidget* Owner, const std::string& TemplateMask);

  // ".html", ".pdf" or ".txt" by the selected template's format.
  std::string GetOutFileExt() const;
  // The selected template's format in upper case; "" without a selection.
  std::string GetOutFormat() const;
  // The selected template's path; "" without a selection.
  std::string GetTemplateFile() const;
  // The text of the file name edit.
  std::string GetOutFileName() const;

  // Event handlers.
  void FormCreate();
  void OutFileFormatRadioGroupClick();
  void ReportTemplateListViewSelectItem();
  void FileNameSelButtonClick();
  void OkButtonClick();

  // 0: the name is chosen by hand; 1: a reserved temporary name.
  int OutFileFormatItemIndex() const;
  void SetOutFileFormatItemIndex(int Index);

  QTableWidget* ReportTemplateListView = nullptr;
  QGroupBox* OutFileFormatRadioGroup = nullptr;
  QButtonGroup* OutFileFormatButtons = nullptr;
  QLineEdit* ReportFileNameEdit = nullptr;
  QPushButton* FileNameSelButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QFileDialog* SaveDialog = nullptr;

  std::string ManualFileName;
  std::string AutoFileName;
  std::string TemplateMask;

 private:
  int SelectedRow() const;
};

// Runs the dialog and makes the report from the dataset's records: the dataset is written as
// ROWSET XML, transformed by the chosen template, saved under the chosen name and opened.
// "Ошибка формирования отчета" when that fails. The third text is accepted for the callers'
// sake and has no effect.
void MakeReport(platform::db::Dataset* DataSet, const std::string& TemplateMask,
                const std::string& Unused = "");

// How MakeReport opens a finished report (the system's "open" action by default). Tests put a
// recorder in its place; the previous function is returned. An empty function restores the
// default.
using ReportFileOpenFunction = std::function<void(const std::string& FileName, QWidget* Parent)>;
ReportFileOpenFunction SetReportFileOpenFunction(ReportFileOpenFunction Function);
