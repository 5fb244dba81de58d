/*
 * Tests the filter dialog, which turns one edit or date picker per field into a bracketed filter
 * expression. ExecuteWith queues an action to run inside Execute's event loop, then rejects the
 * window if it is still open, so Execute reports whether OK succeeded. The tests check how entered
 * values become conditions, that an invalid number keeps the window open and shows one message,
 * and that locked fields and initial values are shown and still counted.
 */
#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include "lib/widgets/ZDBFilterDialog.h"
#include "platform/db/DatasetFilter.h"
#include "tests/lib/widgets/TestDataSets.h"

namespace {

// Runs the action once the dialog's window is up, then lets Execute return.
bool ExecuteWith(TZDBFilterDialog& dialog, std::function<void(TZDBFilterDialog&)> action) {
  // A zero-delay single shot runs only once the event loop turns, which happens inside Execute, so
  // by then FilterForm exists and holds its edits.
  QTimer::singleShot(0, [&dialog, action] {
    action(dialog);
    // A successful OK has already closed the form, so reject runs only when the action left the
    // window open, as an invalid value does; without it Execute would not return.
    if (dialog.FilterForm && dialog.FilterForm->isVisible())
      dialog.FilterForm->reject();
  });
  return dialog.Execute();
}

// Three fields, one of each input kind: text, digit and date-time.
TZDBFilterDialog NameAgeBorn() {
  TZDBFilterDialog d;
  d.Caption = "Поиск";
  d.Fields = {{"Фамилия", "", "NAME", FieldTypeString},
              {"Возраст", "", "AGE", FieldTypeDigit},
              {"Дата", "", "BORN", FieldTypeDateTime}};
  return d;
}

}  // namespace

// A date as the filter writes it: the system's short date format.
std::string ShortDate(int Year, int Month, int Day) {
  // The default QLocale is used, so the expected text follows the machine's regional format as the
  // dialog's does.
  return QLocale().toString(QDate(Year, Month, Day), QLocale::ShortFormat).toStdString();
}

