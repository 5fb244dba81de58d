/*
 * Checks that ZDBLookupComboBox shows a dataset's rows as "[key] name" items behind a fixed first
 * row, finds a key ignoring letter case, reads the key back from the chosen item's text, and
 * reports only user choices through OnDataChange. Departments builds the list dataset, Combo ties
 * a box to it and counts the reports, and Pick acts as a user choice. Rows load on the first show
 * or on Refresh; a list with no rows leaves loading pending, so a later show tries again.
 */
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "lib/widgets/ZDBLookupComboBox.h"
#include "platform/db/DbError.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

// One posted record per pair, in the given order, so item positions follow the vector.
Dataset Departments(const std::vector<std::pair<std::string, std::string>>& rows) {
  Dataset ds({{"DEP_ID", FieldType::Text}, {"DEP_NAME", FieldType::Text}});
  for (const auto& [id, name] : rows) {
    ds.Append();
    ds.Set("DEP_ID", id);
    ds.Set("DEP_NAME", name);
    ds.Post();
  }
  return ds;
}

// Item texts in display order, so a whole list compares in one expectation.
std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i)
    items.push_back(box.itemText(i).toStdString());
  return items;
}

struct Combo {
  ZDBLookupComboBox box;
  int changes = 0;
  explicit Combo(Dataset* list) {
    box.SetKeyFieldName("DEP_ID");
    box.SetListFieldName("DEP_NAME");
    box.SetListSource(list);
    // Each report bumps the counter; the tests expect no report from SetKeyFieldValue, Refresh or
    // SetEmptyKeyValue.
    box.OnDataChange = [this](ZDBLookupComboBox*) { ++changes; };
  }
  // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction, so the
  // signal is emitted by hand to run the box's pick handling.
  void Pick(int row) {
    box.setCurrentIndex(row);
    emit box.activated(row);
  }
};

}  // namespace

TEST(ZDBLookupComboBox, RowsKeysAndPicks) {
  // The second key holds "] " and the third is empty, to test how the key is cut back out of the
  // item text.
  Dataset deps = Departments({{"d1", "Sales"}, {"X] Y", "Odd"}, {"", "Nameless"}, {"D4", "Board"}});
  Combo c(&deps);
  c.box.show();  // the first showing loads the rows
  EXPECT_TRUE(c.box.RowsLoaded());
  EXPECT_EQ(Items(c.box), (std::vector<std::string>{"<Значение не определено>", "[d1] Sales",
                                                    "[X] Y] Odd", "[] Nameless", "[D4] Board"}));
  EXPECT_EQ(c.box.currentIndex(), 0);

  c.box.SetKeyFieldValue("D1");  // keys are found ignoring letter case
  EXPECT_EQ(c.box.currentIndex(), 1);
  // The key comes back as it was given, not as the row stores it ("d1").
  EXPECT_EQ(c.box.GetKeyFieldValue(), "D1");
  EXPECT_EQ(c.box.GetDataField(), "[d1] Sales");
  EXPECT_EQ(c.changes, 0);

  // An unknown key selects the first row and clears the key.
  c.box.SetKeyFieldValue("nope");
  EXPECT_EQ(c.box.currentIndex(), 0);
  EXPECT_EQ(c.box.GetKeyFieldValue(), "");

  const struct {
    int row;
    std::string key;
    std::string text;
  } picks[] = {
      {4, "D4", "[D4] Board"},
      {2, "X", "[X] Y] Odd"},  // only up to the first "] "
      {3, "", ""},             // an empty key resets to the first row
      {0, "", ""},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(p.row);
    c.Pick(p.row);
    EXPECT_EQ(c.box.GetKeyFieldValue(), p.key);
    EXPECT_EQ(c.box.GetDataField(), p.text);
  }
  EXPECT_EQ(c.box.currentIndex(), 0);
  // Four picks, four reports, including the picks whose key comes back empty.
  EXPECT_EQ(c.changes, 4);

  // Delete resets and reports, even when the first row was chosen already.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(&c.box, &del);
  // One report for Delete, although the first row was already current.
  EXPECT_EQ(c.changes, 5);
  c.Pick(1);
  QCoreApplication::sendEvent(&c.box, &del);
  EXPECT_EQ(c.box.currentIndex(), 0);
  EXPECT_EQ(c.box.GetKeyFieldValue(), "");
  // Two more: one for the pick of row 1 and one for the Delete.
  EXPECT_EQ(c.changes, 7);
}

TEST(ZDBLookupComboBox, RefreshKeepsTheKeyWhileItExists) {
  Dataset deps = Departments({{"D1", "Sales"}, {"D2", "Board"}});
  Combo c(&deps);
  c.box.Refresh();
  c.box.SetKeyFieldValue("D2");
  deps.MoveTo(0);
  deps.Delete();
  c.box.Refresh();
  // With D1 deleted, D2 is the only row after the first one, so it sits at index 1.
  EXPECT_EQ(c.box.currentIndex(), 1);
  EXPECT_EQ(c.box.GetKeyFieldValue(), "D2");
  EXPECT_EQ(c.box.GetDataField(), "[D2] Board");
  deps.Clear();
  deps.Append();
  deps.Set("DEP_ID", "D9");
  deps.Post();
  c.box.Refresh();
  // D2 no longer exists, so the key is dropped and the first row is selected.
  EXPECT_EQ(c.box.currentIndex(), 0);
  EXPECT_EQ(c.box.GetKeyFieldValue(), "");
  c.box.SetKeyFieldValue("D9");
  c.box.SetEmptyKeyValue();
  EXPECT_EQ(c.box.currentIndex(), 0);
  EXPECT_EQ(c.box.GetKeyFieldValue(), "");
  EXPECT_EQ(c.changes, 0);

  c.box.SetListFieldName("MISSING");
  // A list field name that the dataset lacks makes Refresh throw.
  EXPECT_THROW(c.box.Refresh(), DbError);
}

TEST(ZDBLookupComboBox, EmptyListLeavesOnlyTheFirstRowAndTriesAgain) {
  Dataset deps = Departments({});
  Combo c(&deps);
  c.box.show();
  EXPECT_EQ(Items(c.box), (std::vector<std::string>{"<Значение не определено>"}));
  // No data rows: loading stays pending rather than counting as done.
  EXPECT_FALSE(c.box.RowsLoaded());
  c.box.SetKeyFieldValue("D1");
  EXPECT_EQ(c.box.GetKeyFieldValue(), "");
  deps.Append();
  deps.Set("DEP_ID", "D1");
  deps.Set("DEP_NAME", "Sales");
  deps.Post();
  c.box.hide();
  // Showing the box again retries the load, which now finds the added row, giving two items.
  c.box.show();
  EXPECT_TRUE(c.box.RowsLoaded());
  EXPECT_EQ(c.box.count(), 2);
}
