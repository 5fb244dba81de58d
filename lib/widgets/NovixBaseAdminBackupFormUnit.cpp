/*
 * Runs the database backup dialog: it builds the archive file name from the setup, exports each
 * listed table to a CSV file in the work folder, then runs the setup's archiver command over that
 * folder. OkActionExecute drives the run in order: it cleans the work folder, creates the folders,
 * opens one read transaction, and dumps each table through ActionSelectTable while collecting
 * notes on values stored differently. It then commits, runs SaveCommand and checks that the
 * archive file exists. Status labels and two progress bars show each stage. RunShellCommand splits
 * a command template into words and starts the program with posix_spawn, without a shell.
 */
#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <sstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixDataSetExport.h"
#include "platform/base/Messages.h"
#include "platform/db/Connection.h"

extern char** environ;

namespace {

const char* const kSetupNotSet = "NovixBaseAdmin - Setup info is not set";

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// Returns empty for a text made only of blanks, so callers can test for a missing name.
std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(first, last - first + 1);
}

bool FileExists(const std::string& Name) {
  std::error_code ec;
  // An empty name is never a file, and an error from the check counts as not found.
  return !Name.empty() && std::filesystem::is_regular_file(Name, ec);
}

// The writers' progress display on a progress bar of the window.
class BarProgress : public NovixProgressBar {
 public:
  // Bar is not owned; it has to outlive the writer that reports progress to it.
  explicit BarProgress(QProgressBar* Bar) : Bar(Bar) {}
  void SetRange(int Min, int Max) override { Bar->setRange(Min, Max); }
  void SetPosition(int Position) override { Bar->setValue(Position); }

 private:
  QProgressBar* Bar;
};

}  // namespace

bool RunShellCommand(const std::string& CommandTemplate, const std::string& Archive,
                     const std::string& WorkFolder, std::string* Errors) {
  if (Errors)
    Errors->clear();
  std::vector<std::string> words;
  std::istringstream in(CommandTemplate);
  // Each word that is exactly %s takes the next of Archive and WorkFolder in turn, and a third or
  // later %s becomes an empty word. For example, "zip -r %s %s" gives zip, -r, Archive,
  // WorkFolder. Splitting happens before substitution, so a value with spaces stays one word, and
  // a word such as %s.zip stays literal.
  const std::string* next[] = {&Archive, &WorkFolder};
  std::size_t used = 0;
  for (std::string word; in >> word;) {
    if (word == "%s")
      word = used < 2 ? *next[used++] : std::string();
    words.push_back(word);
  }
  // A blank template runs nothing and reports failure.
  if (words.empty())
    return false;
  std::vector<char*> argv;
  // argv points into the strings held by words, so words must not change until the spawn has
  // returned.
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program's error output comes through a pipe when the caller wants it.
  int pipeEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_CLOEXEC keeps the pipe ends out of the child except for the stderr copy. If the pipe cannot
  // be made, the child writes to this process's stderr and Errors stays empty.
  if (Errors && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  } else {
    pipeEnds[0] = pipeEnds[1] = -1;
  }
  // A program named with a folder is started from there; a bare name is looked up on the PATH.
  const bool withFolder = words[0].find('/') != std::string::npos;
  const int rc = withFolder ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                            : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so that the read gets end of file once the child, the only
  // other holder, exits.
  if (pipeEnds[1] >= 0)
    ::close(pipeEnds[1]);
  if (pipeEnds[0] >= 0) {
    if (rc == 0) {
      char buffer[4096];
      for (;;) {
        // All error output is read to end of file before waitpid, so a child that writes a lot
        // does not block on a full pipe. EINTR retries the read, and any other error stops
        // reading.
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
          Errors->append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
          break;
      }
    }
    ::close(pipeEnds[0]);
  }
  if (rc != 0)
    return false;
  int status = 0;
  // An interrupted wait is retried; any other failure reports the command as failed.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return false;
  // Only a normal exit with status 0 counts as success; a child killed by a signal fails.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakeBaseAdminFolderPrefix(const std::string& Folder) {
  // Empty or "." means the current folder and gives no prefix; otherwise there is exactly one
  // trailing slash, so "work" gives "work/" and "work/" stays the same.
  if (Folder.empty() || Folder == ".")
    return {};
  return Folder.back() == '/' ? Folder : Folder + "/";
}

