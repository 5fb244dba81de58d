#include "bench/company/ChartTimes.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTimer>
#include <QtDataVisualization/Q3DBars>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "backoffice/results/QuizaActResultQuery.h"
#include "backoffice/results/QuizaDiagramViewFormUnit.h"
#include "bench/company/ResidentMemory.h"
#include "platform/db/Dataset.h"

namespace company_db {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEmployees = 3000;
constexpr int kScales = 2;
static_assert(kEmployees * kScales == 6000, "the line names its rows");
// A chart that has drawn nothing after this long is reported as such, not waited for.
constexpr double kGiveUpSeconds = 300;

// The last results of one test: every employee once with each scale, as the result list holds
// them.
platform::db::Dataset LastResultsOfOneTest() {
  platform::db::Dataset Rows(QuizaActResultFields());
  const std::size_t Fields = Rows.FieldCount();
  for (int Person = 0; Person < kEmployees; ++Person)
    for (int Scale = 0; Scale < kScales; ++Scale) {
      std::vector<platform::db::Value> Values(Fields);
      const auto Put = [&](const char* Name, platform::db::Value Value) {
        Values[Rows.FieldIndex(Name)] = std::move(Value);
      };
      Put("PERSON_ID", "P" + std::to_string(100000 + Person));
      Put("PERSON_FULLNAME", "Сотрудник " + std::to_string(Person) + " Иванович");
      Put("TEST_ID", "T100003");
      Put("TEST_CONTENTVER", "v1");
      Put("TEST_DESC_C", "Тест 3");
      Put("TESTRATING_ID", std::to_string(Scale + 1));
      Put("TESTRATING_DESC_C", "Шкала " + std::to_string(Scale + 1));
      Put("ACT_ID", 1);
      Put("ACTRATING_VALUE", (Person * 7 + Scale * 3) % 11);
      Put("ACTRATING_MINVALUE", 0);
      Put("ACTRATING_MAXVALUE", 10);
      Rows.AppendRow(std::move(Values));
    }
  return Rows;
}

bool OpenGLAvailable() {
  QOffscreenSurface Surface;
  Surface.create();
  QOpenGLContext Context;
  const bool Made = Context.create() && Context.makeCurrent(&Surface);
  if (Made)
    Context.doneCurrent();
  return Made;
}

}  // namespace

void PrintResultsChartTimes() {
  const std::string Head = "results chart of 6,000 rows";
  if (!OpenGLAvailable()) {
    std::printf("%s: not measured, no OpenGL here (run the bench under tests/with-xvfb.sh)\n",
                Head.c_str());
    std::fflush(stdout);
    return;
  }
  platform::db::Dataset Rows = LastResultsOfOneTest();
  const double Before = ResidentMegabytes();
  ResetResidentPeak();
  const auto Start = Clock::now();
  std::optional<double> FirstFrame;
  double Added = 0;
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
        FirstFrame = Seconds;
        Added = ResidentMegabytes() - Before;
      }
      if (FirstFrame || Seconds > kGiveUpSeconds)
        Form.reject();
    });
    Watch.start();
    Form.exec();
  }
  QApplication::processEvents();
  const double Peak = PeakResidentMegabytes();
  const double After = ResidentMegabytes();
  if (FirstFrame)
    std::printf("%s: %.2f s, +%.0f MB (goal: at most 2 s and 200 MB)\n", Head.c_str(), *FirstFrame,
                Added);
  else
    std::printf("%s: no frame drawn in %.0f s\n", Head.c_str(), kGiveUpSeconds);
  std::printf(
      "results chart memory: before %.0f MB, peak %.0f MB, after closing %.0f MB (goal: within "
      "50 MB of before)\n",
      Before, Peak, After);
  std::fflush(stdout);
}

}  // namespace company_db
