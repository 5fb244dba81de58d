#pragma once

#include <string>

#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

// Choosing the date of a report: a date set by hand, today's date, or the date of the current
// operational day that the owner supplies. The result is ResultChoiceDate.
class TZolvRepChoiceDateControl : public QWidget {
 public:
  static constexpr const char* kDefaultCaption = "Дата отчета";

  explicit TZolvRepChoiceDateControl(QWidget* parent = nullptr);

  QDate ChoiceDate;
  QDate DocActionDate;
  QDate ReportActionDate;
  QDate ResultChoiceDate;

  QGroupBox* DateGroupBox;
  QLabel* DateCaptionLabel;
  QDateEdit* DateTimePicker;
  QRadioButton* ChoiceDateRadioButton;
  QRadioButton* CurrentDateRadioButton;
  QRadioButton* DocActionDateRadioButton;

  void SetDocActionDate(const QDate& Date);
  void SetReportActionDate(const QDate& Date);
  void SetResultChoiceDate(const QDate& Date);
  const std::string& DateCaption() const { return DateCaption_; }
  void SetDateCaption(const std::string& Caption);

  void ChoiceDateRadioButtonClick();
  void CurrentDateRadioButtonClick();
  void DocActionDateRadioButtonClick();
  void DateTimePickerChange();

 private:
  void ShowPickerDate(const QDate& Date, bool Enabled);

  std::string DateCaption_;
  bool Showing_ = false;  // the picker is being set by the control, not by the user
};
