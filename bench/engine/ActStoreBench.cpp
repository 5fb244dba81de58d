// Stores a few thousand scored runs through ProcessTestResult on SQLite and prints acts per
// second beside the ceiling: plain inserts of the same rows, one transaction per act, with the
// act numbers known beforehand (no reading, no scoring, no act document).
//
//   bench_engine [acts] [database-template]
//
// The template defaults to the empty database file the build makes; the data source is written
// to an ini file of the bench's own, so the machine's data sources are neither read nor changed.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <odbcinst.h>

#include "core/QuizaTestLibrary.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestResult.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/xml/XmlDocument.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// An "Exam" test of ten questions of four answers each over three scales.
std::string MakeTest() {
  // Each of the three scales has steps at 0, 10 and 20. Answer a of question s adds a points to
  // scale 1 + (s + a) % 3, so answer 1 of question 1 adds 1 to scale 3 and answer 2 adds 2 to
  // scale 1.
  std::string xml =
      "<Test TestId=\"BENCH\" TestContentVer=\"V1\" TestDesc=\"Bench\" TestModel=\"Exam\"><Result>";
  for (int r = 1; r <= 3; ++r) {
    xml += "<Rating RatingId=\"" + std::to_string(r) +
           "\"><RatingStep Value=\"0\"/>"
           "<RatingStep Value=\"10\"/><RatingStep Value=\"20\"/></Rating>";
  }
  xml += "</Result><Steps TimeLimit=\"600\">";
  for (int s = 1; s <= 10; ++s) {
    xml += "<Step StepId=\"" + std::to_string(s) + "\"><Choices>";
    for (int a = 1; a <= 4; ++a) {
      xml += "<Answer AnswerId=\"" + std::to_string(a) + "\"><AnswerOn><Calc RatingId=\"" +
             std::to_string(1 + (s + a) % 3) + "\" Value=\"" + std::to_string(a) +
             "\"/></AnswerOn></Answer>";
    }
    xml += "</Choices></Step>";
  }
  return xml + "</Steps></Test>";
}

// Run n lasts 100 + n % 50 seconds and picks answer 1 + (n + s) % 4 on question s, which takes s
// seconds; run 0 picks answer 2 on question 1, and the answers repeat every four runs.
std::string MakeRun(int n) {
  std::string xml = "<TestResult TestId=\"BENCH\" TestContentVer=\"V1\" Duration=\"" +
                    std::to_string(100 + n % 50) + "\"><StepsResults>";
  for (int s = 1; s <= 10; ++s) {
    xml += "<StepResult StepId=\"" + std::to_string(s) + "\" Duration=\"" + std::to_string(s) +
           "\"><StepResultAnswer AnswerId=\"" + std::to_string(1 + (n + s) % 4) +
           "\"/></StepResult>";
  }
  return xml + "</StepsResults></TestResult>";
}

// Acts share 200 employees in turn, so acts 5 and 205 both go to B0000005; the 16-byte buffer
// holds the letter, seven digits and the terminator.
std::string PersonOf(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "B%07d", n % 200);
  return id;
}

