/*
 * Tests, run once for each database engine, of Query and Dataset on the connected fixture's
 * connection `c_`. Parameters are bound by name, by position and as whole lists. The tests check
 * that text, integers, reals, date-times and NULLs come back as written. They also check Execute's
 * row counts, DbError on failures, the fields of empty results, statements whose reads do work,
 * and statements kept prepared and run again with changing kinds of values.
 */
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

// Adds nothing to the fixture; it gives the suite a name so that it can be instantiated below for
// each engine.
class DbQuery : public quiza_test::ConnectedDatabaseTest {};

}  // namespace

TEST_P(DbQuery, ValuesRoundTripInTheStoredForm) {
  struct Row {
    std::string id;
    Value name;
    Value grade;
    Value birth;
  };
  // 250 two-byte UTF-8 characters make 500 bytes, so a column that counted its width in bytes
  // would cut this text.
  std::string longText;  // the full width, counted in characters
  for (int i = 0; i < 250; ++i)
    longText += "Ж";
  // Q1's name holds quotes, a semicolon, a comment marker and text shaped like both kinds of
  // parameter marker; bound as a value, none of it may be read as SQL. Its date is a leap day at
  // the last even second.
  const Row rows[] = {
      {"Q1", "O'Brien \"Jr\" ; -- :Name ?", 3, DateTime{1980, 2, 29, 23, 59, 58}},
      {"Q2", "Иванов Иван Иванович ёЁ", Value(), Value()},
      {"Q3", "", 0, DateTime{2026, 1, 1, 0, 0, 0}},
      {"Q4", longText, -7, DateTime{1999, 12, 31, 12, 0, 0}},
  };
  Query insert(*c_,
               "insert into QZ_Person (Person_Id, Person_FullName, Person_Grade, Person_BDate, "
               "Person_Notes) values (:Id, :Name, :Grade, :BDate, :Notes)");
  for (const auto& r : rows) {
    insert.SetParam("Id", r.id);
    insert.SetParam("Name", r.name);
    insert.SetParam("Grade", r.grade);
    insert.SetParam("BDate", r.birth);
    // Notes is bound as NULL on every row, which the IsNull check below relies on.
    insert.SetParam("Notes", Value());
    // Execute returns the number of rows the statement affected.
    EXPECT_EQ(insert.Execute(), 1);
  }
  Query select(
      *c_,
      "select Person_Id, Person_FullName, Person_Grade, Person_BDate, Person_Notes, "
      "cast(Person_BDate as varchar(30)) as BDate_Text from QZ_Person where Person_Id = ?");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    // Positional parameters are indexed from 0, one for each "?".
    select.SetParam(0, r.id);
    Dataset ds = select.Open();
    ASSERT_EQ(ds.RecordCount(), 1u);
    // The three spellings of field names show that lookup by name ignores case.
    EXPECT_EQ(ds.Field("PERSON_FULLNAME").type, FieldType::Text);
    EXPECT_EQ(ds.Field("person_grade").type, FieldType::Integer);
    EXPECT_EQ(ds.Field("Person_BDate").type, FieldType::DateTime);
    EXPECT_EQ(ds.AsString("Person_FullName"), r.name.AsString());
    // Q3's empty name must come back as empty text, not NULL.
    EXPECT_FALSE(ds.IsNull("Person_FullName"));
    // Value equality also covers NULL: Q2's grade and birth are NULL on both sides.
    EXPECT_EQ(ds.Get("Person_Grade"), r.grade);
    EXPECT_EQ(ds.Get("Person_BDate"), r.birth);
    EXPECT_TRUE(ds.IsNull("Person_Notes"));
    // The database's own text form of the date must equal Value's text form.
    EXPECT_EQ(ds.Get("BDate_Text").AsString(), r.birth.AsString());
  }
  // A date-time parameter compares with the stored form.
  Query byDate(*c_, "select Person_Id from QZ_Person where Person_BDate = ?");
  // The match must be exact to the second, or no row is found.
  byDate.SetParam(0, DateTime{1980, 2, 29, 23, 59, 58});
  Dataset found = byDate.Open();
  ASSERT_EQ(found.RecordCount(), 1u);
  EXPECT_EQ(found.AsString("person_id"), "Q1");
}

TEST_P(DbQuery, FloatsAndNullsOfEveryType) {
  c_->ExecuteDirect("create table T_Float (K integer not null, V double precision, D timestamp)");
  Query insert(*c_, "insert into T_Float (K, V, D) values (?, ?, ?)");
  insert.SetParams({1, 0.1, Value()});
  insert.Execute();
  insert.SetParams({2, Value(), Value()});
  insert.Execute();
  Dataset ds = Query(*c_, "select K, V, D from T_Float order by K").Open();
  ASSERT_EQ(ds.RecordCount(), 2u);
  // EXPECT_DOUBLE_EQ allows a few units of rounding in 0.1.
  EXPECT_DOUBLE_EQ(ds.AsFloat("V"), 0.1);
  EXPECT_TRUE(ds.IsNull("D"));
  // The rows are ordered by K, so Next moves from K = 1 to K = 2.
  ds.Next();
  EXPECT_TRUE(ds.IsNull("V"));
}

