#include "bench/company/ReportTimes.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaReportPagePolicy.h"
#include "engine/QuizaXSLReport.h"
#include "lib/NovixDataSetExport.h"
#include "platform/html/HtmlPageCleaner.h"
#include "platform/text/TextConvert.h"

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
  using platform::db::FieldDef;
  using platform::db::FieldType;
  platform::db::Dataset List(
      {FieldDef{"ACT_DATETIME", FieldType::DateTime}, FieldDef{"PERSON_TNUM", FieldType::Text},
       FieldDef{"PERSON_FULLNAME", FieldType::Text}, FieldDef{"PERSONDEP_NAME_L", FieldType::Text},
       FieldDef{"PERSON_ID", FieldType::Text}, FieldDef{"TEST_ID", FieldType::Text},
       FieldDef{"TEST_DESC_C", FieldType::Text}, FieldDef{"TESTRATING_ID", FieldType::Integer},
       FieldDef{"TESTRATING_DESC_C", FieldType::Text},
       FieldDef{"ACTRATING_VALUE", FieldType::Integer},
       FieldDef{"ACTRATING_VALUE_PERC_C", FieldType::Float},
       FieldDef{"ACT_DURATION", FieldType::Integer},
       FieldDef{"ACTRATING_MINVALUE", FieldType::Integer},
       FieldDef{"ACTRATING_MAXVALUE", FieldType::Integer}});
  List.SetName("ActResultFullDataSet");
  for (int Row = 0; Row < Rows; ++Row) {
    const int Act = Row / 4;
    const int Person = Act % (Rows / 3 + 1);
    const int Test = Act % 20;
    const long long Value = (Row * 7) % 11;
    List.AppendRow({platform::db::DateTime{2026, 3, 1 + Act % 28, 9, Act % 60, Row % 60},
                    std::to_string(1000 + Person), "Сотрудник " + std::to_string(Person),
                    "Отдел " + std::to_string(Person % 40), "P" + std::to_string(100000 + Person),
                    "T" + std::to_string(100000 + Test), "Тест " + std::to_string(Test),
                    static_cast<long long>(Row % 4), "Шкала " + std::to_string(Row % 4), Value,
                    Value * 10.0, static_cast<long long>(30 + Act % 300), 0LL, 10LL});
  }
  return List;
}

// The report's steps one by one on standard error, for whoever brings it down: the rows
// written as XML, the transform (with the XML read), the page's cleaning and code page.
void PrintReportSteps(const std::string& Engine, platform::db::Dataset& Rows) {
  const std::filesystem::path Data =
      std::filesystem::temp_directory_path() /
      ("bench_company_report_" + std::to_string(::getpid()) + ".xml");
  auto Start = Clock::now();
  const bool Exported =
      ExportDataSetToRowsetXML(&Rows, Data.string(), nullptr, NovixFileCreateMode::ReplacePrivate);
  const double Export = SecondsSince(Start);
  Start = Clock::now();
  TransformResult Result;
  const bool Transformed =
      Exported && TransformXMLFileByXSL(Data.string(), ResultsTemplate, Result);
  const double Transform = SecondsSince(Start);
  std::error_code Ignored;
  std::filesystem::remove(Data, Ignored);
  if (!Transformed)
    return;
  Start = Clock::now();
  const std::string Page = WithReportPagePolicy(platform::Utf8ToCp1251(
      platform::CleanHtmlPage(WithReportPagePolicy(*Result)), platform::Unmappable::CharRef));
  const double Clean = SecondsSince(Start);
  std::fprintf(stderr,
               "%s report steps: rows as XML %.1f s, transform %.1f s, cleaning and code page "
               "%.1f s; %zu rows, page %zu MB\n",
               Engine.c_str(), Export, Transform, Clean, Rows.RecordCount(), Page.size() >> 20);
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

void PrintResultsReportTimes(const std::string& Engine) {
  const OwnTempFolder Temp;
  auto Start = Clock::now();
  CreateQuizaActResultDataModule();
  double Window = 0;
  double Report = 0;
  {
    TQuizaActResultGridForm Form;
    Form.show();
    QApplication::processEvents();
    Window = SecondsSince(Start);
    // "Отчет..." reports the rows of the open window: closed, it has given them back.
    platform::db::Dataset* Rows = Form.ActResultGrid->DataSet();
    if (Rows == nullptr || Rows->RecordCount() == 0)
      throw std::runtime_error("the results window shows no rows to report");
    Report = ReportSeconds(*Rows);
    PrintReportSteps(Engine, *Rows);
  }
  FreeQuizaActResultDataModule();
  std::printf("%s report: %.1f s, results window %.1f s, %.2fx (goal <= 3.00x)\n", Engine.c_str(),
              Report, Window, Report / Window);

  platform::db::Dataset Small = ResultList(3000);
  platform::db::Dataset Large = ResultList(12000);
  const double SmallSeconds = ReportSeconds(Small);
  const double LargeSeconds = ReportSeconds(Large);
  std::printf("%s report over 3,000 rows: %.2f s, 12,000 rows: %.2f s, %.2fx (goal <= 6.00x)\n",
              Engine.c_str(), SmallSeconds, LargeSeconds, LargeSeconds / SmallSeconds);
}

}  // namespace company_db
