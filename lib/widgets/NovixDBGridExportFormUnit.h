#pragma once

// The export dialog of a data grid: the format (grid CSV file, Excel XML workbook or ROWSET XML
// file) and the destination (a name chosen in a save dialog, or an automatic name in the
// temporary folder); after the export the file is opened with the desktop's program for it.

#include <functional>
#include <string>

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGrid;

class TNovixDBGridExportForm : public QDialog {
 public:
  explicit TNovixDBGridExportForm(QWidget* Owner = nullptr);

  // Stores the grid; OK is enabled only for a grid with a dataset.
  void SetDBGrid(TDBGrid* Grid);
  TDBGrid* DBGrid() const { return DBGrid_; }

  void FormCreate();
  void ExportFormatRadioGroupClick();
  void OutFileFormatRadioGroupClick();
  void ExportFileNameSelButtonClick();
  void OkButtonClick();

  // The selected format (0 CSV, 1 workbook, 2 ROWSET XML) and order (0 manual, 1 automatic).
  int ExportFormatIndex() const;
  void SetExportFormatIndex(int Index);
  int OutFileFormatIndex() const;
  void SetOutFileFormatIndex(int Index);
  // The extension of the selected format.
  std::string FormatExtension() const;

  QGroupBox* ExportFormatRadioGroup;
  QButtonGroup* ExportFormatButtons;
  QGroupBox* OutFileFormatRadioGroup;
  QButtonGroup* OutFileFormatButtons;
  QGroupBox* ExportFileNameGroupBox;
  QLineEdit* ExportFileNameEdit;
  QPushButton* ExportFileNameSelButton;
  QCheckBox* ExportModeExecAppCheckBox;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  std::string ManualFileName;
  std::string TempFileName;

  // Asks for the destination name; the default runs a save dialog. Empty: cancelled.
  std::function<std::string(const std::string& Current, const std::string& DefaultExtension,
                            const std::string& Filter)>
      RunSaveDialog;

 private:
  TDBGrid* DBGrid_ = nullptr;
};

// Opens a written file with the desktop's program for its type; replaceable (tests).
extern std::function<void(const std::string& FileName)> NovixOpenExportedFile;

// Runs the dialog and the export for the grid.
void ShowDBGridExportDialog(TDBGrid* Grid);
