/*
 * Support for the results tests. ResultsDatabase connects a test database as the main connection
 * and seeds two departments, three employees and four acts with one rating result each. It also
 * sets the active test library list to one entry describing T1. Its destructor frees the result
 * and main data modules. The free helpers build in-memory result rows and fill selection datasets.
 * They also drive a TDBGrid with QTest mouse clicks, then read back the values and the displayed
 * text the way a user would see them.
 */
#include "tests/backoffice/results/ResultsTestSupport.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QLocale>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <stdexcept>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultQuery.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "lib/widgets/DBGrid.h"
#include "platform/db/Query.h"

namespace results_test {

ResultsDatabase::ResultsDatabase(quiza_test::DbEngine Engine) : Db(Engine) {
  // Seeding goes through QuizaMainDataModule's connection, so a failed connect throws before any
  // insert runs.
  if (!ConnectDatabase(0, Db.dataSource(), "", ""))
    throw std::runtime_error("no connection");
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D1', 'Отдел один')");
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D2', 'Отдел два')");
  AddPerson("P1", "Иванов", "D1");
  AddPerson("P2", "Петров", "D2");
  AddPerson("P3", "Сидоров", "D1");
  // Each act gets exactly one result row, for the given rating with its value and range.
  AddAct("P1", "T1", 1, {2026, 1, 10, 10, 0, 0}, "R1", 7, 0, 10);
  AddAct("P1", "T1", 2, {2026, 1, 12, 9, 30, 0}, "R1", 3, 0, 10);
  AddAct("P2", "T1", 1, {2026, 1, 11, 12, 0, 0}, "R1", 9, 0, 10);
  // R2 has a negative range, -5..5, and a value below zero.
  AddAct("P2", "T2", 1, {2026, 1, 11, 15, 0, 0}, "R2", -2, -5, 5);

  // Only T1 gets a library entry, so T2's acts have no test description to show. The archived list
  // is cleared so that nothing from an earlier test remains.
  QuizaListEntryClass Entry;
  Entry.TestHeader.TestId = "T1";
  Entry.TestHeader.TestContentVer = "v1";
  Entry.TestHeader.TestDesc = "Тест один";
  Entry.TestHeader.StepCount = 5;
  QuizaListTestRatingClass Rating;
  Rating.RatingId = "R1";
  Rating.RatingDesc = "Шкала один";
  Entry.TestHeader.Ratings.push_back(Rating);
  Entry.FileName = "Test_T1_v1.xml";
  ActiveTests = {Entry};
  ArchivedTests.clear();
}

ResultsDatabase::~ResultsDatabase() {
  // The result module is freed first, then the library list, then the main module that owns the
  // connection.
  FreeQuizaActResultDataModule();
  ActiveTests.clear();
  FreeQuizaMainDataModule();
}

void ResultsDatabase::Exec(const std::string& Sql) {
  // The SQL runs directly without parameters, so this is used only for the fixed seed statements.
  QuizaMainDataModule->MainConnection.ExecuteDirect(Sql);
}

void ResultsDatabase::AddPerson(const std::string& Id, const std::string& FullName,
                                const std::string& Dep) {
  platform::db::Query Q(QuizaMainDataModule->MainConnection,
                        "insert into QZ_Person (Person_Id, Person_FullName, Person_Dep, "
                        "Person_TNum) values (?, ?, ?, ?)");
  // The personnel number is derived from the id: P1 gets N1 written as "NP1".
  Q.SetParams({Id, FullName, Dep, "N" + Id});
  Q.Execute();
}

void ResultsDatabase::AddAct(const std::string& PersonId, const std::string& TestId, int ActId,
                             const platform::db::DateTime& When, const std::string& RatingId,
                             int Value, int Min, int Max) {
  platform::db::Query Act(QuizaMainDataModule->MainConnection,
                          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                          "Act_Duration, Test_ContentVer) values (?, ?, ?, ?, ?, ?)");
  // The duration is 60 plus the act number, so act 2 lasts 62. The content version is always "v1".
  Act.SetParams({PersonId, TestId, ActId, When, 60 + ActId, "v1"});
  Act.Execute();
  platform::db::Query Result(QuizaMainDataModule->MainConnection,
                             "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, "
                             "TestRating_Id, ActRating_Value, ActRating_MinValue, "
                             "ActRating_MaxValue) values (?, ?, ?, ?, ?, ?, ?)");
  Result.SetParams({PersonId, TestId, ActId, RatingId, Value, Min, Max});
  Result.Execute();
}

platform::db::Dataset MakeResultRows() {
  return platform::db::Dataset(QuizaActResultFields());
}

void AddResultRow(platform::db::Dataset& Rows, const std::string& PersonId,
                  const std::string& FullName, const std::string& TestId,
                  const std::string& TestDesc, const std::string& RatingId,
                  const std::string& RatingDesc, int ActId, int Value, int Min, int Max) {
  // The vector is sized to the dataset's field count. Any field not set below keeps a default
  // Value.
  std::vector<platform::db::Value> Values(Rows.FieldCount());
  const auto Put = [&](const char* Name, platform::db::Value V) {
    // Slots are found by field name, so the order of the Put calls does not matter.
    Values[Rows.FieldIndex(Name)] = std::move(V);
  };
  Put("PERSON_ID", PersonId);
  Put("PERSON_FULLNAME", FullName);
  Put("TEST_ID", TestId);
  Put("TEST_CONTENTVER", "v1");
  Put("TEST_DESC_C", TestDesc);
  Put("TESTRATING_ID", RatingId);
  Put("TESTRATING_DESC_C", RatingDesc);
  Put("ACT_ID", ActId);
  Put("ACTRATING_VALUE", Value);
  Put("ACTRATING_MINVALUE", Min);
  Put("ACTRATING_MAXVALUE", Max);
  Rows.AppendRow(std::move(Values));
}

void ClickRow(TDBGrid* Grid, int Row, int Column) {
  const QModelIndex Index = Grid->DataSource()->index(Row, Column);
  // The row is scrolled into view first so that visualRect gives a point inside the viewport.
  Grid->scrollTo(Index);
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualRect(Index).center());
}

