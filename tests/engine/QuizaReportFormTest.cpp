#include "engine/ui/QuizaReportForm.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/QuizaReportWorkFolder.h"
#include "engine/QuizaXSLReport.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/Messages.h"
#include "platform/text/TextConvert.h"
#include "platform/ui/TerminationSignals.h"

namespace fs = std::filesystem;
using platform::db::Dataset;
using platform::db::FieldDef;
using platform::db::FieldType;

// fontconfig keeps its configuration for the life of the process; Qt never frees it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

// A text report of the rows' names, one after the other.
constexpr const char* kNamesAsText =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:for-each "
    "select=\"ROWSET/ROW\"><xsl:value-of select=\"NAME\"/></xsl:for-each>"
    "</xsl:template></xsl:stylesheet>\n";

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_engine_report_form";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt WebEngine, linked in with the engine's windows, tears down its own
  // state at exit and must find the application still there.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct Recorded {
  std::string Caption;
  std::string Text;
  platform::MessageKind Kind;
};

class RecordingMessages : public platform::MessageInterface {
 public:
  platform::MessageResult ShowMessage(const std::string& Caption, const std::string& Text,
                                      platform::MessageKind Kind,
                                      platform::MessageButtons) override {
    Messages.push_back({Caption, Text, Kind});
    return platform::MessageResult::Ok;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::vector<Recorded> Messages;
};

// Takes the files the program hands to the desktop instead of starting a viewer.
class DocumentRecorder : public QObject {
  Q_OBJECT

 public slots:
  void Open(const QUrl& Url) { Opened.push_back(Url); }

 public:
  std::vector<QUrl> Opened;
};

// A template folder that is also the temporary folder; messages and opened files are recorded.
class ReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    std::string pattern = (fs::temp_directory_path() / "quizarepform-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    ::setenv("TMPDIR", Dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    fs::create_directory(Dir + "/rep_tpl");
    Previous = platform::SetMessages(Recorder);
    PreviousOpen = SetReportFileOpenFunction(
        [this](const std::string& FileName, QWidget*) { Opened.push_back(FileName); });
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetReportFileOpenFunction(PreviousOpen);
    platform::SetMessages(Previous);
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  void Template(const std::string& Name, const std::string& Format, const std::string& Body = "") {
    std::ofstream(Dir + "/rep_tpl/" + Name, std::ios::binary)
        << "<?xml version=\"1.0\"?>\n<!-- Report Desc=\"Отчет " << Name << "\" OutFormat=\""
        << Format << "\" -->\n"
        << Body;
  }
  std::string Mask() const { return Dir + "/rep_tpl/*.xsl"; }
  int RowOf(TQuizaReportForm& Form, const std::string& Name) {
    for (int i = 0; i < Form.ReportTemplateListView->rowCount(); ++i)
      if (Form.ReportTemplateListView->item(i, 1)->text().endsWith(QString::fromStdString(Name)))
        return i;
    return -1;
  }
  // Runs Action on the report dialog once MakeReport shows it.
  void OnDialog(std::function<void(TQuizaReportForm&)> Action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
      if (auto* form = dynamic_cast<TQuizaReportForm*>(QApplication::activeModalWidget())) {
        timer->stop();
        timer->deleteLater();
        Action(*form);
      }
    });
    timer->start();
  }

  // The names under the test's folder, sorted: the work files a report leaves or takes away.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Dir))
      names.push_back(fs::relative(entry.path(), Dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs Action on the progress box once it shows over the dialog with Label in its text.
  static void OnProgress(const QString& Label, std::function<void(QProgressDialog&)> Action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Label, Action] {
      auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (progress == nullptr || !progress->isVisible() || !progress->labelText().contains(Label))
        return;
      timer->stop();
      timer->deleteLater();
      Action(*progress);
    });
    timer->start();
  }
  // The progress box's "Отмена"; null when it has none.
  static QPushButton* CancelButtonOf(QProgressDialog& Progress) {
    for (auto* button : Progress.findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("Отмена"))
        return button;
    return nullptr;
  }

  std::string Dir;
  std::shared_ptr<RecordingMessages> Recorder = std::make_shared<RecordingMessages>();
  std::shared_ptr<platform::MessageInterface> Previous;
  ReportFileOpenFunction PreviousOpen;
  std::vector<std::string> Opened;
};

