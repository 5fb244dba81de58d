#pragma once

// The database restore window: the archive unpacked by the script "baseload", the set-up's tables
// emptied in list order and loaded from their CSV work files in reverse order (optionally inside
// one transaction), the work folder cleared by "baseclean". Also the work-file reader and loader.

#include <cstddef>
#include <cstdint>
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

// A work file read byte by byte through a buffer: one read call per 64 KiB, not per byte.
class CSVFileReader {
 public:
  // Reads from the handle's current position on; the handle stays the caller's.
  explicit CSVFileReader(int Handle);
  // The next byte; false at the end of the file and on a read error.
  bool ReadByte(char& Byte) {
    if (Next == End && !Fill())
      return false;
    Byte = Buffer[Next++];
    return true;
  }
  // The bytes taken so far.
  std::uint64_t Position() const { return Start + Next; }

 private:
  static constexpr std::size_t kBufferSize = 65536;
  bool Fill();

  int Handle;
  std::vector<char> Buffer;
  std::size_t Next = 0;
  std::size_t End = 0;
  std::uint64_t Start = 0;  // the bytes before the buffer's first one
};

// Reads one record of a work file: semicolon-separated fields, CR LF at the end of the record, a
// quoted field may hold ";", line breaks (given back as they are in the file) and doubled quotes
// and is never NULL; an unquoted field is trimmed and NULL when empty. The values stay in the
// file's encoding.
// Both lists are cleared first and have the same length. False for a malformed record (both lists
// empty, Success false) and at a clean end of the file.
bool ParseCSVLine(CSVFileReader& Reader, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success = nullptr, bool* EndOfFile = nullptr);
// The same from a handle, which is left at the end of the record.
bool ParseCSVLine(int& Handle, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success = nullptr, bool* EndOfFile = nullptr);

// The values of one multi-row insert: a batch holds this many divided by the columns (at least one
// record); the table's last records go as one shorter batch.
inline constexpr std::size_t kRestoreValuesPerInsert = 4000;

// Inserts every record of the work file into the table through the query: the header names the
// columns, the records go in batches of one multi-row insert each (each statement prepared once
// for the table), their values bound as parameters; a batch that fails goes again record by
// record, so that each record fails or is skipped alone, as with one insert per record. The file
// is UTF-8 when it starts with a byte order mark, windows-1251 otherwise; a value that is no text
// of that encoding fails its record. A value goes in its column's type only when that gives back
// its text exactly; otherwise as the text, which SQLite keeps as it was. With IgnoreErrors a
// failed record is only logged and counted in Skipped (inside a transaction it is undone alone);
// a malformed file or record always fails the load. The file must be a plain file: a link or
// anything else at the name fails the load.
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
  // While the protected restore waits for its table locks the window answers its events: its
  // archive, switches and buttons but "Отмена" are shut then, and its cancel or close asks the
  // restore to stop.
  bool WaitingForLocks = false;
  bool StopAsked = false;
};
