#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RowFetch.h"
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
  const std::vector<std::vector<Value>> narrow = [&] {
    std::vector<std::vector<Value>> narrow;
    for (const auto& row : rows)
      narrow.push_back({row[0], row[1]});
    return narrow;
  }();
  ExpectRows(Query(*c_, "select K, N from T_Texts order by K").Open(), narrow);
  // A statement kept prepared reads whole each time it runs, also after a read of it started
  // over.
  Query kept(*c_, "select K, N from T_Texts order by K");
  kept.SetKeepPrepared(true);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("kept statement, run " + std::to_string(run));
    ExpectRows(kept.Open(), narrow);
  }
}

// The blocks of a fetch start small and grow while full ones come: results that end just before,
// at and after each block's end (narrow rows, and rows too wide for the largest block) come
// whole and in order.
TEST_P(DbRowFetch, ResultsEndingAroundEachBlockComeWhole) {
  c_->ExecuteDirect(
      "create table T_Blocks (K integer not null, N varchar(20), W varchar(1000), "
      "X varchar(1000), D timestamp)");
  constexpr int kRows = 700;
  std::vector<std::vector<Value>> rows;
  Query insert(*c_, "insert into T_Blocks (K, N, W, X, D) values (?, ?, ?, ?, ?)");
  c_->BeginTransaction();
  for (int k = 0; k < kRows; ++k) {
    std::vector<Value> row{k, k % 11 == 5 ? Value() : Value("№" + std::to_string(k)),
                           Value("ш" + std::to_string(k)), Value("x"),
                           Value(DateTime{2026, 1 + k % 12, 1 + k % 28, 9, k % 60, 0})};
    insert.SetParams(row);
    insert.Execute();
    rows.push_back(std::move(row));
  }
  c_->Commit();
  // The ends of the blocks of narrow rows: the first block, then each kBlockGrowth times as
  // large up to kMaxBlockRows.
  std::vector<std::size_t> ends;
  std::size_t end = 0;
  for (std::size_t block = odbc::kFirstBlockRows; end < kRows;
       block = std::min(block * odbc::kBlockGrowth, odbc::kMaxBlockRows)) {
    end += block;
    ends.push_back(end);
  }
  ASSERT_GE(ends.size(), 4u);
  std::vector<std::size_t> counts{0, 1, kRows};
  for (const std::size_t e : ends)
    for (const std::size_t count : {e - 1, e, e + 1})
      if (count <= kRows)
        counts.push_back(count);
  for (const bool wide : {false, true})
    for (const std::size_t count : counts) {
      Query select(*c_, std::string("select K, N, ") + (wide ? "W, X, " : "") +
                            "D from T_Blocks where K < ? order by K");
      select.SetParam(0, static_cast<long long>(count));
      std::vector<std::vector<Value>> expected;
      for (std::size_t k = 0; k < count; ++k) {
        const std::vector<Value>& row = rows[k];
        expected.push_back(wide ? row : std::vector<Value>{row[0], row[1], row[4]});
      }
      SCOPED_TRACE((wide ? "wide rows: " : "narrow rows: ") + std::to_string(count));
      ExpectRows(select.Open(), expected);
    }
}

// A read's last step for each row: every row passes through it once and in order, also the many
// full blocks finished beside the fetch, and the dataset holds what it made of them; its failure
// is the read's, and the connection stays usable.
TEST_P(DbRowFetch, AHookFinishesEveryRowInOrderAndItsFailurePasses) {
  c_->ExecuteDirect("create table T_Hook (K integer not null, N varchar(20))");
  constexpr int kRows = 5000;
  Query insert(*c_, "insert into T_Hook (K, N) values (?, ?)");
  c_->BeginTransaction();
  for (int k = 0; k < kRows; ++k) {
    insert.SetParams({k, "n" + std::to_string(k)});
    insert.Execute();
  }
  c_->Commit();
  const std::vector<FieldDef> fields = {
      {"K", FieldType::Integer}, {"N", FieldType::Text}, {"M", FieldType::Text}};
  // Also a read that ends where the dataset's first page does.
  for (const int count : {3, static_cast<int>(Dataset::kPageRows), kRows}) {
    std::vector<long long> seen;
    Query select(*c_, "select K, N from T_Hook where K < ? order by K");
    select.SetParam(0, count);
    const Dataset rows = select.Open(fields, [&seen](std::span<Value> row) {
      seen.push_back(row[0].AsInteger());
      row[2] = row[1].AsString() + "!";
    });
    ASSERT_EQ(rows.RecordCount(), static_cast<std::size_t>(count));
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      ASSERT_EQ(seen[k], k);
      ASSERT_EQ(rows.ValueAt(k, 2).AsString(), "n" + std::to_string(k) + "!");
    }
  }
  for (const int failAt : {1, kRows - 10}) {
    Query select(*c_, "select K, N from T_Hook order by K");
    EXPECT_THROW(select.Open(fields,
                             [failAt](std::span<Value> row) {
                               if (row[0].AsInteger() == failAt)
                                 throw DbError("stopped at " + std::to_string(failAt));
                             }),
                 DbError);
  }
  EXPECT_EQ(Query(*c_, "select count(*) as C from T_Hook").Open().Get(std::size_t{0}).AsInteger(),
            kRows);
}