TEST_F(ReportFormTest, ListsValidTemplatesAndNamesTheFileByTheSelectedFormat) {
  Template("a.xsl", "html");
  Template("b.xsl", "XLS");
  Template("c.xsl", "PDF");
  std::ofstream(Dir + "/rep_tpl/bad.xsl") << "x\n<!-- no header -->\n";

  TQuizaReportForm form(nullptr, Mask());
  EXPECT_EQ(form.windowTitle(), "Выбор шаблона отчета и его параметров");
  auto* list = form.ReportTemplateListView;
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Название отчета");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Файл шаблона");
  EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Формат");
  EXPECT_EQ(list->columnWidth(0), 250);
  EXPECT_EQ(form.OutFileFormatRadioGroup->title(), "Сохранить отчет в файле ");
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_TRUE(form.OkButton->isEnabled());
  EXPECT_EQ(form.OutFileFormatItemIndex(), 1);

  const int html = RowOf(form, "/a.xsl");
  const int xls = RowOf(form, "/b.xsl");
  ASSERT_GE(html, 0);
  EXPECT_EQ(list->item(html, 0)->text(), "Отчет a.xsl");
  EXPECT_EQ(list->item(html, 2)->text(), "html");

  // Automatic: the reserved name with the format's extension, read-only, no browse button.
  const std::string autoBase = form.AutoFileName.substr(0, form.AutoFileName.size() - 4);
  EXPECT_EQ(fs::path(form.AutoFileName).parent_path(), fs::path(Dir));
  EXPECT_TRUE(fs::exists(form.AutoFileName));
  list->selectRow(html);
  EXPECT_EQ(form.GetOutFormat(), "HTML");
  EXPECT_EQ(form.GetOutFileName(), autoBase + ".html");
  EXPECT_TRUE(form.ReportFileNameEdit->isReadOnly());
  EXPECT_FALSE(form.FileNameSelButton->isEnabled());
  list->selectRow(xls);
  EXPECT_EQ(form.GetOutFileName(), autoBase + ".txt");
  list->selectRow(RowOf(form, "/c.xsl"));
  EXPECT_EQ(form.GetOutFileName(), autoBase + ".pdf");
  EXPECT_EQ(form.GetTemplateFile(), Dir + "/rep_tpl/c.xsl");

  // Manual: empty until a name is chosen, then that name follows the format too.
  form.OutFileFormatButtons->button(0)->click();
  EXPECT_EQ(form.GetOutFileName(), "");
  EXPECT_FALSE(form.ReportFileNameEdit->isReadOnly());
  EXPECT_TRUE(form.FileNameSelButton->isEnabled());
  form.ManualFileName = Dir + "/mine.txt";
  list->selectRow(html);
  EXPECT_EQ(form.GetOutFileName(), Dir + "/mine.html");

  // Another dialog reserves another name.
  TQuizaReportForm second(nullptr, Mask());
  EXPECT_NE(second.AutoFileName, form.AutoFileName);
}

// A template saved in windows-1251 shows its description readable in the window.
TEST_F(ReportFormTest, DescriptionsAreShownInTheTemplatesOwnEncoding) {
  std::ofstream(Dir + "/rep_tpl/cp.xsl", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- Report Desc=\""
      << platform::Utf8ToCp1251("Сводка по отделам", platform::Unmappable::Question)
      << "\" OutFormat=\"HTML\" -->\n";
  TQuizaReportForm form(nullptr, Mask());
  ASSERT_EQ(form.ReportTemplateListView->rowCount(), 1);
  EXPECT_EQ(form.ReportTemplateListView->item(0, 0)->text(), "Сводка по отделам");
}

TEST_F(ReportFormTest, WithoutTemplatesOnlyCancelIsLeftAndAnEmptyNameIsRefused) {
  TQuizaReportForm form(nullptr, Mask());
  EXPECT_EQ(form.ReportTemplateListView->rowCount(), 0);
  EXPECT_FALSE(form.OkButton->isEnabled());
  EXPECT_EQ(form.GetOutFormat(), "");
  EXPECT_EQ(form.GetTemplateFile(), "");
  EXPECT_EQ(form.GetOutFileExt(), ".txt");

  form.SetOutFileFormatItemIndex(0);
  form.OkButtonClick();
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Text, "Не задано имя файла для отчета");
  EXPECT_EQ(Recorder->Messages[0].Kind, platform::MessageKind::Error);
  EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(ReportFormTest, MakeReportWritesTheChosenTemplatesOutputAndOpensIt) {
  Template("list.xsl", "HTML",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><head><title>Т</title>"
           "</head><body><xsl:for-each select=\"ROWSET/ROW\"><p><xsl:value-of select=\"NAME\"/>"
           "</p></xsl:for-each></body></html></xsl:template></xsl:stylesheet>\n");
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});
  rows.AppendRow({"Петров & сын"});

  OnDialog([this](TQuizaReportForm& Form) {
    Form.OutFileFormatButtons->button(0)->click();
    Form.ReportFileNameEdit->setText(QString::fromStdString(Dir + "/report.html"));
    Form.OkButton->click();
  });
  MakeReport(&rows, Mask());
  ASSERT_EQ(Opened, std::vector<std::string>{Dir + "/report.html"});
  EXPECT_TRUE(Recorder->Messages.empty());
  std::ifstream in(Dir + "/report.html", std::ios::binary);
  const std::string html =
      platform::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_NE(html.find("charset=windows-1251"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>Иванов</p>"), std::string::npos) << html;
  EXPECT_NE(html.find("<p>Петров &amp; сын</p>"), std::string::npos) << html;

  // Cancel makes nothing; a template that is no stylesheet gives the message and opens nothing.
  OnDialog([](TQuizaReportForm& Form) { Form.CancelButton->click(); });
  MakeReport(&rows, Mask());
  EXPECT_EQ(Opened.size(), 1u);
  EXPECT_TRUE(Recorder->Messages.empty());

  fs::remove(Dir + "/rep_tpl/list.xsl");
  Template("broken.xsl", "TXT", "<not-a-stylesheet/>\n");
  OnDialog([](TQuizaReportForm& Form) { Form.OkButton->click(); });
  MakeReport(&rows, Mask());
  EXPECT_EQ(Opened.size(), 1u);
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Text, "Ошибка формирования отчета");
  for (const auto& entry : fs::directory_iterator(Dir))
    EXPECT_NE(entry.path().extension(), ".xml") << entry.path();
}

