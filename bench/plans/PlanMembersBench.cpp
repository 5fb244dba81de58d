// The plan card's employee chooser on a plan of every employee of a company: how long the chooser
// takes to open with all of them chosen, and how long the card takes to write the list back with
// one employee less.
//
//   bench_plans [employees] [database-template]
//
// The template defaults to the empty database file the build makes; the data source is written
// to an ini file of the bench's own, so the machine's data sources are neither read nor changed.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <odbcinst.h>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "backoffice/plans/QuizaPlanItemPersonFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void AddDataSource(const std::string& name, const std::string& file) {
  SQLSetConfigMode(ODBC_USER_DSN);
  const std::pair<const char*, std::string> keys[] = {
      {"Driver", "SQLite3"},  {"Database", file}, {"Timeout", "10000"},    {"NoCreat", "1"},
      {"JournalMode", "WAL"}, {"FKSupport", "1"}, {"SyncPragma", "NORMAL"}};
  for (const auto& [key, value] : keys) {
    if (!SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), "odbc.ini"))
      throw std::runtime_error("cannot write the data source " + name);
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void Exec(const std::string& Sql) {
  QuizaMainDataModule->MainConnection.ExecuteDirect(Sql);
}

}  // namespace

int main(int argc, char** argv) {
  const int employees = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string templ =
      argc > 2 ? argv[2] : std::string(QUIZA_WORKDIR) + "/update/base/base.db";
  if (employees <= 0 || !fs::exists(templ)) {
    std::fprintf(stderr, "usage: bench_plans [employees] [database-template]\n");
    return 2;
  }
  std::string dir = (fs::temp_directory_path() / "quiza-bench-plans-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int rc = 0;
  try {
    QApplication app(argc, argv);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    fs::copy_file(templ, dir + "/plans.db");
    AddDataSource("BENCH_PLANS", dir + "/plans.db");
    if (!ConnectDatabase(0, "BENCH_PLANS", "", ""))
      throw std::runtime_error("no connection");
    Exec(
        "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) with recursive n(i) as "
        "(select 1 union all select i + 1 from n where i < " +
        std::to_string(employees) + ") select 'P' || i, 'T' || i, 'Employee ' || i from n");
    Exec(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) values "
        "(1, '2000-01-01 00:00:00', '2100-01-01 00:00:00', 'Bench')");
    Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) select 1, Person_Id from QZ_Person");

    QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
    double openSeconds = 0;
    Clock::time_point closed;
    {
      TQuizaPlanDataModule module;
      module.OpenPlanGrid();
      auto start = Clock::now();
      TQuizaPlanItemForm card(&module);
      const double cardSeconds = Seconds(Clock::now() - start);
      card.ExecChooser = [&](QDialog* dialog) {
        openSeconds = Seconds(Clock::now() - start);
        auto* frame = static_cast<TQuizaPlanItemPersonForm*>(dialog)->SelectPersonDataFrame;
        frame->PersonResultClientDataSet.First();
        frame->PersonResultClientDataSet.Delete();
        closed = Clock::now();
        return int(QDialog::Accepted);
      };
      start = Clock::now();
      card.PlanPersonButtonClick();
      const double writeSeconds = Seconds(Clock::now() - closed);
      std::printf(
          "employees %d: card opened in %.2f s, chooser in %.2f s, list written in %.2f s\n",
          employees, cardSeconds, openSeconds, writeSeconds);
    }
    delete QuizaMailDataModule;
    QuizaMailDataModule = nullptr;
    FreeQuizaMainDataModule();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_plans: %s\n", e.what());
    rc = 1;
  }
  fs::remove_all(dir);
  return rc;
}
