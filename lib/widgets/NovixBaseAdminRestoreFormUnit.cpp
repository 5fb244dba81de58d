#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixFileUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"

using platform::db::FieldType;
using platform::db::Value;

namespace {

const char* const kSetupNotSet = "NovixBaseAdmin - Setup info is not set";

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(first, last - first + 1);
}

// Trims bytes of value 32 or less at both ends.
std::string TrimControl(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= 32)
    ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= 32)
    --last;
  return Text.substr(first, last - first);
}

bool FileExists(const std::string& Name) {
  std::error_code ec;
  return !Name.empty() && std::filesystem::is_regular_file(Name, ec);
}

std::string Format1(const std::string& Format, const std::string& Value) {
  return FormatBaseAdminText(Format, Value);
}

// "Text(*.x)|*.x|All(*.*)|*.*" as a file dialog's name filters.
QString DialogFilter(const std::string& Filter) {
  const QStringList parts = Q(Filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    if (pattern == "*.*")
      pattern = "*";
    filters << parts[i] + " (" + pattern + ")";
  }
  return filters.join(";;");
}

// The value of a work file in the type of its column: numbers and date-times in their own kind,
// anything that does not read as one is left to the database as text.
Value TypedValue(const std::string& Text, FieldType Type) {
  const std::string t = Trimmed(Text);
  switch (Type) {
    case FieldType::Integer: {
      long long v = 0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (ec == std::errc() && end == t.data() + t.size() && !t.empty())
        return Value(v);
      break;
    }
    case FieldType::Float: {
      double v = 0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (ec == std::errc() && end == t.data() + t.size() && !t.empty())
        return Value(v);
      break;
    }
    case FieldType::DateTime:
      if (auto v = platform::db::DateTime::Parse(t))
        return Value(*v);
      break;
    default:
      break;
  }
  return Value(Text);
}

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// True when the file starts with the UTF-8 byte order mark, which is then skipped; otherwise
// the file is read again from its start.
bool SkipUtf8ByteOrderMark(int& Handle, bool& Ok) {
  char bytes[3] = {};
  std::uint32_t got = 0;
  FileHandleRead(Handle, bytes, 3, &got);
  if (got == 3 && std::string_view(bytes, 3) == Utf8ByteOrderMark)
    return true;
  Ok = FileHandleSeek(Handle, 0);
  return false;
}

// A save point around each insert that may fail, so that a failed one leaves the transaction
// usable (PostgreSQL refuses every further statement of a transaction after an error).
class RowSavePoint {
 public:
  explicit RowSavePoint(platform::db::Connection* Connection)
      : Connection(Connection && Connection->InTransaction() ? Connection : nullptr) {
    if (this->Connection)
      this->Connection->ExecuteDirect("SAVEPOINT quiza_restore_row");
  }
  void Keep() {
    if (Connection)
      Connection->ExecuteDirect("RELEASE SAVEPOINT quiza_restore_row");
  }
  void Undo() {
    if (!Connection)
      return;
    Connection->ExecuteDirect("ROLLBACK TO SAVEPOINT quiza_restore_row");
    Connection->ExecuteDirect("RELEASE SAVEPOINT quiza_restore_row");
  }

 private:
  platform::db::Connection* Connection;
};

}  // namespace

bool ReadFileByte(int& Handle, char& Byte) {
  std::uint32_t got = 0;
  return FileHandleReadChunked(Handle, &Byte, 1, &got) && got == 1;
}