// The name of the user's folder in the shared temporary folder, taken first by another user, is
// no obstacle: the work files lie in the user's own cache (or runtime) folder. A runtime folder
// that others may write into is not used, and the message names it.
TEST_F(ReportFormTest, AFolderAnotherUserMadeFirstIsNoObstacleAndOneThatCannotBeUsedIsNamed) {
  Template("names.xsl", "TXT", kNamesAsText);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});
  const std::string taken = Dir + "/quiza-" + std::to_string(::geteuid());
  fs::create_directory(taken);
  fs::permissions(taken, fs::perms::all);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
  }
  const char* home = std::getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  fs::create_directory(Dir + "/home");
  ::setenv("HOME", (Dir + "/home").c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_RUNTIME_DIR");
  OnDialog([](TQuizaReportForm& Form) { QTest::mouseClick(Form.OkButton, Qt::LeftButton); });
  MakeReport(&rows, Mask());
  EXPECT_TRUE(Recorder->Messages.empty());
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_TRUE(fs::is_directory(Dir + "/home/.cache/" + ReportUserWorkFolderName));
  EXPECT_TRUE(fs::is_empty(taken));

  const std::string shared = Dir + "/shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  ::setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  OnDialog([](TQuizaReportForm& Form) { QTest::mouseClick(Form.OkButton, Qt::LeftButton); });
  MakeReport(&rows, Mask());
  EXPECT_EQ(Opened.size(), 1u);
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Text,
            "Ошибка формирования отчета\nНельзя использовать папку рабочих файлов отчета " +
                shared + ": в папку могут писать другие пользователи");
  EXPECT_TRUE(fs::is_empty(shared));
  RemoveReportWorkFolder();
  if (home != nullptr)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

// A name typed without a folder is written in the working folder, and the desktop is handed
// that file's whole address, not the name as an address of its own.
TEST_F(ReportFormTest, ATypedNameWithoutAFolderOpensTheFileInTheWorkingFolder) {
  Template("names.xsl", "TXT", kNamesAsText);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});
  fs::create_directory(Dir + "/work");
  const fs::path old = fs::current_path();
  fs::current_path(Dir + "/work");
  SetReportFileOpenFunction(nullptr);  // the program's own opener
  DocumentRecorder desktop;
  QDesktopServices::setUrlHandler("file", &desktop, "Open");
  OnDialog([](TQuizaReportForm& Form) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // On the round mark: the button answers only there and on its caption.
    QAbstractButton* manual = Form.OutFileFormatButtons->button(0);
    QTest::mouseClick(manual, Qt::LeftButton, {}, QPoint(6, manual->height() / 2));
    ASSERT_FALSE(Form.ReportFileNameEdit->isReadOnly());
    QTest::mouseClick(Form.ReportFileNameEdit, Qt::LeftButton);
    QTest::keyClicks(Form.ReportFileNameEdit, "myreport");
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
  });
  MakeReport(&rows, Mask());
  QDesktopServices::unsetUrlHandler("file");
  fs::current_path(old);
  EXPECT_TRUE(Recorder->Messages.empty());
  ASSERT_EQ(desktop.Opened.size(), 1u);
  const QUrl url = desktop.Opened[0];
  EXPECT_EQ(url.scheme(), "file");
  EXPECT_EQ(url.toLocalFile().toStdString(), Dir + "/work/myreport")
      << url.toString().toStdString();
  std::ifstream in(Dir + "/work/myreport", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Иванов");
}

// The mode of every file the report writes into, by path, seen from inside the write.
struct WrittenModes {
  static inline std::vector<std::pair<std::string, mode_t>> Files;
  static ssize_t Write(int Handle, const void* Data, std::size_t Count) {
    struct stat status {};
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(Handle);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (::fstat(Handle, &status) == 0 && length > 0)
      Files.emplace_back(std::string(path, static_cast<std::size_t>(length)),
                         status.st_mode & 07777);
    return ::write(Handle, Data, Count);
  }
};

