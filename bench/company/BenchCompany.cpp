// The system at the size of a company: 10,000 employees, 200,000 acts with 350,000 scale values
// and 950,000 steps, 40 plans with 54,000 memberships and 30,000 queued letters, generated on
// SQLite and on PostgreSQL; then the times of what the users wait for, one line each:
//
//   SQLite employee page: 4.8 ms (goal < 20 ms)
//   SQLite results window memory: before 80 MB, peak 450 MB, after closing 95 MB
//   SQLite results window: 1200.0 ms, engine alone 690.0 ms (1.74x), driver alone 1100.0 ms,
//     1.09x the driver (median of 7 pairs in turn, 1.02-1.15x; goal <= 1.20x)
//
// the employee page (the document of the web server's "/Person" page), the back office's results
// window opening, the analysis of 5,000 employees and the notices of an all-staff plan (12,000
// pairs of test and employee). The results window and the analysis stand beside the time the
// engine alone takes to return the same rows: the same texts with the same values stepped through
// with SQLite's C interface or libpq on a session of its own, in the same run; and beside the
// ODBC driver alone: the same reads through the same driver into bound buffers, keeping nothing,
// the fastest of the ways it can be read (DriverAloneTimes.h), which is the goal's measure. The
// results window's resident memory is printed before it opens, at its peak and after it closed.
// Last, the restore of a backup of the whole database through the restore window, beside the
// engine's own bulk load of the same work files into an empty schema in one transaction
// (sqlite3's .import, psql's \copy):
//
//   SQLite restore of 1612345 rows: 40.1 s, engine's bulk load 15.2 s, 2.64x (goal <= 3x)
//   SQLite restore of 1612345 rows processor: ..., 2.10x (goal <= 3x)
//   SQLite memory after a restore: +12 MB (before 80 MB, after 92 MB; goal: within 50 MB)
//
// "restore" alone restores a larger company: 20,000 employees and 250,000 acts, some two million
// rows.
//
//   source scripts/db-test-env.sh build/release && build/release/bench/company/bench_company
//   bench_company [sqlite|postgresql] [restore|results] [--scale=F] [--explain]   (both engines
//   when none is named; "restore": the restore line alone, beside the processor time of either
//   side; "results": the results window and the analysis alone)
//   bench_company chart   (the chart's figures alone: they need no database)
//
// --scale=F (0 < F <= 1) makes every count but the tests' F times as large, and the analysis takes
// half of the employees at most 5,000: a profiler's run at a size it can afford. --explain prints
// the engine's plans of the results window's and the analysis's queries on standard error.
//
// The databases are made with the test services: a copy of the empty SQLite database file and
// a database of the throwaway PostgreSQL cluster, both removed at the end.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "WriteWaits.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailQueue.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "bench/company/ChartTimes.h"
#include "bench/company/CompanyDatabase.h"
#include "bench/company/DriverAloneTimes.h"
#include "bench/company/EngineAloneTimes.h"
#include "bench/company/ListByTestsWindow.h"
#include "bench/company/ReportTimes.h"
#include "bench/company/ResidentMemory.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"
#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/Messages.h"
#include "platform/db/Dataset.h"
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

// The window's opens and the driver's fastest way, timed in turn; beside the wall clock, the
// processor seconds of either side (this process's, and on PostgreSQL the server's): the window
// reads with threads beside the fetch, which a machine with no processor to spare takes away.
constexpr int kPairs = 7;
struct PairedTimes {
  std::vector<double> Window, Driver, Ratio, ProcessorRatio;
  void Add(double WindowMs, double DriverMs, double WindowSeconds, double DriverSeconds) {
    Window.push_back(WindowMs);
    Driver.push_back(DriverMs);
    Ratio.push_back(WindowMs / DriverMs);
    ProcessorRatio.push_back(WindowSeconds / DriverSeconds);
  }
};

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t Half = Values.size() / 2;
  return Values.size() % 2 ? Values[Half] : (Values[Half - 1] + Values[Half]) / 2;
}

