/*
 * Checks TZDBSortGrid's copy to the clipboard and its header-click sorting. Press delivers a key
 * press straight to the widget, and Clipboard reads the system clipboard's text. Ctrl+Insert and
 * Ctrl+C copy the current cell alone when no rows are selected; otherwise they copy each selected
 * row in the order shown, with each value followed by a blank and each row by a line break. Header
 * clicks go through DataSourceOrdering, whose sort cycles per column, while OnTitleBtnClick takes
 * the clicks over.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "lib/widgets/ZADODataSourceOrdering.h"
#include "lib/widgets/ZDBSortGrid.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

void Press(QWidget& w, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent event(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&w, &event);
}

QString Clipboard() {
  return QGuiApplication::clipboard()->text();
}

}  // namespace

TEST(ZDBSortGrid, CopiesSelectedRowsOrTheCurrentCell) {
  Dataset ds = widgets_test::People();
  TZDBSortGrid grid;
  grid.SetDataSet(&ds);
  grid.SetColumns({{"NAME"}, {"SALARY"}});
  std::vector<int> keys;
  // Records every key that reaches the handler, to show that the copy keys still get the ordinary
  // handling.
  grid.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { keys.push_back(key); };

  // No rows selected: the current cell alone, without blank or line break.
  grid.setCurrentIndex(grid.DataSource()->index(1, 1));
  // Preset so the expectation proves that the copy replaced the clipboard text.
  QGuiApplication::clipboard()->setText("before");
  Press(grid, Qt::Key_Insert, Qt::ControlModifier);
  // Row 1, column 1 is Petrova's salary.
  EXPECT_EQ(Clipboard(), "2000");

  grid.SetMultiSelect(true);
  grid.selectionModel()->clearSelection();
  // Selected out of order; the copied lines still follow the rows' display order.
  for (int row : {2, 0, 1})
    grid.selectionModel()->select(grid.DataSource()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Press(grid, Qt::Key_C, Qt::ControlModifier);
  // A NULL cell leaves no trace, not even its blank.
  EXPECT_EQ(Clipboard(), "Ivanov 1500.5 \nPetrova 2000 \nO'Hara \n");
  EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Insert, Qt::Key_C}));  // the ordinary handling ran

  // The rows as shown: a sort changes the order of the copied lines.
  ds.SetSort("NAME DESC");
  grid.selectAll();
  // selectAll takes every row; the last line is empty because both of that row's cells are NULL.
  EXPECT_EQ(grid.DataToClipboardText(), "иванова 900 \nPetrova 2000 \nO'Hara \nIvanov 1500.5 \n\n");
  Press(grid, Qt::Key_C, Qt::NoModifier);
  // Plain C copies nothing, so the clipboard still holds the earlier copy.
  EXPECT_EQ(Clipboard(), "Ivanov 1500.5 \nPetrova 2000 \nO'Hara \n");  // plain C copies nothing
}

TEST(ZDBSortGrid, TitleButtonsCycleTheOrderingAndTheMarker) {
  Dataset ds = widgets_test::People();
  TZADODataSourceOrdering ordering;
  ordering.Query = &ds;
  ordering.SetActive(true);
  TZDBSortGrid grid;
  grid.SetDataSet(&ds);
  grid.SetColumns({{"NAME"}, {"AGE"}});
  QHeaderView* header = grid.horizontalHeader();
  // Emits the header signal that a click on a section sends.
  auto clickTitle = [&](int column) { emit header->sectionClicked(column); };

  clickTitle(1);  // without an ordering nothing happens
  EXPECT_EQ(ds.sort(), "");
  EXPECT_FALSE(header->isSortIndicatorShown());

  // Clicks change the sort only once an ordering is attached.
  grid.DataSourceOrdering = &ordering;
  const struct {
    int column;
    std::string sort;
    int marker;
    Qt::SortOrder order;
  } steps[] = {
      {1, "AGE ASC", 1, Qt::AscendingOrder},  {1, "AGE DESC", 1, Qt::DescendingOrder},
      {1, "", -1, Qt::AscendingOrder},        {1, "AGE ASC", 1, Qt::AscendingOrder},
      {0, "NAME ASC", 0, Qt::AscendingOrder},
  };
  for (const auto& s : steps) {
    clickTitle(s.column);
    EXPECT_EQ(ds.sort(), s.sort);
    EXPECT_EQ(header->isSortIndicatorShown(), s.marker >= 0);
    if (s.marker >= 0) {
      EXPECT_EQ(header->sortIndicatorSection(), s.marker);
      EXPECT_EQ(header->sortIndicatorOrder(), s.order);
    }
  }
  // Under NAME ASC the NULL name comes first and shows as empty text.
  EXPECT_EQ(grid.DataSource()->CellText(0, 0), "");  // NULL name first
  EXPECT_EQ(grid.DataSource()->CellText(1, 0), "Ivanov");

  // A window that handles title clicks itself replaces the buttons' handler.
  int clicked = -1;
  grid.OnTitleBtnClick = [&](int column, const FieldDef*) { clicked = column; };
  clickTitle(1);
  EXPECT_EQ(clicked, 1);
  // The window's handler ran instead of the ordering, so the sort stays as it was.
  EXPECT_EQ(ds.sort(), "NAME ASC");
}