TEST_F(ReportFormTest, AutomaticReportIsANewPrivateFileNeverALinkPlantedThere) {
  Template("names.xsl", "TXT", kNamesAsText);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});

  WrittenModes::Files.clear();
  const auto previous = SetFileHandleWriteFunction(&WrittenModes::Write);
  std::string automatic;
  OnDialog([&](TQuizaReportForm& Form) {
    automatic = Form.GetOutFileName();
    Form.OkButton->click();
  });
  MakeReport(&rows, Mask());
  SetFileHandleWriteFunction(previous);
  ASSERT_EQ(Opened, std::vector<std::string>{automatic});
  EXPECT_EQ(fs::path(automatic).extension(), ".txt");
  EXPECT_EQ(fs::status(automatic).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The data file (the employees' rows) and the report were both written private.
  bool dataFile = false;
  for (const auto& [path, mode] : WrittenModes::Files) {
    EXPECT_EQ(mode, 0600u) << path;
    dataFile = dataFile || fs::path(path).extension() == ".xml";
  }
  EXPECT_TRUE(dataFile);

  // Another user saw the reserved ".tmp" and put a link at the report's name.
  const std::string victim = Dir + "/victim";
  std::ofstream(victim) << "keep me";
  std::string planted;
  OnDialog([&](TQuizaReportForm& Form) {
    planted = Form.GetOutFileName();
    fs::create_symlink(victim, planted);
    Form.OkButton->click();
  });
  MakeReport(&rows, Mask());
  EXPECT_EQ(Opened.size(), 1u);
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Text, "Ошибка формирования отчета");
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_TRUE(fs::is_symlink(planted));
}

// A template from outside that reads a settings file of the machine gets the report's error,
// and nothing of the file reaches a report.
TEST_F(ReportFormTest, ATemplateThatReadsAFileGetsTheReportError) {
  std::ofstream(Dir + "/quiza.ini.xml")
      << "<QuizaSetup><WebAdminPassword>SECRET-PW</WebAdminPassword></QuizaSetup>";
  Template("steal.xsl", "HTML",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
           "<xsl:value-of select=\"document('" +
               Dir +
               "/quiza.ini.xml')\"/><img src=\"http://127.0.0.1:9/\"/></body></html>"
               "</xsl:template></xsl:stylesheet>\n");
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});
  OnDialog([this](TQuizaReportForm& Form) {
    Form.OutFileFormatButtons->button(0)->click();
    Form.ReportFileNameEdit->setText(QString::fromStdString(Dir + "/report.html"));
    Form.OkButton->click();
  });
  MakeReport(&rows, Mask());
  EXPECT_TRUE(Opened.empty());
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_EQ(Recorder->Messages[0].Text, "Ошибка формирования отчета");
  for (const auto& entry : fs::recursive_directory_iterator(Dir)) {
    if (entry.path().filename() == "quiza.ini.xml" || !entry.is_regular_file())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find("SECRET-PW"), std::string::npos) << entry.path();
  }
}

// The threads of this process that the program started itself, by number: those Qt starts for
// itself (its pool, which keeps idle threads for a while) carry names of their own.
std::set<std::string> Threads() {
  std::string program;
  std::getline(std::ifstream("/proc/self/comm"), program);
  std::set<std::string> threads;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(entry.path() / "comm"), name);
    if (name == program)
      threads.insert(entry.path().filename().string());
  }
  return threads;
}

// Those of Now that Before had not.
std::set<std::string> Added(const std::set<std::string>& Before, const std::set<std::string>& Now) {
  std::set<std::string> added;
  std::set_difference(Now.begin(), Now.end(), Before.begin(), Before.end(),
                      std::inserter(added, added.end()));
  return added;
}

// One step of the template (a node count nested in node counts) runs for minutes, far longer
// than the click takes to come.
const std::string kOneLongStep =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body><xsl:value-of "
    "select=\"count(//node()[count(//node()[count(//node()[count(//node()) > 1]) > 1]) > 1])\"/>"
    "</body></html></xsl:template></xsl:stylesheet>\n";

