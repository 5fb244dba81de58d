#pragma once

#include <string>
#include <vector>

#include <QTabWidget>

#include "platform/db/Dataset.h"
#include "tests/platform/db/TestDatabase.h"

class TDBGrid;

namespace results_test {

// A test database connected as MainConnection, with three employees and a few stored acts, and
// the test library lists holding the descriptions of test "T1".
//
//   P1 Иванов (dep D1): T1 act 1 (2026-01-10 10:00, R1 = 7 of 0..10), act 2 (2026-01-12 09:30,
//                       R1 = 3 of 0..10)
//   P2 Петров (dep D2): T1 act 1 (2026-01-11 12:00, R1 = 9 of 0..10),
//                       T2 act 1 (2026-01-11 15:00, R2 = -2 of -5..5)
//   P3 Сидоров (dep D1): no acts
class ResultsDatabase {
 public:
  explicit ResultsDatabase(quiza_test::DbEngine Engine);
  ~ResultsDatabase();
  void Exec(const std::string& Sql);
  void AddPerson(const std::string& Id, const std::string& FullName, const std::string& Dep);
  void AddAct(const std::string& PersonId, const std::string& TestId, int ActId,
              const platform::db::DateTime& When, const std::string& RatingId, int Value, int Min,
              int Max);

  quiza_test::TestDatabase Db;
};

// An in-memory dataset with the result row's fields.
platform::db::Dataset MakeResultRows();
void AddResultRow(platform::db::Dataset& Rows, const std::string& PersonId,
                  const std::string& FullName, const std::string& TestId,
                  const std::string& TestDesc, const std::string& RatingId,
                  const std::string& RatingDesc, int ActId, int Value, int Min, int Max);

// Fills a selection frame's dataset with the ids of the chosen employees or tests.
void Select(platform::db::Dataset& Selection, const char* Field,
            const std::vector<std::string>& Ids);

// The user's clicks: on a grid's row (scrolled into view first), on a page's tab, on a button.
void ClickRow(TDBGrid* Grid, int Row, int Column = 0);
void ClickTab(QTabWidget* Pages, int Index);
void Click(QWidget* Widget);
// Lets the windows' layouts settle as the event loop does between two actions of the user: a bar
// that wraps asks its window again for room, in a few rounds of posted requests.
void Settle();
// Marks every row of a multiple-selection grid as the user does: a click on the first row and a
// Shift-click on the last.
void MarkAllRows(TDBGrid* Grid);
// The values of a field in the rows a grid shows, top to bottom.
std::vector<std::string> GridValues(TDBGrid* Grid, const char* Field);
// The text a grid shows in a cell, through the column's delegate.
std::string ShownText(TDBGrid* Grid, int Row, const char* FieldName);
// Whether the text fits in a grid column without being cut, as an item view draws it.
bool FitsInColumn(TDBGrid* Grid, const char* FieldName, const std::string& Text);
// The bar of n filled cells.
std::string RatingBar(int Filled);

}  // namespace results_test