std::string MakeBaseAdminMarkerFileName(const NovixBaseAdminSetupClass& Setup) {
  if (Trimmed(Setup.VersionTableName).empty())
    return {};
  // The version table's CSV in the work folder marks a folder that still holds an earlier export;
  // a blank table name gives no marker.
  return MakeBaseAdminFolderPrefix(Setup.WorkFolder) + Setup.VersionTableName + ".csv";
}

bool CleanUsedBaseAdminWorkFolder(const NovixBaseAdminSetupClass& Setup,
                                  const std::string& Archive) {
  const std::string marker = MakeBaseAdminMarkerFileName(Setup);
  // No marker, including a blank marker name, means there is nothing to clean. Otherwise cleaning
  // counts as done only if the command succeeds and the marker is gone afterwards.
  if (!FileExists(marker))
    return true;
  if (RunShellCommand(Setup.CleanCommand, Archive, Setup.WorkFolder) && !FileExists(marker))
    return true;
  ShowBaseAdminMessage("Ошибка работы программы очитски");
  return false;
}

std::string FormatBaseAdminDateTime(const std::string& Format) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Pads single digits with a zero, so minute 7 becomes 07.
  auto two = [](int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  std::string out;
  // At each position the letter pairs are tried in order, with yyyy before yy, and any other
  // character is copied as it is. "mm" is the month; minutes are written "nn".
  for (std::size_t i = 0; i < Format.size();) {
    auto at = [&](const char* letters) {
      return Format.compare(i, std::strlen(letters), letters) == 0;
    };
    if (at("yyyy")) {
      out += std::to_string(t.tm_year + 1900);
      i += 4;
    } else if (at("yy")) {
      out += two((t.tm_year + 1900) % 100);
      i += 2;
    } else if (at("mm")) {
      out += two(t.tm_mon + 1);
      i += 2;
    } else if (at("dd")) {
      out += two(t.tm_mday);
      i += 2;
    } else if (at("hh")) {
      out += two(t.tm_hour);
      i += 2;
    } else if (at("nn")) {
      out += two(t.tm_min);
      i += 2;
    } else if (at("ss")) {
      out += two(t.tm_sec);
      i += 2;
    } else {
      out += Format[i++];
    }
  }
  return out;
}

// Only the first %s is replaced; without one, the format comes back unchanged and Value is not
// used.
std::string FormatBaseAdminText(const std::string& Format, const std::string& Value) {
  std::string out = Format;
  const auto pos = out.find("%s");
  if (pos != std::string::npos)
    out.replace(pos, 2, Value);
  return out;
}

std::string DescribeBaseAdminBackupNotes(
    const std::string& Caption,
    const std::vector<std::pair<std::string, NovixDumpValueNote>>& Notes) {
  // The first lines name where to look; the count says how many there are in all.
  constexpr std::size_t kShown = 20;
  std::string text = Caption +
                     ". Значения, сохраненные в архиве не так, как они хранятся в "
                     "базе данных (" +
                     std::to_string(Notes.size()) + "):";
  // At most 20 notes are listed, one per line after the caption and the total count. For 25 notes,
  // 20 are listed and a last line gives the remaining 5.
  for (std::size_t i = 0; i < Notes.size() && i < kShown; ++i) {
    const auto& [table, note] = Notes[i];
    text += "\r\n" + table + ", запись " + std::to_string(note.Record) + ", поле " + note.Field +
            ": " + note.What;
  }
  if (Notes.size() > kShown)
    text += "\r\n... и еще " + std::to_string(Notes.size() - kShown);
  return text;
}

void ShowBaseAdminStatus(QLabel* StatusSignLabel, const NovixBaseAdminStatus& Status) {
  StatusSignLabel->setText(Q(Status.Caption));
  QPalette palette = StatusSignLabel->palette();
  palette.setColor(QPalette::WindowText, Status.Color);
  StatusSignLabel->setPalette(palette);
}

void ShowBaseAdminMessage(const std::string& Text) {
  platform::ShowMessage(QApplication::applicationName().toStdString(), Text);
}

QLabel* NewBaseAdminTitleLabel(const QString& Text, QWidget* Owner) {
  auto* label = new QLabel(Text, Owner);
  label->setAlignment(Qt::AlignCenter);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  QPalette palette = label->palette();
  // The title takes the owner's highlight color as its text color, so Owner must not be null.
  palette.setColor(QPalette::WindowText, Owner->palette().color(QPalette::Highlight));
  label->setPalette(palette);
  return label;
}

