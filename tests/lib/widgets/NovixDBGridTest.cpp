/*
 * Exercises the helpers that find grid columns by field name and change their read-only flag,
 * visibility, width or font. It also covers the title-click sorter, which sorts the dataset and
 * writes a status panel, the Backspace handler that clears a look-up key, and the table model that
 * mirrors a dataset. Each test attaches a dataset to a TDBGrid with SetDataSet before setting
 * columns, and reaches the model through DataSource().
 */
#include <QFont>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "lib/widgets/NovixDBGridADODataSetSorter.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "platform/db/DbError.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

// Returns the message of a std::runtime_error thrown by the call, or a fixed marker when nothing
// is thrown, so a missing exception shows up as a plain text mismatch; an exception of any other
// type is not caught here and passes through.
std::string Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Staff with a department look-up (key DEP_ID) and a calculated column.
Dataset Staff() {
  // DEP_NAME is a look-up keyed by DEP_ID, DEP2 one keyed by two fields, and CALC_C is calculated;
  // the rows are appended out of name order (Petrov, Ivanov, Sidorov) so that a sort visibly
  // reorders them and clearing it brings this order back.
  Dataset ds({{"NAME", FieldType::Text},
              {"DEP_ID", FieldType::Text},
              {"DEP_NAME", FieldType::Text, true, 0, FieldKind::Lookup, {}, 0, true, "DEP_ID"},
              {"DEP2", FieldType::Text, true, 0, FieldKind::Lookup, {}, 0, true, "DEP_ID;NAME"},
              {"CALC_C", FieldType::Text, true, 0, FieldKind::Calculated}});
  const char* rows[][3] = {
      {"Petrov", "D2", "Sales"}, {"Ivanov", "D1", "Admin"}, {"Sidorov", "D3", "Board"}};
  for (const auto& r : rows) {
    ds.Append();
    ds.Set("NAME", r[0]);
    ds.Set("DEP_ID", r[1]);
    ds.Set("DEP_NAME", r[2]);
    ds.Post();
  }
  ds.First();
  return ds;
}

// NAME sits at positions 0 and 3 so the column helpers can be shown to change every matching
// column; DEP2 at position 4 is the two-key look-up.
std::vector<DBGridColumn> StaffColumns() {
  return {{"NAME", "Фамилия"},
          {"DEP_NAME", "Отдел"},
          {"CALC_C", "Расчёт"},
          {"NAME", "Копия"},
          {"DEP2", "Двойной"}};
}

// Reads column 0 of every model row, giving the names in the order the grid shows them.
std::vector<std::string> ShownNames(TDBGrid& grid) {
  std::vector<std::string> names;
  for (int r = 0; r < grid.DataSource()->rowCount(); ++r)
    names.push_back(grid.DataSource()->CellText(r, 0));
  return names;
}

}  // namespace

