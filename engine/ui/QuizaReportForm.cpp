#include "engine/ui/QuizaReportForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/QuizaSetupHeader.h"
#include "engine/QuizaReportWorkFolder.h"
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

// The box over the window while a report runs: the rows written to the data file, then the
// transform; "Отмена" asks the work to stop, and the box stays, saying so, until it has stopped.
// Closing the box (its title bar, Esc) is "Отмена" too.
class ReportProgressBox : public QProgressDialog {
 public:
  ReportProgressBox(QWidget* Parent, platform::XslTransformStop& Stop,
                    const ReportProgress& Progress, const std::atomic<bool>& Ended)
      : QProgressDialog(Parent), Stop(Stop), Progress(Progress), Ended(Ended) {
    setWindowTitle(Q(TitleOfApplication()));
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    // The bar is set directly: the box's own value setter runs the events of a modal box.
    Bar = new QProgressBar(this);
    setBar(Bar);
    Cancel = new QPushButton(QStringLiteral("Отмена"), this);
    setCancelButton(Cancel);
    // "Отмена" hides a progress box at once; this one stays until the work has stopped.
    QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    QObject::connect(this, &QProgressDialog::canceled, this, [this] { RequestStop(); });
    Bar->setRange(0, 1);
    Bar->setValue(0);
    setLabelText(QStringLiteral("Формирование отчета..."));
    // A few times a second is enough for a person and leaves the window's thread idle.
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this] { ShowProgress(); });
    timer->start(250);
  }

  void RequestStop() {
    Stop.Stop();
    if (Cancel->isEnabled()) {
      Cancel->setEnabled(false);
      setLabelText(QStringLiteral("Остановка формирования отчета..."));
    }
  }

  void reject() override { RequestStop(); }

 protected:
  void closeEvent(QCloseEvent* Event) override {
    if (Ended) {
      Event->accept();
      return;
    }
    Event->ignore();
    RequestStop();
  }

 private:
  void ShowProgress() {
    if (Stop.Stopped())
      return;
    const std::size_t rows = Progress.Rows;
    const std::size_t written = Progress.RowsWritten;
    if (Progress.Transforming) {
      setLabelText(
          QStringLiteral("Формирование отчета...\nПреобразование строк по шаблону (%1)").arg(rows));
      Bar->setRange(0, 1);
      Bar->setValue(1);
    } else if (rows > 0) {
      setLabelText(QStringLiteral("Формирование отчета...\nЗаписано строк: %1 из %2")
                       .arg(written)
                       .arg(rows));
      constexpr std::size_t Scale = 1000;
      Bar->setRange(0, static_cast<int>(Scale));
      Bar->setValue(static_cast<int>(written * Scale / rows));
    }
  }

  platform::XslTransformStop& Stop;
  const ReportProgress& Progress;
  const std::atomic<bool>& Ended;
  QProgressBar* Bar = nullptr;
  QPushButton* Cancel = nullptr;
};

// While a report runs, the closing of the window it was started from (the main window, and with
// it the program) or the program's quitting stops the report first and waits for its work to
// end: the work reads the rows of a window that the closing frees, and the program must not
// outlive its window.
class ReportCloseGuard : public QObject {
 public:
  ReportCloseGuard(QWidget* Owner, std::function<void()> StopAndWait)
      : Owner(Owner != nullptr ? Owner->window() : nullptr), StopAndWait(std::move(StopAndWait)) {
    qApp->installEventFilter(this);
  }
  ~ReportCloseGuard() override { qApp->removeEventFilter(this); }
  ReportCloseGuard(const ReportCloseGuard&) = delete;
  ReportCloseGuard& operator=(const ReportCloseGuard&) = delete;

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Quit ||
        (Event->type() == QEvent::Close && Owner != nullptr && Watched == Owner.data()))
      StopAndWait();
    return false;
  }

 private:
  QPointer<QWidget> Owner;
  std::function<void()> StopAndWait;
};

// Runs the report's work on a thread of its own while the window shows its progress and offers
// "Отмена"; returns when the work has ended either way. The work ends before this returns also
// when the program quits meanwhile.
bool RunReportWork(const std::function<bool()>& Work, platform::XslTransformStop& Stop,
                   const ReportProgress& Progress, QWidget* Parent) {
  std::atomic<bool> ended{false};
  std::mutex endMutex;
  std::condition_variable endSignal;
  ReportProgressBox box(Parent, Stop, Progress, ended);
  QEventLoop loop;
  bool result = false;
  std::thread worker([&] {
    try {
      result = Work();
    } catch (const std::exception&) {
      result = false;  // the report's error, as on the window's own thread
    }
    {
      const std::lock_guard<std::mutex> lock(endMutex);
      ended = true;
    }
    endSignal.notify_all();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  const auto stopAndWait = [&] {
    if (!ended)
      box.RequestStop();
    std::unique_lock<std::mutex> lock(endMutex);
    endSignal.wait(lock, [&] { return ended.load(); });
  };
  {
    const ReportCloseGuard guard(Parent, stopAndWait);
    box.show();
    loop.exec();
    // The program quits: every event loop ends, this one too, with the work still running.
    if (!ended)
      stopAndWait();
  }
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
  // The work files' folder first: one that cannot be used is named, so that the user can mend it.
  std::string folderProblem;
  if (ReportWorkFolder(&folderProblem).empty()) {
    platform::ShowMessage(TitleOfApplication(), "Ошибка формирования отчета\n" + folderProblem,
                          platform::MessageKind::Error, platform::MessageButtons::Ok);
    return;
  }
  platform::XslTransformStop stop;
  ReportProgress progress;
  bool tooLarge = false;
  const bool written = WriteXSLReport(
      DataSet, templateFile, outFormat, outFileName, outMode, &stop,
      [&](const std::function<bool()>& Work) {
        return RunReportWork(Work, stop, progress, form.parentWidget());
      },
      &progress, &tooLarge);
  if (stop.Stopped()) {
    // Stopped by the user: nothing of the report stays, not even its reserved name.
    std::error_code ignored;
    if (!written && outMode == NovixFileCreateMode::Reserved)
      std::filesystem::remove(form.AutoFileName, ignored);
    if (!written)
      return;
  }
  if (!written && tooLarge) {
    platform::ShowMessage(TitleOfApplication(), ReportPageTooLargeMessage,
                          platform::MessageKind::Error, platform::MessageButtons::Ok);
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