TEST_P(DbQuery, RowCountsOfUpdatesAndDeletes) {
  Query insert(*c_, "insert into QZ_PDep (Person_Dep, PersonDep_Name) values (?, ?)");
  for (const char* d : {"D1", "D2", "D3"}) {
    insert.SetParams({d, "Отдел"});
    EXPECT_EQ(insert.Execute(), 1);
  }
  Query update(*c_, "update QZ_PDep set PersonDep_Name = :N where Person_Dep <> :D");
  update.SetParam("N", "Новое");
  update.SetParam("D", "D1");
  // "<> D1" matches D2 and D3, so 2 rows.
  EXPECT_EQ(update.Execute(), 2);
  Query none(*c_, "update QZ_PDep set PersonDep_Name = 'x' where Person_Dep = ?");
  none.SetParam(0, "nothing");
  // A statement that matches no row returns 0 and does not throw.
  EXPECT_EQ(none.Execute(), 0);
  Query del(*c_, "delete from QZ_PDep where Person_Dep in (?, ?)");
  del.SetParams({"D1", "D3"});
  // Deleting D1 and D3 leaves only D2, which carries the updated name.
  EXPECT_EQ(del.Execute(), 2);
  Dataset rest = Query(*c_, "select * from QZ_PDep").Open();
  ASSERT_EQ(rest.RecordCount(), 1u);
  EXPECT_EQ(rest.AsString("PersonDep_Name"), "Новое");
}

TEST_P(DbQuery, ErrorsCarryTheDriversRecords) {
  Query insert(*c_, "insert into QZ_PDep (Person_Dep) values (?)");
  insert.SetParam(0, "D");
  insert.Execute();
  try {
    // The same key a second time is a duplicate, and the DbError it throws carries at least one
    // driver record.
    insert.Execute();
    FAIL() << "a duplicate key was accepted";
  } catch (const DbError& e) {
    EXPECT_FALSE(e.records().empty());
  }
  EXPECT_THROW(Query(*c_, "select * from QZ_NoSuchTable").Open(), DbError);
  EXPECT_THROW(Query(*c_, "delete from QZ_PDep").Open(), DbError);  // no result set
  // A default-constructed Query has no connection or text, and Execute on it throws.
  Query unbound;
  EXPECT_THROW(unbound.Execute(), DbError);
}

TEST_P(DbQuery, EmptyResultKeepsItsFields) {
  // "1 = 0" yields no rows, but the field list is still filled.
  Dataset ds = Query(*c_, "select * from QZ_A_Ver where 1 = 0").Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.FindField("A_VER_SCHEMA").has_value());
}

// A statement that does its work as it returns rows (SQLite's PRAGMA optimize, PostgreSQL's
// set_config) does it when it is only run, its rows never read: also through a driver that steps
// its engine's statement only as far as it is fetched.
TEST_P(DbQuery, StatementsRunWithoutReadingTheirRowsDoTheirWork) {
  const bool sqlite = GetParam() == quiza_test::DbEngine::SQLite;
  // Each engine runs both ways in turn, each on its own table name, so the two checks do not see
  // each other's work.
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "ExecuteDirect" : "Query::Execute");
    const std::string name = direct ? "T_Direct" : "T_Query";
    std::string run;
    if (sqlite) {
      // The engine gathers statistics of a table that a query looked up by an index.
      c_->ExecuteDirect("create table " + name + " (K integer not null, N varchar(20))");
      c_->ExecuteDirect("create index " + name + "_N on " + name + " (N)");
      Query insert(*c_, "insert into " + name + " (K, N) values (?, ?)");
      for (int k = 0; k < 50; ++k) {
        insert.SetParams({k, "n" + std::to_string(k % 5)});
        insert.Execute();
      }
      Query(*c_, "select K from " + name + " where N = 'n1'").Open();
      run = "PRAGMA optimize";
    } else {
      run = "select set_config('application_name', '" + name + "', false)";
    }
    if (direct)
      c_->ExecuteDirect(run);
    else
      Query(*c_, run).Execute();
    // The work shows as rows in sqlite_stat1 for the table, or as application_name equal to the
    // table name.
    const Dataset done =
        Query(*c_, sqlite ? "select count(*) as C from sqlite_stat1 where tbl = '" + name + "'"
                          : "select case when current_setting('application_name') = '" + name +
                                "' then 1 else 0 end as C")
            .Open();
    EXPECT_GT(done.Get(std::size_t{0}).AsInteger(), 0);
  }
}

