/*
 * Drives the run-time filter dialog on a dataset. It offers an edit for each text or number data
 * field. On OK it writes the entries as the user part of the filter, after any base part, and a
 * newly opened dialog reads that part back into its edits. A refused entry keeps the old filter
 * and the dialog open, and a dataset with no offered field shows a notice instead.
 * ShowDataSetFilterDialog runs the dialog modally and returns whether it was confirmed.
 */
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "lib/widgets/NovixDataSetFilterText.h"
#include "platform/db/DatasetView.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

// The offered fields of People(): NAME (text), AGE (integer), SALARY (float).
struct Rows {
  QLineEdit* name;
  QComboBox* nameMode;
  QLineEdit* age;
  QLineEdit* salary;
};

// FieldEdits and FieldModeCombos are indexed by the dataset's field position, so entries 0, 1 and
// 2 are NAME, AGE and SALARY.
Rows RowsOf(TNovixDataSetFilterForm& f) {
  return {f.FieldEdits[0], f.FieldModeCombos[0], f.FieldEdits[1], f.FieldEdits[2]};
}

}  // namespace

TEST(NovixDataSetFilterForm, OffersTextAndNumberFieldsOnly) {
  Dataset ds = widgets_test::People();
  ds.MutableField(0).displayLabel = "Фамилия";
  TNovixDataSetFilterForm form(nullptr, ds);
  // Five fields exist, but the date-time and the calculated one get no edit; a text field's mode
  // list has three entries, while a number field's list is disabled and set to equality.
  EXPECT_EQ(form.FilterFieldCount, 5u);
  EXPECT_EQ(form.OfferedFieldCount, 3u);
  EXPECT_EQ(form.FieldEdits[3], nullptr);  // date-time
  EXPECT_EQ(form.FieldEdits[4], nullptr);  // calculated
  EXPECT_EQ(form.FieldLabels[0]->text(), QString::fromUtf8("Фамилия"));
  EXPECT_EQ(form.FieldLabels[1]->text(), "AGE");
  EXPECT_EQ(form.FieldModeCombos[0]->count(), 3);
  EXPECT_TRUE(form.FieldModeCombos[0]->isEnabled());
  EXPECT_FALSE(form.FieldModeCombos[1]->isEnabled());
  EXPECT_EQ(form.FieldModeCombos[1]->currentText(), QString::fromUtf8("Равно (=)"));
  EXPECT_FALSE(form.NothingToFilterLabel->isVisibleTo(&form));
}