// The work runs off the window's thread: the box shows the rows written, then the transform.
// "Отмена" inside one long XPath step keeps the box up, saying it is stopping, until the work
// has stopped, which is soon; then there is no message, nothing opened, no work file, no thread
// and no process left.
TEST_F(ReportFormTest, CancelInsideOneLongStepKeepsTheBoxUntilTheWorkHasStopped) {
  Template("slow.xsl", "HTML", kOneLongStep);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  for (int i = 0; i < 300; ++i)
    rows.AppendRow({"Сотрудник " + std::to_string(i)});
  rows.MoveTo(7);
  ReportWorkFolder();  // as an earlier report left it; the work files lie inside it
  const auto before = FolderNames();
  // The threads that came with the work, while it ran: none is left after.
  std::set<std::string> atDialog;
  std::set<std::string> working;
  QString transforming;
  QString stopping;
  bool stayed = false;
  bool cancelEnabled = true;
  std::chrono::steady_clock::time_point clickedAt;
  OnDialog([&](TQuizaReportForm& Form) {
    atDialog = Threads();
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    // The box comes over the window; once it says the template transforms, "Отмена" is
    // clicked, and the box is looked at again a little later.
    OnProgress(QStringLiteral("Преобразование"), [&](QProgressDialog& progress) {
      transforming = progress.labelText();
      working = Added(atDialog, Threads());
      if (QPushButton* button = CancelButtonOf(progress)) {
        clickedAt = std::chrono::steady_clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
        stayed = progress.isVisible();
        stopping = progress.labelText();
        cancelEnabled = button->isEnabled();
      }
    });
  });
  MakeReport(&rows, Mask());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - clickedAt).count();
  EXPECT_TRUE(transforming.startsWith(QStringLiteral("Формирование отчета...\n")))
      << transforming.toStdString();
  EXPECT_TRUE(stayed);
  EXPECT_EQ(stopping, QStringLiteral("Остановка формирования отчета..."));
  EXPECT_FALSE(cancelEnabled);
  // Within a second where nothing else runs; the bound leaves room for a loaded machine.
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_EQ(rows.RecNo(), 7u);
  const std::vector<std::string> after = FolderNames();
  EXPECT_EQ(after, before);
  EXPECT_FALSE(working.empty());
  for (const std::string& thread : working)
    EXPECT_EQ(Threads().count(thread), 0u) << thread;
  int status = 0;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Escape and the box's close button are "Отмена" too: the box stays until the work stopped.
TEST_F(ReportFormTest, EscapeStopsTheReportAndTheBoxStaysUntilItStopped) {
  Template("slow.xsl", "TXT", kOneLongStep);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  for (int i = 0; i < 300; ++i)
    rows.AppendRow({"Сотрудник " + std::to_string(i)});
  bool stayed = false;
  QString stopping;
  OnDialog([&](TQuizaReportForm& Form) {
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    OnProgress(QStringLiteral("Преобразование"), [&](QProgressDialog& progress) {
      QTest::keyClick(&progress, Qt::Key_Escape);
      progress.close();
      stayed = progress.isVisible();
      stopping = progress.labelText();
    });
  });
  MakeReport(&rows, Mask());
  EXPECT_TRUE(stayed);
  EXPECT_EQ(stopping, QStringLiteral("Остановка формирования отчета..."));
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
}

// The transform runs off the window's thread: the window shows that it runs, and its "Отмена"
// stops it at once, with no message, nothing opened and no work file left behind.
TEST_F(ReportFormTest, CancelStopsAReportThatRunsAndLeavesNoWorkFile) {
  // Every row against every row: far longer than the click takes to come.
  Template("slow.xsl", "HTML",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
           "<xsl:for-each select=\"ROWSET/ROW\"><xsl:variable name=\"a\" select=\"NAME\"/>"
           "<xsl:for-each select=\"/ROWSET/ROW\"><xsl:if test=\"NAME = $a\">x</xsl:if>"
           "</xsl:for-each></xsl:for-each></body></html></xsl:template></xsl:stylesheet>\n");
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  for (int i = 0; i < 4000; ++i)
    rows.AppendRow({"Сотрудник " + std::to_string(i)});
  // The work folder as an earlier report left it; the work files lie inside it.
  ReportWorkFolder();
  const auto before = FolderNames();

  QString label;
  bool clicked = false;
  OnDialog([&](TQuizaReportForm& Form) {
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    // The progress comes over the window while the transform runs; its "Отмена" is clicked.
    OnProgress(QString(), [&label, &clicked](QProgressDialog& progress) {
      label = progress.labelText();
      if (QPushButton* button = CancelButtonOf(progress)) {
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
      }
    });
  });
  MakeReport(&rows, Mask());
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(label.startsWith(QStringLiteral("Формирование отчета...")));
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
  const std::vector<std::string> after = FolderNames();
  EXPECT_EQ(after, before);
}