// A step beside the time the engine alone and the ODBC driver alone take to return the same rows:
// the ratios are what holds from one machine to another, and the driver's is the goal: the median
// of the pairs' ratios, their least and greatest beside it.
void PrintBesideEngine(const std::string& Engine, const std::string& What, const PairedTimes& Pairs,
                       const company_db::EngineAloneTimes::Measure& Alone,
                       const company_db::DriverAloneTimes::Measure& Fastest, std::size_t Rows) {
  const double Ms = Median(Pairs.Window);
  const auto [Least, Greatest] = std::minmax_element(Pairs.Ratio.begin(), Pairs.Ratio.end());
  std::printf(
      "%s %s: %.1f ms, engine alone %.1f ms (%.2fx), driver alone %.1f ms, %.2fx the driver "
      "(median of %zu pairs in turn, %.2f-%.2fx; goal <= 1.20x)\n",
      Engine.c_str(), What.c_str(), Ms, Alone.Milliseconds, Ms / Alone.Milliseconds,
      Median(Pairs.Driver), Median(Pairs.Ratio), Pairs.Ratio.size(), *Least, *Greatest);
  std::fflush(stdout);
  const auto [LeastWork, GreatestWork] =
      std::minmax_element(Pairs.ProcessorRatio.begin(), Pairs.ProcessorRatio.end());
  std::fprintf(stderr,
               "%s %s: %zu result rows; the engine alone's reads returned %zu, the driver alone's "
               "%zu (fastest: %s); processor time %.2fx the driver's (median of the pairs, "
               "%.2f-%.2fx)\n",
               Engine.c_str(), What.c_str(), Rows, Alone.Rows, Fastest.Rows, Fastest.Way.c_str(),
               Median(Pairs.ProcessorRatio), *LeastWork, *GreatestWork);
}

// The process's peak resident memory so far, on standard error: the results window once took
// most of a gigabyte.
void PrintPeakMemory(const std::string& Engine, const char* After) {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::fprintf(stderr, "%s peak memory after %s: %ld MB\n", Engine.c_str(), After,
               Usage.ru_maxrss / 1024);
}

