// The system at the size of a company: 10,000 employees, 200,000 acts with 350,000 scale values
// and 950,000 steps, 40 plans with 54,000 memberships and 30,000 queued letters, generated on
// SQLite and on PostgreSQL; then the times of what the users wait for, one line each:
//
//   SQLite employee page: 4.8 ms
//
// the employee page (the document of the web server's "/Person" page), the back office's results
// window opening, the analysis of 5,000 employees and the notices of an all-staff plan (12,000
// pairs of test and employee).
//
//   source scripts/db-test-env.sh build/release && build/release/bench/company/bench_company
//   bench_company [sqlite|postgresql]      (both engines when none is named)
//
// The databases are made with the test services: a copy of the empty SQLite database file and
// a database of the throwaway PostgreSQL cluster, both removed at the end.

#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backoffice/mail/QuizaMailQueue.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "bench/company/CompanyDatabase.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/Query.h"
#include "platform/xml/XmlDocument.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

void Print(const std::string& Engine, const std::string& What, double Ms) {
  std::printf("%s %s: %.1f ms\n", Engine.c_str(), What.c_str(), Ms);
  std::fflush(stdout);
}

void Select(platform::db::Dataset& Selection, const char* Field,
            const std::vector<std::string>& Ids) {
  Selection.Clear();
  for (const std::string& Id : Ids) {
    Selection.Append();
    Selection.Set(Field, Id);
    Selection.Post();
  }
}

void RunEngine(quiza_test::DbEngine Engine) {
  const std::string Name = quiza_test::DbEngineName(Engine);
  const company_db::CompanySize Size;
  quiza_test::TestDatabase Db(Engine);
  if (!ConnectDatabase(0, Db.dataSource(), "", ""))
    throw std::runtime_error("no connection to " + Db.dataSource());
  platform::db::Connection& Conn = QuizaMainDataModule->MainConnection;

  auto Start = Clock::now();
  company_db::FillCompanyDatabase(Conn, Size);
  Print(Name, "generation of the company database", MillisecondsSince(Start));
  ActiveTests = company_db::CompanyTests(Size);
  ArchivedTests.clear();

  // The employee page of a member of the all-staff plan that is running: the mean of 50 after one
  // to warm up.
  if (!GetPersonInfoModule())
    throw std::runtime_error("no employee page module");
  const std::string Person = company_db::PersonId(1234);
  {
    platform::XmlDocument Warm = platform::XmlDocument::Create();
    if (!BuildPersonInfoXml(Warm, Person))
      throw std::runtime_error("the employee page failed");
  }
  constexpr int Pages = 50;
  Start = Clock::now();
  for (int I = 0; I < Pages; ++I) {
    platform::XmlDocument Doc = platform::XmlDocument::Create();
    BuildPersonInfoXml(Doc, Person);
  }
  Print(Name, "employee page", MillisecondsSince(Start) / Pages);
  FreePersonInfoModule();

  // The results window: its data module reads every result row (full and last), the window
  // shows them.
  Start = Clock::now();
  CreateQuizaActResultDataModule();
  std::fprintf(stderr, "%s results data module: %.1f ms\n", Name.c_str(), MillisecondsSince(Start));
  {
    TQuizaActResultGridForm Form;
    Form.show();
    QApplication::processEvents();
    Print(Name, "results window open", MillisecondsSince(Start));
  }

  // The analysis of 5,000 employees at every test, from the click on the result page to the rows.
  {
    TQuizaSelectDataForm Form;
    std::vector<std::string> Persons;
    for (int P = 0; P < 5000; ++P)
      Persons.push_back(company_db::PersonId(P * 2));
    std::vector<std::string> Tests;
    for (int T = 0; T < Size.Tests; ++T)
      Tests.push_back(company_db::TestId(T));
    Form.QuizaSelectPersonDataFrame->DisableControls();
    Form.QuizaSelectTestDataFrame->DisableControls();
    Select(Form.QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID", Persons);
    Select(Form.QuizaSelectTestDataFrame->TestResultClientDataSet, "TEST_ID", Tests);
    Form.QuizaSelectTestDataFrame->EnableControls();
    Form.QuizaSelectPersonDataFrame->EnableControls();
    Form.show();
    QApplication::processEvents();
    Start = Clock::now();
    Form.PageControl->setCurrentIndex(2);
    QApplication::processEvents();
    Print(Name, "analysis of 5,000 employees", MillisecondsSince(Start));
    std::fprintf(stderr, "%s analysis rows: %zu\n", Name.c_str(),
                 Form.ActResultFullDataSet.DataSet.RecordCount());
  }
  FreeQuizaActResultDataModule();

  // The notices of an all-staff plan: every employee at one test and 2,000 at a second.
  {
    const int PlanId = Size.Plans + 1;
    platform::db::Query Plan(Conn,
                             "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, "
                             "Plan_Text) values (?, ?, ?, 'Все сотрудники')");
    Plan.SetParams({PlanId, platform::db::DateTime::Now(), platform::db::DateTime::Now()});
    Plan.Execute();
    std::vector<std::pair<std::string, std::string>> Pairs;
    for (int P = 0; P < Size.Employees; ++P)
      Pairs.emplace_back(company_db::TestId(3), company_db::PersonId(P));
    for (int P = 0; P < 2000; ++P)
      Pairs.emplace_back(company_db::TestId(7), company_db::PersonId(P));
    Start = Clock::now();
    QueuePlanMails(PlanId, Pairs);
    Print(Name, "all-staff plan notices (12,000 pairs)", MillisecondsSince(Start));
  }
  ActiveTests.clear();
  FreeQuizaMainDataModule();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<quiza_test::DbEngine> Engines;
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "sqlite") == 0) {
      Engines.push_back(quiza_test::DbEngine::SQLite);
    } else if (std::strcmp(argv[I], "postgresql") == 0) {
      Engines.push_back(quiza_test::DbEngine::PostgreSQL);
    } else {
      std::fprintf(stderr, "usage: bench_company [sqlite|postgresql]\n");
      return 2;
    }
  }
  if (Engines.empty())
    Engines = {quiza_test::DbEngine::SQLite, quiza_test::DbEngine::PostgreSQL};
  std::printf(
      "bench_company (%s build): 10,000 employees, 200,000 acts, 40 plans, 30,000 letters\n",
      QUIZA_BUILD_TYPE);
  int Argc = 1;
  TQuizaApplication App(Argc, argv);
  try {
    for (const quiza_test::DbEngine Engine : Engines)
      RunEngine(Engine);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bench_company: %s\n", Error.what());
    return 1;
  }
  return 0;
}
