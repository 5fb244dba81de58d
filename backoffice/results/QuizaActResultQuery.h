#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backoffice/results/QuizaSqlTemplate.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

// The result row: one scale value of one act, 27 fields joined from "QZ_ActResult", "QZ_Act" (or
// "QZ_ActLast" under the alias QZ_Act) and "QZ_Person", with four calculated fields and five
// look-up names. Every result window and the chart work on it.
std::vector<platform::db::FieldDef> QuizaActResultFields();
// The query text of every result row (Last: the latest act per employee and test), line by line,
// ending with the marker line " AND (1 = 1)" and the order line.
std::vector<std::string> QuizaActResultSqlLines(bool Last);

// The look-up tables whose names the result row shows; not owned, any may be missing.
struct QuizaActResultLookups {
  const platform::db::Dataset* PersonDep = nullptr;
  const platform::db::Dataset* PersonWPos = nullptr;
  const platform::db::Dataset* PGender = nullptr;
  const platform::db::Dataset* PGrade = nullptr;
  const platform::db::Dataset* PStatus = nullptr;
};

// A result query: its SQL template and bound values, and the dataset of result rows it fills.
// The dataset keeps its fields, filter and sort across openings; only its rows are read again.
class QuizaActResultQuery {
 public:
  explicit QuizaActResultQuery(std::string Name, std::vector<std::string> Lines = {});
  // A template query of other fields, with its own calculate handler (may be empty).
  QuizaActResultQuery(std::string Name, std::vector<std::string> Lines,
                      std::vector<platform::db::FieldDef> Fields,
                      std::function<void(platform::db::Dataset&)> CalcFields);
  QuizaActResultQuery(const QuizaActResultQuery&) = delete;
  QuizaActResultQuery& operator=(const QuizaActResultQuery&) = delete;

  // Runs the text with its values on the connection (MainConnection when none is set). A database
  // error passes on and leaves the query closed.
  void Open();
  void Close();
  bool Active() const { return Active_; }

  // The OnCalcFields handler: the three calculated fields of the test, the scale and the bar, and
  // the look-up names.
  void CalcFields(platform::db::Dataset& DataSet) const;

  QuizaSqlTemplate SQL;
  platform::db::Dataset DataSet;
  QuizaActResultLookups Lookups;
  platform::db::Connection* Connection = nullptr;
  // A read of many rows: on MainConnection it runs on the program's reading session instead
  // (TQuizaMainDataModule::ReadConnection), which the driver reads in pieces.
  bool ReadInPieces = false;
  // The employee's columns come from one read of the employees instead of with every row: an
  // analysis of thousands of employees repeats each one's eight columns on dozens of rows, which
  // the drivers would copy and convert each time. For the result row's own query text only.
  bool PersonsApart = false;
  // The two texts read when the employees' columns come apart: the rows without them and every
  // employee's. None for a text other than the result row's own.
  struct PersonsApartTexts {
    std::string Rows, Persons;
  };
  std::optional<PersonsApartTexts> PersonsApartSql() const;

 private:
  void BuildLookupMaps();
  platform::db::Dataset Fetch(platform::db::Connection& Conn, const std::string& Text,
                              const platform::db::RowHook& Complete = {}) const;
  std::optional<platform::db::Dataset> FetchPersonsApart(
      platform::db::Connection& Conn, const platform::db::RowHook& Complete) const;

  // The positions of the fields the calculate handler reads and writes, found once for the
  // result row's fields (empty for a query of other fields).
  struct FieldPositions {
    std::size_t TestId, ContentVer, RatingId, TestDesc, RatingDesc;
    std::size_t Value, Min, Max, Bar, Percent;
    std::size_t LookupKey[5];
    std::size_t LookupName[5];
  };
  std::optional<FieldPositions> Positions_;
  std::size_t PositionsFieldCount_ = 0;

  // The calculated values of rows whose inputs were met before, by those inputs: the test's
  // and the scale's names by test, version and scale; the bar and the percent by value and range.
  struct CalcMemo {
    using Pairs =
        std::unordered_map<std::string, std::pair<platform::db::Value, platform::db::Value>>;
    Pairs DescsByKey, BarsByKey;
    std::string Key;  // the key being built, kept to spare an allocation per row
    // A row whose values were not met before is calculated here, alone.
    std::optional<platform::db::Dataset> Alone;
  };
  // A read row's data fields in their fields' types.
  void ConvertRow(std::span<platform::db::Value> Row) const;
  // A read row's calculated fields and look-up names, from the memo and the look-up maps.
  void CalcRow(std::span<platform::db::Value> Row) const;
  // The row calculated by the handler in a dataset of its own; its values stay there.
  const platform::db::Dataset& CalcAlone(std::span<const platform::db::Value> Row) const;
  // Two calculated fields that are a function of three input fields: from the memo, or
  // calculated alone when their inputs are met first.
  void CalcPair(std::span<platform::db::Value> Row, CalcMemo::Pairs& Memo,
                std::initializer_list<std::size_t> Inputs, std::size_t First,
                std::size_t Second) const;

  bool Active_ = false;
  // While Open calculates every row as it is read: the look-up tables' names by key, read once
  // instead of a scan of the table per row, and the memo of the calculated values (a company's
  // hundreds of thousands of rows hold a few dozen tests, scales and values; the test library does
  // not change meanwhile). Both are dropped when Open ends: a row posted later is calculated
  // afresh.
  std::vector<std::unordered_map<std::string, platform::db::Value>> LookupMaps_;
  mutable std::optional<CalcMemo> Memo_;
};

// PostgreSQL's planner joins result rows to their acts through a cache of recent look-ups
// (Memoize) that it expects to hit; a result row's key never repeats, so every look-up misses, and
// at a company's size the read takes four times as long as the hash joins the planner chooses
// without that cache. The cache is off while a scope lives (the reads of result rows), and the
// session's setting comes back afterwards. Nothing on other engines.
class PlannerLookupCacheOff {
 public:
  explicit PlannerLookupCacheOff(platform::db::Connection& Conn);
  ~PlannerLookupCacheOff();
  PlannerLookupCacheOff(const PlannerLookupCacheOff&) = delete;
  PlannerLookupCacheOff& operator=(const PlannerLookupCacheOff&) = delete;

 private:
  platform::db::Connection& Conn_;
  std::string Was_;
};

// The value that a look-up table gives for the key, or NULL (key compared as text; KeyOf, when
// given, makes the text that both sides are compared by).
platform::db::Value LookupValue(const platform::db::Dataset* Table, const std::string& KeyField,
                                const platform::db::Value& Key, const std::string& ResultField,
                                std::string (*KeyOf)(std::string_view) = nullptr);