// A statement prepared once runs again with every kind of value in every place: NULL after a
// value, a value after NULL, a text longer than any bound before and then a shorter one, an
// integer, a real and a date-time where text was, and a multi-row insert whose rows differ in
// kind column by column; a named parameter set once keeps its value for the next run.
TEST_P(DbQuery, KeptStatementRunsAgainWithEveryKindInEveryPlace) {
  c_->ExecuteDirect(
      "create table T_Rebind (K integer not null, I bigint, R double precision, T varchar(3000), "
      "D timestamp)");
  std::string longText;
  // 1500 two-byte characters make 3000 bytes; row 6 adds "z", making 1501 characters.
  for (int i = 0; i < 1500; ++i)
    longText += "Ё";
  const DateTime date{2026, 2, 28, 23, 59, 58};
  // Across these rows, each column changes between a value and NULL and between long and short
  // text. Row 5 writes the int64 minimum as -max - 1, because 9223372036854775808 does not fit in
  // a long long literal.
  const std::vector<std::vector<Value>> rows = {
      {1, 7, 0.5, "abc", date},
      {2, Value(), Value(), Value(), Value()},
      {3, 9223372036854775807LL, -1e300, longText, DateTime{1900, 1, 1, 0, 0, 0}},
      {4, Value(), 2.25, "", Value()},
      {5, -9223372036854775807LL - 1, Value(), "x", date},
      {6, 0, 0.0, longText + "z", Value()},
      {7, Value(), Value(), "short", DateTime{2000, 12, 31, 12, 0, 0}},
  };
  Query insert(*c_, "insert into T_Rebind (K, I, R, T, D) values (?, ?, ?, ?, ?)");
  // The statement stays prepared between runs, so each Execute rebinds the same handle with the
  // new values.
  insert.SetKeepPrepared(true);
  for (const auto& row : rows) {
    insert.SetParams(row);
    EXPECT_EQ(insert.Execute(), 1);
  }
  // Many rows in one statement, the kinds of each column changing from row to row.
  const std::vector<std::vector<Value>> more = {
      {8, Value(), 1.5, longText, Value()},
      {9, 42, Value(), Value(), date},
      {10, Value(), Value(), "", Value()},
  };
  Query batch(*c_,
              "insert into T_Rebind (K, I, R, T, D) values (?, ?, ?, ?, ?), (?, ?, ?, ?, ?), "
              "(?, ?, ?, ?, ?)");
  batch.SetKeepPrepared(true);
  for (int run = 0; run < 2; ++run) {
    std::vector<Value> all;
    for (auto row : more) {
      // Run 0 inserts K = 8, 9, 10 and run 1 inserts K = 18, 19, 20, so the keys never collide.
      row[0] = Value(row[0].AsInteger() + run * 10);
      all.insert(all.end(), row.begin(), row.end());
    }
    batch.SetParams(all);
    EXPECT_EQ(batch.Execute(), 3);
  }
  // `:K` appears twice, and a single binding serves both places.
  Query named(*c_, "update T_Rebind set T = :T, I = :I where K = :K or K = :K + 100");
  named.SetKeepPrepared(true);
  named.SetParam("T", longText);
  named.SetParam("I", Value());
  named.SetParam("K", 1);
  // This matches K = 1 or K = 101; only row 1 exists.
  EXPECT_EQ(named.Execute(), 1);
  named.SetParam("K", 9);  // T and I as before
  // This matches K = 9 or K = 109; only one row has K = 9.
  EXPECT_EQ(named.Execute(), 1);

  std::vector<std::vector<Value>> expected = rows;
  for (int run = 0; run < 2; ++run)
    for (auto row : more) {
      row[0] = Value(row[0].AsInteger() + run * 10);
      expected.push_back(row);
    }
  for (const int k : {1, 9}) {
    // Index k - 1 is right because K runs 1 to 10 without gaps before the second batch. K = 9 sits
    // at index 8, taken from the first run of `more`.
    auto& row = expected[static_cast<std::size_t>(k - 1)];
    row[1] = Value();
    row[3] = Value(longText);
  }
  const Dataset ds = Query(*c_, "select K, I, R, T, D from T_Rebind order by K").Open();
  ASSERT_EQ(ds.RecordCount(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    for (std::size_t f = 0; f < 5; ++f)
      EXPECT_EQ(ds.ValueAt(r, f), expected[r][f]) << "field " << f;
  }
}

// `AllDbEngines` supplies the engines, and `DbEngineParamName` gives each test instance its
// readable name.
INSTANTIATE_TEST_SUITE_P(Db, DbQuery, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());