bool ParseCSVLine(int& Handle, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success, bool* EndOfFile) {
  Values.clear();
  Nulls.clear();
  std::string text;
  bool inQuotes = false;
  bool quoted = false;
  bool ok = true;
  bool endOfRecord = false;
  bool endOfFile = false;

  auto storeField = [&] {
    if (quoted) {
      // The value exactly as stored: its line breaks are those it had in the database.
      Values.push_back(text);
      Nulls.push_back(false);
    } else {
      std::string value = TrimControl(text);
      Nulls.push_back(value.empty());
      Values.push_back(std::move(value));
    }
    text.clear();
    inQuotes = false;
    quoted = false;
  };
  // After a CR: the LF that ends the field and the record.
  auto expectLineFeed = [&] {
    char next = 0;
    if (!ReadFileByte(Handle, next)) {
      endOfFile = true;
      ok = false;
    } else if (next != '\n') {
      ok = false;
    } else {
      storeField();
      endOfRecord = true;
    }
  };

  while (ok && !endOfRecord && !endOfFile) {
    char c = 0;
    if (!ReadFileByte(Handle, c)) {
      endOfFile = true;
      if (inQuotes)
        ok = false;
      else if (!Values.empty() || !text.empty())
        storeField();
      break;
    }
    if (inQuotes) {
      if (c != '"') {
        text += c;
        continue;
      }
      char next = 0;
      if (!ReadFileByte(Handle, next)) {
        endOfFile = true;
        storeField();
      } else if (next == '"') {
        text += '"';
      } else if (next == ';') {
        storeField();
      } else if (next == '\r') {
        expectLineFeed();
      } else {
        ok = false;
      }
      continue;
    }
    if (c == '"' && text.empty()) {
      inQuotes = true;
      quoted = true;
    } else if (c == ';') {
      storeField();
    } else if (c == '\r') {
      expectLineFeed();
    } else {
      text += c;
    }
  }

  if (EndOfFile)
    *EndOfFile = endOfFile;
  if (!ok) {
    Values.clear();
    Nulls.clear();
    if (Success)
      *Success = false;
    return false;
  }
  if (Success)
    *Success = true;
  return !Values.empty() || !endOfFile;
}

