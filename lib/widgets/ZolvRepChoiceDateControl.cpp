/*
 * Lets the user set a report date by hand, take today's date, or take the document action date,
 * and shows the result in a date picker. ChoiceDate keeps the last date set by hand, DocActionDate
 * holds the other source, and ResultChoiceDate is the date now chosen. Each radio click shows its
 * date in the picker and sets ResultChoiceDate. The Showing_ flag marks the picker changes the
 * code makes, so only the user's edits reach DateTimePickerChange.
 */
#include "lib/widgets/ZolvRepChoiceDateControl.h"

TZolvRepChoiceDateControl::TZolvRepChoiceDateControl(QWidget* parent) : QWidget(parent) {
  const QDate today = QDate::currentDate();
  ChoiceDate = DocActionDate = ReportActionDate = ResultChoiceDate = today;
  // The fixed layout is 220 by 100: the picker's 130 pixels start at 80, which leaves a 10-pixel
  // margin on the right.
  setFixedSize(220, 100);
  DateGroupBox = new QGroupBox(this);
  DateGroupBox->setGeometry(0, 0, 220, 100);
  DateCaptionLabel = new QLabel(QString::fromUtf8(kDefaultCaption), DateGroupBox);
  DateCaptionLabel->move(10, 15);
  DateCaptionLabel->adjustSize();
  DateCaptionLabel->setFixedWidth(62);
  DateTimePicker = new QDateEdit(ReportActionDate, DateGroupBox);
  DateTimePicker->setCalendarPopup(true);
  DateTimePicker->setGeometry(80, 13, 130, DateTimePicker->sizeHint().height());
  ChoiceDateRadioButton =
      new QRadioButton(QString::fromUtf8("Установка даты вручную"), DateGroupBox);
  ChoiceDateRadioButton->setGeometry(10, 40, 200, 17);
  ChoiceDateRadioButton->setChecked(true);
  CurrentDateRadioButton =
      new QRadioButton(QString::fromUtf8("Текущая календарная дата"), DateGroupBox);
  CurrentDateRadioButton->setGeometry(10, 60, 200, 17);
  DocActionDateRadioButton =
      new QRadioButton(QString::fromUtf8("Дата текущего операционного дня"), DateGroupBox);
  DocActionDateRadioButton->setGeometry(10, 80, 200, 17);

  connect(ChoiceDateRadioButton, &QRadioButton::clicked, this,
          [this] { ChoiceDateRadioButtonClick(); });
  connect(CurrentDateRadioButton, &QRadioButton::clicked, this,
          [this] { CurrentDateRadioButtonClick(); });
  connect(DocActionDateRadioButton, &QRadioButton::clicked, this,
          [this] { DocActionDateRadioButtonClick(); });
  connect(DateTimePicker, &QDateEdit::dateChanged, this, [this] {
    if (!Showing_)
      DateTimePickerChange();
  });
}

void TZolvRepChoiceDateControl::SetDocActionDate(const QDate& Date) {
  DocActionDate = Date;
}

void TZolvRepChoiceDateControl::SetReportActionDate(const QDate& Date) {
  ChoiceDate = ReportActionDate = ResultChoiceDate = Date;
  // Neither the checked radio nor the picker's enabled state changes here.
  Showing_ = true;
  DateTimePicker->setDate(Date);
  Showing_ = false;
}

void TZolvRepChoiceDateControl::SetResultChoiceDate(const QDate& Date) {
  ResultChoiceDate = Date;
}

void TZolvRepChoiceDateControl::ShowPickerDate(const QDate& Date, bool Enabled) {
  Showing_ = true;
  DateTimePicker->setDate(Date);
  Showing_ = false;
  DateTimePicker->setEnabled(Enabled);
  // The date is read back from the picker, so it holds the date as the picker took it.
  ResultChoiceDate = DateTimePicker->date();
}

void TZolvRepChoiceDateControl::ChoiceDateRadioButtonClick() {
  if (ChoiceDateRadioButton->isChecked())
    ShowPickerDate(ChoiceDate, true);
}

void TZolvRepChoiceDateControl::CurrentDateRadioButtonClick() {
  if (CurrentDateRadioButton->isChecked())
    ShowPickerDate(QDate::currentDate(), false);
}

void TZolvRepChoiceDateControl::DocActionDateRadioButtonClick() {
  if (DocActionDateRadioButton->isChecked())
    ShowPickerDate(DocActionDate, false);
}

void TZolvRepChoiceDateControl::DateTimePickerChange() {
  // Only a date the user types or picks gets here, so the manual choice remembers it for later.
  ChoiceDate = ResultChoiceDate = DateTimePicker->date();
}

void TZolvRepChoiceDateControl::SetDateCaption(const std::string& Caption) {
  DateCaption_ = Caption;
  // The earlier fixed width is lifted so that adjustSize measures the caption's own width.
  DateCaptionLabel->setMinimumWidth(0);
  DateCaptionLabel->setMaximumWidth(QWIDGETSIZE_MAX);
  DateCaptionLabel->setText(QString::fromStdString(Caption.empty() ? kDefaultCaption : Caption));
  DateCaptionLabel->adjustSize();
  const int labelWidth = DateCaptionLabel->width();
  // A label up to 62 pixels wide keeps the default layout. A wider label grows the control to the
  // label's width plus 158 and moves the picker to the label's width plus 18. For example, a
  // 100-pixel label gives a control 258 wide with the picker at 118.
  if (labelWidth < 63) {
    setFixedWidth(220);
    DateGroupBox->setFixedWidth(220);
    DateCaptionLabel->setFixedWidth(62);
    DateTimePicker->move(80, DateTimePicker->y());
  } else {
    setFixedWidth(labelWidth + 158);
    DateGroupBox->setFixedWidth(labelWidth + 158);
    DateTimePicker->move(labelWidth + 18, DateTimePicker->y());
  }
  DateCaptionLabel->show();
  DateTimePicker->show();
  DateGroupBox->show();
  show();
}
