#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;

namespace {

class DbLargeReadMemory : public quiza_test::ConnectedDatabaseTest {};

// The process's resident memory in megabytes.
double ResidentMegabytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmRSS:", 0) == 0)
      return std::stod(Line.substr(6)) / 1024;
  ADD_FAILURE() << "no VmRSS in /proc/self/status";
  return 0;
}

}  // namespace

// A read of 350,000 rows (an employee's name, a department, a number and a date-time each, as
// the results window reads them) takes hundreds of megabytes; once the dataset is released the
// process is back within 50 MB of where it started.
TEST_P(DbLargeReadMemory, AReleasedLargeReadGivesItsMemoryBack) {
  constexpr int kRows = 350000;
  c_->ExecuteDirect(
      "create table T_Large (K integer not null, Name varchar(60), Dept varchar(60), V double "
      "precision, D timestamp)");
  const std::string Rows =
      GetParam() == quiza_test::DbEngine::SQLite
          ? "with recursive C(K) as (select 1 union all select K + 1 from C where K < " +
                std::to_string(kRows) + ") select K from C"
          : "select generate_series(1, " + std::to_string(kRows) + ") as K";
  Query Fill(*c_,
             "insert into T_Large (K, Name, Dept, V, D) select K, ? || K, ? || (K % 40), K * 0.5, "
             "'2026-01-02 03:04:05' from (" +
                 Rows + ") R");
  Fill.SetParams({"Сотрудник отдела кадров № ", "Отдел охраны труда "});
  Fill.Execute();
  // A first read of a few rows: the connection's and the driver's own memory is laid out.
  Query(*c_, "select * from T_Large where K < 10").Open();

  const double Start = ResidentMegabytes();
  std::optional<Dataset> Read = Query(*c_, "select K, Name, Dept, V, D from T_Large").Open();
  ASSERT_EQ(Read->RecordCount(), static_cast<std::size_t>(kRows));
  Read->Last();
  EXPECT_EQ(Read->AsString("Name"), "Сотрудник отдела кадров № " + std::to_string(kRows));
  const double Peak = ResidentMegabytes();
  Read.reset();
  const double After = ResidentMegabytes();
  EXPECT_LE(After, Start + 50) << "start " << Start << " MB, with the rows " << Peak << " MB";
}

// On SQLite: under the address sanitizer's own heap, psqlODBC's pieces of a PostgreSQL result are
// given back less evenly than the rows this test is about.
INSTANTIATE_TEST_SUITE_P(Db, DbLargeReadMemory, ::testing::Values(quiza_test::DbEngine::SQLite),
                         quiza_test::DbEngineParamName());