// Writes each key into the file that ODBCINI names, so main must set that variable first; one
// failed write throws and ends the bench through main's catch.
void AddDataSource(const std::string& name, const std::string& file) {
  SQLSetConfigMode(ODBC_USER_DSN);
  const std::pair<const char*, std::string> keys[] = {
      {"Driver", "SQLite3"},  {"Database", file}, {"Timeout", "10000"},    {"NoCreat", "1"},
      {"JournalMode", "WAL"}, {"FKSupport", "1"}, {"SyncPragma", "NORMAL"}};
  for (const auto& [key, value] : keys) {
    if (!SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), "odbc.ini")) {
      throw std::runtime_error("cannot write the data source " + name);
    }
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // A count that is not a number reads as 0 and, like a negative one, ends at the usage line.
  const int acts = argc > 1 ? std::atoi(argv[1]) : 3000;
  const std::string templ =
      argc > 2 ? argv[2] : std::string(QUIZA_WORKDIR) + "/update/base/base.db";
  if (acts <= 0 || !fs::exists(templ)) {
    std::fprintf(stderr, "usage: bench_engine [acts] [database-template]\n");
    return 2;
  }
  // mkdtemp replaces the six X's in place, which the string's writable buffer allows.
  std::string dir = (fs::temp_directory_path() / "quiza-bench-engine-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  int rc = 0;
  try {
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    // Two copies of the same template, so the engine run and the plain inserts each start from the
    // same empty database.
    fs::copy_file(templ, dir + "/engine.db");
    fs::copy_file(templ, dir + "/plain.db");
    AddDataSource("BENCH_ENGINE", dir + "/engine.db");
    AddDataSource("BENCH_PLAIN", dir + "/plain.db");

    QuizaListEntryClass entry;
    entry.TestHeader.TestId = "BENCH";
    entry.TestHeader.TestContentVer = "V1";
    entry.TestHeader.Ratings = {{"1", "", 0, 40}, {"2", "", 0, 40}, {"3", "", 0, 40}};
    // The active tests hold only this entry, with the test id, the version and the three scale ids
    // that the test document uses.
    ActiveTests = {entry};

    const platform::XmlDocument test = platform::XmlDocument::ParseText(MakeTest());
    std::vector<platform::XmlDocument> runs;
    // Every run is parsed before the timing starts, so the engine figure covers ProcessTestResult
    // alone.
    for (int n = 0; n < acts; ++n) {
      runs.push_back(platform::XmlDocument::ParseText(MakeRun(n)));
    }

    // Through the engine.
    platform::db::Connection engine;
    engine.Open({"BENCH_ENGINE", "", ""});
    TQuizaServDataModule module(engine);
    // The engine reaches the module through this global, which is cleared once the timed loop
    // ends.
    QuizaServDataModule = &module;
    auto start = Clock::now();
    for (int n = 0; n < acts; ++n) {
      platform::XmlDocument out;
      if (!ProcessTestResult(out, runs[n], test, PersonOf(n), "BENCH", "V1", true)) {
        throw std::runtime_error("act " + std::to_string(n) + " was not stored");
      }
    }
    const double engineSeconds = Seconds(Clock::now() - start);
    QuizaServDataModule = nullptr;

    // The same rows, read back per act, then written with plain inserts.
    struct Act {
      std::vector<platform::db::Value> head;
      std::vector<std::vector<platform::db::Value>> results, steps, answers;
    };
    std::vector<Act> rows;
    {
      using platform::db::Query;
      // Reading the acts back in Act_DateTime order lets the plain inserts replay them in date
      // order.
      auto heads = Query(engine, "select * from QZ_Act order by Act_DateTime").Open();
      Query results(engine, "select * from QZ_ActResult where Person_Id = ? and Act_Id = ?");
      Query steps(engine, "select * from QZ_ActStep where Person_Id = ? and Act_Id = ?");
      Query answers(engine, "select * from QZ_ActStepAnswer where Person_Id = ? and Act_Id = ?");
      // Copies every field of every row in the dataset's field order. The plain inserts below bind
      // these values by position, so select * must give a table's columns in the order its insert
      // expects.
      auto all = [](platform::db::Dataset d) {
        std::vector<std::vector<platform::db::Value>> list;
        for (d.First(); !d.Eof(); d.Next()) {
          std::vector<platform::db::Value> row;
          for (std::size_t f = 0; f < d.FieldCount(); ++f)
            row.push_back(d.Get(f));
          list.push_back(std::move(row));
        }
        return list;
      };
      for (heads.First(); !heads.Eof(); heads.Next()) {
        Act act;
        for (std::size_t f = 0; f < heads.FieldCount(); ++f)
          act.head.push_back(heads.Get(f));
        const auto person = heads.Get("Person_Id");
        const auto actId = heads.Get("Act_Id");
        results.SetParams({person, actId});
        steps.SetParams({person, actId});
        answers.SetParams({person, actId});
        act.results = all(results.Open());
        act.steps = all(steps.Open());
        act.answers = all(answers.Open());
        rows.push_back(std::move(act));
      }
    }
    engine.Close();

    platform::db::Connection plain;
    plain.Open({"BENCH_PLAIN", "", ""});
    platform::db::Query head(plain, "insert into QZ_Act values (?, ?, ?, ?, ?, ?)");
    platform::db::Query result(plain, "insert into QZ_ActResult values (?, ?, ?, ?, ?, ?, ?)");
    platform::db::Query step(plain, "insert into QZ_ActStep values (?, ?, ?, ?, ?)");
    platform::db::Query answer(plain, "insert into QZ_ActStepAnswer values (?, ?, ?, ?, ?)");
    // The plain timing starts only after the read-back, so neither figure includes it.
    start = Clock::now();
    for (const Act& act : rows) {
      // One transaction per act, committed before the next act begins, with the head row first and
      // then its results, steps and answers.
      plain.BeginTransaction();
      head.SetParams(act.head);
      head.Execute();
      for (const auto& r : act.results) {
        result.SetParams(r);
        result.Execute();
      }
      for (const auto& r : act.steps) {
        step.SetParams(r);
        step.Execute();
      }
      for (const auto& r : act.answers) {
        answer.SetParams(r);
        answer.Execute();
      }
      plain.Commit();
    }
    const double plainSeconds = Seconds(Clock::now() - start);

    std::printf("build: %s\n", QUIZA_BUILD_TYPE);
    std::printf("acts stored: %d (200 employees, 10 questions, 3 scales)\n", acts);
    // For example, 3,000 acts in 6 s print 500.0 acts/s and 2.000 ms per act.
    std::printf("ProcessTestResult with store: %10.1f acts/s (%.3f ms per act)\n",
                acts / engineSeconds, 1000.0 * engineSeconds / acts);
    std::printf("plain inserts, same rows:     %10.1f acts/s (ceiling)\n",
                rows.size() / plainSeconds);
    // The engine's rate over the ceiling's rate: 500 acts/s against 2,000 gives 0.25, and the
    // closer the figure is to 1, the less the engine adds over bare inserts.
    std::printf("engine / ceiling:             %10.2f\n",
                (acts / engineSeconds) / (rows.size() / plainSeconds));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_engine: %s\n", e.what());
    rc = 1;
  }
  // The error_code overload does not throw, and the folder is removed whether the bench succeeded
  // or failed.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
