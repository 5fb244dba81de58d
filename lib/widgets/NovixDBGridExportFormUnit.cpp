/*
 * Builds and runs the export dialog of a grid. The constructor lays out the format and destination
 * radio groups, the name field and the buttons, wires them, sets RunSaveDialog and then calls
 * FormCreate, which picks CSV and the automatic destination. Every format or destination click
 * ends in OutFileFormatRadioGroupClick, which rewrites the shown name from ManualFileName or
 * TempFileName with the format's extension. After an accepted dialog, ShowDBGridExportDialog takes
 * the shown name, the format and the destination and runs the matching writer, then opens the file
 * or reports the result.
 */
#include "lib/widgets/NovixDBGridExportFormUnit.h"

#include <stdlib.h>
#include <unistd.h>

#include <exception>
#include <filesystem>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "lib/NovixDataSetExport.h"
#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridExport.h"
#include "platform/base/Messages.h"

namespace {

// Both tables are indexed by the format button id (0 CSV, 1 workbook, 2 ROWSET XML) and must keep
// the order of the radio items.
const char* const kExtensions[] = {".csv", ".xls", ".xml"};
const char* const kFilters[] = {
    "MSExcel:CSV(разделители-запятые)(*.csv)|*.csv|Все файлы(*.*)|*.*",
    "MSExcel:Книга(*.xls)|*.xls|Все файлы(*.*)|*.*",
    "XML(формат данных)(*.xml)|*.xml|Все файлы(*.*)|*.*",
};

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

std::string WithExtension(const std::string& Name, const std::string& Extension) {
  // replace_extension swaps the last extension, or adds one when there is none: a name ending in
  // ".tmp" with ".csv" ends in ".csv" instead.
  return std::filesystem::path(Name).replace_extension(Extension).string();
}

// "Text(*.x)|*.x|All(*.*)|*.*" as a file dialog's name filters.
QString DialogFilter(const std::string& Filter) {
  // The parts go in pairs of text and pattern: "Все файлы(*.*)|*.*" gives "Все файлы(*.*) (*)". A
  // ";" between patterns becomes the space Qt expects, and an unpaired last part is dropped.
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

// A new empty file "ZTmp" + unique part + ".tmp" in the temporary folder; it stays there.
std::string MakeTempFileName() {
  std::string pattern = QDir::tempPath().toStdString() + "/ZTmpXXXXXX.tmp";
  // The suffix length 4 keeps ".tmp" out of the six X's that mkstemps replaces. The file is
  // created exclusively, then closed but left in place so that the name stays taken.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0)
    return QDir::tempPath().toStdString() + "/ZTmp.tmp";
  close(fd);
  return pattern;
}

QGroupBox* MakeRadioGroup(QWidget* Parent, const char* Caption,
                          std::initializer_list<const char*> Items, QButtonGroup*& Buttons) {
  auto* box = new QGroupBox(Caption, Parent);
  auto* layout = new QVBoxLayout(box);
  // Button ids follow the order of Items from 0, and the index getters return them directly.
  Buttons = new QButtonGroup(box);
  int id = 0;
  for (const char* item : Items) {
    auto* button = new QRadioButton(item, box);
    Buttons->addButton(button, id++);
    layout->addWidget(button);
  }
  return box;
}

}  // namespace

std::function<void(const std::string& FileName)> NovixOpenExportedFile =
    [](const std::string& FileName) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(Q(FileName)));
    };

