#pragma once

// The database restore window: the archive unpacked by the script "baseload", the set-up's tables
// emptied in list order and loaded from their CSV work files in reverse order (optionally inside
// one transaction), the work folder cleared by "baseclean". Also the work-file reader and loader.

#include <string>
#include <vector>

#include <QDialog>

#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace platform::db {
class Query;
}

// One byte through FileHandleReadChunked; false at the end of the file and on a read error.
bool ReadFileByte(int& Handle, char& Byte);

// Reads one record of a work file: semicolon-separated fields, CR LF at the end of the record, a
// quoted field may hold ";", line breaks (given back as they are in the file) and doubled quotes
// and is never NULL; an unquoted field is trimmed and NULL when empty. The values stay in the
// file's encoding.
// Both lists are cleared first and have the same length. False for a malformed record (both lists
// empty, Success false) and at a clean end of the file.
bool ParseCSVLine(int& Handle, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success = nullptr, bool* EndOfFile = nullptr);

// Inserts every record of the work file into the table through the query: the header names the
// columns, each further record is one insert with its values bound as parameters. The file is
// UTF-8 when it starts with a byte order mark, windows-1251 otherwise; a value that is no text of
// that encoding fails its record. With IgnoreErrors a failed record is only logged and counted in
// Skipped (inside a transaction it is undone alone); a malformed file or record always fails the
// load.
bool LoadCSVIntoTable(platform::db::Query* Query, const std::string& TableName,
                      const std::string& FileName, bool IgnoreErrors, QPlainTextEdit* Log,
                      QProgressBar* Progress, long* Skipped = nullptr);

// The open dialog's filter: the archives by their extension, and all files.
std::string MakeArchiveFileFilter();

class TNovixBaseAdminRestoreForm : public QDialog {
 public:
  explicit TNovixBaseAdminRestoreForm(QWidget* Owner = nullptr);

  void AchiveSelButtonClick();
  void OkActionExecute();
  void CancelActionExecute();
  void DoneActionExecute();
  void reject() override;

  QLabel* TitleSignLabel;
  QLineEdit* ArchiveFileNameEdit;
  QPushButton* AchiveSelButton;
  QCheckBox* ArchiveAutosaveCheckBox;
  QCheckBox* ArchiveTranModeCheckBox;
  QCheckBox* IgnoreErrorsFlagCheckBox;
  QLabel* ProccessAllSignLabel;
  QProgressBar* ProccessAllProgressBar;
  QLabel* ProccessTableSignLabel;
  QProgressBar* ProccessTableProgressBar;
  QLabel* StatusSignLabel;
  QPlainTextEdit* LogMemo;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QAction* OkAction;
  QAction* CancelAction;
  QAction* DoneAction;

  NovixBaseAdminStatus MessExecProcLabel;
  NovixBaseAdminStatus MessExecFailLabel;
  NovixBaseAdminStatus MessKillProcLabel;
  NovixBaseAdminStatus MessLoadProcLabel;
  NovixBaseAdminStatus MessLoadFailLabel;
  NovixBaseAdminStatus MessClearProcLabel;
  NovixBaseAdminStatus MessClearFailLabel;
  NovixBaseAdminStatus MessAllOkLabel;
  // A load that ignored errors and so left records or tables out.
  NovixBaseAdminStatus MessSkipLabel;
  std::string MessNoFileSelLabel = "Не выбрано имя файла для восстановления";
  std::string MessFileNotFoundFormatLabel = "Не найден файл архива\r\n%s";
  std::string MessAutosaveFormCaptionTailLabel = "(перед восстановлением)";

  QAction* CancelButtonAction() const { return CancelButtonAction_; }

 private:
  void ShowStatus(const NovixBaseAdminStatus& Status);
  void SetCancelButtonAction(QAction* Action);
  void AddLog(const std::string& Line);
  bool LoadPhase();

  QAction* CancelButtonAction_ = nullptr;
  // What the last load left out under the ignore-errors switch.
  long SkippedRecords = 0;
  long SkippedTables = 0;
};
