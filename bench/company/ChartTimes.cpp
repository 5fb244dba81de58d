#include "bench/company/ChartTimes.h"

#include <sys/resource.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtDataVisualization/Q3DBars>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "backoffice/results/QuizaActResultQuery.h"
#include "backoffice/results/QuizaDiagramViewFormUnit.h"
#include "bench/company/CompanyDatabase.h"
#include "bench/company/ResidentMemory.h"
#include "core/QuizaTestLibrary.h"
#include "platform/base/FreedMemory.h"
#include "platform/db/Dataset.h"

namespace company_db {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEmployees = 3000;
constexpr int kScales = 2;
static_assert(kEmployees * kScales == 6000, "the line names its rows");
// A chart that has drawn nothing after this long is reported as such, not waited for.
constexpr double kGiveUpSeconds = 300;

// One result row as the result lists hold it.
void AddResult(platform::db::Dataset& Rows, int Person, const std::string& TestId,
               const std::string& TestDesc, int Scale, int ActId, int Value) {
  std::vector<platform::db::Value> Values(Rows.FieldCount());
  const auto Put = [&](const char* Name, platform::db::Value Field) {
    Values[Rows.FieldIndex(Name)] = std::move(Field);
  };
  std::string Id = "P";
  Id += std::to_string(100000 + Person);
  std::string Name = "Сотрудник ";
  Name += std::to_string(Person);
  Name += " Иванович";
  Put("PERSON_ID", Id);
  Put("PERSON_FULLNAME", Name);
  Put("TEST_ID", TestId);
  Put("TEST_CONTENTVER", "v1");
  Put("TEST_DESC_C", TestDesc);
  Put("TESTRATING_ID", std::to_string(Scale + 1));
  std::string ScaleName = "Шкала ";
  ScaleName += std::to_string(Scale + 1);
  Put("TESTRATING_DESC_C", ScaleName);
  Put("ACT_ID", ActId);
  Put("ACTRATING_VALUE", Value);
  Put("ACTRATING_MINVALUE", 0);
  Put("ACTRATING_MAXVALUE", 10);
  Rows.AppendRow(std::move(Values));
}

// The last results of one test: every employee once with each scale, as the result list holds
// them.
platform::db::Dataset LastResultsOfOneTest() {
  platform::db::Dataset Rows(QuizaActResultFields());
  for (int Person = 0; Person < kEmployees; ++Person)
    for (int Scale = 0; Scale < kScales; ++Scale)
      AddResult(Rows, Person, "T100003", "Тест 3", Scale, 1, (Person * 7 + Scale * 3) % 11);
  return Rows;
}

// The analysis with the most rows a chart is opened on: 5,000 employees at every test of the
// company (every scale of each, 28 in all), every act (the check box for the last results off,
// no filter), as the analysis's result page shows them. Each employee took every test once and
// the first four a second time, as the company database has them.
constexpr int kAnalysisEmployees = 5000;
platform::db::Dataset AnalysisOfEveryTest(std::size_t& Scales) {
  const QuizaListClass Tests = CompanyTests(CompanySize());
  platform::db::Dataset Rows(QuizaActResultFields());
  Scales = 0;
  for (const QuizaListEntryClass& Test : Tests)
    Scales += Test.TestHeader.Ratings.size();
  const int TestCount = static_cast<int>(Tests.size());
  for (int Person = 0; Person < kAnalysisEmployees; ++Person)
    for (int Taken = 0; Taken < TestCount + 4; ++Taken) {
      const QuizaListTestHeaderClass& Test =
          Tests[static_cast<std::size_t>(Taken % TestCount)].TestHeader;
      for (int Scale = 0; Scale < static_cast<int>(Test.Ratings.size()); ++Scale)
        AddResult(Rows, Person * 2, Test.TestId, Test.TestDesc, Scale, Taken / TestCount + 1,
                  (Person * 7 + Taken * 5 + Scale) % 11);
    }
  return Rows;
}

// The graph needs OpenGL on a window system: on the offscreen platform it fails while it is made.
bool OpenGLAvailable() {
  if (QGuiApplication::platformName() == "offscreen")
    return false;
  QOffscreenSurface Surface;
  Surface.create();
  QOpenGLContext Context;
  const bool Made = Context.create() && Context.makeCurrent(&Surface);
  if (Made)
    Context.doneCurrent();
  return Made;
}

double ProcessorSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

struct ChartOpen {
  std::optional<double> FirstFrame;  // seconds from the command
  double Before = 0;
  double Added = 0;  // by the first frame
  double Peak = 0;
  double After = 0;      // the window closed and freed
  double Processor = 0;  // every thread's, to the first frame
  double Coloured = 0;   // the share of the graph's area in the series' colours
};

// The share of the graph's area on the screen that shows a series' colour: the pixels that lean
// to a hue, each weighed by how far (a pixel half covered by a smoothed edge counts about half).
double ColouredShare(const TQuizaDiagramViewForm& Form) {
  const QWidget* Area = Form.DiagramViewChartContainer;
  const QPoint At = Area->mapToGlobal(QPoint(0, 0));
  const QImage Shot = Form.screen()
                          ->grabWindow(0, At.x(), At.y(), Area->width(), Area->height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
  double Coloured = 0;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X) {
      const QRgb Pixel = Shot.pixel(X, Y);
      const int Most = std::max({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)});
      const int Least = std::min({qRed(Pixel), qGreen(Pixel), qBlue(Pixel)});
      Coloured += std::min(1.0, (Most - Least) / 128.0);
    }
  return Coloured / std::max(1, Shot.width() * Shot.height());
}