// The second button triggers whatever action Beside returns at click time, so its action can be
// switched later without reconnecting. The OK button is the default for Enter.
NovixBaseAdminButtons AddBaseAdminButtons(QBoxLayout* Layout, QWidget* Owner, QAction* Ok,
                                          std::function<QAction*()> Beside) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* okButton = new QPushButton(Ok->text(), Owner);
  okButton->setDefault(true);
  QObject::connect(okButton, &QPushButton::clicked, Ok, &QAction::trigger);
  auto* besideButton = new QPushButton(Owner);
  QObject::connect(besideButton, &QPushButton::clicked, Owner,
                   [Beside = std::move(Beside)] { Beside()->trigger(); });
  row->addWidget(okButton);
  row->addWidget(besideButton);
  Layout->addLayout(row);
  return {okButton, besideButton};
}

TNovixBaseAdminBackupForm::TNovixBaseAdminBackupForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Архивация БД");
  resize(364, 289);
  const QColor highlight = palette().color(QPalette::Highlight);
  // Each status pairs a caption with the text color that ShowStatus applies to the status label.
  MessSaveProcLabel = {"Выполняется экспорт данных", highlight};
  MessSaveFailLabel = {"Ошибка выполнения экспорта", Qt::red};
  MessExecProcLabel = {"Выполняется архивирование", highlight};
  MessExecFailLabel = {"Ошибка работы программы архиватора", Qt::red};
  MessAllOkLabel = {"Архивация выполнена успешно", Qt::darkGreen};
  MessClearFailLabel = {"Ошибка работы программы очитски", Qt::red};
  MessChangedLabel = {"Архивация выполнена с изменениями данных", Qt::red};

  auto* layout = new QVBoxLayout(this);
  TitleSignLabel = NewBaseAdminTitleLabel("Архивация базы данных", this);
  const QFont bold = TitleSignLabel->font();
  layout->addWidget(TitleSignLabel);

  auto* nameBox = new QGroupBox(" Файл архива ", this);
  auto* nameLayout = new QVBoxLayout(nameBox);
  ArchiveFileNameEdit = new QLineEdit(nameBox);
  ArchiveFileNameEdit->setReadOnly(true);
  ArchiveFileNameEdit->setStyleSheet("QLineEdit { background: palette(window); }");
  nameLayout->addWidget(ArchiveFileNameEdit);
  ArchiveFullModeCheckBox = new QCheckBox("Полный архив (включая внешние таблицы)", nameBox);
  ArchiveFullModeCheckBox->setChecked(true);
  nameLayout->addWidget(ArchiveFullModeCheckBox);
  layout->addWidget(nameBox);

  ProccessGroupBox = new QGroupBox(this);
  ProccessGroupBox->setMinimumSize(356, 116);
  auto* processLayout = new QVBoxLayout(ProccessGroupBox);
  ProccessAllSignLabel = new QLabel("Общий прогресс", ProccessGroupBox);
  ProccessAllProgressBar = new QProgressBar(ProccessGroupBox);
  ProccessTableSignLabel = new QLabel("Текущая таблица: ", ProccessGroupBox);
  ProccessTableProgressBar = new QProgressBar(ProccessGroupBox);
  StatusSignLabel = new QLabel("...", ProccessGroupBox);
  StatusSignLabel->setFont(bold);
  StatusSignLabel->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{ProccessAllSignLabel, ProccessAllProgressBar,
                                                    ProccessTableSignLabel,
                                                    ProccessTableProgressBar, StatusSignLabel})
    processLayout->addWidget(w);
  layout->addWidget(ProccessGroupBox);

  OkAction = new QAction("OK", this);
  CancelAction = new QAction("Отмена", this);
  DoneAction = new QAction("Готово", this);
  connect(OkAction, &QAction::triggered, this, [this] { OkActionExecute(); });
  connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
  connect(DoneAction, &QAction::triggered, this, [this] { DoneActionExecute(); });

  // The lambda reads CancelButtonAction_ when the button is clicked, which is why
  // SetCancelButtonAction is called right after.
  const NovixBaseAdminButtons buttons =
      AddBaseAdminButtons(layout, this, OkAction, [this] { return CancelButtonAction_; });
  OkButton = buttons.Ok;
  CancelButton = buttons.Beside;
  SetCancelButtonAction(CancelAction);

  FormCreate();
}