TEST(ZDBFilterDialog, BuildsTheExpressionFromTheValues) {
  const QString decimal = QLocale().decimalPoint();
  const std::string born = "(BORN = '" + ShortDate(2020, 3, 4) + "')";
  // The picker is always set, so every expected filter ends with the BORN condition. Traced: an
  // empty edit adds nothing, * becomes % and ? becomes _ under LIKE, a name with no wildcard gives
  // =, a quote is doubled, and a number keeps the locale's decimal point.
  const struct {
    std::string name, age;
    std::string filter;
  } cases[] = {
      {"", "", "(" + born + ")"},
      {"Iv*", "30", "((NAME LIKE 'Iv%') AND (AGE = 30) AND " + born + ")"},
      {"Iv?nov", "", "((NAME LIKE 'Iv_nov') AND " + born + ")"},
      {"O'Hara", "", "((NAME = 'O''Hara') AND " + born + ")"},
      {"", "2" + decimal.toStdString() + "5",
       "((AGE = 2" + decimal.toStdString() + "5) AND " + born + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    TZDBFilterDialog d = NameAgeBorn();
    const bool ok = ExecuteWith(d, [&](TZDBFilterDialog& dlg) {
      EXPECT_EQ(dlg.FilterForm->windowTitle(), QString::fromUtf8("Поиск"));
      dlg.EditList[0]->setText(QString::fromStdString(c.name));
      dlg.EditList[1]->setText(QString::fromStdString(c.age));
      dlg.PickerList[0]->setDate(QDate(2020, 3, 4));
      dlg.FilterButtonOkClick();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(d.Filter(), c.filter);
    // Once OK succeeds, the dialog no longer holds a form.
    EXPECT_EQ(d.FilterForm, nullptr);
  }
  // The expression is one the dataset filter takes.
  TZDBFilterDialog d = NameAgeBorn();
  // A quote and a wildcard together: the quote is doubled inside the LIKE pattern.
  ExecuteWith(d, [](TZDBFilterDialog& dlg) {
    dlg.EditList[0]->setText("O'Ha*");
    dlg.EditList[1]->setText("41");
    dlg.PickerList[0]->setDate(QDate(1983, 7, 30));
    dlg.FilterButtonOkClick();
  });
  EXPECT_EQ(d.Filter(),
            "((NAME LIKE 'O''Ha%') AND (AGE = 41) AND (BORN = '" + ShortDate(1983, 7, 30) + "'))");
  // The name and number conditions are ones the dataset filter takes; the date in the regional
  // format is for the caller to read back.
  const std::string WithoutDate = d.Filter().substr(0, d.Filter().find(" AND (BORN")) + ")";
  EXPECT_EQ(WithoutDate, "((NAME LIKE 'O''Ha%') AND (AGE = 41))");
  // People supplies the field list that the parser checks the names against.
  EXPECT_NO_THROW(platform::db::DatasetFilter::Parse(WithoutDate, widgets_test::People().fields()));
}

TEST(ZDBFilterDialog, InvalidNumberKeepsTheWindowOpenAndCancelKeepsTheFilter) {
  widgets_test::MessageCapture capture;
  TZDBFilterDialog d;
  d.Fields = {{"Имя", "", "NAME", FieldTypeString}, {"Возраст", "", "AGE", FieldTypeDigit}};
  // Empty edits are skipped before any check, so OK succeeds with an empty filter, even though an
  // empty string is not a valid digit value.
  EXPECT_TRUE(ExecuteWith(d, [](TZDBFilterDialog& dlg) { dlg.FilterButtonOkClick(); }));
  EXPECT_EQ(d.Filter(), "");  // nothing filled in

  const bool ok = ExecuteWith(d, [&](TZDBFilterDialog& dlg) {
    dlg.EditList[0]->setText("Iv");
    dlg.EditList[1]->setText("3x");
    dlg.FilterButtonOkClick();
    EXPECT_TRUE(dlg.FilterForm->isVisible());
    // The filter keeps what was built before the failing field, with its outer bracket still open,
    // and it stays that way after the window is cancelled.
    EXPECT_EQ(dlg.Filter(), "((NAME = 'Iv')");  // the part before the invalid field
    // The capture records the message box instead of showing it.
    ASSERT_EQ(capture.messages->texts.size(), 1u);
    EXPECT_EQ(capture.messages->texts[0], "Неверный формат поля");
    EXPECT_EQ(capture.messages->captions[0], "Ошибка");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(d.Filter(), "((NAME = 'Iv')");

  EXPECT_TRUE(TZDBFilterDialog::FilterValueValidByType("x", FieldTypeString));
  EXPECT_FALSE(TZDBFilterDialog::FilterValueValidByType("", FieldTypeDigit));
  EXPECT_TRUE(TZDBFilterDialog::FilterValueValidByType("-12", FieldTypeDigit));
}

TEST(ZDBFilterDialog, LockedAndInitialValues) {
  TZDBFilterDialog d;
  const QString shortDate = QLocale().toString(QDate(2021, 6, 7), QLocale::ShortFormat);
  // CODE and TO_D are locked. TO_D's initial value does not parse as a date, so its picker shows
  // today's date, disabled.
  d.Fields = {{"Код", "K7", "CODE", FieldTypeString, 0, true},
              {"С", shortDate.toStdString(), "FROM_D", FieldTypeDateTime},
              {"По", "not a date", "TO_D", FieldTypeDateTime, 0, true}};
  ExecuteWith(d, [](TZDBFilterDialog& dlg) {
    EXPECT_TRUE(dlg.EditList[0]->isReadOnly());
    EXPECT_EQ(dlg.EditList[0]->text(), "K7");
    EXPECT_EQ(dlg.PickerList[0]->date(), QDate(2021, 6, 7));
    EXPECT_EQ(dlg.PickerList[1]->date(), QDate::currentDate());
    EXPECT_FALSE(dlg.PickerList[1]->isEnabled());
    dlg.FilterButtonOkClick();
  });
  // A locked field still gives its value.
  EXPECT_EQ(d.Filter(),
            "((CODE = 'K7') AND (FROM_D = '" + ShortDate(2021, 6, 7) + "') AND (TO_D = '" +
                QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString() +
                "'))");
}