TNovixDBGridExportForm::TNovixDBGridExportForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Экспорт данных в Excel");
  auto* layout = new QVBoxLayout(this);
  ExportFormatRadioGroup = MakeRadioGroup(
      this, " Формат экспорта ",
      {"Excel: Формат .CSV (упрощенный текстовый, разделители - запятые)",
       "Excel: Формат .xls{xml} (структурированый текст, MSOffice XP / 2003 или выше)",
       "Данные: Формат .xml (структурированые денные, обработка специальным ПО)"},
      ExportFormatButtons);
  OutFileFormatRadioGroup =
      MakeRadioGroup(this, " Порядок экспорта ",
                     {"Выбрать имя файла для экспорта вручную",
                      "Сгенерировать имя файла автоматически (записать во временный каталог)"},
                     OutFileFormatButtons);
  layout->addWidget(ExportFormatRadioGroup);
  layout->addWidget(OutFileFormatRadioGroup);

  ExportFileNameGroupBox = new QGroupBox(" Имя файла для экспорта ", this);
  auto* nameLayout = new QHBoxLayout(ExportFileNameGroupBox);
  ExportFileNameEdit = new QLineEdit(ExportFileNameGroupBox);
  ExportFileNameEdit->setReadOnly(true);
  ExportFileNameSelButton = new QPushButton("...", ExportFileNameGroupBox);
  nameLayout->addWidget(ExportFileNameEdit);
  nameLayout->addWidget(ExportFileNameSelButton);
  layout->addWidget(ExportFileNameGroupBox);

  auto* buttonPanel = new QWidget(this);
  buttonPanel->setMinimumSize(450, 40);
  auto* buttons = new QHBoxLayout(buttonPanel);
  ExportModeExecAppCheckBox = new QCheckBox("Запустить приложение после экспорта", buttonPanel);
  ExportModeExecAppCheckBox->setToolTip(
      "После экспорта будет запущена программа, \r\nсопоставленная с расширением файла "
      "экспорта\r\n(например: Excel для *.xls файлов)");
  OkButton = new QPushButton("Ok", buttonPanel);
  OkButton->setDefault(true);
  // OK stays off until SetDBGrid receives a grid with a dataset.
  OkButton->setEnabled(false);
  CancelButton = new QPushButton("Отмена", buttonPanel);
  buttons->addWidget(ExportModeExecAppCheckBox);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addWidget(buttonPanel, 1);

  connect(ExportFormatButtons, &QButtonGroup::idClicked, this,
          [this](int) { ExportFormatRadioGroupClick(); });
  connect(OutFileFormatButtons, &QButtonGroup::idClicked, this,
          [this](int) { OutFileFormatRadioGroupClick(); });
  connect(ExportFileNameSelButton, &QPushButton::clicked, this,
          [this] { ExportFileNameSelButtonClick(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  RunSaveDialog = [this](const std::string& Current, const std::string& DefaultExtension,
                         const std::string& Filter) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // mid(1) drops the dot, because setDefaultSuffix takes "csv", not ".csv".
    dialog.setDefaultSuffix(Q(DefaultExtension).mid(1));
    dialog.setNameFilter(DialogFilter(Filter));
    if (!Current.empty())
      dialog.selectFile(Q(Current));
    // A cancelled dialog returns an empty name, which ExportFileNameSelButtonClick takes as
    // keeping the earlier choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    return dialog.selectedFiles().front().toStdString();
  };

  FormCreate();
}

int TNovixDBGridExportForm::ExportFormatIndex() const {
  // checkedId is -1 when no button is checked. The max turns that into 0, so the extension and
  // filter tables are never indexed below 0.
  return std::max(0, ExportFormatButtons->checkedId());
}

void TNovixDBGridExportForm::SetExportFormatIndex(int Index) {
  // Index must be an existing button id: 0 to 2 for the format, 0 or 1 for the destination.
  ExportFormatButtons->button(Index)->setChecked(true);
  ExportFormatRadioGroupClick();
}

int TNovixDBGridExportForm::OutFileFormatIndex() const {
  return std::max(0, OutFileFormatButtons->checkedId());
}

void TNovixDBGridExportForm::SetOutFileFormatIndex(int Index) {
  OutFileFormatButtons->button(Index)->setChecked(true);
  OutFileFormatRadioGroupClick();
}

std::string TNovixDBGridExportForm::FormatExtension() const {
  return kExtensions[ExportFormatIndex()];
}

void TNovixDBGridExportForm::SetDBGrid(TDBGrid* Grid) {
  DBGrid_ = Grid;
  OkButton->setEnabled(Grid != nullptr && Grid->DataSet() != nullptr);
}

void TNovixDBGridExportForm::FormCreate() {
  ExportModeExecAppCheckBox->setChecked(true);
  ExportFormatButtons->button(0)->setChecked(true);
  OutFileFormatButtons->button(1)->setChecked(true);
  // The temporary name is made with ".tmp" and stored with the CSV extension. Each later click
  // swaps the extension again.
  TempFileName = WithExtension(MakeTempFileName(), FormatExtension());
  ManualFileName.clear();
  OutFileFormatRadioGroupClick();
}

void TNovixDBGridExportForm::ExportFormatRadioGroupClick() {
  // A format change only needs the shown name redrawn with the new extension.
  OutFileFormatRadioGroupClick();
}

void TNovixDBGridExportForm::OutFileFormatRadioGroupClick() {
  const std::string extension = FormatExtension();
  if (OutFileFormatIndex() == 0) {
    // The manual name is shown with the current format's extension. With no manual name yet the
    // field is empty, and OK refuses it.
    ExportFileNameEdit->setText(
        ManualFileName.empty() ? QString() : Q(WithExtension(ManualFileName, extension)));
    ExportFileNameSelButton->setEnabled(true);
  } else {
    ExportFileNameEdit->setText(Q(WithExtension(TempFileName, extension)));
    ExportFileNameSelButton->setEnabled(false);
  }
}

void TNovixDBGridExportForm::ExportFileNameSelButtonClick() {
  const int index = ExportFormatIndex();
  // The current manual name is offered as given, which can still carry the extension of an earlier
  // format.
  const std::string chosen = RunSaveDialog(ManualFileName, kExtensions[index], kFilters[index]);
  if (chosen.empty())
    return;
  // The name is kept as chosen. A later format click puts that format's extension on it.
  ManualFileName = chosen;
  ExportFileNameEdit->setText(Q(chosen));
}

void TNovixDBGridExportForm::OkButtonClick() {
  // Only an empty name blocks OK; the automatic destination always shows one.
  if (ExportFileNameEdit->text().isEmpty()) {
    platform::ShowMessage(QApplication::applicationName().toStdString(),
                          "Не задано имя файла для экспорта", platform::MessageKind::Error);
    return;
  }
  accept();
}

void ShowDBGridExportDialog(TDBGrid* Grid) {
  TNovixDBGridExportForm form(QApplication::activeWindow());
  form.SetDBGrid(Grid);
  if (form.exec() != QDialog::Accepted)
    return;
  // The name in the field is the one written, whichever destination was chosen.
  const std::string fileName = form.ExportFileNameEdit->text().toStdString();
  // The automatic name lies in the shared temporary folder beside its reserved ".tmp": the file
  // itself is made new and private there, never through what someone else put at the name.
  const NovixFileCreateMode mode =
      form.OutFileFormatIndex() == 1 ? NovixFileCreateMode::Reserved : NovixFileCreateMode::Replace;
  bool ok = false;
  try {
    // Index 2 falls to default: the ROWSET writer takes the grid's dataset directly, without the
    // grid's columns.
    switch (form.ExportFormatIndex()) {
      case 0:
        ok = ExportDBGridToCSV(Grid, fileName, nullptr, mode);
        break;
      case 1:
        ok = ExportDBGridToExcelXML(Grid, fileName, nullptr, mode);
        break;
      default:
        ok = Grid && ExportDataSetToRowsetXML(Grid->DataSet(), fileName, nullptr, mode);
        break;
    }
  } catch (...) {
    ok = false;
  }
  const std::string caption = QApplication::applicationName().toStdString();
  if (!ok)
    platform::ShowMessage(caption, "Ошибка экспорта данных");
  else if (form.ExportModeExecAppCheckBox->isChecked())
    NovixOpenExportedFile(fileName);
  else
    platform::ShowMessage(caption, "Экспорт завершен");
}