// Changes both what the second button triggers and its caption.
void TNovixBaseAdminBackupForm::SetCancelButtonAction(QAction* Action) {
  CancelButtonAction_ = Action;
  CancelButton->setText(Action->text());
}

void TNovixBaseAdminBackupForm::ShowStatus(const NovixBaseAdminStatus& Status) {
  ShowBaseAdminStatus(StatusSignLabel, Status);
}

void TNovixBaseAdminBackupForm::FormCreate() {
  // Without a setup the name stays empty, and OK later refuses to run.
  if (!IsBaseAdminSetupReady()) {
    ArchiveFileNameEdit->clear();
    return;
  }
  const NovixBaseAdminSetupClass& setup = *NovixBaseAdminDataModule->BaseAdminSetup;
  const std::string stamp = FormatBaseAdminDateTime(setup.DateFormat);
  // The name has no extension; ArchiveExtension is added only when checking that the archiver made
  // the file.
  ArchiveFileNameEdit->setText(Q(MakeBaseAdminFolderPrefix(setup.ArchiveFolder) +
                                 FormatBaseAdminText(setup.ArchiveNameFormat, stamp)));
  // A forced full backup locks the checkbox on, so external tables are exported too.
  if (setup.FullBackupForced) {
    ArchiveFullModeCheckBox->setChecked(true);
    ArchiveFullModeCheckBox->setEnabled(false);
  }
}

