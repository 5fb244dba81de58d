/*
 * Checks TDBLookupComboBoxExt bound to a lookup field. Bound builds a staff dataset whose DEP_NAME
 * is declared a lookup naming DEP_ID, holding one record for D2, and a deps list of two
 * departments. The combo is bound through a DataSetTableModel, with ID as its key and TITLE as its
 * shown text. The tests choose an entry and press Delete and Backspace, then check the record, the
 * dataset state, the combo's selection and the messages shown.
 */
#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "lib/widgets/NovixDBGridFunctions.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

struct Bound {
  Dataset staff{{{"NAME", FieldType::Text},
                 {"DEP_ID", FieldType::Text},
                 {"DEP_NAME", FieldType::Text, true, 0, FieldKind::Lookup, {}, 0, true, "DEP_ID"}}};
  Dataset deps{{{"ID", FieldType::Text}, {"TITLE", FieldType::Text}}};
  DataSetTableModel source;
  TDBLookupComboBoxExt combo;

  Bound() {
    const char* rows[][2] = {{"D1", "Admin"}, {"D2", "Sales"}};
    for (const auto& row : rows) {
      deps.Append();
      deps.Set("ID", row[0]);
      deps.Set("TITLE", row[1]);
      deps.Post();
    }
    staff.Append();
    staff.Set("NAME", "Ivanov");
    staff.Set("DEP_ID", "D2");
    staff.Set("DEP_NAME", "Sales");
    staff.Post();
    source.SetDataSet(&staff);
    combo.DataField = "DEP_NAME";
    combo.ListSource = &deps;
    combo.KeyField = "ID";
    combo.ListField = "TITLE";
    combo.SetDataSource(&source);
    combo.Refresh();
  }
  void Press(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&combo, &event);
  }
};

}  // namespace

TEST(DBLookupComboBoxExt, ShowsAndWritesTheLookupKey) {
  Bound b;
  EXPECT_EQ(b.combo.currentText(), "Sales");
  // Choosing index 0 and emitting activated puts the dataset in Edit and writes D1 and Admin.
  // Cancel restores D2, and the combo shows Sales again.
  b.combo.setCurrentIndex(0);
  emit b.combo.activated(0);
  EXPECT_EQ(b.staff.state(), DatasetState::Edit);
  EXPECT_EQ(b.staff.AsString("DEP_ID"), "D1");
  EXPECT_EQ(b.staff.AsString("DEP_NAME"), "Admin");
  b.staff.Cancel();
  EXPECT_EQ(b.combo.currentText(), "Sales");  // follows the record
}

TEST(DBLookupComboBoxExt, DeleteAndBackspace) {
  widgets_test::MessageCapture capture;
  Bound b;
  b.Press(Qt::Key_Delete);  // not being edited: the dataset's error is shown
  ASSERT_EQ(capture.messages->texts.size(), 1u);
  EXPECT_EQ(capture.messages->texts[0], "Dataset not in edit or insert mode");
  EXPECT_EQ(b.staff.AsString("DEP_NAME"), "Sales");
  b.staff.Edit();
  // Once the dataset is in Edit, Delete sets the lookup field to null.
  b.Press(Qt::Key_Delete);
  EXPECT_TRUE(b.staff.IsNull("DEP_NAME"));
  b.staff.Cancel();

  // With the Backspace handler installed, nothing happens while the source's AutoEdit is off. With
  // it on, Backspace starts editing, nulls DEP_ID and leaves the combo with no selection.
  b.combo.OnKeyDown = [](QObject* sender, int& key) {
    ClearDBLookupComboKeyOnBackspace(sender, key);
  };
  b.source.SetAutoEdit(false);
  b.Press(Qt::Key_Backspace);
  EXPECT_EQ(b.staff.state(), DatasetState::Browse);
  b.source.SetAutoEdit(true);
  b.Press(Qt::Key_Backspace);
  EXPECT_EQ(b.staff.state(), DatasetState::Edit);
  EXPECT_TRUE(b.staff.IsNull("DEP_ID"));
  EXPECT_EQ(b.combo.currentIndex(), -1);
}