// A template made elsewhere may write a hostile page with no rows at all (one tag with 100,000
// attributes, then 16 MB of cells): "Отмена" stops the report wherever it is, the page's
// cleaning included (which asks for the stop as it reads), with nothing left behind.
TEST_F(ReportFormTest, CancelStopsAReportOfAHostilePage) {
  std::string tag = "&lt;b";
  for (int i = 0; i < 100000; ++i)
    tag += " a" + std::to_string(i) + "=1";
  tag += "&gt;";
  Template("page.xsl", "HTML",
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
           "<xsl:text disable-output-escaping=\"yes\">" +
               tag +
               "</xsl:text><xsl:call-template name=\"cells\"><xsl:with-param name=\"s\" "
               "select=\"'&lt;td&gt;x&lt;/td&gt;&lt;td&gt;y&lt;/td&gt;'\"/><xsl:with-param "
               "name=\"n\" select=\"20\"/></xsl:call-template></body></html></xsl:template>"
               // The text doubled n times: a long page from a short template, quickly.
               "<xsl:template name=\"cells\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/>"
               "<xsl:choose><xsl:when test=\"$n = 0\"><xsl:value-of "
               "disable-output-escaping=\"yes\" select=\"$s\"/></xsl:when><xsl:otherwise>"
               "<xsl:call-template name=\"cells\"><xsl:with-param name=\"s\" "
               "select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n - 1\"/>"
               "</xsl:call-template></xsl:otherwise></xsl:choose></xsl:template>"
               "</xsl:stylesheet>\n");
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Сотрудник"});
  ReportWorkFolder();  // as an earlier report left it
  const std::vector<std::string> before = FolderNames();

  bool clicked = false;
  OnDialog([&](TQuizaReportForm& Form) {
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    OnProgress(QString(), [&clicked](QProgressDialog& progress) {
      if (QPushButton* button = CancelButtonOf(progress)) {
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
      }
    });
  });
  MakeReport(&rows, Mask());
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
  const std::vector<std::string> after = FolderNames();
  EXPECT_EQ(after, before);
}

// A template made elsewhere that writes refresh tags nested 32,768 deep, each removal joining the
// next (as disable-output-escaping can write them), then megabytes of tags inside one another's
// values: the page's clean-up takes a while even in one pass.
std::string NestedRefreshTemplate() {
  const auto twice = [](const std::string& Piece, int Times) {
    return "<xsl:call-template name=\"twice\"><xsl:with-param name=\"s\">" + Piece +
           "</xsl:with-param><xsl:with-param name=\"n\" select=\"" + std::to_string(Times) +
           "\"/></xsl:call-template>";
  };
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>" +
         twice("&lt;me", 15) +
         "<xsl:text disable-output-escaping=\"yes\">&lt;meta http-equiv=refresh&gt;</xsl:text>" +
         twice("ta http-equiv=refresh&gt;", 15) + twice("&lt;meta x=\"&lt;meta x='", 21) +
         "</body></html></xsl:template>"
         // The text doubled n times: a long page from a short template, quickly.
         "<xsl:template name=\"twice\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/>"
         "<xsl:choose><xsl:when test=\"$n = 0\"><xsl:value-of disable-output-escaping=\"yes\" "
         "select=\"$s\"/></xsl:when><xsl:otherwise><xsl:call-template name=\"twice\">"
         "<xsl:with-param name=\"s\" select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" "
         "select=\"$n - 1\"/></xsl:call-template></xsl:otherwise></xsl:choose></xsl:template>"
         "</xsl:stylesheet>\n";
}

// Whether the report's transform has ended and its page is being cleaned: the page is there, the
// data file gone.
bool CleaningThePage(const std::string& Folder) {
  bool page = false;
  bool data = false;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(Folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    page = page || it->path().extension() == ".page";
    data = data || it->path().extension() == ".xml";
  }
  return page && !data;
}

// Ends the test program when a step it waits for never ends (a report that does not hear its
// stop would keep it for hours).
class Watchdog {
 public:
  explicit Watchdog(int Seconds)
      : Thread([this, Seconds] {
          std::unique_lock<std::mutex> lock(Mutex);
          if (!Ended.wait_for(lock, std::chrono::seconds(Seconds), [this] { return Done; })) {
            std::fprintf(stderr, "the report did not end within %d s of its stop\n", Seconds);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(Mutex);
      Done = true;
    }
    Ended.notify_all();
    Thread.join();
  }

 private:
  std::mutex Mutex;
  std::condition_variable Ended;
  bool Done = false;
  std::thread Thread;
};

// "Отмена" while the page of nested refresh tags is cleaned ends the report soon, with nothing
// opened, no message and no work file left.
TEST_F(ReportFormTest, CancelEndsTheCleanUpOfNestedRefreshTags) {
  Template("nested.xsl", "HTML", NestedRefreshTemplate());
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Сотрудник"});
  const std::string work = Dir + "/" + ReportUserWorkFolderName;
  const auto workFiles = [&work] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(work))
      names.push_back(fs::relative(entry.path(), work).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  ReportWorkFolder();  // as an earlier report left it
  const std::vector<std::string> before = workFiles();
  bool clicked = false;
  std::chrono::steady_clock::time_point clickedAt;
  std::unique_ptr<Watchdog> watchdog;
  OnDialog([&](TQuizaReportForm& Form) {
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (progress == nullptr || !CleaningThePage(work))
        return;
      poll->stop();
      poll->deleteLater();
      if (QPushButton* button = CancelButtonOf(*progress)) {
        clickedAt = std::chrono::steady_clock::now();
        watchdog = std::make_unique<Watchdog>(60);
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
      }
    });
    poll->start();
  });
  MakeReport(&rows, Mask());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - clickedAt).count();
  watchdog.reset();
  if (clicked) {
    // Within a second where nothing else runs; the bound leaves room for a loaded machine.
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(Opened.empty());
  } else {
    // The whole report was quicker than the look at its files: it holds no refresh.
    ASSERT_EQ(Opened.size(), 1u);
    std::ifstream in(Opened[0], std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(page.find("efresh"), std::string::npos);
  }
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_EQ(workFiles(), before);
}

}  // namespace