// Integers come whole to both ends of their range, bound or read after a text without a width;
// a text that SQLite keeps in an integer column (another program put it there) comes as that text,
// never as NULL or as the number it starts with.
TEST_P(DbRowFetch, IntegerColumnsGiveTheirNumbersOrTheTextStoredInThem) {
  const bool sqlite = GetParam() == DbEngine::SQLite;
  c_->ExecuteDirect("create table T_Ints (K integer not null, I bigint, M text, J bigint)");
  std::vector<Value> values = {0LL, -1LL, 9223372036854775807LL, -9223372036854775807LL - 1,
                               Value()};
  if (sqlite) {
    values.insert(values.end(), {"abc", "12abc", "0x1F", "", "1.5", Value("+7"),
                                 "текст длиннее буфера числа, из другой системы"});
  }
  Query insert(*c_, "insert into T_Ints (K, I, M, J) values (?, ?, ?, ?)");
  std::vector<std::vector<Value>> rows;
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::vector<Value> row{static_cast<long long>(k), values[k], Repeat("m", 3000), values[k]};
    insert.SetParams(row);
    insert.Execute();
    // SQLite reads back a real number as its shortest text; "+7" becomes the integer 7.
    if (sqlite && values[k] == Value("+7"))
      row[1] = row[3] = 7LL;
    rows.push_back(std::move(row));
  }
  const Dataset ds = Query(*c_, "select K, I, M, J from T_Ints order by K").Open();
  ExpectRows(ds, rows);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(ds.ValueAt(k, 1).IsInteger(), rows[k][1].IsInteger()) << k;
    EXPECT_EQ(ds.ValueAt(k, 3).IsInteger(), rows[k][3].IsInteger()) << k;
  }
}