// Each condition is written as prefix, tab, value, tab, conditions are joined by " AND ", and an
// empty field still leaves its tabs, so a reopened dialog finds each value by position; accepting
// turns filtering on even when the whole filter comes out empty.
TEST(NovixDataSetFilterForm, WritesAndReadsBackTheFilterPerFieldType) {
  const struct {
    std::string base;
    std::string name;
    int mode;
    std::string age;
    std::string filter;
    std::vector<std::size_t> rows;
  } cases[] = {
      {"", "ov", 0, "30", "\tNAME LIKE \t'%ov%'\t AND AGE = \t30\t\t\t", {0}},
      {"SALARY > 0",
       "ov",
       0,
       "30",
       "SALARY > 0\t AND NAME LIKE \t'%ov%'\t AND AGE = \t30\t\t\t",
       {0}},
      {"", "", 0, "25", "\t\t\tAGE = \t25\t\t\t", {1}},
      {"", "Iv", 1, "", "\tNAME LIKE \t'Iv%'\t\t\t\t\t", {0}},
      {"", "O'Hara", 2, "", "\tNAME = \t'O''Hara'\t\t\t\t\t", {2}},
      {"SALARY > 0", "", 0, "", "SALARY > 0", {0, 1, 3}},
      {"", "", 0, "", "", {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    Dataset ds = widgets_test::People();
    ds.SetFilter(c.base);
    {
      // The form is destroyed before the dataset is checked, so the results come from accept()
      // alone.
      TNovixDataSetFilterForm form(nullptr, ds);
      Rows r = RowsOf(form);
      r.name->setText(QString::fromStdString(c.name));
      r.nameMode->setCurrentIndex(c.mode);
      r.age->setText(QString::fromStdString(c.age));
      form.accept();
      EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ds.filter(), c.filter);
    EXPECT_TRUE(ds.filtered());
    EXPECT_EQ(GetBaseFilterPart(ds.filter()), c.base);
    EXPECT_EQ(VisibleRows(ds), c.rows);

    // A second dialog over the filtered dataset must restore every edit and the NAME mode from the
    // stored text.
    TNovixDataSetFilterForm again(nullptr, ds);
    Rows r = RowsOf(again);
    // A quote reads back doubled, as the stored value holds it.
    const std::string shown = c.name == "O'Hara" ? "O''Hara" : c.name;
    EXPECT_EQ(r.name->text().toStdString(), shown);
    EXPECT_EQ(r.nameMode->currentIndex(), c.mode);
    EXPECT_EQ(r.age->text().toStdString(), c.age);
    EXPECT_EQ(r.salary->text().toStdString(), "");
  }
}

TEST(NovixDataSetFilterForm, RefusedFilterRestoresTheOldOneAndStaysOpen) {
  widgets_test::MessageCapture capture;
  Dataset ds = widgets_test::People();
  ds.SetFilter("\t\t\tAGE = \t30\t\t\t");
  ds.SetFiltered(true);
  TNovixDataSetFilterForm form(nullptr, ds);
  form.show();
  ASSERT_EQ(RowsOf(form).age->text(), "30");
  // None of these texts is a single number for AGE, so the dialog reports the error, keeps the
  // previous filter and filtering, and stays visible.
  for (const char* bad : {"abc", "3 0", "30 OR"}) {
    SCOPED_TRACE(bad);
    RowsOf(form).age->setText(bad);
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ds.filter(), "\t\t\tAGE = \t30\t\t\t");
    EXPECT_TRUE(ds.filtered());
    ASSERT_FALSE(capture.messages->texts.empty());
    EXPECT_EQ(capture.messages->texts.back(), "Ошибка в задании параметра фильтра");
  }
  RowsOf(form).age->setText("41");
  form.accept();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(VisibleRows(ds), (std::vector<std::size_t>{2}));
}

TEST(NovixDataSetFilterForm, ResetAndNothingToFilter) {
  Dataset ds = widgets_test::People();
  ds.SetFilter("\tNAME LIKE \t'Iv%'\t AND AGE = \t30\t");
  TNovixDataSetFilterForm form(nullptr, ds);
  // Reset only clears the edits and modes; the dataset changes when accept() writes the now empty
  // filter.
  form.ResetButtonClick();
  EXPECT_EQ(RowsOf(form).name->text(), "");
  EXPECT_EQ(RowsOf(form).nameMode->currentIndex(), 0);
  EXPECT_EQ(ds.filter(), "\tNAME LIKE \t'Iv%'\t AND AGE = \t30\t");  // untouched until OK
  form.accept();
  EXPECT_EQ(ds.filter(), "");
  EXPECT_TRUE(ds.filtered());

  Dataset dates(
      {{"D", FieldType::DateTime}, {"C", FieldType::Text, true, 0, FieldKind::Calculated}});
  dates.SetFilter("D > '2000-01-01'");
  // With no filterable field, accepting still reports Accepted but leaves the filter and the
  // filtered flag as they were.
  TNovixDataSetFilterForm empty(nullptr, dates);
  EXPECT_EQ(empty.OfferedFieldCount, 0u);
  EXPECT_TRUE(empty.NothingToFilterLabel->isVisibleTo(&empty));
  empty.accept();
  EXPECT_EQ(empty.result(), QDialog::Accepted);
  EXPECT_EQ(dates.filter(), "D > '2000-01-01'");
  EXPECT_FALSE(dates.filtered());

  // The whole round through ShowDataSetFilterDialog, confirmed from the event loop.
  QTimer::singleShot(0, [] {
    if (auto* dialog = dynamic_cast<TNovixDataSetFilterForm*>(QApplication::activeModalWidget()))
      dialog->OkButton->click();
  });
  EXPECT_TRUE(ShowDataSetFilterDialog(dates));
}

// Every widget of the dialog goes with it, whether it offers fields or has nothing to filter:
// a register's filter opened again and again leaves nothing behind.
TEST(NovixDataSetFilterForm, AClosedDialogLeavesNoWidgetBehind) {
  Dataset people = widgets_test::People();
  Dataset dates({{"D", FieldType::DateTime}});
  for (Dataset* ds : {&people, &dates}) {
    // Counting all widgets before and after a cancelled dialog shows that every widget it made is
    // gone; cancelling makes the call return false.
    const qsizetype before = QApplication::allWidgets().size();
    QTimer::singleShot(0, [] {
      if (auto* dialog = dynamic_cast<TNovixDataSetFilterForm*>(QApplication::activeModalWidget()))
        dialog->CancelButton->click();
    });
    EXPECT_FALSE(ShowDataSetFilterDialog(*ds));
    EXPECT_EQ(QApplication::allWidgets().size(), before) << ds->FieldCount() << " fields";
  }
}