void TNovixBaseAdminBackupForm::OkActionExecute() {
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const std::string archive = ArchiveFileNameEdit->text().toStdString();
  if (Trimmed(archive).empty()) {
    ShowBaseAdminMessage("NovixBaseAdmin - Invalid archive file name");
    return;
  }
  TNovixBaseAdminDataModule& module = *NovixBaseAdminDataModule;
  const NovixBaseAdminSetupClass& setup = *module.BaseAdminSetup;
  // A work folder left by an earlier run is cleaned first, so its CSV files do not go into this
  // archive; if cleaning fails, the run stops before any export.
  if (!CleanUsedBaseAdminWorkFolder(setup, archive))
    return;

  // A fresh working folder has no archive folder yet; the writers and the archiver need one.
  for (const std::string& folder : {setup.WorkFolder, setup.ArchiveFolder}) {
    std::error_code ec;
    // Empty and "." folders are skipped, and creation errors are ignored here.
    if (!MakeBaseAdminFolderPrefix(folder).empty())
      std::filesystem::create_directories(folder, ec);
  }
  StatusSignLabel->setVisible(true);
  ShowStatus(MessSaveProcLabel);
  const QString tableCaption = ProccessTableSignLabel->text();
  // The overall bar runs from 0 to TableCount-1 and is set to each finished index, so it is full
  // after the last table; a skipped external table leaves the bar where it was.
  ProccessAllProgressBar->setRange(0, setup.TableCount - 1);
  const std::string workPrefix = MakeBaseAdminFolderPrefix(setup.WorkFolder);
  bool ok = true;
  BarProgress tableProgress(ProccessTableProgressBar);
  // Every table is read in one read transaction, so that the archive is one moment of the
  // database while the web server goes on storing acts: an act is in it with all its rows or
  // not at all. A read transaction holds no write lock.
  platform::db::Connection* connection = module.ActionSelectTable.connection();
  bool reading = false;
  try {
    // A transaction that is already open on the connection is used as it is and is neither started
    // nor committed here; reading records whether this code has to end it.
    if (connection && !connection->InTransaction()) {
      connection->BeginReadTransaction();
      reading = true;
    }
  } catch (const std::exception&) {
    // If the transaction cannot begin, ok turns false and the table loop does not run.
    ok = false;
  }
  // What the work files could not take as the database holds it, by table.
  std::vector<std::pair<std::string, NovixDumpValueNote>> notes;
  // Stored values are switched on only for the export and switched off again after the loop,
  // whether or not a table failed.
  module.ActionSelectTable.SetStoredValues(true);
  for (int i = 0; i < setup.TableCount && ok; ++i) {
    const auto& entry = setup.Tables[static_cast<std::size_t>(i)];
    // External tables are exported only in full mode.
    if (entry.External && !ArchiveFullModeCheckBox->isChecked())
      continue;
    try {
      module.ActionSelectTable.SetTableName(entry.TableName);
      ProccessTableSignLabel->setText(tableCaption + Q(entry.TableName));
      ProccessTableSignLabel->repaint();
      // The dataset is closed before it is opened, so the new table name takes effect even when
      // the previous table was left open.
      module.ActionSelectTable.Close();
      module.ActionSelectTable.Open();
      std::vector<NovixDumpValueNote> tableNotes;
      platform::db::Dataset& data = module.ActionSelectTable.Data();
      // A false result stops the loop after this table's notes are gathered; an exception closes
      // the dataset and stops the loop as well.
      ok = DumpDataSetToCSV(&data, workPrefix + entry.TableName + ".csv", &tableProgress,
                            &tableNotes);
      // Binary data is written as a text of its bytes, which the restore stores as a text.
      for (const auto& [row, field] : module.ActionSelectTable.binaryCells()) {
        // Records in notes count from 1. A binary note replaces a writer's note on the same record
        // and field, so each cell is named only once.
        NovixDumpValueNote note{row + 1, data.fields()[field].name,
                                "двоичные данные, сохранены как текст"};
        auto same = std::find_if(tableNotes.begin(), tableNotes.end(), [&](const auto& n) {
          return n.Record == note.Record && n.Field == note.Field;
        });
        if (same != tableNotes.end())
          *same = note;
        else
          tableNotes.push_back(note);
      }
      // stable_sort orders the notes by record and keeps their existing order within one record.
      std::stable_sort(tableNotes.begin(), tableNotes.end(),
                       [](const auto& a, const auto& b) { return a.Record < b.Record; });
      for (auto& note : tableNotes)
        notes.emplace_back(entry.TableName, std::move(note));
      module.ActionSelectTable.Close();
      ProccessAllProgressBar->setValue(i);
    } catch (const std::exception&) {
      module.ActionSelectTable.Close();
      ok = false;
    }
  }
  module.ActionSelectTable.SetStoredValues(false);
  // Only a transaction begun here is committed.
  if (reading) {
    try {
      connection->Commit();
    } catch (const std::exception&) {
      // A read transaction changed nothing; the connection ends it when it fails.
    }
  }
  ProccessTableSignLabel->setText(tableCaption);

  if (!ok) {
    ShowStatus(MessSaveFailLabel);
    ShowBaseAdminMessage("Ошибка выполнения экспорта");
  } else {
    ShowStatus(MessExecProcLabel);
    // Archiving counts as successful only when the command exits with 0 and the archive name plus
    // ArchiveExtension is an existing file.
    ok = RunShellCommand(setup.SaveCommand, archive, setup.WorkFolder) &&
         FileExists(archive + setup.ArchiveExtension);
    // An archive made with notes is reported as changed data and lists the notes, instead of
    // showing plain success.
    if (ok && !notes.empty()) {
      // The archive is made, but it does not hold every value as the database does.
      ShowStatus(MessChangedLabel);
      ShowBaseAdminMessage(DescribeBaseAdminBackupNotes(MessChangedLabel.Caption, notes));
    } else if (ok) {
      ShowStatus(MessAllOkLabel);
    } else {
      ShowStatus(MessExecFailLabel);
      ShowBaseAdminMessage("Ошибка работы программы архиватора");
    }
  }
  // After any run OK disappears, so one dialog runs one backup; the second button stays Cancel
  // after a failure and becomes Done after a success.
  OkAction->setVisible(false);
  OkAction->setEnabled(false);
  OkButton->setVisible(false);
  OkButton->setEnabled(false);
  if (ok)
    SetCancelButtonAction(DoneAction);
}

void TNovixBaseAdminBackupForm::CancelActionExecute() {
  done(QDialog::Rejected);
}

void TNovixBaseAdminBackupForm::DoneActionExecute() {
  done(QDialog::Accepted);
}

void TNovixBaseAdminBackupForm::reject() {
  // Escape or closing the window ends the dialog the same way as the second button: accepted after
  // a successful run, rejected otherwise.
  done(CancelButtonAction_ == DoneAction ? QDialog::Accepted : QDialog::Rejected);
}
