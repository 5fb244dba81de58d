#pragma once

// The database backup window: every table of the backup set-up written to its CSV work file, then
// the work files packed into an archive by the script "basesave". Also the helpers the backup and
// the restore share: running a script, the folder prefixes, the marker file and the stamps.

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>

#include "lib/NovixDataSetExport.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class NovixBaseAdminSetupClass;

// Runs a command template of the set-up and waits for it: the template's first word is the
// program, each further word an argument, "%s" words taking Archive and then WorkFolder as whole
// arguments. No shell reads the line, so no name can change what runs. True only on exit status 0;
// false when the program cannot be started. Errors (when given) receives what the program wrote
// to its error output, which says why it failed.
bool RunShellCommand(const std::string& CommandTemplate, const std::string& Archive,
                     const std::string& WorkFolder, std::string* Errors = nullptr);

// "" for an empty folder or "."; otherwise the folder with a trailing "/".
std::string MakeBaseAdminFolderPrefix(const std::string& Folder);
// The work file of the version table, whose presence marks a used work folder; "" when the set-up
// names no version table.
std::string MakeBaseAdminMarkerFileName(const NovixBaseAdminSetupClass& Setup);
// Cleans a work folder that a run left used (its marker file is there) by the set-up's clean
// command, before a new run fills it; false, with the message shown, when the command fails or
// the marker stays.
bool CleanUsedBaseAdminWorkFolder(const NovixBaseAdminSetupClass& Setup,
                                  const std::string& Archive);
// The date and time in the class library's format letters (yyyy, yy, mm, dd, hh, nn, ss).
std::string FormatBaseAdminDateTime(const std::string& Format);
// The format with its first "%s" replaced by the value.
std::string FormatBaseAdminText(const std::string& Format, const std::string& Value);

// A hidden label of the window: a status line text and its colour.
struct NovixBaseAdminStatus {
  std::string Caption;
  QColor Color;
};

class TNovixBaseAdminBackupForm : public QDialog {
 public:
  explicit TNovixBaseAdminBackupForm(QWidget* Owner = nullptr);

  void FormCreate();
  void OkActionExecute();
  void CancelActionExecute();
  void DoneActionExecute();

  // The window's frame and Escape close it as the button beside OK would.
  void reject() override;

  QLabel* TitleSignLabel;
  QLineEdit* ArchiveFileNameEdit;
  QCheckBox* ArchiveFullModeCheckBox;
  QGroupBox* ProccessGroupBox;
  QLabel* ProccessAllSignLabel;
  QProgressBar* ProccessAllProgressBar;
  QLabel* ProccessTableSignLabel;
  QProgressBar* ProccessTableProgressBar;
  QLabel* StatusSignLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QAction* OkAction;
  QAction* CancelAction;
  QAction* DoneAction;

  NovixBaseAdminStatus MessSaveProcLabel;
  NovixBaseAdminStatus MessSaveFailLabel;
  NovixBaseAdminStatus MessExecProcLabel;
  NovixBaseAdminStatus MessExecFailLabel;
  NovixBaseAdminStatus MessAllOkLabel;
  NovixBaseAdminStatus MessClearFailLabel;
  // The archive is made, but some values are not in it as the database holds them.
  NovixBaseAdminStatus MessChangedLabel;

  // The action the cancel button runs: CancelAction, or DoneAction after a success.
  QAction* CancelButtonAction() const { return CancelButtonAction_; }

 private:
  void ShowStatus(const NovixBaseAdminStatus& Status);
  void SetCancelButtonAction(QAction* Action);

  QAction* CancelButtonAction_ = nullptr;
};

// The message of a backup whose work files could not take every value as the database holds
// it: the caption, then one line per value (table, record, field, what was written instead).
std::string DescribeBaseAdminBackupNotes(
    const std::string& Caption,
    const std::vector<std::pair<std::string, NovixDumpValueNote>>& Notes);

// Shared by the backup and restore windows.
void ShowBaseAdminStatus(QLabel* StatusSignLabel, const NovixBaseAdminStatus& Status);
void ShowBaseAdminMessage(const std::string& Text);
// The window's title line: centred, bold, in the highlight colour.
QLabel* NewBaseAdminTitleLabel(const QString& Text, QWidget* Owner);
// The foot of the window: the default button, which triggers Ok, and the button beside it, which
// triggers the action that Beside gives at the click (cancel, or done after a success). The
// buttons are added to Layout in a row of their own, on its right.
struct NovixBaseAdminButtons {
  QPushButton* Ok;
  QPushButton* Beside;
};
NovixBaseAdminButtons AddBaseAdminButtons(QBoxLayout* Layout, QWidget* Owner, QAction* Ok,
                                          std::function<QAction*()> Beside);