bool LoadCSVIntoTable(platform::db::Query* Query, const std::string& TableName,
                      const std::string& FileName, bool IgnoreErrors, QPlainTextEdit* Log,
                      QProgressBar* Progress, long* Skipped) {
  if (Skipped)
    *Skipped = 0;
  if (Query == nullptr)
    return false;
  int handle = -1;
  if (!FileHandleOpenRead(handle, FileName))
    return false;
  bool ok = true;
  // Work files of today are UTF-8 when they hold a character windows-1251 lacks; all others,
  // and every older one, are windows-1251.
  const bool utf8 = SkipUtf8ByteOrderMark(handle, ok);
  platform::TextConverter fromCp1251("WINDOWS-1251", "UTF-8");
  // The value as text in memory; nullopt when the file's bytes are no text of its encoding.
  auto decode = [&](const std::string& Bytes) -> std::optional<std::string> {
    if (utf8)
      return platform::IsValidUtf8(Bytes) ? std::optional<std::string>(Bytes) : std::nullopt;
    return fromCp1251.Convert(Bytes);
  };
  auto toBar = [](std::uint32_t v) {
    return static_cast<int>(std::min<std::uint32_t>(v, std::numeric_limits<int>::max()));
  };
  if (Progress) {
    std::uint32_t size = 0;
    if (FileHandleGetSize(handle, size)) {
      Progress->setRange(0, toBar(size));
      Progress->setValue(0);
    } else {
      ok = false;
    }
  }

  std::vector<std::string> values;
  std::vector<bool> nulls;
  std::string columnList;
  std::vector<FieldType> types;
  if (ok && !ParseCSVLine(handle, values, nulls))
    ok = false;
  // The names go into the statement's text, so the table's name and every header cell must be a
  // plain identifier; anything else is a malformed file.
  if (ok && !platform::db::IsPlainIdentifier(TableName))
    ok = false;
  for (std::size_t i = 0; ok && i < values.size(); ++i) {
    if (nulls[i] || !platform::db::IsPlainIdentifier(values[i]))
      ok = false;
    else
      columnList += (i > 0 ? "," : "") + values[i];
  }
  const std::size_t columnCount = values.size();
  if (ok) {
    // The column types, so that each value is bound in its column's kind.
    try {
      Query->SetSQL("Select " + columnList + " from " + TableName + " where (0 = 1)");
      const platform::db::Dataset shape = Query->Open();
      for (std::size_t i = 0; i < columnCount; ++i)
        types.push_back(i < shape.fields().size() ? shape.fields()[i].type : FieldType::Text);
    } catch (const std::exception&) {
      types.assign(columnCount, FieldType::Text);
    }
  }
  std::string markers;
  for (std::size_t i = 0; i < columnCount; ++i)
    markers += i > 0 ? ",?" : "?";
  const std::string statement =
      "Insert into " + TableName + " (" + columnList + ") values (" + markers + ")";

  long record = 1;
  bool success = true;
  while (ok && ParseCSVLine(handle, values, nulls, &success) && success) {
    if (Progress) {
      std::uint32_t position = 0;
      if (!FileHandleTell(handle, position)) {
        ok = false;
        break;
      }
      Progress->setValue(toBar(position));
    }
    if (values.size() != columnCount) {
      ok = false;
      break;
    }
    std::vector<Value> params(columnCount);
    std::string error;
    for (std::size_t i = 0; i < columnCount && error.empty(); ++i) {
      if (nulls[i])
        continue;
      if (auto text = decode(values[i])) {
        params[i] = TypedValue(*text, types[i]);
      } else {
        // Loading something else than what was saved would change the value: the record fails.
        error = utf8
                    ? "Недопустимая последовательность байтов UTF-8 в поле " + std::to_string(i + 1)
                    : "Недопустимый байт windows-1251 в поле " + std::to_string(i + 1);
      }
    }
    bool failed = !error.empty();
    if (!failed) {
      try {
        RowSavePoint savePoint(IgnoreErrors ? Query->connection() : nullptr);
        try {
          Query->SetSQL(statement);
          Query->SetParams(std::move(params));
          Query->Execute();
          savePoint.Keep();
        } catch (...) {
          Query->SetSQL({});
          savePoint.Undo();
          throw;
        }
      } catch (const std::exception& e) {
        failed = true;
        error = e.what();
      } catch (...) {
        failed = true;
        error = "Ошибка выполнения операции";
      }
    }
    if (failed) {
      Query->SetSQL({});
      if (!IgnoreErrors)
        ok = false;
      else if (Skipped)
        ++*Skipped;
      if (Log)
        Log->appendPlainText(Q("Ошибка записи в таблицу " + TableName + " (запись " +
                               std::to_string(record) + ") : " + error));
    }
    ++record;
  }
  if (ok && !success)
    ok = false;
  if (Progress && ok) {
    std::uint32_t position = 0;
    if (FileHandleTell(handle, position))
      Progress->setValue(toBar(position));
  }
  if (!FileHandleClose(handle))
    ok = false;
  return ok;
}

std::string MakeArchiveFileFilter() {
  std::string extension = ".zip";
  if (NovixBaseAdminDataModule && NovixBaseAdminDataModule->BaseAdminSetup)
    extension = NovixBaseAdminDataModule->BaseAdminSetup->ArchiveExtension;
  return "Архивы системы восстановления(*" + extension + ")|*" + extension + "|Все файлы(*.*)|*.*";
}