// The window made, given the rows and shown modally, as the result lists do; closed as soon as
// its graph has drawn a frame.
ChartOpen OpenChart(platform::db::Dataset& Rows) {
  ChartOpen Open;
  Open.Before = ResidentMegabytes();
  ResetResidentPeak();
  const double ProcessorStart = ProcessorSeconds();
  const auto Start = Clock::now();
  {
    TQuizaDiagramViewForm Form;
    Form.SetResultDataSet(&Rows);
    // The graph draws its frame while its window's exposure is handled: once it shows as exposed
    // between two events, the frame is drawn.
    QTimer Watch;
    Watch.setInterval(0);
    QObject::connect(&Watch, &QTimer::timeout, &Form, [&] {
      const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
      if (Form.DiagramViewChart->isExposed()) {
        Open.FirstFrame = Seconds;
        Open.Processor = ProcessorSeconds() - ProcessorStart;
        Open.Added = ResidentMegabytes() - Open.Before;
        Watch.stop();
        // The frame on the screen, after the times are taken.
        QTimer::singleShot(300, &Form, [&] {
          Open.Coloured = ColouredShare(Form);
          Form.reject();
        });
        return;
      }
      if (Seconds > kGiveUpSeconds)
        Form.reject();
    });
    Watch.start();
    Form.exec();
  }
  QApplication::processEvents();
  Open.Peak = PeakResidentMegabytes();
  Open.After = ResidentMegabytes();
  return Open;
}

// The chart over Rows, opened twice: the figures of the first open on standard output, under
// Head and Memory, the second's on standard error.
void PrintChartOpen(platform::db::Dataset& Rows, const std::string& Head, const char* Memory) {
  const ChartOpen First = OpenChart(Rows);
  if (First.FirstFrame)
    std::printf(
        "%s: %.2f s, +%.0f MB (goal: at most 2 s and 200 MB); %.0f%% of the graph in "
        "the series' colours\n",
        Head.c_str(), *First.FirstFrame, First.Added, 100 * First.Coloured);
  else
    std::printf("%s: no frame drawn in %.0f s\n", Head.c_str(), kGiveUpSeconds);
  std::printf(
      "%s: before %.0f MB, peak %.0f MB, after closing %.0f MB (goal: within 50 MB of before)\n",
      Memory, First.Before, First.Peak, First.After);
  std::fflush(stdout);
  // Opened again, with the graphics driver's first use behind it: what stays after the first
  // close and is not the driver's is the chart's.
  const ChartOpen Again = OpenChart(Rows);
  std::fprintf(stderr,
               "%s: processor time to the first frame %.2f s; opened again %.2f s (processor "
               "%.2f s), +%.0f MB, before %.0f MB, after closing %.0f MB\n",
               Head.c_str(), First.Processor, Again.FirstFrame.value_or(-1), Again.Processor,
               Again.Added, Again.Before, Again.After);
}

}  // namespace

void PrintResultsChartTimes() {
  const char* const Head = "results chart of 6,000 rows";
  if (!OpenGLAvailable()) {
    std::printf(
        "%s: not measured, no OpenGL window system here (QT_QPA_PLATFORM=xcb "
        "tests/with-xvfb.sh 1280x1024x24 bench_company)\n",
        Head);
    std::fflush(stdout);
    return;
  }
  {
    platform::db::Dataset Rows = LastResultsOfOneTest();
    PrintChartOpen(Rows, Head, "results chart memory");
  }
  std::size_t Scales = 0;
  platform::db::Dataset Rows = AnalysisOfEveryTest(Scales);
  char Analysis[160];
  std::snprintf(Analysis, sizeof Analysis,
                "analysis chart of %zu,%03zu rows (%d,%03d employees at %zu scales)",
                Rows.RecordCount() / 1000, Rows.RecordCount() % 1000, kAnalysisEmployees / 1000,
                kAnalysisEmployees % 1000, Scales);
  PrintChartOpen(Rows, Analysis, "analysis chart memory");

  // What the graph kept for the next chart window holds, and what a small chart's window pays
  // for a graph of its own, as where none is kept, against taking the kept one.
  platform::GiveBackFreedMemory();
  const double Kept = ResidentMegabytes();
  TQuizaDiagramViewForm::FreeSpareGraph();
  QApplication::processEvents();
  platform::GiveBackFreedMemory();
  const double Freed = ResidentMegabytes();
  platform::db::Dataset Small(QuizaActResultFields());
  for (int Person = 0; Person < 12; ++Person)
    AddResult(Small, Person, "T100003", "Тест 3", 0, 1, Person % 11);
  const ChartOpen OnItsOwn = OpenChart(Small);
  const ChartOpen OnTheKept = OpenChart(Small);
  std::printf(
      "spare graph: %.0f MB freed with it; a chart of 12 rows to its first frame on a graph of "
      "its own %.2f s (processor %.2f s), on the kept one %.2f s (processor %.2f s)\n",
      Kept - Freed, OnItsOwn.FirstFrame.value_or(-1), OnItsOwn.Processor,
      OnTheKept.FirstFrame.value_or(-1), OnTheKept.Processor);
  std::fflush(stdout);
}

}  // namespace company_db
