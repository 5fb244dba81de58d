#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DbRowFetch : public quiza_test::ConnectedDatabaseTest {};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

// Rows many fetches long, every value read back as written.
void ExpectRows(const Dataset& ds, const std::vector<std::vector<Value>>& rows) {
  ASSERT_EQ(ds.RecordCount(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t f = 0; f < rows[r].size(); ++f)
      ASSERT_EQ(ds.ValueAt(r, f), rows[r][f]) << "row " << r << ", field " << f;
}

}  // namespace

// A large result crosses NULLs of every type, notes at their full width in characters outside the
// basic plane (two UTF-16 units each) and Cyrillic text, over several blocks of rows.
TEST_P(DbRowFetch, ManyRowsKeepNullsWideCharactersAndFullWidthTexts) {
  c_->ExecuteDirect(
      "create table T_Rows (K integer not null, N varchar(10), L varchar(1024), V double "
      "precision, D timestamp)");
  const std::string fullWidth = Repeat("𝄞", 1024);
  std::vector<std::vector<Value>> rows;
  Query insert(*c_, "insert into T_Rows (K, N, L, V, D) values (?, ?, ?, ?, ?)");
  c_->BeginTransaction();
  for (int k = 0; k < 700; ++k) {
    std::vector<Value> row{
        k, k % 7 == 3 ? Value() : Value("Ёж №" + std::to_string(k)),
        k % 5 == 0   ? Value(fullWidth)
        : k % 5 == 1 ? Value()
                     : Value("ä"),
        k % 3 == 0 ? Value() : Value(k + 0.25),
        k % 4 == 2 ? Value() : Value(DateTime{2026, 1 + k % 12, 1, 8, k % 60, 5})};
    insert.SetParams(row);
    insert.Execute();
    rows.push_back(std::move(row));
  }
  c_->Commit();
  ExpectRows(Query(*c_, "select K, N, L, V, D from T_Rows order by K").Open(), rows);
}

// A text longer than its column's declared width (SQLite keeps it whole) and texts without a width,
// longer than one piece read, come whole.
TEST_P(DbRowFetch, TextsBeyondOrWithoutADeclaredWidthComeWhole) {
  const bool sqlite = GetParam() == DbEngine::SQLite;
  // PostgreSQL holds a column to its width: there the column is as wide as its longest text.
  c_->ExecuteDirect(std::string("create table T_Texts (K integer not null, N varchar(") +
                    (sqlite ? "10" : "40") + "), M text)");
  const std::string unbounded = Repeat("Щ", 5000);
  std::vector<std::vector<Value>> rows;
  Query insert(*c_, "insert into T_Texts (K, N, M) values (?, ?, ?)");
  c_->BeginTransaction();
  for (int k = 0; k < 500; ++k) {
    std::vector<Value> row{k, k == 300 ? Value(Repeat("я", 40)) : Value("n" + std::to_string(k)),
                           k % 9 == 0   ? Value(unbounded)
                           : k % 9 == 1 ? Value()
                                        : Value("m")};
    insert.SetParams(row);
    insert.Execute();
    rows.push_back(std::move(row));
  }
  c_->Commit();
  ExpectRows(Query(*c_, "select K, N, M from T_Texts order by K").Open(), rows);
  ExpectRows(Query(*c_, "select K, N from T_Texts order by K").Open(), [&] {
    std::vector<std::vector<Value>> narrow;
    for (const auto& row : rows)
      narrow.push_back({row[0], row[1]});
    return narrow;
  }());
}

INSTANTIATE_TEST_SUITE_P(Db, DbRowFetch, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