TNovixBaseAdminRestoreForm::TNovixBaseAdminRestoreForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Восстановление БД");
  resize(364, 408);
  const QColor highlight = palette().color(QPalette::Highlight);
  MessExecProcLabel = {"Выполняется разархивирование", highlight};
  MessExecFailLabel = {"Ошибка работы программы архиватора", Qt::red};
  MessKillProcLabel = {"Выполняется предварительная очистка данных", highlight};
  MessLoadProcLabel = {"Выполняется импорт данных", highlight};
  MessLoadFailLabel = {"Ошибка выполнения импорта", Qt::red};
  MessClearProcLabel = {"Выполняется очитска", highlight};
  MessClearFailLabel = {"Ошибка работы программы очитски", Qt::red};
  MessAllOkLabel = {"Восстановление выполнено успешно", Qt::darkGreen};
  MessSkipLabel = {"Восстановление выполнено не полностью", Qt::red};

  auto* layout = new QVBoxLayout(this);
  TitleSignLabel = new QLabel("Восстановление базы данных", this);
  TitleSignLabel->setAlignment(Qt::AlignCenter);
  QFont bold = TitleSignLabel->font();
  bold.setBold(true);
  TitleSignLabel->setFont(bold);
  QPalette titlePalette = TitleSignLabel->palette();
  titlePalette.setColor(QPalette::WindowText, highlight);
  TitleSignLabel->setPalette(titlePalette);
  layout->addWidget(TitleSignLabel);

  auto* nameBox = new QGroupBox(" Файл архива ", this);
  auto* nameLayout = new QVBoxLayout(nameBox);
  auto* nameRow = new QHBoxLayout;
  ArchiveFileNameEdit = new QLineEdit(nameBox);
  AchiveSelButton = new QPushButton("...", nameBox);
  connect(AchiveSelButton, &QPushButton::clicked, this, [this] { AchiveSelButtonClick(); });
  nameRow->addWidget(ArchiveFileNameEdit);
  nameRow->addWidget(AchiveSelButton);
  nameLayout->addLayout(nameRow);
  ArchiveAutosaveCheckBox =
      new QCheckBox("Выполнить архивацию существующей БД перед загрузкой", nameBox);
  ArchiveAutosaveCheckBox->setChecked(true);
  ArchiveTranModeCheckBox =
      new QCheckBox("Защищенный импорт (импортируется все или ничего)", nameBox);
  ArchiveTranModeCheckBox->setChecked(true);
  IgnoreErrorsFlagCheckBox = new QCheckBox("Игнорировать ошибки в данных", nameBox);
  nameLayout->addWidget(ArchiveAutosaveCheckBox);
  nameLayout->addWidget(ArchiveTranModeCheckBox);
  nameLayout->addWidget(IgnoreErrorsFlagCheckBox);
  layout->addWidget(nameBox);

  auto* processBox = new QGroupBox(this);
  auto* processLayout = new QVBoxLayout(processBox);
  ProccessAllSignLabel = new QLabel("Общий прогресс", processBox);
  ProccessAllProgressBar = new QProgressBar(processBox);
  ProccessTableSignLabel = new QLabel("Текущая таблица: ", processBox);
  ProccessTableProgressBar = new QProgressBar(processBox);
  StatusSignLabel = new QLabel("...", processBox);
  StatusSignLabel->setFont(bold);
  StatusSignLabel->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{ProccessAllSignLabel, ProccessAllProgressBar,
                                                    ProccessTableSignLabel,
                                                    ProccessTableProgressBar, StatusSignLabel})
    processLayout->addWidget(w);
  layout->addWidget(processBox);

  auto* logBox = new QGroupBox(" Журнал операции восстановления ", this);
  auto* logLayout = new QVBoxLayout(logBox);
  logLayout->setContentsMargins(3, 3, 3, 3);
  LogMemo = new QPlainTextEdit(logBox);
  LogMemo->setReadOnly(true);
  LogMemo->setMinimumHeight(64);
  logLayout->addWidget(LogMemo);
  layout->addWidget(logBox, 1);

  OkAction = new QAction("OK", this);
  CancelAction = new QAction("Отмена", this);
  DoneAction = new QAction("Готово", this);
  connect(OkAction, &QAction::triggered, this, [this] { OkActionExecute(); });
  connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
  connect(DoneAction, &QAction::triggered, this, [this] { DoneActionExecute(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton(OkAction->text(), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, OkAction, &QAction::trigger);
  CancelButton = new QPushButton(this);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonAction_->trigger(); });
  SetCancelButtonAction(CancelAction);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
}

void TNovixBaseAdminRestoreForm::SetCancelButtonAction(QAction* Action) {
  CancelButtonAction_ = Action;
  CancelButton->setText(Action->text());
}

void TNovixBaseAdminRestoreForm::ShowStatus(const NovixBaseAdminStatus& Status) {
  ShowBaseAdminStatus(StatusSignLabel, Status);
}

void TNovixBaseAdminRestoreForm::AddLog(const std::string& Line) {
  LogMemo->appendPlainText(Q(Line));
}