void ClickTab(QTabWidget* Pages, int Index) {
  QTabBar* Bar = Pages->tabBar();
  QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
}

void Click(QWidget* Widget) {
  QTest::mouseClick(Widget, Qt::LeftButton, {}, Widget->rect().center());
}

void Settle() {
  // Five rounds give layouts that post further requests a chance to run before the next action.
  for (int Round = 0; Round < 5; ++Round)
    QCoreApplication::processEvents();
}

void MarkAllRows(TDBGrid* Grid) {
  const int Rows = Grid->DataSource()->rowCount();
  // An empty grid has no first row to click, so nothing happens.
  if (Rows == 0)
    return;
  ClickRow(Grid, 0);
  const QModelIndex Last = Grid->DataSource()->index(Rows - 1, 0);
  Grid->scrollTo(Last);
  // The Shift-click extends the selection from row 0 to the last row.
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    Grid->visualRect(Last).center());
}

std::vector<std::string> GridValues(TDBGrid* Grid, const char* Field) {
  std::vector<std::string> Values;
  const platform::db::Dataset* Rows = Grid->DataSet();
  const std::size_t Index = Rows->FieldIndex(Field);
  for (int Row = 0; Row < Grid->DataSource()->rowCount(); ++Row)
    Values.push_back(Rows->ValueAt(Grid->DataSource()->DataSetRow(Row), Index).AsString());
  return Values;
}

namespace {

// Returns the first column bound to the field, or -1 when none is.
int ColumnOf(TDBGrid* Grid, const char* FieldName) {
  const auto& Columns = Grid->Columns();
  for (std::size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i].FieldName == FieldName)
      return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string ShownText(TDBGrid* Grid, int Row, const char* FieldName) {
  const int Column = ColumnOf(Grid, FieldName);
  if (Column < 0)
    return "(no column)";
  const QModelIndex Index = Grid->DataSource()->index(Row, Column);
  // Cells whose delegate is not a QStyledItemDelegate give a marker text instead of a value.
  auto* Delegate = qobject_cast<QStyledItemDelegate*>(Grid->itemDelegateForIndex(Index));
  if (!Delegate)
    return "(no delegate)";
  return Delegate->displayText(Index.data(), QLocale()).toStdString();
}

bool FitsInColumn(TDBGrid* Grid, const char* FieldName, const std::string& Text) {
  const int Column = ColumnOf(Grid, FieldName);
  if (Column < 0 || Grid->isColumnHidden(Column))
    return false;
  // An item view draws a cell's text inside the cell less the grid line and the focus frame's
  // margin on both sides, and cuts it with an ellipsis when it is wider.
  const int Margin = Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1;
  // Example: a 100-pixel column with a focus margin metric of 2 gives Margin 3 and Room 100 - 1 -
  // 6 = 93.
  const int Room = Grid->columnWidth(Column) - 1 - 2 * Margin;
  const QString Full = QString::fromStdString(Text);
  // elidedText returns the text unchanged only when it fits in Room pixels.
  return Grid->fontMetrics().elidedText(Full, Qt::ElideRight, Room) == Full;
}

std::string RatingBar(int Filled) {
  std::string Text;
  // The bar always has 10 cells. Filled 3 gives three filled then seven empty; 10 or more fills
  // every cell, and 0 or less leaves all empty.
  for (int Index = 0; Index < 10; ++Index)
    Text += Index < Filled ? QuizaRatingBarFilled : QuizaRatingBarEmpty;
  return Text;
}

void Select(platform::db::Dataset& Selection, const char* Field,
            const std::vector<std::string>& Ids) {
  // The dataset is cleared first, so it holds only the listed ids, one posted row each.
  Selection.Clear();
  for (const std::string& Id : Ids) {
    Selection.Append();
    Selection.Set(Field, Id);
    Selection.Post();
  }
}

}  // namespace results_test