// The engine's plan of a text, with the result query's bound values, on standard error.
void PrintPlan(platform::db::Connection& Conn, const std::string& Engine, const std::string& What,
               const std::string& Text, const QuizaActResultQuery& Result) {
  const bool SQLite = Conn.engine() == platform::db::Engine::SQLite;
  const PlannerLookupCacheOff AsTheReadsRun(Conn);
  platform::db::Query Explain(Conn, (SQLite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ANALYZE ") + Text);
  for (const auto& [Key, Bound] : Result.SQL.Params)
    if (Explain.HasParam(Key))
      Explain.SetParam(Key, Bound);
  const platform::db::Dataset Plan = Explain.Open();
  std::fprintf(stderr, "%s plan of %s:\n", Engine.c_str(), What.c_str());
  for (std::size_t Row = 0; Row < Plan.RecordCount(); ++Row) {
    std::string Line;
    for (std::size_t Field = 0; Field < Plan.FieldCount(); ++Field)
      Line += (Field ? " | " : "") + Plan.ValueAt(Row, Field).AsString();
    // A selection's bound list shows in the plan: its beginning is enough.
    if (Line.size() > 160)
      Line = Line.substr(0, 160) + "...";
    std::fprintf(stderr, "  %s\n", Line.c_str());
  }
}

// The plans of what the result query reads: its rows and, when the employees' columns come
// apart, the employees.
void PrintPlans(platform::db::Connection& Conn, const std::string& Engine, const char* What,
                const QuizaActResultQuery& Result) {
  const auto Apart = Result.PersonsApart ? Result.PersonsApartSql() : std::nullopt;
  if (!Apart) {
    PrintPlan(Conn, Engine, What, Result.SQL.Text(), Result);
    return;
  }
  PrintPlan(Conn, Engine, std::string(What) + " (rows)", Apart->Rows, Result);
  PrintPlan(Conn, Engine, std::string(What) + " (employees)", Apart->Persons, Result);
}

bool ExplainPlans = false;
// "restore": the database is made and only its backup's restore is measured.
bool RestoreAlone = false;
// "results": the database is made and only the results window and the analysis are measured.
bool ResultsAlone = false;

void Select(platform::db::Dataset& Selection, const char* Field,
            const std::vector<std::string>& Ids) {
  Selection.Clear();
  for (const std::string& Id : Ids) {
    Selection.Append();
    Selection.Set(Field, Id);
    Selection.Post();
  }
}

// Runs a command line of the bench's own through the shell; false unless it exits with 0.
bool RunCommand(const std::string& Command) {
  return std::system(Command.c_str()) == 0;
}

std::string ShellQuoted(const std::string& Text) {
  std::string Quoted = "'";
  for (char C : Text)
    Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

// Processor seconds of this process, of its reaped children (sqlite3, psql, unzip) and of the
// test cluster's PostgreSQL processes (the postmaster, its live children and those it reaped),
// so that a restore and a bulk load compare on a shared machine by the work they did.
struct ProcessorSeconds {
  double Self = 0;
  double Children = 0;
  double Server = 0;
};

double TimevalSeconds(const timeval& Time) {
  return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
}

// utime + stime (and with Reaped cutime + cstime) of a process from /proc; its parent in Parent.
double ProcStatSeconds(const std::string& Pid, bool Reaped, long* Parent) {
  std::ifstream In("/proc/" + Pid + "/stat");
  std::string Line;
  if (!std::getline(In, Line))
    return 0;
  // The fields after the command's name, which may hold spaces, in parentheses.
  std::istringstream Fields(Line.substr(Line.rfind(')') + 2));
  std::vector<std::string> F;
  for (std::string Field; Fields >> Field && F.size() < 15;)
    F.push_back(Field);
  if (F.size() < 15)
    return 0;
  if (Parent)
    *Parent = std::atol(F[1].c_str());
  const double Tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double Ticks = std::atof(F[11].c_str()) + std::atof(F[12].c_str());
  if (Reaped)
    Ticks += std::atof(F[13].c_str()) + std::atof(F[14].c_str());
  return Ticks / Tick;
}

double ClusterSeconds() {
  const char* Host = getenv("QUIZA_TEST_PG_HOST");
  const char* Port = getenv("QUIZA_TEST_PG_PORT");
  if (!Host || !Port)
    return 0;
  std::ifstream Lock(std::string(Host) + "/.s.PGSQL." + Port + ".lock");
  std::string Postmaster;
  if (!std::getline(Lock, Postmaster) || Postmaster.empty())
    return 0;
  double Seconds = ProcStatSeconds(Postmaster, true, nullptr);
  const long Own = std::atol(Postmaster.c_str());
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
    const std::string Pid = Entry.path().filename().string();
    if (Pid.empty() || Pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    long Parent = 0;
    const double Child = ProcStatSeconds(Pid, false, &Parent);
    if (Parent == Own)
      Seconds += Child;
  }
  return Seconds;
}

ProcessorSeconds ProcessorNow() {
  rusage Self{};
  rusage Children{};
  getrusage(RUSAGE_SELF, &Self);
  getrusage(RUSAGE_CHILDREN, &Children);
  return {TimevalSeconds(Self.ru_utime) + TimevalSeconds(Self.ru_stime),
          TimevalSeconds(Children.ru_utime) + TimevalSeconds(Children.ru_stime), ClusterSeconds()};
}

ProcessorSeconds ProcessorSince(const ProcessorSeconds& Before) {
  const ProcessorSeconds Now = ProcessorNow();
  return {Now.Self - Before.Self, Now.Children - Before.Children, Now.Server - Before.Server};
}

// This process's processor seconds and the test cluster's, together.
double WorkSeconds() {
  const ProcessorSeconds Now = ProcessorNow();
  return Now.Self + Now.Server;
}

// The engine's own bulk load of the work files in Folder into an empty schema (its catalogue rows
// deleted), in one transaction, masters first; the seconds it took.
double EngineBulkLoad(quiza_test::DbEngine Engine, const std::string& Folder,
                      const std::vector<std::string>& Tables, ProcessorSeconds& Processor) {
  std::string Script;
  std::string Command;
  std::string Database;
  std::optional<quiza_test::TestDatabase> Empty;
  if (Engine == quiza_test::DbEngine::SQLite) {
    Empty.emplace(quiza_test::DbEngine::SQLite);
    Script = ".bail on\n.mode csv\n.separator ;\nBEGIN;\n";
    // The empty schema holds the catalogue rows, which the work files hold too.
    for (const std::string& Table : Tables)
      Script += "DELETE FROM " + Table + ";\n";
    for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table)
      Script +=
          ".import --skip 1 " + ShellQuoted(Folder + "/" + *Table + ".csv") + " " + *Table + "\n";
    Script += "COMMIT;\n";
    Command = "sqlite3 " + ShellQuoted(Empty->folder() + "/base.db") + " < ";
  } else {
    const std::string Server = " -h " + ShellQuoted(getenv("QUIZA_TEST_PG_HOST")) + " -p " +
                               ShellQuoted(getenv("QUIZA_TEST_PG_PORT")) + " -U " +
                               ShellQuoted(getenv("QUIZA_TEST_PG_USER"));
    Database = "quiza_bulk_" + std::to_string(getpid());
    if (!RunCommand("createdb" + Server + " -T " + ShellQuoted(getenv("QUIZA_TEST_PG_TEMPLATE")) +
                    " " + Database))
      throw std::runtime_error("no database for the bulk load");
    for (const std::string& Table : Tables)
      Script += "DELETE FROM " + Table + ";\n";
    for (auto Table = Tables.rbegin(); Table != Tables.rend(); ++Table) {
      const std::string File = Folder + "/" + *Table + ".csv";
      std::string Head;
      ReadWholeFileText(Head, File);
      const bool Utf8 = Head.rfind("\xEF\xBB\xBF", 0) == 0;
      Script += "\\copy " + *Table + " from " + ShellQuoted(File) +
                " with (format csv, delimiter ';', header true, encoding '" +
                (Utf8 ? "UTF8" : "WIN1251") + "')\n";
    }
    Command = "psql -q -v ON_ERROR_STOP=1 -1" + Server + " -d " + Database + " -f ";
  }
  const std::string ScriptFile = Folder + "/bulk-load.sql";
  std::ofstream(ScriptFile) << Script;
  const ProcessorSeconds Before = ProcessorNow();
  const auto Start = Clock::now();
  const bool Loaded = RunCommand(Command + ShellQuoted(ScriptFile) + " > /dev/null");
  const double Seconds = MillisecondsSince(Start) / 1000;
  Processor = ProcessorSince(Before);
  if (!Database.empty())
    RunCommand("dropdb -h " + ShellQuoted(getenv("QUIZA_TEST_PG_HOST")) + " -p " +
               ShellQuoted(getenv("QUIZA_TEST_PG_PORT")) + " -U " +
               ShellQuoted(getenv("QUIZA_TEST_PG_USER")) + " " + Database);
  if (!Loaded)
    throw std::runtime_error("the engine's bulk load failed");
  return Seconds;
}

// A backup of the whole database through the backup window, its restore through the restore
// window (one transaction, as the window starts), and the engine's bulk load of the same work
// files.
void MeasureRestore(quiza_test::DbEngine Engine, const std::string& Name,
                    const std::string& DataSource) {
  const std::string Folder =
      std::filesystem::temp_directory_path() / ("quiza-bench-restore-" + std::to_string(getpid()));
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder + "/work");
  // Every message goes to standard error: nobody is there to close a box.
  const auto Messages = platform::SetMessages(std::make_shared<platform::StdErrMessages>());
  if (!BuildTableList())
    throw std::runtime_error("no backup set-up");
  NovixBaseAdminSetupClass& Setup = *NovixBaseAdminDataModule->BaseAdminSetup;
  Setup.WorkFolder = Folder + "/work";
  Setup.ArchiveFolder = Folder;
  Setup.FullBackupForced = true;
  Setup.RestoreExternalTables = true;
  Setup.SetScriptFolder(std::string(QUIZA_WORKDIR) + "/update");
  std::vector<std::string> Tables;
  for (int I = 0; I < Setup.TableCount; ++I)
    Tables.push_back(Setup.Tables[static_cast<std::size_t>(I)].TableName);

  std::string Archive;
  {
    TNovixBaseAdminBackupForm Backup;
    Archive = Backup.ArchiveFileNameEdit->text().toStdString() + ".zip";
    const auto Start = Clock::now();
    Backup.OkActionExecute();
    std::fprintf(stderr, "%s backup: %.1f s (%s)\n", Name.c_str(), MillisecondsSince(Start) / 1000,
                 Backup.StatusSignLabel->text().toStdString().c_str());
  }
  const std::string Bulk = Folder + "/bulk";
  if (!RunCommand("unzip -q " + ShellQuoted(Archive) + " -d " + ShellQuoted(Bulk)))
    throw std::runtime_error("the backup made no archive");

  // The rows the backup holds, which the restore writes again.
  long long Rows = 0;
  for (const std::string& Table : Tables) {
    platform::db::Query Count(QuizaMainDataModule->MainConnection, "select count(*) from " + Table);
    const platform::db::Dataset Counted = Count.Open();
    Rows += Counted.ValueAt(0, 0).AsInteger();
  }
  // The memory the back office keeps after a restore, with no window open: before it, the heap's
  // free memory given back as after any window.
  platform::GiveBackFreedMemory();
  const double MemoryBefore = company_db::ResidentMegabytes();
  double RestoreSeconds = 0;
  ProcessorSeconds RestoreProcessor;
  {
    TNovixBaseAdminRestoreForm Restore;
    Restore.ArchiveAutosaveCheckBox->setChecked(false);
    Restore.ArchiveFileNameEdit->setText(QString::fromStdString(Archive));
    WriteWaitProbe Probe(DataSource);
    const ProcessorSeconds Before = ProcessorNow();
    const auto Start = Clock::now();
    Restore.OkActionExecute();
    RestoreSeconds = MillisecondsSince(Start) / 1000;
    RestoreProcessor = ProcessorSince(Before);
    const double Longest = Probe.Stop();
    PrintWriteWait(Name, "protected restore", RestoreSeconds * 1000, Probe, Longest);
    if (Restore.StatusSignLabel->text() != QString("Восстановление выполнено успешно"))
      throw std::runtime_error("the restore failed: " +
                               Restore.StatusSignLabel->text().toStdString());
  }
  QApplication::processEvents();
  const double MemoryAfter = company_db::ResidentMegabytes();
  ProcessorSeconds BulkProcessor;
  const double BulkSeconds = EngineBulkLoad(Engine, Bulk, Tables, BulkProcessor);
  std::printf("%s restore of %lld rows: %.1f s, engine's bulk load %.1f s, %.2fx (goal <= 3x)\n",
              Name.c_str(), Rows, RestoreSeconds, BulkSeconds, RestoreSeconds / BulkSeconds);
  // The write probe's session works during the restore too; its share is small.
  const double RestoreWork =
      RestoreProcessor.Self + RestoreProcessor.Children + RestoreProcessor.Server;
  const double BulkWork = BulkProcessor.Self + BulkProcessor.Children + BulkProcessor.Server;
  std::printf(
      "%s restore of %lld rows processor: %.1f s (back office %.1f s, server %.1f s), bulk load's "
      "%.1f s (%s %.1f s, server %.1f s), %.2fx (goal <= 3x)\n",
      Name.c_str(), Rows, RestoreWork, RestoreProcessor.Self, RestoreProcessor.Server, BulkWork,
      Engine == quiza_test::DbEngine::SQLite ? "sqlite3" : "psql", BulkProcessor.Children,
      BulkProcessor.Server, RestoreWork / BulkWork);
  std::printf(
      "%s memory after a restore: %+.0f MB (before %.0f MB, after %.0f MB; goal: within "
      "50 MB)\n",
      Name.c_str(), MemoryAfter - MemoryBefore, MemoryBefore, MemoryAfter);
  std::fflush(stdout);
  platform::SetMessages(Messages);
  std::filesystem::remove_all(Folder);
}

company_db::CompanySize ScaledSize(double Scale) {
  company_db::CompanySize Size;
  if (RestoreAlone) {
    // A restore at the size of the company that waited for it: twice the employees, some two
    // million rows.
    Size.Employees = 20000;
    Size.Acts = 250000;
  }
  const auto Scaled = [Scale](int Count) { return std::max(1, static_cast<int>(Count * Scale)); };
  Size.Employees = Scaled(Size.Employees);
  Size.Acts = Scaled(Size.Acts);
  Size.Memberships = Scaled(Size.Memberships);
  Size.QueuedLetters = Scaled(Size.QueuedLetters);
  return Size;
}

void RunEngine(quiza_test::DbEngine Engine, const company_db::CompanySize& Size) {
  const std::string Name = quiza_test::DbEngineName(Engine);
  quiza_test::TestDatabase Db(Engine);
  if (!ConnectDatabase(0, Db.dataSource(), "", ""))
    throw std::runtime_error("no connection to " + Db.dataSource());
  platform::db::Connection& Conn = QuizaMainDataModule->MainConnection;

  auto Start = Clock::now();
  company_db::FillCompanyDatabase(Conn, Size);
  Print(Name, "generation of the company database", MillisecondsSince(Start));
  PrintPeakMemory(Name, "the generation");
  if (RestoreAlone) {
    MeasureRestore(Engine, Name, Db.dataSource());
    FreeBaseAdminDataModule();
    FreeQuizaMainDataModule();
    return;
  }
  ActiveTests = company_db::CompanyTests(Size);
  ArchivedTests.clear();

  // The employee page of a member of the all-staff plan that is running: the mean of 50 after one
  // to warm up.
  if (!ResultsAlone && !GetPersonInfoModule())
    throw std::runtime_error("no employee page module");
  const std::string Person = company_db::PersonId(std::min(1234, Size.Employees - 1));
  if (!ResultsAlone) {
    platform::XmlDocument Warm = platform::XmlDocument::Create();
    if (!BuildPersonInfoXml(Warm, Person))
      throw std::runtime_error("the employee page failed");
  }
  if (!ResultsAlone) {
    constexpr int Pages = 50;
    Start = Clock::now();
    for (int I = 0; I < Pages; ++I) {
      platform::XmlDocument Doc = platform::XmlDocument::Create();
      BuildPersonInfoXml(Doc, Person);
    }
    std::printf("%s employee page: %.1f ms (goal < 20 ms)\n", Name.c_str(),
                MillisecondsSince(Start) / Pages);
    FreePersonInfoModule();
  }

  // The engine alone and the driver alone, on sessions of their own, opened before the steps they
  // are set beside.
  company_db::EngineAloneTimes Alone(Conn);
  company_db::DriverAloneTimes Driver(Conn, Db.dataSource());

  // The results window: its data module reads every result row (full and last), the window
  // shows them; closed, it gives its memory back. Its memory is that of the first open. The driver
  // alone is then read every way, and its fastest way and the window are timed in turn, pair by
  // pair: both meet the same moments of a shared machine, and the ratio is the median pair's.
  // Both sides start each read from the heap's free memory given back, as a window's closing
  // leaves it: the drivers map their buffers again (SQLite's copy of a read with parameters,
  // psqlODBC's copy of every result), where a read right after another would find them mapped.
  const auto OpenResultsWindow = [&Name](int Open) {
    if (QuizaActResultDataModule)
      FreeQuizaActResultDataModule();
    platform::GiveBackFreedMemory();
    const double WorkBefore = WorkSeconds();
    const auto Start = Clock::now();
    CreateQuizaActResultDataModule();
    std::fprintf(stderr, "%s results data module: %.1f ms\n", Name.c_str(),
                 MillisecondsSince(Start));
    auto Form = std::make_unique<TQuizaActResultGridForm>();
    Form->show();
    QApplication::processEvents();
    const double This = MillisecondsSince(Start);
    const double Work = WorkSeconds() - WorkBefore;
    std::fprintf(stderr, "%s results window, open %d: %.1f ms\n", Name.c_str(), Open, This);
    return std::make_tuple(This, Work, std::move(Form));
  };
  platform::GiveBackFreedMemory();
  const double MemoryBefore = company_db::ResidentMegabytes();
  company_db::ResetResidentPeak();
  {
    auto [First, FirstWork, Form] = OpenResultsWindow(1);
    const double MemoryPeak = company_db::PeakResidentMegabytes();
    const QuizaActResultQuery& Rows = QuizaActResultDataModule->ActResultFullDataSet;
    const std::size_t RowCount = Rows.DataSet.RecordCount();
    Form.reset();
    QApplication::processEvents();
    std::printf(
        "%s results window memory: before %.0f MB, peak %.0f MB, after closing %.0f MB "
        "(goal: within 50 MB of before)\n",
        Name.c_str(), MemoryBefore, MemoryPeak, company_db::ResidentMegabytes());
    const std::vector<platform::db::Query> Reads = company_db::ResultQueryReads(Conn, Rows);
    const company_db::EngineAloneTimes::Measure Engine = Alone.Run(Reads);
    const company_db::DriverAloneTimes::Measure Fastest =
        Driver.Run(Reads, Name + " results window", true);
    PairedTimes Pairs;
    for (int Pair = 0; Pair < kPairs; ++Pair) {
      double Window = 0;
      double WindowWork = 0;
      {
        auto Opened = OpenResultsWindow(Pair + 2);
        Window = std::get<0>(Opened);
        WindowWork = std::get<1>(Opened);
      }
      platform::GiveBackFreedMemory();
      const double DriverBefore = WorkSeconds();
      const double DriverMs = Driver.RunFastest(Reads);
      Pairs.Add(Window, DriverMs, WindowWork, WorkSeconds() - DriverBefore);
    }
    PrintBesideEngine(Name, "results window", Pairs, Engine, Fastest, RowCount);
  }
  PrintPeakMemory(Name, "the results window");
  if (ExplainPlans)
    PrintPlans(Conn, Name, "the results window", QuizaActResultDataModule->ActResultFullDataSet);
  if (!ResultsAlone) {
    company_db::PrintListByTestsWindow(Name);
    company_db::PrintListByTestsWithLongText(Conn, Name);
  }

  // The analysis of 5,000 employees at every test, from the click on the result page to the rows;
  // the first window's reads are set beside the driver's every way, then the window and the
  // driver's fastest way are timed in turn, as above.
  {
    std::vector<std::string> Persons;
    for (int P = 0; P < std::min(5000, Size.Employees / 2); ++P)
      Persons.push_back(company_db::PersonId(P * 2));
    std::vector<std::string> Tests;
    for (int T = 0; T < Size.Tests; ++T)
      Tests.push_back(company_db::TestId(T));
    const auto OpenAnalysis = [&](int Open, TQuizaSelectDataForm& Form) {
      Form.QuizaSelectPersonDataFrame->DisableControls();
      Form.QuizaSelectTestDataFrame->DisableControls();
      Select(Form.QuizaSelectPersonDataFrame->PersonResultClientDataSet, "PERSON_ID", Persons);
      Select(Form.QuizaSelectTestDataFrame->TestResultClientDataSet, "TEST_ID", Tests);
      Form.QuizaSelectTestDataFrame->EnableControls();
      Form.QuizaSelectPersonDataFrame->EnableControls();
      Form.show();
      QApplication::processEvents();
      platform::GiveBackFreedMemory();
      rusage Before{};
      getrusage(RUSAGE_SELF, &Before);
      const double WorkBefore = WorkSeconds();
      const auto Start = Clock::now();
      Form.PageControl->setCurrentIndex(2);
      QApplication::processEvents();
      const double This = MillisecondsSince(Start);
      const double Work = WorkSeconds() - WorkBefore;
      rusage After{};
      getrusage(RUSAGE_SELF, &After);
      const auto Seconds = [](const timeval& Time) {
        return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
      };
      std::fprintf(stderr,
                   "%s analysis, window %d: %.1f ms (processor: user %.2f s, system %.2f s; %ld "
                   "page faults)\n",
                   Name.c_str(), Open, This, Seconds(After.ru_utime) - Seconds(Before.ru_utime),
                   Seconds(After.ru_stime) - Seconds(Before.ru_stime),
                   After.ru_minflt - Before.ru_minflt);
      return std::make_pair(This, Work);
    };
    std::vector<platform::db::Query> Reads;
    std::size_t RowCount = 0;
    {
      TQuizaSelectDataForm Form;
      OpenAnalysis(1, Form);
      Reads = company_db::ResultQueryReads(Conn, Form.ResultFilterTestQuery);
      for (platform::db::Query& Read :
           company_db::ResultQueryReads(Conn, Form.ActResultFullDataSet))
        Reads.push_back(std::move(Read));
      RowCount = Form.ActResultFullDataSet.DataSet.RecordCount();
      if (ExplainPlans)
        PrintPlans(Conn, Name, "the analysis", Form.ActResultFullDataSet);
    }
    const company_db::EngineAloneTimes::Measure Engine = Alone.Run(Reads);
    const company_db::DriverAloneTimes::Measure Fastest =
        Driver.Run(Reads, Name + " analysis", true);
    PairedTimes Pairs;
    for (int Pair = 0; Pair < kPairs; ++Pair) {
      std::pair<double, double> Window;
      {
        TQuizaSelectDataForm Form;
        Window = OpenAnalysis(Pair + 2, Form);
      }
      platform::GiveBackFreedMemory();
      const double DriverBefore = WorkSeconds();
      const double DriverMs = Driver.RunFastest(Reads);
      Pairs.Add(Window.first, DriverMs, Window.second, WorkSeconds() - DriverBefore);
    }
    PrintBesideEngine(Name, "analysis of 5,000 employees", Pairs, Engine, Fastest, RowCount);
  }
  PrintPeakMemory(Name, "the analysis");
  FreeQuizaActResultDataModule();
  if (ResultsAlone) {
    ActiveTests.clear();
    FreeQuizaMainDataModule();
    return;
  }
  company_db::PrintResultsReportTimes(Name);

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
    for (int P = 0; P < std::min(2000, Size.Employees); ++P)
      Pairs.emplace_back(company_db::TestId(7), company_db::PersonId(P));
    Start = Clock::now();
    QueuePlanMails(PlanId, Pairs);
    Print(Name, "all-staff plan notices (12,000 pairs)", MillisecondsSince(Start));
    // A plan's start moved: its notices queued again in one step, every employee at five tests.
    Pairs.clear();
    for (int T = 0; T < 5; ++T)
      for (int P = 0; P < Size.Employees; ++P)
        Pairs.emplace_back(company_db::TestId(T), company_db::PersonId(P));
    WriteWaitProbe Probe(Db.dataSource());
    Start = Clock::now();
    QueuePlanMails(PlanId, Pairs);
    const double Queued = MillisecondsSince(Start);
    const double Longest = Probe.Stop();
    PrintWriteWait(Name, "a plan's notices queued (" + std::to_string(Pairs.size()) + ")", Queued,
                   Probe, Longest);
  }
  // A plan deleted with its members and tests, through the plans' data module as the window
  // deletes it: the first plan of the list.
  try {
    TQuizaPlanDataModule Plans;
    Plans.OpenPlanGrid();
    Plans.PlanGridDataSet.First();
    platform::db::Query Count(Conn, "select count(*) from QZ_PlanPerson where Plan_Id = ?");
    Count.SetParams({Plans.PlanGridDataSet.Get("PLAN_ID")});
    platform::db::Dataset Counted = Count.Open();
    Counted.First();
    const std::string Members = std::to_string(Counted.Get(std::size_t{0}).AsInteger());
    WriteWaitProbe Probe(Db.dataSource());
    Start = Clock::now();
    Plans.DeletePlan();
    const double Deleted = MillisecondsSince(Start);
    const double Longest = Probe.Stop();
    PrintWriteWait(Name, "a plan deleted with its " + Members + " members", Deleted, Probe,
                   Longest);
  } catch (const std::exception& Error) {
    std::printf("%s a plan deleted: failed: %s\n", Name.c_str(), Error.what());
  }
  // 6,000 employees moved into a plan through the plans' data module, as the plan editor saves
  // its members: the plan's members replaced as a whole, in one transaction.
  try {
    TQuizaPlanDataModule Plans;
    Plans.OpenPlanGrid();
    Plans.PlanGridDataSet.First();
    const int Moved = std::min(6000, Size.Employees);
    platform::db::Query Staff(
        Conn, "select * from QZ_Person order by Person_Id limit " + std::to_string(Moved));
    platform::db::Dataset Chosen = Staff.Open();
    WriteWaitProbe Probe(Db.dataSource());
    Start = Clock::now();
    Plans.ReplacePlanPersons(&Chosen);
    const double Took = MillisecondsSince(Start);
    const double Longest = Probe.Stop();
    PrintWriteWait(Name, std::to_string(Moved) + " employees moved into a plan", Took, Probe,
                   Longest);
  } catch (const std::exception& Error) {
    std::printf("%s employees moved into a plan: failed: %s\n", Name.c_str(), Error.what());
  }
  // The mail run marking the waiting letters sent, one statement a letter as the send dialog
  // marks each after its letter went (here without the mail server's time between them).
  {
    const bool OwnModule = QuizaMailDataModule == nullptr;
    if (OwnModule) {
      QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
    }
    {
      TQuizaMailSendForm Form(nullptr);
      QuizaMailMessageHeaderArrayClass Letters;
      Form.LoadLetterList(Letters);
      const std::size_t Marked = std::min<std::size_t>(Letters.size(), 10000);
      WriteWaitProbe Probe(Db.dataSource());
      Start = Clock::now();
      for (std::size_t I = 0; I < Marked; ++I) {
        Form.MarkLetter(*Letters[I], 1);
      }
      const double Took = MillisecondsSince(Start);
      const double Longest = Probe.Stop();
      PrintWriteWait(Name, "the mail run marking " + std::to_string(Marked) + " letters", Took,
                     Probe, Longest);
    }
    if (OwnModule) {
      delete QuizaMailDataModule;
      QuizaMailDataModule = nullptr;
    }
  }
  ActiveTests.clear();
  MeasureRestore(Engine, Name, Db.dataSource());
  FreeBaseAdminDataModule();
  FreeQuizaMainDataModule();
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<quiza_test::DbEngine> Engines;
  double Scale = 1;
  bool ChartAlone = false;
  for (int I = 1; I < argc; ++I) {
    if (std::strncmp(argv[I], "--scale=", 8) == 0) {
      Scale = std::atof(argv[I] + 8);
      if (!(Scale > 0 && Scale <= 1)) {
        std::fprintf(stderr, "bench_company: the scale lies in (0, 1]\n");
        return 2;
      }
    } else if (std::strcmp(argv[I], "--explain") == 0) {
      ExplainPlans = true;
    } else if (std::strcmp(argv[I], "restore") == 0) {
      RestoreAlone = true;
    } else if (std::strcmp(argv[I], "results") == 0) {
      ResultsAlone = true;
    } else if (std::strcmp(argv[I], "chart") == 0) {
      ChartAlone = true;
    } else if (std::strcmp(argv[I], "sqlite") == 0) {
      Engines.push_back(quiza_test::DbEngine::SQLite);
    } else if (std::strcmp(argv[I], "postgresql") == 0) {
      Engines.push_back(quiza_test::DbEngine::PostgreSQL);
    } else {
      std::fprintf(
          stderr,
          "usage: bench_company [sqlite|postgresql] [restore|results] [--scale=F] [--explain] | "
          "chart\n");
      return 2;
    }
  }
  if (Engines.empty())
    Engines = {quiza_test::DbEngine::SQLite, quiza_test::DbEngine::PostgreSQL};
  const company_db::CompanySize Size = ScaledSize(Scale);
  std::printf("bench_company (%s build): %d employees, %d acts, %d plans, %d letters\n",
              QUIZA_BUILD_TYPE, Size.Employees, Size.Acts, Size.Plans, Size.QueuedLetters);
  int Argc = 1;
  TQuizaApplication App(Argc, argv);
  if (!ResultsAlone)
    company_db::PrintResultsChartTimes();
  if (ChartAlone)
    return 0;
  try {
    if (!RestoreAlone && !ResultsAlone)
      company_db::PrintReportPagePeak();
    for (const quiza_test::DbEngine Engine : Engines)
      RunEngine(Engine, Size);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "bench_company: %s\n", Error.what());
    return 1;
  }
  return 0;
}