void TNovixBaseAdminRestoreForm::AchiveSelButtonClick() {
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const NovixBaseAdminSetupClass& setup = *NovixBaseAdminDataModule->BaseAdminSetup;
  const std::string pattern = MakeBaseAdminFolderPrefix(setup.ArchiveFolder) +
                              FormatBaseAdminText(setup.ArchiveNameFormat, "*") +
                              setup.ArchiveExtension;
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(Q(setup.ArchiveExtension).mid(1));
  dialog.setNameFilter(DialogFilter(MakeArchiveFileFilter()));
  const std::filesystem::path folder = std::filesystem::path(pattern).parent_path();
  if (!folder.empty())
    dialog.setDirectory(Q(folder.string()));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ArchiveFileNameEdit->setText(dialog.selectedFiles().front());
}

void TNovixBaseAdminRestoreForm::OkActionExecute() {
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const std::string archive = ArchiveFileNameEdit->text().toStdString();
  if (Trimmed(archive).empty()) {
    ShowBaseAdminMessage(MessNoFileSelLabel);
    return;
  }
  if (!FileExists(archive)) {
    ShowBaseAdminMessage(Format1(MessFileNotFoundFormatLabel, archive));
    return;
  }
  if (ArchiveAutosaveCheckBox->isChecked()) {
    TNovixBaseAdminBackupForm backup(this);
    backup.setWindowTitle(backup.windowTitle() + " " + Q(MessAutosaveFormCaptionTailLabel));
    if (backup.exec() != QDialog::Accepted)
      return;
  }
  // The backup window may have bound nothing new, but check the set-up again after it ran.
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const std::string workFolder = NovixBaseAdminDataModule->BaseAdminSetup->WorkFolder;
  const std::string marker = MakeBaseAdminMarkerFileName(*NovixBaseAdminDataModule->BaseAdminSetup);
  const std::string cleanCommand = NovixBaseAdminDataModule->BaseAdminSetup->CleanCommand;
  if (FileExists(marker)) {
    if (!RunShellCommand(cleanCommand, archive, workFolder) || FileExists(marker)) {
      ShowBaseAdminMessage("Ошибка работы программы очитски");
      return;
    }
  }

  StatusSignLabel->setVisible(true);
  ShowStatus(MessExecProcLabel);
  bool ok =
      RunShellCommand(NovixBaseAdminDataModule->BaseAdminSetup->LoadCommand, archive, workFolder) &&
      (marker.empty() || FileExists(marker));
  if (!ok) {
    ShowStatus(MessExecFailLabel);
    ShowBaseAdminMessage("Ошибка работы программы архиватора");
  } else if (!IsBaseAdminSetupReady()) {
    ok = false;
    ShowStatus(MessLoadFailLabel);
    ShowBaseAdminMessage("Ошибка выполнения импорта");
  } else if (!LoadPhase()) {
    ok = false;
    ShowStatus(MessLoadFailLabel);
    ShowBaseAdminMessage("Ошибка выполнения импорта");
  }

  if (ok)
    ShowStatus(MessClearProcLabel);
  if (!RunShellCommand(cleanCommand, archive, workFolder) && ok) {
    ok = false;
    ShowStatus(MessClearFailLabel);
    ShowBaseAdminMessage("Ошибка работы программы очитски");
  }
  if (ok && (SkippedRecords > 0 || SkippedTables > 0)) {
    // Errors were ignored, not absent: the database lacks what was skipped.
    ShowStatus(MessSkipLabel);
    ShowBaseAdminMessage(MessSkipLabel.Caption + ": пропущено записей - " +
                         std::to_string(SkippedRecords) + ", таблиц - " +
                         std::to_string(SkippedTables) + " (см. журнал операции восстановления)");
  } else if (ok) {
    ShowStatus(MessAllOkLabel);
  }

  OkAction->setVisible(false);
  OkAction->setEnabled(false);
  OkButton->setVisible(false);
  OkButton->setEnabled(false);
  if (ok)
    SetCancelButtonAction(DoneAction);
  ArchiveFileNameEdit->setReadOnly(true);
  ArchiveFileNameEdit->setStyleSheet("QLineEdit { background: palette(window); }");
  AchiveSelButton->setEnabled(false);
}

