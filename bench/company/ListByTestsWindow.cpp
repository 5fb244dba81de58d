/*
 * Measures the results-by-tests window as a user meets it. PrintListByTestsWindow opens, shows and
 * closes it once, printing the open time, row count and resident memory before, at peak and after
 * closing. PrintListByTestsWithLongText alternates one result row between a 40-character text and
 * its saved value, and compares the median process CPU time of opening the window with and without
 * the long text.
 */
#include "bench/company/ListByTestsWindow.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "bench/company/ResidentMemory.h"
#include "platform/db/Query.h"

namespace company_db {

void PrintListByTestsWindow(const std::string& Engine) {
  // Before is read ahead of resetting the peak, so Peak covers only the window's own open.
  const double Before = ResidentMegabytes();
  ResetResidentPeak();
  const auto Start = std::chrono::steady_clock::now();
  // Held in an optional so the form can be destroyed before the after-closing reading while
  // staying in scope.
  std::optional<TQuizaActResultListForm> Form(std::in_place);
  Form->show();
  QApplication::processEvents();
  const double Ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  const double Peak = PeakResidentMegabytes();
  const platform::db::Dataset* Shown = Form->ActResultDetGrid->DataSet();
  const std::size_t Rows = Shown ? Shown->RecordCount() : 0;
  // Pending events are processed after destruction, so deferred deletions count in the
  // after-closing memory.
  Form.reset();
  QApplication::processEvents();
  std::printf(
      "%s results by tests window: %.1f ms, %zu rows; memory: before %.0f MB, peak %.0f MB, "
      "after closing %.0f MB (goal: within 50 MB of before)\n",
      Engine.c_str(), Ms, Rows, Before, Peak, ResidentMegabytes());
  std::fflush(stdout);
}

namespace {

double ProcessorSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  // CPU time of the process across all threads, so waiting on the machine is not counted.
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// The processor time of opening the window, its rows read and shown, and closing it.
double ListByTestsProcessorSeconds() {
  const double Start = ProcessorSeconds();
  {
    TQuizaActResultListForm Form;
    Form.show();
    QApplication::processEvents();
  }
  QApplication::processEvents();
  return ProcessorSeconds() - Start;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  // Takes the upper middle for an even count. With the three runs used here, that is index 1 of
  // the sorted copy.
  return Values[Values.size() / 2];
}

}  // namespace

void PrintListByTestsWithLongText(platform::db::Connection& Conn, const std::string& Engine) {
  if (Conn.engine() != platform::db::Engine::SQLite)
    return;
  // The last result row written of the first test, which the window shows first: a latest act.
  const std::string Row =
      "(select max(rowid) from QZ_ActResult where Test_Id = (select min(Test_Id) from QZ_Act))";
  platform::db::Query Read(Conn, "select ActRating_Value from QZ_ActResult where rowid = " + Row);
  // The old value is kept so the row can be restored after every "with" run.
  const platform::db::Value Was = Read.Open().ValueAt(0, 0);
  platform::db::Query Write(Conn,
                            "update QZ_ActResult set ActRating_Value = ? where rowid = " + Row);
  std::vector<double> With;
  std::vector<double> Without;
  constexpr int Runs = 3;
  // With and without alternate, so both meet the same moments of a shared machine.
  for (int Run = 0; Run < Runs; ++Run) {
    Write.SetParams({platform::db::Value(std::string(40, 'x'))});
    Write.Execute();
    With.push_back(ListByTestsProcessorSeconds());
    Write.SetParams({Was});
    Write.Execute();
    Without.push_back(ListByTestsProcessorSeconds());
  }
  const double A = Median(With);
  const double B = Median(Without);
  // If B is 0, the ratio prints as 0.00x instead of dividing by zero.
  std::printf("%s по тестам with one long text / without: %.2fx (processor %.2f s / %.2f s)\n",
              Engine.c_str(), B > 0 ? A / B : 0.0, A, B);
  std::fflush(stdout);
}

}  // namespace company_db
