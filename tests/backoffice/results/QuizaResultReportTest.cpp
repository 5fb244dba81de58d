// "Отчет..." of the results window at its limits: a template whose one XPath step runs for
// minutes, stopped by "Отмена", and the program closed while a report runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "engine/ui/QuizaReportForm.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One step (a node count nested in node counts) that runs for hours over the window's rows.
void WriteLongStepTemplate() {
  fs::create_directories("rep_tpl");
  std::ofstream("rep_tpl/slow.xsl", std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<!-- Report Desc=\"Долгий шаг\" OutFormat=\"HTML\" -->\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body><xsl:value-of "
         "select=\"count(//node()[count(//node()[count(//node()[count(//node()[count(//node())"
         " &gt; 1]) &gt; 1]) &gt; 1]) &gt; 1])\"/></body></html></xsl:template>"
         "</xsl:stylesheet>\n";
}

// The threads of this process that the program started itself, by number: those Qt starts for
// itself (its pool, which keeps idle threads for a while) carry names of their own.
std::set<std::string> Threads() {
  std::string Program;
  std::getline(std::ifstream("/proc/self/comm"), Program);
  std::set<std::string> Numbers;
  for (const auto& Entry : fs::directory_iterator("/proc/self/task")) {
    std::string Name;
    std::getline(std::ifstream(Entry.path() / "comm"), Name);
    if (Name == Program)
      Numbers.insert(Entry.path().filename().string());
  }
  return Numbers;
}

// Those of Now that Before had not.
std::set<std::string> Added(const std::set<std::string>& Before, const std::set<std::string>& Now) {
  std::set<std::string> Numbers;
  std::set_difference(Now.begin(), Now.end(), Before.begin(), Before.end(),
                      std::inserter(Numbers, Numbers.end()));
  return Numbers;
}

// None of the threads is running any more.
bool AllEnded(const std::set<std::string>& Numbers) {
  const std::set<std::string> Now = Threads();
  return std::none_of(Numbers.begin(), Numbers.end(),
                      [&Now](const std::string& Number) { return Now.count(Number) > 0; });
}

// No child process of this one is left, running or unreaped.
bool NoChildLeft() {
  int Status = 0;
  errno = 0;
  return ::waitpid(-1, &Status, WNOHANG) == -1 && errno == ECHILD;
}

// The report box once it says that the template transforms the rows.
QProgressDialog* TransformingBox() {
  auto* Box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
  return Box != nullptr && Box->isVisible() &&
                 Box->labelText().contains(QStringLiteral("Преобразование"))
             ? Box
             : nullptr;
}

QPushButton* CancelOf(QWidget* Box) {
  for (auto* Button : Box->findChildren<QPushButton*>())
    if (Button->text() == QStringLiteral("Отмена"))
      return Button;
  return nullptr;
}

// Answers the report dialog with its first template and the automatic name.
void OkOnTheReportDialog() {
  backoffice_test::WhenFound(
      [] { return dynamic_cast<TQuizaReportForm*>(QApplication::activeModalWidget()); },
      [](QWidget* Form) {
        QTest::mouseClick(static_cast<TQuizaReportForm*>(Form)->OkButton, Qt::LeftButton);
      });
}

// A temporary folder of the test's own, also its runtime folder: the report's reserved names and
// work files go there.
class OwnTempFolder {
 public:
  OwnTempFolder() : Path(fs::current_path() / "tmp") {
    fs::create_directories(Path);
    fs::permissions(Path, fs::perms::owner_all);
    ::setenv("TMPDIR", Path.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
  }
  ~OwnTempFolder() {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Those in the folder and in the work folders inside it.
  std::size_t FilesOf(const std::string& Extension) const {
    std::size_t Count = 0;
    for (const auto& Entry : fs::recursive_directory_iterator(Path))
      Count += Entry.path().extension() == Extension;
    return Count;
  }
  fs::path Path;
};

TEST(ResultReport, CancelInsideOneLongStepKeepsTheBoxUntilTheWorkHasStopped) {
  backoffice_test::App();
  backoffice_test::ScratchWorkingFolder Work("quiza-report-cancel-");
  const OwnTempFolder Temp;
  backoffice_test::MessageRecorder Recorder;
  WriteLongStepTemplate();
  results_test::ResultsDatabase Db(quiza_test::DbEngine::SQLite);
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  // The threads that came with the work, while it ran: none is left after.
  const std::set<std::string> Before = Threads();
  std::set<std::string> Working;
  bool Stayed = false;
  bool CancelEnabled = true;
  QString Stopping;
  Clock::time_point ClickedAt;
  OkOnTheReportDialog();
  backoffice_test::WhenFound(TransformingBox, [&](QWidget* Box) {
    QPushButton* Cancel = CancelOf(Box);
    ASSERT_NE(Cancel, nullptr);
    Working = Added(Before, Threads());
    ClickedAt = Clock::now();
    QTest::mouseClick(Cancel, Qt::LeftButton);
    Stayed = Box->isVisible();
    Stopping = static_cast<QProgressDialog*>(Box)->labelText();
    CancelEnabled = Cancel->isEnabled();
  });
  QTest::mouseClick(Form.ReportButton, Qt::LeftButton);
  const double Seconds = std::chrono::duration<double>(Clock::now() - ClickedAt).count();

  EXPECT_TRUE(Stayed);
  EXPECT_EQ(Stopping, QStringLiteral("Остановка формирования отчета..."));
  EXPECT_FALSE(CancelEnabled);
  // Within a second where nothing else runs; the bound leaves room for a loaded machine.
  EXPECT_LT(Seconds, 5.0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(Recorder.Messages().empty());
  EXPECT_EQ(Temp.FilesOf(".xml"), 0u);
  EXPECT_EQ(Temp.FilesOf(".html"), 0u);
  EXPECT_FALSE(Working.empty());
  EXPECT_TRUE(AllEnded(Working));
  EXPECT_TRUE(NoChildLeft());
  // The window goes on: its rows are all there.
  EXPECT_EQ(Form.ActResultGrid->DataSource()->rowCount(), 4);
}

// The main window closed while a report runs (as the desktop closes it at log-out): the report
// stops first, the windows close, and the program's start-up returns, which ends the process.
TEST(ResultReport, ClosingTheMainWindowDuringAReportEndsTheProgram) {
  backoffice_test::App();
  backoffice_test::ScratchWorkingFolder Work("quiza-report-close-");
  const OwnTempFolder Temp;
  backoffice_test::MessageRecorder Recorder;
  WriteLongStepTemplate();
  results_test::ResultsDatabase Db(quiza_test::DbEngine::SQLite);
  const std::string Source = Db.Db.dataSource();
  FreeQuizaMainDataModule();
  const std::set<std::string> Before = Threads();
  std::set<std::string> Working;
  bool Transforming = false;
  Clock::time_point ClosedAt;
  backoffice_test::WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget*) {
        QuizaMainForm->ActGridAction->trigger();
        if (!QTest::qWaitFor([] { return QuizaActResultGridForm != nullptr; }, 60000)) {
          ADD_FAILURE() << "no results window";
          QuizaMainForm->close();
          return;
        }
        OkOnTheReportDialog();
        backoffice_test::WhenFound(TransformingBox, [&](QWidget*) {
          Transforming = true;
          Working = Added(Before, Threads());
          ClosedAt = Clock::now();
          QuizaMainForm->close();
        });
        QTest::mouseClick(QuizaActResultGridForm->ReportButton, Qt::LeftButton);
      });
  EXPECT_EQ(backoffice_test::RunBackOfficeStartupWithDataSource(Source), 0);
  const double Seconds = std::chrono::duration<double>(Clock::now() - ClosedAt).count();
  EXPECT_TRUE(Transforming);
  EXPECT_LT(Seconds, 5.0);
  EXPECT_TRUE(NoChildLeft());
  EXPECT_TRUE(AllEnded(Working));
  EXPECT_EQ(Temp.FilesOf(".xml"), 0u);
}

}  // namespace