bool TNovixBaseAdminRestoreForm::LoadPhase() {
  TNovixBaseAdminDataModule& module = *NovixBaseAdminDataModule;
  const NovixBaseAdminSetupClass& setup = *module.BaseAdminSetup;
  platform::db::Connection* connection = module.ActionInsertQuery.connection();
  const bool ignoreErrors = IgnoreErrorsFlagCheckBox->isChecked();
  const bool inTransaction = ArchiveTranModeCheckBox->isChecked();
  const QString tableCaption = ProccessTableSignLabel->text();
  bool ok = true;
  SkippedRecords = 0;
  SkippedTables = 0;
  try {
    // The deletes run on the insert query's connection, so that the transaction covers them.
    module.ActionDeleteQuery.SetConnection(connection);
    if (inTransaction)
      connection->BeginTransaction();
    ProccessAllProgressBar->setRange(0, setup.TableCount - 1);
    ShowStatus(MessKillProcLabel);
    auto taken = [&](const NovixBaseAdminTableItemType& entry) {
      return !entry.External || setup.RestoreExternalTables;
    };
    for (int i = 0; i < setup.TableCount && ok; ++i) {
      const auto& entry = setup.Tables[static_cast<std::size_t>(i)];
      if (!taken(entry))
        continue;
      try {
        if (!platform::db::IsPlainIdentifier(entry.TableName))
          throw std::runtime_error("invalid table name");
        module.ActionDeleteQuery.SetSQL("Delete from " + entry.TableName);
        module.ActionDeleteQuery.Execute();
        module.ActionDeleteQuery.SetSQL({});
      } catch (const std::exception&) {
        module.ActionDeleteQuery.SetSQL({});
        ok = false;
        AddLog("Ошибка очистки таблицы: " + entry.TableName);
      }
    }
    ShowStatus(MessLoadProcLabel);
    const std::string workPrefix = MakeBaseAdminFolderPrefix(setup.WorkFolder);
    for (int i = 0; i < setup.TableCount && ok; ++i) {
      const auto& entry = setup.Tables[static_cast<std::size_t>(setup.TableCount - 1 - i)];
      if (!taken(entry))
        continue;
      const std::string file = workPrefix + entry.TableName + ".csv";
      ProccessTableSignLabel->setText(tableCaption + Q(entry.TableName));
      ProccessTableSignLabel->repaint();
      if (!FileExists(file)) {
        AddLog(Format1("Не найден файл %s", file));
        if (!ignoreErrors)
          ok = false;
        else
          ++SkippedTables;
      } else {
        AddLog(Format1("Загрузка данных таблицы %s", entry.TableName));
        long skipped = 0;
        if (!LoadCSVIntoTable(&module.ActionInsertQuery, entry.TableName, file, ignoreErrors,
                              LogMemo, ProccessTableProgressBar, &skipped)) {
          AddLog(Format1("Ошибка загрузки таблицы %s", entry.TableName));
          ok = false;
        }
        SkippedRecords += skipped;
      }
      ProccessAllProgressBar->setValue(i);
    }
    ProccessTableSignLabel->setText(tableCaption);
    if (inTransaction) {
      if (ok)
        connection->Commit();
      else
        connection->Rollback();
    }
  } catch (...) {
    ProccessTableSignLabel->setText(tableCaption);
    try {
      if (inTransaction && connection && connection->InTransaction())
        connection->Rollback();
    } catch (...) {
    }
    ok = false;
  }
  return ok;
}

void TNovixBaseAdminRestoreForm::CancelActionExecute() {
  done(QDialog::Rejected);
}

void TNovixBaseAdminRestoreForm::DoneActionExecute() {
  done(QDialog::Accepted);
}

void TNovixBaseAdminRestoreForm::reject() {
  done(CancelButtonAction_ == DoneAction ? QDialog::Accepted : QDialog::Rejected);
}
