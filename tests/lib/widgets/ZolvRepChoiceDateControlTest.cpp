/*
 * Checks TZolvRepChoiceDateControl, a date chooser whose ResultChoiceDate follows the checked
 * radio button: the editable report date, today, or the document's date. It also checks the layout
 * rule for the caption: a label narrower than 63 keeps the control 220 wide with the picker at x
 * 80, and a wider label makes the control label + 158 wide with the picker at label + 18. A last
 * test shows that TZStringStorage keeps its own copy of the lines.
 */
#include <gtest/gtest.h>

#include "lib/widgets/ZStringStorage.h"
#include "lib/widgets/ZolvRepChoiceDateControl.h"

TEST(ZolvRepChoiceDateControl, ChoosingTheDate) {
  TZolvRepChoiceDateControl c;
  const QDate today = QDate::currentDate();
  // A fresh control starts on today, with the chosen-date button checked.
  EXPECT_EQ(c.ResultChoiceDate, today);
  EXPECT_EQ(c.width(), 220);
  EXPECT_TRUE(c.ChoiceDateRadioButton->isChecked());
  EXPECT_EQ(c.DateCaptionLabel->text(), QString::fromUtf8("Дата отчета"));

  const QDate report(2024, 2, 29);
  const QDate opDay(2024, 3, 1);
  // With the chosen-date button checked, the report date goes into both the picker and the result.
  c.SetReportActionDate(report);
  EXPECT_EQ(c.DateTimePicker->date(), report);
  EXPECT_EQ(c.ResultChoiceDate, report);
  // Stored only; the document's date shows when its button is chosen.
  c.SetDocActionDate(opDay);

  c.CurrentDateRadioButton->click();
  EXPECT_EQ(c.ResultChoiceDate, today);
  // Today cannot be edited, so the picker is disabled.
  EXPECT_FALSE(c.DateTimePicker->isEnabled());
  c.DocActionDateRadioButton->click();
  EXPECT_EQ(c.ResultChoiceDate, opDay);
  EXPECT_EQ(c.DateTimePicker->date(), opDay);
  c.SetDocActionDate(QDate(2000, 1, 1));  // not shown until chosen again
  EXPECT_EQ(c.DateTimePicker->date(), opDay);
  EXPECT_EQ(c.ResultChoiceDate, opDay);
  c.ChoiceDateRadioButton->click();
  // Back to the chosen-date button: the report date returns and the picker is editable again.
  EXPECT_EQ(c.ResultChoiceDate, report);
  EXPECT_TRUE(c.DateTimePicker->isEnabled());

  c.DateTimePicker->setDate(QDate(2024, 5, 6));  // the user edits the date
  EXPECT_EQ(c.ChoiceDate, QDate(2024, 5, 6));
  EXPECT_EQ(c.ResultChoiceDate, QDate(2024, 5, 6));
}

TEST(ZolvRepChoiceDateControl, CaptionWidensTheControl) {
  TZolvRepChoiceDateControl c;
  c.SetDateCaption("Дата формирования сводного отчёта по подразделениям");
  const int label = c.DateCaptionLabel->width();
  // Long enough to take the widening rule; a 100-wide label, for example, gives a control 258 wide
  // with the picker at 118.
  ASSERT_GE(label, 63);
  EXPECT_EQ(c.width(), label + 158);
  EXPECT_EQ(c.DateGroupBox->width(), label + 158);
  EXPECT_EQ(c.DateTimePicker->x(), label + 18);
  c.SetDateCaption("Д");
  EXPECT_EQ(c.width(), 220);
  EXPECT_EQ(c.DateGroupBox->width(), 220);
  // Below the threshold the label stays 62 wide: 62 + 158 = 220 and 62 + 18 = 80, the fixed sizes.
  EXPECT_EQ(c.DateCaptionLabel->width(), 62);
  EXPECT_EQ(c.DateTimePicker->x(), 80);
  // An empty caption shows the default one, laid out by the same rule (its width depends on the
  // font at hand).
  c.SetDateCaption("");
  EXPECT_EQ(c.DateCaptionLabel->text(), QString::fromUtf8("Дата отчета"));
  const int shown = c.DateCaptionLabel->width();
  EXPECT_EQ(c.width(), shown < 63 ? 220 : shown + 158);
  EXPECT_EQ(c.DateTimePicker->x(), shown < 63 ? 80 : shown + 18);
}

TEST(ZStringStorage, LinesAreCopied) {
  std::vector<std::string> source = {"Внутренняя ошибка", "Подробнее...", "Скрыть..."};
  TZStringStorage storage;
  storage.SetLines(source);
  // Changing the source after SetLines must not reach the storage.
  source[0] = "changed";
  EXPECT_EQ(storage.Lines()[0], "Внутренняя ошибка");
  EXPECT_EQ(storage.Lines().size(), 3u);
}