#include "QuizaReportFormTest.moc"

namespace {

// Every row against every row: a transform far longer than any test waits.
constexpr const char* kSlowPage =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
    "<xsl:for-each select=\"ROWSET/ROW\"><xsl:variable name=\"a\" select=\"NAME\"/>"
    "<xsl:for-each select=\"/ROWSET/ROW\"><xsl:if test=\"NAME = $a\">x</xsl:if>"
    "</xsl:for-each></xsl:for-each></body></html></xsl:template></xsl:stylesheet>\n";

constexpr const char* kSignalChild = "QUIZA_TEST_REPORT_SIGNAL_CHILD";
// Set to "nested" for the page of nested refresh tags instead of the slow transform.
constexpr const char* kSignalTemplate = "QUIZA_TEST_REPORT_SIGNAL_TEMPLATE";

// The program's main window as the back office's closes: the application quits with it.
class ClosingMainWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* Event) override {
    QWidget::closeEvent(Event);
    QCoreApplication::quit();
  }
};

// The files under a folder, by their paths below it.
std::set<std::string> FilesUnder(const std::string& Folder) {
  std::set<std::string> files;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(Folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored))
    if (!it->is_directory())
      files.insert(fs::relative(it->path(), Folder).string());
  return files;
}

// This test program started again as a program running a report (the test below), in the folder.
pid_t StartReportingProgram(const std::string& Folder, const std::string& Kind = "") {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string_view(*variable).rfind("TMPDIR=", 0) != 0 &&
        std::string_view(*variable).rfind("XDG_RUNTIME_DIR=", 0) != 0)
      variables.emplace_back(*variable);
  variables.push_back("TMPDIR=" + Folder);
  variables.push_back("XDG_RUNTIME_DIR=" + Folder);
  variables.push_back(std::string(kSignalChild) + "=" + Folder);
  variables.push_back(std::string(kSignalTemplate) + "=" + Kind);
  std::vector<char*> environment;
  for (auto& variable : variables)
    environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string name = "test_engine_report_form";
  std::string filter = "--gtest_filter=ReportFormTest.ARunningReportEndsWithTheProgram";
  char* arguments[] = {name.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, arguments, environment.data()) != 0)
    return 0;
  return child;
}

// Waits until the program's transform runs (its page file is there); false after a minute.
bool WaitForTheTransform(const std::string& Folder, pid_t Program) {
  const std::string run = Folder + "/" + ReportUserWorkFolderName + "/" + std::to_string(Program);
  for (int i = 0; i < 6000; ++i) {
    for (const auto& file : FilesUnder(run))
      if (fs::path(file).extension() == ".page")
        return true;
    ::usleep(10000);
  }
  return false;
}

// The program's end, a minute at most; -1 when it did not end by itself.
int WaitForTheEnd(pid_t Program, int* Signal) {
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (::waitpid(Program, &status, WNOHANG) == Program) {
      *Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::usleep(10000);
  }
  ::kill(Program, SIGKILL);
  ::waitpid(Program, &status, 0);
  return -1;
}

}  // namespace

