#include "engine/ui/QuizaReportForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <thread>

#include "core/QuizaSetupHeader.h"
#include "engine/QuizaXSLReport.h"
#include "platform/base/Messages.h"
#include "platform/text/TextCase.h"

namespace {

QString Q(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string S(const QString& Text) {
  return Text.toUtf8().toStdString();
}

std::string TitleOfApplication() {
  if (QCoreApplication::instance()) {
    const QString title = QGuiApplication::applicationDisplayName();
    if (!title.isEmpty())
      return S(title);
  }
  return QuizaApplicationTitle;
}

void OpenWithSystem(const std::string& FileName, QWidget*) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(FileName)));
}

ReportFileOpenFunction& OpenFunction() {
  static ReportFileOpenFunction function = OpenWithSystem;
  return function;
}

// Runs the report's work on a thread of its own while the window shows that it runs and offers
// "Отмена", which stops the transform; returns when the work has ended either way.
bool RunReportWork(const std::function<bool()>& Work, platform::XslTransformStop& Stop,
                   QWidget* Parent) {
  QProgressDialog progress(QStringLiteral("Формирование отчета..."), QStringLiteral("Отмена"), 0, 0,
                           Parent);
  progress.setWindowTitle(Q(TitleOfApplication()));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(0);
  QEventLoop loop;
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&Stop] { Stop.Stop(); });
  bool result = false;
  std::thread worker([&] {
    try {
      result = Work();
    } catch (const std::exception&) {
      result = false;  // the report's error, as on the window's own thread
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  progress.show();
  loop.exec();
  worker.join();
  return result;
}

}  // namespace

ReportFileOpenFunction SetReportFileOpenFunction(ReportFileOpenFunction Function) {
  ReportFileOpenFunction previous = OpenFunction();
  OpenFunction() = Function ? std::move(Function) : ReportFileOpenFunction(OpenWithSystem);
  return previous;
}

TQuizaReportForm::TQuizaReportForm(QWidget* Owner, const std::string& Mask)
    : QDialog(Owner), TemplateMask(Mask) {
  setWindowTitle(QStringLiteral("Выбор шаблона отчета и его параметров"));

  ReportTemplateListView = new QTableWidget(0, 3, this);
  ReportTemplateListView->setHorizontalHeaderLabels({QStringLiteral("Название отчета"),
                                                     QStringLiteral("Файл шаблона"),
                                                     QStringLiteral("Формат")});
  ReportTemplateListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ReportTemplateListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ReportTemplateListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ReportTemplateListView->setShowGrid(true);
  ReportTemplateListView->verticalHeader()->hide();
  ReportTemplateListView->setColumnWidth(0, 250);
  ReportTemplateListView->setColumnWidth(1, 130);
  ReportTemplateListView->setColumnWidth(2, 60);

  OutFileFormatRadioGroup = new QGroupBox(QStringLiteral("Сохранить отчет в файле "), this);
  OutFileFormatButtons = new QButtonGroup(this);
  auto* radioLayout = new QVBoxLayout(OutFileFormatRadioGroup);
  const QString items[] = {
      QStringLiteral("Указать имя файла вручную"),
      QStringLiteral("Сгенерировать автоматически (записать во временный каталог)")};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QRadioButton(items[i], OutFileFormatRadioGroup);
    OutFileFormatButtons->addButton(button, i);
    radioLayout->addWidget(button);
  }

  auto* fileGroup = new QGroupBox(QStringLiteral(" Имя файла отчета"), this);
  ReportFileNameEdit = new QLineEdit(fileGroup);
  FileNameSelButton = new QPushButton(QStringLiteral("..."), fileGroup);
  FileNameSelButton->setFixedWidth(30);
  auto* fileLayout = new QHBoxLayout(fileGroup);
  fileLayout->addWidget(ReportFileNameEdit);
  fileLayout->addWidget(FileNameSelButton);

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ReportTemplateListView, 1);
  layout->addWidget(OutFileFormatRadioGroup);
  layout->addWidget(fileGroup);
  layout->addLayout(buttons);
  resize(480, 420);

  SaveDialog = new QFileDialog(this);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog->setFileMode(QFileDialog::AnyFile);
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);

  OkButton->setEnabled(false);

  connect(OutFileFormatButtons, &QButtonGroup::idClicked, this,
          [this](int) { OutFileFormatRadioGroupClick(); });
  connect(ReportTemplateListView, &QTableWidget::itemSelectionChanged, this,
          [this] { ReportTemplateListViewSelectItem(); });
  connect(FileNameSelButton, &QPushButton::clicked, this, [this] { FileNameSelButtonClick(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  FormCreate();
}

int TQuizaReportForm::OutFileFormatItemIndex() const {
  return OutFileFormatButtons->checkedId();
}

void TQuizaReportForm::SetOutFileFormatItemIndex(int Index) {
  if (auto* button = OutFileFormatButtons->button(Index))
    button->setChecked(true);
  OutFileFormatRadioGroupClick();
}

void TQuizaReportForm::FormCreate() {
  OutFileFormatButtons->button(1)->setChecked(true);

  for (const auto& item : ListReportTemplates(TemplateMask)) {
    const int row = ReportTemplateListView->rowCount();
    ReportTemplateListView->insertRow(row);
    ReportTemplateListView->setItem(row, 0, new QTableWidgetItem(Q(item.Desc)));
    ReportTemplateListView->setItem(row, 1, new QTableWidgetItem(Q(item.File)));
    ReportTemplateListView->setItem(row, 2, new QTableWidgetItem(Q(item.OutFormat)));
  }
  if (ReportTemplateListView->rowCount() > 0) {
    ReportTemplateListView->selectRow(0);
    OkButton->setEnabled(true);
  }

  ManualFileName.clear();
  AutoFileName = ReserveTempFileName(ReportTempFolder(), ReportTempFilePrefix);
  OutFileFormatRadioGroupClick();
}

int TQuizaReportForm::SelectedRow() const {
  const auto rows = ReportTemplateListView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::string TQuizaReportForm::GetOutFormat() const {
  const int row = SelectedRow();
  if (row < 0)
    return "";
  return platform::ToUpperText(S(ReportTemplateListView->item(row, 2)->text()));
}

std::string TQuizaReportForm::GetTemplateFile() const {
  const int row = SelectedRow();
  return row < 0 ? std::string() : S(ReportTemplateListView->item(row, 1)->text());
}

std::string TQuizaReportForm::GetOutFileExt() const {
  return GetReportOutFileExt(GetOutFormat());
}

std::string TQuizaReportForm::GetOutFileName() const {
  return S(ReportFileNameEdit->text());
}

void TQuizaReportForm::OutFileFormatRadioGroupClick() {
  const bool manual = OutFileFormatItemIndex() == 0;
  const std::string& name = manual ? ManualFileName : AutoFileName;
  ReportFileNameEdit->setText(name.empty() ? QString()
                                           : Q(ChangeReportFileExt(name, GetOutFileExt())));
  FileNameSelButton->setEnabled(manual);
  ReportFileNameEdit->setReadOnly(!manual);
  QPalette palette = ReportFileNameEdit->palette();
  palette.setColor(QPalette::Base,
                   QApplication::palette().color(manual ? QPalette::Base : QPalette::Button));
  ReportFileNameEdit->setPalette(palette);
}

void TQuizaReportForm::ReportTemplateListViewSelectItem() {
  if (SelectedRow() >= 0)
    OutFileFormatRadioGroupClick();
}

void TQuizaReportForm::FileNameSelButtonClick() {
  const std::string ext = GetOutFileExt();
  SaveDialog->selectFile(Q(ManualFileName));
  SaveDialog->setDefaultSuffix(Q(ext.substr(1)));
  // The second filter of each pair is every file; "*" stands for the "*.*" of a system whose
  // masks also match names without a dot.
  if (ext == ".html")
    SaveDialog->setNameFilters(
        {QStringLiteral("Язык разметки гипертекста HTML(*.html)"), QStringLiteral("Все файлы(*)")});
  else if (ext == ".pdf")
    SaveDialog->setNameFilters(
        {QStringLiteral("Текстовый документ PDF(*.pdf)"), QStringLiteral("Все файлы(*)")});
  else
    SaveDialog->setNameFilters(
        {QStringLiteral("Текстовый документ TXT(*.txt)"), QStringLiteral("Все файлы(*)")});
  if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
    return;
  ManualFileName = S(SaveDialog->selectedFiles().first());
  ReportFileNameEdit->setText(Q(ManualFileName));
}

void TQuizaReportForm::OkButtonClick() {
  if (ReportFileNameEdit->text().isEmpty()) {
    platform::ShowMessage(TitleOfApplication(), "Не задано имя файла для отчета",
                          platform::MessageKind::Error, platform::MessageButtons::Ok);
    return;
  }
  accept();
}

void MakeReport(platform::db::Dataset* DataSet, const std::string& TemplateMask,
                const std::string&) {
  TQuizaReportForm form(QApplication::activeWindow(), TemplateMask);
  if (form.exec() != QDialog::Accepted)
    return;
  // A typed name without a folder is taken in the working folder, as the user reads it; the
  // opener needs the whole path, or it takes the name for an address.
  std::error_code noPath;
  std::string outFileName = form.GetOutFileName();
  const std::filesystem::path absolute = std::filesystem::absolute(outFileName, noPath);
  if (!noPath)
    outFileName = absolute.string();
  const std::string templateFile = form.GetTemplateFile();
  const std::string outFormat = form.GetOutFormat();

  // The automatic name lies in the shared temporary folder: the report is a new private file
  // there, never written through what someone else put at the name.
  const NovixFileCreateMode outMode = form.OutFileFormatItemIndex() == 1
                                          ? NovixFileCreateMode::Reserved
                                          : NovixFileCreateMode::Replace;
  platform::XslTransformStop stop;
  const bool written = WriteXSLReport(DataSet, templateFile, outFormat, outFileName, outMode, &stop,
                                      [&](const std::function<bool()>& Work) {
                                        return RunReportWork(Work, stop, form.parentWidget());
                                      });
  if (stop.Stopped()) {
    // Stopped by the user: nothing of the report stays, not even its reserved name.
    std::error_code ignored;
    if (!written && outMode == NovixFileCreateMode::Reserved)
      std::filesystem::remove(form.AutoFileName, ignored);
    if (!written)
      return;
  }
  if (!written) {
    platform::ShowMessage(TitleOfApplication(), "Ошибка формирования отчета",
                          platform::MessageKind::Error, platform::MessageButtons::Ok);
    return;
  }
  std::error_code error;
  if (std::filesystem::exists(outFileName, error))
    OpenFunction()(outFileName, &form);
}