TEST(NovixDBGridFunctions, ColumnFunctionsChangeEveryMatchingColumn) {
  Dataset ds = Staff();
  TDBGrid grid;
  grid.setObjectName("StaffGrid");
  grid.SetDataSet(&ds);
  grid.SetColumns(StaffColumns());

  NovixDBGridSetFieldColumnReadyOnlyFlag(&grid, "NAME", true);
  EXPECT_TRUE(grid.Columns()[0].ReadOnly);
  EXPECT_TRUE(grid.Columns()[3].ReadOnly);
  EXPECT_FALSE(grid.DataSource()->flags(grid.DataSource()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.Columns()[1].ReadOnly);

  NovixDBGridSetFieldColumnVisibleFlag(&grid, "NAME", false);
  EXPECT_TRUE(grid.isColumnHidden(0));
  EXPECT_TRUE(grid.isColumnHidden(3));
  EXPECT_FALSE(grid.isColumnHidden(1));

  // Only a positive width is applied: 0 and -5 change nothing, and an unknown field given such a
  // width raises no error.
  NovixDBGridSetFieldColumnWidth(&grid, "DEP_NAME", 123);
  EXPECT_EQ(grid.columnWidth(1), 123);
  const int before = grid.columnWidth(1);
  NovixDBGridSetFieldColumnWidth(&grid, "DEP_NAME", 0);
  NovixDBGridSetFieldColumnWidth(&grid, "NOWHERE", -5);  // no column and no width: no error
  EXPECT_EQ(grid.columnWidth(1), before);

  // An empty or a null font name sets no font, so the model still returns no FontRole value for
  // that column.
  NovixDBGridSetFieldColumnFont(&grid, "DEP_NAME", "");
  NovixDBGridSetFieldColumnFont(&grid, "DEP_NAME", nullptr);
  EXPECT_FALSE(grid.DataSource()->data(grid.DataSource()->index(0, 1), Qt::FontRole).isValid());
  NovixDBGridSetFieldColumnFont(&grid, "DEP_NAME", "Courier");
  EXPECT_EQ(
      grid.DataSource()->data(grid.DataSource()->index(0, 1), Qt::FontRole).value<QFont>().family(),
      "Courier");
  // The font helper raises nothing for an unknown field; the test only requires that the call
  // returns.
  NovixDBGridSetFieldColumnFont(&grid, "NOWHERE", "Courier");
}

// Field names match case-sensitively, so "name" is reported as missing, and a null grid or null
// field name gives the second message form naming the function; the width helper raises for a null
// name although it stays silent for an unknown one.
TEST(NovixDBGridFunctions, ExceptionTextsAreExact) {
  Dataset ds = Staff();
  TDBGrid grid;
  grid.setObjectName("StaffGrid");
  grid.SetDataSet(&ds);
  grid.SetColumns(StaffColumns());
  const struct {
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {[&] { NovixDBGridSetFieldColumnReadyOnlyFlag(&grid, "AGE", true); },
       "NovixDBGridSetFieldColumnReadyOnlyFlag:Column for Field AGE not found in DBGrid StaffGrid"},
      {[&] { NovixDBGridSetFieldColumnVisibleFlag(&grid, "name", false); },
       "NovixDBGridSetFieldColumnVisibleFlag:Column for Field name not found in DBGrid StaffGrid"},
      {[&] { NovixDBGridSetFieldColumnReadyOnlyFlag(nullptr, "NAME", true); },
       "DBGrid/FieldName not found in NovixDBGridSetFieldColumnReadyOnlyFlag"},
      {[&] { NovixDBGridSetFieldColumnVisibleFlag(&grid, nullptr, true); },
       "DBGrid/FieldName not found in NovixDBGridSetFieldColumnVisibleFlag"},
      {[&] { NovixDBGridSetFieldColumnFont(nullptr, "NAME", "Courier"); },
       "DBGrid/FieldName not found in NovixDBGridSetFieldColumnFont"},
      {[&] { NovixDBGridSetFieldColumnWidth(&grid, nullptr, 0); },
       "DBGrid/FieldName not found in NovixDBGridSetFieldColumnWidth"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Raised(c.call), c.text);
  EXPECT_FALSE(grid.isColumnHidden(0));  // nothing half changed
}

TEST(NovixDBGridSorter, TitleClicksToggleTheSortAndTheStatusPanel) {
  Dataset ds = Staff();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  grid.SetColumns(StaffColumns());
  QStatusBar status;
  QLabel* panels[3];
  for (auto*& p : panels) {
    p = new QLabel("old", &status);
    status.addWidget(p);
  }
  // A new sorter is built for every click, so the toggle follows the dataset's current sort: a
  // second click on the sorted column clears the sort and the panel, and the rows return to
  // insertion order.
  auto click = [&](int column) {
    NovixDBGridADODataSetSorterEventProcClass sorter(&grid, &status, 1, "Сортировка по:");
    return sorter.SortByColumn(column);
  };
  const struct {
    int column;
    std::string sort;
    std::string panel;
    std::vector<std::string> names;
  } steps[] = {
      {0, "NAME", "Сортировка по:Фамилия", {"Ivanov", "Petrov", "Sidorov"}},
      {0, "", "", {"Petrov", "Ivanov", "Sidorov"}},
      {0, "NAME", "Сортировка по:Фамилия", {"Ivanov", "Petrov", "Sidorov"}},
      {1, "DEP_ID", "Сортировка по:Отдел", {"Ivanov", "Petrov", "Sidorov"}},  // by the key
      {2, "", "", {"Petrov", "Ivanov", "Sidorov"}},                           // calculated: no sort
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.column);
    EXPECT_TRUE(click(s.column));
    EXPECT_EQ(ds.sort(), s.sort);
    EXPECT_EQ(panels[1]->text().toStdString(), s.panel);
    EXPECT_EQ(ShownNames(grid), s.names);
  }
  EXPECT_EQ(panels[0]->text(), "old");

  // A look-up over two keys is no sort text the dataset takes: its error passes on, the status
  // stays.
  panels[1]->setText("kept");
  EXPECT_THROW(click(4), DbError);
  EXPECT_EQ(panels[1]->text(), "kept");

  // A subclass maps the calculated column to a data field.
  struct Mapped : NovixDBGridADODataSetSorterEventProcClass {
    using NovixDBGridADODataSetSorterEventProcClass::NovixDBGridADODataSetSorterEventProcClass;
    // Falls back to DEP_ID only where the base class found no sort field for CALC_C; with a null
    // prefix the panel then shows the bare column title.
    std::string GetSortFieldName(const FieldDef* Field) override {
      std::string name = NovixDBGridADODataSetSorterEventProcClass::GetSortFieldName(Field);
      return name.empty() && Field && Field->name == "CALC_C" ? "DEP_ID" : name;
    }
  } mapped(&grid, &status, 1, nullptr);
  EXPECT_TRUE(mapped.SortByColumn(2));
  EXPECT_EQ(ds.sort(), "DEP_ID");
  EXPECT_EQ(panels[1]->text(), "Расчёт");

  // Without a dataset only the panel is cleared.
  TDBGrid closed;
  NovixDBGridADODataSetSorterEventProcClass none(&closed, &status, 1, "x");
  EXPECT_FALSE(none.SortByColumn(0));
  EXPECT_EQ(panels[1]->text(), "");
}

TEST(NovixDBGridSorter, SimplePanelIsWrittenOnlyForIndexZero) {
  Dataset ds = Staff();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  grid.SetColumns(StaffColumns());
  QStatusBar simple;
  // This status bar has no added panels: with panel index 1 the sort is still applied but no
  // message appears, while index 0 puts prefix and title into the bar's own message.
  NovixDBGridADODataSetSorterEventProcClass(&grid, &simple, 1, "By:").SortByColumn(0);
  EXPECT_EQ(ds.sort(), "NAME");
  EXPECT_EQ(simple.currentMessage(), "");
  NovixDBGridADODataSetSorterEventProcClass(&grid, &simple, 0, "By:").SortByColumn(1);
  EXPECT_EQ(simple.currentMessage(), QString::fromUtf8("By:Отдел"));
}

TEST(NovixDBGridFunctions, BackspaceClearsASingleLookupKey) {
  Dataset ds = Staff();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  grid.SetColumns(StaffColumns());
  // Selects row 1 (Ivanov) in the given column and sends the key; the local key is compared
  // afterwards, so the handler must leave it unchanged.
  auto press = [&](int column, int key = Qt::Key_Backspace) {
    grid.setCurrentIndex(grid.DataSource()->index(1, column));
    const int pressed = key;
    ClearDBGridLookupKeyOnBackspace(&grid, key, Qt::NoModifier);
    EXPECT_EQ(key, pressed);  // the key is left as it was
  };
  // Only Backspace acts, and only on a single-key look-up column while the model may start an
  // edit: Delete, the plain NAME column, the two-key DEP2 and AutoEdit off each leave the dataset
  // browsing with DEP_ID as it was.
  press(1, Qt::Key_Delete);
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  press(0);  // not a look-up column
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  press(4);  // a look-up over two keys
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  grid.DataSource()->SetAutoEdit(false);
  press(1);
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  EXPECT_EQ(ds.AsString("DEP_ID"), "D1");
  grid.DataSource()->SetAutoEdit(true);
  // With AutoEdit on, the record under the cursor goes into edit and only the key DEP_ID is
  // nulled; NAME keeps its value.
  press(1);
  EXPECT_EQ(ds.state(), DatasetState::Edit);
  EXPECT_EQ(ds.RecNo(), 1u);
  EXPECT_TRUE(ds.IsNull("DEP_ID"));
  EXPECT_EQ(ds.AsString("NAME"), "Ivanov");
  ds.Cancel();

  // A read-only key field is not cleared and no edit is started.
  ds.MutableField(ds.FieldIndex("DEP_ID")).readOnly = true;
  press(1);
  EXPECT_EQ(ds.state(), DatasetState::Browse);
}

// The model reads its shape from the dataset as it changes: filtering changes the row count, a
// hidden field drops a column once NotifyChanged is sent, and the header shows the display label,
// else the field name; destroying the dataset detaches it from the grid and empties the model.
TEST(DataSetTableModel, FollowsTheDatasetUntilItGoes) {
  auto ds = std::make_unique<Dataset>(widgets_test::People());
  TDBGrid grid;
  grid.SetDataSet(ds.get());
  DataSetTableModel* model = grid.DataSource();
  EXPECT_EQ(model->rowCount(), 5);
  EXPECT_EQ(model->columnCount(), 5);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "NAME");

  // Typing into a cell edits the row; leaving the row posts it.
  ASSERT_TRUE(model->setData(model->index(1, 1), "26", Qt::EditRole));
  EXPECT_EQ(ds->state(), DatasetState::Edit);
  EXPECT_EQ(ds->RecNo(), 1u);
  // "x" is no integer for AGE (column 1), so setData refuses it and the pending edit keeps 26,
  // which is posted when the row is left.
  EXPECT_FALSE(model->setData(model->index(1, 1), "x", Qt::EditRole));  // no number
  grid.setCurrentIndex(model->index(3, 0));
  EXPECT_EQ(ds->state(), DatasetState::Browse);
  EXPECT_EQ(ds->RecNo(), 3u);
  ds->MoveTo(1);
  EXPECT_EQ(ds->AsInteger("AGE"), 26);
  EXPECT_FALSE(model->flags(model->index(0, 4)) & Qt::ItemIsEditable);  // calculated

  ds->SetFilter("AGE < 30");
  ds->SetFiltered(true);
  EXPECT_EQ(model->rowCount(), 1);
  ds->MutableField(0).displayLabel = "Фамилия";
  ds->MutableField(2).visible = false;
  ds->NotifyChanged();
  EXPECT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            QString::fromUtf8("Фамилия"));

  *ds = widgets_test::People();  // assigned rows are shown at once
  EXPECT_EQ(model->rowCount(), 5);
  ds.reset();
  EXPECT_EQ(grid.DataSet(), nullptr);
  EXPECT_EQ(model->rowCount(), 0);
}
