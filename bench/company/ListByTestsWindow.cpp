#include "bench/company/ListByTestsWindow.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <optional>

#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "bench/company/ResidentMemory.h"

namespace company_db {

void PrintListByTestsWindow(const std::string& Engine) {
  const double Before = ResidentMegabytes();
  ResetResidentPeak();
  const auto Start = std::chrono::steady_clock::now();
  std::optional<TQuizaActResultListForm> Form(std::in_place);
  Form->show();
  QApplication::processEvents();
  const double Ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  const double Peak = PeakResidentMegabytes();
  const platform::db::Dataset* Shown = Form->ActResultDetGrid->DataSet();
  const std::size_t Rows = Shown ? Shown->RecordCount() : 0;
  Form.reset();
  QApplication::processEvents();
  std::printf(
      "%s results by tests window: %.1f ms, %zu rows; memory: before %.0f MB, peak %.0f MB, "
      "after closing %.0f MB (goal: within 50 MB of before)\n",
      Engine.c_str(), Ms, Rows, Before, Peak, ResidentMegabytes());
  std::fflush(stdout);
}

}  // namespace company_db