// A text of any length in an integer column comes in the same run of the statement as the rest
// (the rows are handed over once each), and a name whose bytes are no UTF-8 shows each bad byte as
// "?" whichever way its column is read and whatever the other rows hold. PostgreSQL's integer
// columns hold numbers only: there the texts come from a register whose column is text.
TEST_P(DbRowFetch, ALongTextInAnIntegerColumnComesInTheSameRunAndBadBytesShowAsQuestionMarks) {
  const bool sqlite = GetParam() == DbEngine::SQLite;
  const std::string longText = Repeat("длинный", 5) + "12345";  // 40 characters
  const std::string badName = "\xC0\xFF\xEE\x41";
  c_->ExecuteDirect(std::string("create table T_Mixed (K integer not null, N varchar(30), I ") +
                    (sqlite ? "integer" : "bigint") + ", R " + (sqlite ? "integer" : "text") +
                    ", M text)");
  const std::vector<Value> numbers = {5LL, 9LL, 10LL, 9200000000000000000LL, Value()};
  const std::vector<Value> texts = {"nan", "abc", "1a", "NaN", Value(longText)};
  constexpr int kRows = 700;
  Query insert(*c_, "insert into T_Mixed (K, N, I, R, M) values (?, ?, ?, ?, ?)");
  c_->BeginTransaction();
  std::vector<std::vector<Value>> rows;
  for (int k = 0; k < kRows; ++k) {
    // The long text first in the middle of a block, then near the end.
    const bool isLong = k == 333 || k == kRows - 2;
    const Value number = numbers[k % numbers.size()];
    const Value stored = isLong ? Value(longText) : k % 2 ? texts[k % texts.size()] : number;
    const bool bad = sqlite && k % 50 == 7;
    std::vector<Value> row{k, bad ? Value(badName) : Value("Иванов " + std::to_string(k)),
                           sqlite ? stored : number, sqlite ? stored : Value(stored.AsString()),
                           bad ? Value(badName) : Value("m")};
    if (!sqlite && stored.IsNull())
      row[3] = Value();
    insert.SetParams(row);
    insert.Execute();
    if (bad)
      row[1] = row[4] = Value("???A");
    rows.push_back(std::move(row));
  }
  c_->Commit();
  const std::vector<FieldDef> fields = {{"K", FieldType::Integer},
                                        {"N", FieldType::Text},
                                        {"I", FieldType::Integer},
                                        {"R", sqlite ? FieldType::Integer : FieldType::Text},
                                        {"M", FieldType::Text}};
  std::size_t handed = 0;
  const Dataset ds = Query(*c_, "select K, N, I, R, M from T_Mixed order by K")
                         .Open(fields, [&handed](std::span<Value>) { ++handed; });
  EXPECT_EQ(handed, static_cast<std::size_t>(kRows)) << "the statement ran more than once";
  ExpectRows(ds, rows);
  for (int k = 0; k < kRows; ++k) {
    SCOPED_TRACE(k);
    const Value& stored = ds.ValueAt(static_cast<std::size_t>(k), 3);
    if (sqlite) {
      ASSERT_EQ(stored.IsInteger(), !stored.IsNull() && k % 2 == 0 && k != 333 && k != kRows - 2);
    }
    ASSERT_EQ(ds.ValueAt(static_cast<std::size_t>(k), 2).IsInteger(),
              !ds.ValueAt(static_cast<std::size_t>(k), 2).IsNull() &&
                  (!sqlite || rows[k][2].IsInteger()));
  }
  if (!sqlite)
    return;
  // The bad name alone, beside a long text, and in a column read with SQLGetData: the same text.
  for (const char* sql : {"select N, M from T_Mixed where K = 7",
                          "select N, M, R from T_Mixed where K in (7, 333) order by K",
                          "select M, N from T_Mixed where K = 57"}) {
    SCOPED_TRACE(sql);
    const Dataset one = Query(*c_, sql).Open();
    EXPECT_EQ(one.ValueAt(0, 0).AsString(), "???A");
    EXPECT_EQ(one.ValueAt(0, 1).AsString(), "???A");
  }
}

// Texts of lengths about each edge of a piece that SQLGetData hands over (4,095 bytes or UTF-16
// units and twice that), their characters of one, two and four bytes (two units) standing across
// the edge, each followed by a NULL and a short text read with the same kept buffers: each comes
// whole, and the NULL and the short text are not what the long one left behind.
TEST_P(DbRowFetch, TextsAboutEachEdgeOfAPieceComeWholeAndLeaveNothingBehind) {
  c_->ExecuteDirect("create table T_Edges (K integer not null, M text)");
  std::vector<std::vector<Value>> rows;
  Query insert(*c_, "insert into T_Edges (K, M) values (?, ?)");
  c_->BeginTransaction();
  int k = 0;
  for (const std::string& character : {std::string("x"), std::string("щ"), std::string("😀")}) {
    for (const int edge : {4095, 8190}) {
      for (int past = -3; past <= 3; ++past) {
        // The ASCII filler puts the character across the edge in bytes and in units both.
        const int filler = std::max(0, edge + past - 1);
        const std::string text = std::string(static_cast<std::size_t>(filler), 'a') + character +
                                 Repeat(character, 2) + "z";
        for (const Value& value : {Value(text), Value(), Value("s")}) {
          std::vector<Value> row{k++, value};
          insert.SetParams(row);
          insert.Execute();
          rows.push_back(std::move(row));
        }
      }
    }
  }
  c_->Commit();
  ExpectRows(Query(*c_, "select K, M from T_Edges order by K").Open(), rows);
  ExpectRows(Query(*c_, "select K, M from T_Edges order by K desc").Open(),
             std::vector<std::vector<Value>>(rows.rbegin(), rows.rend()));
}

INSTANTIATE_TEST_SUITE_P(Db, DbRowFetch, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