// Run as a program of its own by the test below: a main window that ends the program when it
// closes, the termination signals taken as its close, a report running; the run's folder goes at
// the program's end, as the back office's does.
TEST_F(ReportFormTest, ARunningReportEndsWithTheProgram) {
  if (::getenv(kSignalChild) == nullptr)
    GTEST_SKIP() << "run by TerminationSignalsEndAReportAsClosingDoes";
  // The work files go in the folder that the test looks at.
  ::setenv("TMPDIR", ::getenv(kSignalChild), 1);
  ::setenv("XDG_RUNTIME_DIR", ::getenv(kSignalChild), 1);
  const char* kind = ::getenv(kSignalTemplate);
  const bool nested = kind != nullptr && std::string_view(kind) == "nested";
  Template("slow.xsl", "HTML", nested ? NestedRefreshTemplate() : std::string(kSlowPage));
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  for (int i = 0; i < (nested ? 1 : 20000); ++i)
    rows.AppendRow({"Сотрудник " + std::to_string(i)});
  ClosingMainWindow window;
  platform::CloseOnTerminationSignals(&window);
  window.show();
  OnDialog([](TQuizaReportForm& Form) { QTest::mouseClick(Form.OkButton, Qt::LeftButton); });
  QTimer::singleShot(0, [&] { MakeReport(&rows, Mask()); });
  QApplication::exec();
  RemoveReportWorkFolder();
  EXPECT_TRUE(Recorder->Messages.empty());
  // A report quicker than the signal is opened; the test that sends it says so.
  if (!nested) {
    EXPECT_TRUE(Opened.empty());
  }
  std::fflush(nullptr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

// SIGTERM, SIGHUP and SIGINT sent to a program whose report runs end it as closing its window
// does: the report stopped, the program ended by itself, no work file left. A program killed
// (SIGKILL) leaves them; the next start removes them.
TEST_F(ReportFormTest, TerminationSignalsEndAReportAsClosingDoes) {
  const std::string user = ReportUserWorkFolderName;
  for (const int sent : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    const std::string folder = Dir + "/run" + std::to_string(sent);
    fs::create_directories(folder);
    const pid_t program = StartReportingProgram(folder);
    ASSERT_NE(program, 0);
    ASSERT_TRUE(WaitForTheTransform(folder, program)) << sent;
    const std::set<std::string> during = FilesUnder(folder + "/" + user);
    EXPECT_EQ(during.size(), 4u) << sent;  // the lock, the reserved name, the data, the page
    ASSERT_EQ(::kill(program, sent), 0);
    int signal = 0;
    const int code = WaitForTheEnd(program, &signal);
    if (sent == SIGKILL) {
      EXPECT_EQ(signal, SIGKILL);
      EXPECT_EQ(FilesUnder(folder + "/" + user), during);
      ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      RemoveLeftReportWorkFolders();  // as the next start does
      ::setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    } else {
      EXPECT_EQ(code, 0) << sent;
      EXPECT_EQ(signal, 0) << sent;
    }
    EXPECT_TRUE(FilesUnder(folder + "/" + user).empty()) << sent;
    EXPECT_TRUE(fs::is_empty(folder + "/" + user)) << sent;
  }
}

// SIGTERM while the page of nested refresh tags is cleaned ends the program soon, by itself,
// with no work file left.
TEST_F(ReportFormTest, TerminationEndsTheCleanUpOfNestedRefreshTags) {
  const std::string folder = Dir + "/nested";
  fs::create_directories(folder);
  const std::string work = folder + "/" + ReportUserWorkFolderName;
  const pid_t program = StartReportingProgram(folder, "nested");
  ASSERT_NE(program, 0);
  bool cleaning = false;
  for (int i = 0; i < 6000 && !cleaning; ++i) {
    cleaning = CleaningThePage(work);
    if (!cleaning)
      ::usleep(10000);
  }
  EXPECT_TRUE(cleaning);
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  const auto sent = std::chrono::steady_clock::now();
  int signal = 0;
  const int code = WaitForTheEnd(program, &signal);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(signal, 0);
  // Within a second where nothing else runs; the bound leaves room for a loaded machine.
  EXPECT_LT(seconds, 5.0);
  EXPECT_TRUE(FilesUnder(work).empty());
}

// A page of the bound is the report; one byte more is refused with its message, and neither the
// report's file nor a work file is left. The bound is set small here; the program's is 1 GB.
TEST_F(ReportFormTest, APageOverTheBoundIsRefusedWithItsMessage) {
  constexpr std::size_t Bound = 1000;
  const std::size_t before = SetReportPageBound(Bound);
  Dataset rows({FieldDef{"Name", FieldType::Text}});
  rows.AppendRow({"Иванов"});
  for (const std::size_t size : {Bound - 1, Bound, Bound + 1}) {
    SCOPED_TRACE(size);
    fs::remove_all(Dir + "/rep_tpl");
    fs::create_directory(Dir + "/rep_tpl");
    Template("page.xsl", "TXT",
             "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
             "<xsl:output method=\"text\"/><xsl:template match=\"/\">" +
                 std::string(size, 'x') + "</xsl:template></xsl:stylesheet>\n");
    const std::string name = Dir + "/report" + std::to_string(size) + ".txt";
    Recorder->Messages.clear();
    Opened.clear();
    OnDialog([&name](TQuizaReportForm& Form) {
      Form.OutFileFormatButtons->button(0)->click();
      Form.ReportFileNameEdit->setText(QString::fromStdString(name));
      QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    });
    MakeReport(&rows, Mask());
    if (size <= Bound) {
      EXPECT_TRUE(Recorder->Messages.empty());
      EXPECT_EQ(Opened, std::vector<std::string>{name});
      EXPECT_EQ(fs::file_size(name), size);
    } else {
      ASSERT_EQ(Recorder->Messages.size(), 1u);
      EXPECT_EQ(Recorder->Messages[0].Text, "Страница отчета больше 1 ГБ: отчет не сформирован");
      EXPECT_TRUE(Opened.empty());
      EXPECT_FALSE(fs::exists(name));
    }
    const std::string user = Dir + "/" + ReportUserWorkFolderName;
    for (const auto& entry : fs::recursive_directory_iterator(user))
      EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "lock") << entry.path();
  }
  SetReportPageBound(before);
}
