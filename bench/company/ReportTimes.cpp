#include "bench/company/ReportTimes.h"

#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "bench/company/ResidentMemory.h"
#include "bench/company/ResultList.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaReportPagePolicy.h"
#include "engine/QuizaXSLReport.h"
#include "engine/ui/QuizaReportForm.h"
#include "lib/NovixDataSetExport.h"
#include "lib/NovixFileUtils.h"
#include "platform/html/HtmlPageCleaner.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XslChildTransform.h"

namespace company_db {

namespace {

using Clock = std::chrono::steady_clock;

const std::string ResultsTemplate =
    std::string(QUIZA_SOURCE_DIR) + "/web/rep_tpl/qzrep_results.xsl";

double SecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The seconds the shipped report takes over the rows, from the click on "Ok" to the file written.
double ReportSeconds(platform::db::Dataset& Rows) {
  const std::filesystem::path Out =
      std::filesystem::temp_directory_path() /
      ("bench_company_report_" + std::to_string(::getpid()) + ".html");
  const auto Start = Clock::now();
  const bool Written = WriteXSLReport(&Rows, ResultsTemplate, "HTML", Out.string());
  const double Seconds = SecondsSince(Start);
  std::error_code Ignored;
  std::filesystem::remove(Out, Ignored);
  if (!Written)
    throw std::runtime_error("the results report failed");
  return Seconds;
}

// A result list as the results window holds it: 4 scale values an act, employees and tests each
// coming back across the list.
platform::db::Dataset ResultList(int Rows) {
  platform::db::Dataset List = EmptyResultList();
  for (int Row = 0; Row < Rows; ++Row) {
    const int Act = Row / 4;
    const int Person = Act % (Rows / 3 + 1);
    const int Test = Act % 20;
    const long long Value = (Row * 7) % 11;
    // Built by appending: GCC 12 takes a one-letter literal before a number's text for an
    // overflow (-Wstringop-overflow).
    const auto Named = [](const char* Head, long long Number) {
      return std::string(Head).append(std::to_string(Number));
    };
    List.AppendRow({platform::db::DateTime{2026, 3, 1 + Act % 28, 9, Act % 60, Row % 60},
                    std::to_string(1000 + Person), Named("Сотрудник ", Person),
                    Named("Отдел ", Person % 40), Named("P", 100000 + Person),
                    Named("T", 100000 + Test), Named("Тест ", Test),
                    static_cast<long long>(Row % 4), Named("Шкала ", Row % 4), Value, Value * 10.0,
                    static_cast<long long>(30 + Act % 300), 0LL, 10LL});
  }
  return List;
}

// The report's steps one by one on standard error, for whoever brings it down: the rows
// written as XML, the transform in its child process (with the XML read, the page written to a
// file), the page's cleaning and code page.
void PrintReportSteps(const std::string& Engine, const platform::db::Dataset& Rows,
                      const std::string& Data, double Export) {
  const std::string PageFile = Data + ".page";
  const int Page = ::open(PageFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Page < 0)
    return;
  auto Start = Clock::now();
  const platform::ChildTransformEnd End =
      platform::TransformFileToFileInChildProcess(ResultsTemplate, Data, Page, MaxReportPageBytes);
  const double Transform = SecondsSince(Start);
  ::close(Page);
  std::string Result;
  const bool Read =
      End == platform::ChildTransformEnd::Written && ReadWholeFileText(Result, PageFile);
  std::error_code Ignored;
  std::filesystem::remove(PageFile, Ignored);
  if (!Read)
    return;
  Start = Clock::now();
  std::size_t Written = 0;
  platform::CleanHtmlPageTo(
      Result, ReportPagePolicyTags,
      [&Written](std::string_view Piece) {
        Written += platform::Utf8ToCp1251(Piece, platform::Unmappable::CharRef).size();
        return true;
      },
      [&Written] {
        Written = 0;
        return true;
      });
  const double Clean = SecondsSince(Start);
  std::fprintf(stderr,
               "%s report steps: rows as XML %.1f s, transform %.1f s, cleaning and code page "
               "%.1f s; %zu rows, page %zu MB\n",
               Engine.c_str(), Export, Transform, Clean, Rows.RecordCount(), Written >> 20);
}

// The CPU time the calling thread has spent, in seconds.
double ThreadCpuSeconds() {
  timespec Now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// The CPU seconds of this process (every thread) and of its children that have ended: on a
// loaded machine the wall times wander, these less.
double CpuSeconds(int Who) {
  rusage Usage{};
  ::getrusage(Who, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// "Отчет..." on the window, the shipped results template chosen and "Ok" clicked: the seconds from
// the click to the report written, and the CPU seconds the window's thread spent meanwhile.
struct WindowReport {
  double Seconds = 0;
  double WindowThreadSeconds = 0;
  double CpuSeconds = 0;       // this process and the transform's child
  double ChildCpuSeconds = 0;  // the transform's child alone
};

WindowReport ReportThroughTheWindow(TQuizaActResultGridForm& Form) {
  // The templates are looked up in the working folder, as the program finds them.
  const std::filesystem::path Previous = std::filesystem::current_path();
  std::filesystem::current_path(QUIZA_WORKDIR);
  std::string Written;
  const ReportFileOpenFunction PreviousOpen =
      SetReportFileOpenFunction([&Written](const std::string& File, QWidget*) { Written = File; });
  Clock::time_point OkAt;
  QTimer Answer;
  Answer.setInterval(10);
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    auto* Dialog = dynamic_cast<TQuizaReportForm*>(QApplication::activeModalWidget());
    if (Dialog == nullptr)
      return;
    Answer.stop();
    for (int Row = 0; Row < Dialog->ReportTemplateListView->rowCount(); ++Row)
      if (Dialog->ReportTemplateListView->item(Row, 1)->text().endsWith("qzrep_results.xsl"))
        Dialog->ReportTemplateListView->selectRow(Row);
    OkAt = Clock::now();
    Dialog->OkButton->click();
  });
  Answer.start();
  const double CpuBefore = ThreadCpuSeconds();
  const double SelfBefore = CpuSeconds(RUSAGE_SELF);
  const double ChildrenBefore = CpuSeconds(RUSAGE_CHILDREN);
  Form.ReportButton->click();
  WindowReport Report;
  Report.Seconds = SecondsSince(OkAt);
  Report.WindowThreadSeconds = ThreadCpuSeconds() - CpuBefore;
  Report.ChildCpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - ChildrenBefore;
  Report.CpuSeconds = CpuSeconds(RUSAGE_SELF) - SelfBefore + Report.ChildCpuSeconds;
  SetReportFileOpenFunction(PreviousOpen);
  std::filesystem::current_path(Previous);
  if (Written.empty())
    throw std::runtime_error("the results report failed");
  std::error_code Ignored;
  std::filesystem::remove(Written, Ignored);
  return Report;
}

// xsltproc over the data file with the template, its page written to a file as the report's is;
// the seconds it took; its CPU seconds in Cpu.
double XsltprocSeconds(const std::string& Data, double& Cpu) {
  const std::string Out = Data + ".xsltproc.html";
  const std::string Command =
      "xsltproc --nonet -o '" + Out + "' '" + ResultsTemplate + "' '" + Data + "' > /dev/null 2>&1";
  const double CpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  const auto Start = Clock::now();
  const int Status = std::system(Command.c_str());
  const double Seconds = SecondsSince(Start);
  Cpu = CpuSeconds(RUSAGE_CHILDREN) - CpuBefore;
  std::error_code Ignored;
  std::filesystem::remove(Out, Ignored);
  if (Status != 0)
    throw std::runtime_error("xsltproc failed (scripts/install-deps.sh installs it)");
  return Seconds;
}

// A temporary folder of the bench's own for the time it lives: the reports' reserved names (which
// stay, as the back office leaves them) and work files go there and are removed with it.
class OwnTempFolder {
 public:
  OwnTempFolder() {
    if (const char* Previous = ::getenv("TMPDIR"))
      PreviousTmpDir = Previous;
    std::string Pattern =
        (std::filesystem::temp_directory_path() / "bench_company_XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder");
    Path = Pattern;
    ::setenv("TMPDIR", Path.c_str(), 1);
  }
  ~OwnTempFolder() {
    if (PreviousTmpDir)
      ::setenv("TMPDIR", PreviousTmpDir->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
  OwnTempFolder(const OwnTempFolder&) = delete;
  OwnTempFolder& operator=(const OwnTempFolder&) = delete;

 private:
  std::string Path;
  std::optional<std::string> PreviousTmpDir;
};

}  // namespace

namespace {

// The resident memory a report over 720,000 rows added at its peak, and its page's size, in MB.
struct PagePeak {
  double Peak = 0;
  double Page = 0;
};

PagePeak ReportPagePeak(const std::string& Template) {
  platform::db::Dataset Rows = ResultList(720000);
  const std::string Out =
      (std::filesystem::temp_directory_path() / "bench_company_page.html").string();
  malloc_trim(0);
  const double Before = ResidentMegabytes();
  ResetResidentPeak();
  if (!WriteXSLReport(&Rows, Template, "HTML", Out))
    throw std::runtime_error("the report of 720,000 rows failed");
  const double Peak = PeakResidentMegabytes();
  // The page as the transform wrote it, in its child again (its memory is not this process's).
  const std::string Data = Out + ".xml";
  const std::string PageFile = Out + ".page";
  std::size_t PageBytes = 0;
  const int Page = ::open(PageFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Page >= 0 && WriteDataSetRowsetXML(Rows, Data, NovixFileCreateMode::ReplacePrivate) &&
      platform::TransformFileToFileInChildProcess(Template, Data, Page, MaxReportPageBytes) ==
          platform::ChildTransformEnd::Written)
    PageBytes = static_cast<std::size_t>(::lseek(Page, 0, SEEK_END));
  if (Page >= 0)
    ::close(Page);
  std::error_code Ignored;
  std::filesystem::remove(Data, Ignored);
  std::filesystem::remove(PageFile, Ignored);
  std::filesystem::remove(Out, Ignored);
  return {Peak - Before, static_cast<double>(PageBytes) / (1 << 20)};
}

// The shipped template with a refresh tag in its head, as a template made elsewhere may have.
std::string TemplateWithRefresh() {
  std::string Text;
  if (!ReadWholeFileText(Text, ResultsTemplate))
    throw std::runtime_error("cannot read " + ResultsTemplate);
  const std::size_t Head = Text.find("<head>");
  if (Head == std::string::npos)
    throw std::runtime_error("no head in " + ResultsTemplate);
  Text.insert(Head + 6, "<meta http-equiv=\"refresh\" content=\"600\"/>");
  const std::string File =
      (std::filesystem::temp_directory_path() / "bench_company_refresh.xsl").string();
  if (!WriteWholeFileText(Text, File))
    throw std::runtime_error("cannot write " + File);
  return File;
}

}  // namespace

void PrintReportPagePeak() {
  const OwnTempFolder Temp;
  const PagePeak Plain = ReportPagePeak(ResultsTemplate);
  std::printf(
      "report peak over its page: +%.0f MB for a page of %.0f MB (goal: at most the "
      "page + 100 MB)\n",
      Plain.Peak, Plain.Page);
  std::fflush(stdout);
  const PagePeak Refresh = ReportPagePeak(TemplateWithRefresh());
  std::printf(
      "report peak over its page with a refresh tag: +%.0f MB for a page of %.0f MB (goal: at "
      "most the page + 100 MB)\n",
      Refresh.Peak, Refresh.Page);
  std::fflush(stdout);
}

void PrintResultsReportTimes(const std::string& Engine) {
  const OwnTempFolder Temp;
  const double Before = ResidentMegabytes();
  ResetResidentPeak();
  CreateQuizaActResultDataModule();
  WindowReport Report;
  double Xsltproc = 0;
  double XsltprocCpu = 0;
  {
    TQuizaActResultGridForm Form;
    Form.show();
    QApplication::processEvents();
    // "Отчет..." reports the rows of the open window: closed, it has given them back.
    const platform::db::Dataset* Rows = Form.ActResultGrid->DataSet();
    if (Rows == nullptr || Rows->RecordCount() == 0)
      throw std::runtime_error("the results window shows no rows to report");
    Report = ReportThroughTheWindow(Form);
    // The same data file the report transforms, for the transform engine's own program.
    const std::string Data =
        (std::filesystem::temp_directory_path() / "bench_company_report.xml").string();
    const auto Start = Clock::now();
    if (!WriteDataSetRowsetXML(*Rows, Data, NovixFileCreateMode::ReplacePrivate))
      throw std::runtime_error("no data file");
    const double Export = SecondsSince(Start);
    Xsltproc = XsltprocSeconds(Data, XsltprocCpu);
    PrintReportSteps(Engine, *Rows, Data, Export);
    std::error_code Ignored;
    std::filesystem::remove(Data, Ignored);
  }
  FreeQuizaActResultDataModule();
  QApplication::processEvents();
  std::printf("%s report: %.1f s, xsltproc over its data file %.1f s, %.2fx (goal <= 1.25x)\n",
              Engine.c_str(), Report.Seconds, Xsltproc, Report.Seconds / Xsltproc);
  std::printf(
      "%s results window memory after a report: before %.0f MB, peak %.0f MB, after closing "
      "%.0f MB (goal: within 50 MB of before)\n",
      Engine.c_str(), Before, PeakResidentMegabytes(), ResidentMegabytes());
  std::fflush(stdout);
  std::fprintf(stderr, "%s report: the window's thread busy %.2f s of %.1f s\n", Engine.c_str(),
               Report.WindowThreadSeconds, Report.Seconds);
  std::fprintf(stderr,
               "%s report CPU: %.1f s (the transform's child %.1f s), xsltproc %.1f s, %.2fx\n",
               Engine.c_str(), Report.CpuSeconds, Report.ChildCpuSeconds, XsltprocCpu,
               Report.CpuSeconds / XsltprocCpu);

  platform::db::Dataset Small = ResultList(3000);
  platform::db::Dataset Large = ResultList(12000);
  const double SmallSeconds = ReportSeconds(Small);
  const double LargeSeconds = ReportSeconds(Large);
  std::printf("%s report over 3,000 rows: %.2f s, 12,000 rows: %.2f s, %.2fx (goal <= 6.00x)\n",
              Engine.c_str(), SmallSeconds, LargeSeconds, LargeSeconds / SmallSeconds);
  std::fflush(stdout);
}

}  // namespace company_db
