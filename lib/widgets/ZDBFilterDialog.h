#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>

enum TZDBFilterFieldType { FieldTypeString = 0, FieldTypeDigit = 1, FieldTypeDateTime = 2 };

// One field of the filter dialog.
struct TZDBFilterField {
  std::string Caption = {};
  std::string Text = {};  // initial value; for a date field the date in the short date format
  std::string FieldName = {};
  TZDBFilterFieldType FieldType = FieldTypeString;
  std::uint16_t MaxSize = 0;  // kept only
  bool EditLocked = false;
};

using TZDBFilterFields = std::vector<TZDBFilterField>;

// Builds a small modal window from field descriptions on Execute and turns the values typed into
// a filter expression, offered as Filter; it applies nothing itself. A date is written into the
// expression in the system's short date format; how it is read back is the caller's business. A
// single quote in a value is doubled, so that it cannot end the quoted value.
class TZDBFilterDialog {
 public:
  TZDBFilterFields Fields;
  bool AutoFilter = false;  // kept only
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  std::uint16_t MaxWidth = 0;
  std::uint16_t MaxHeight = 0;
  std::uint16_t SpaceY = 5;
  std::uint16_t BorderWidth = 5;
  std::uint16_t BorderHeight = 5;
  std::string Caption = {};

  bool Active() const { return false; }
  const std::string& Filter() const { return Filter_; }

  virtual ~TZDBFilterDialog() = default;
  // Shows the window; true when it was confirmed with valid values (Filter is then new).
  virtual bool Execute();
  // The "Ok" button: builds Filter; closes the window when every value is valid, otherwise shows
  // "Неверный формат поля" and puts the focus on the invalid field.
  void FilterButtonOkClick();
  // A digit value must read as a number in the system's locale; other types always pass.
  static bool FilterValueValidByType(const std::string& Value, TZDBFilterFieldType Type);

  // While Execute runs: the window and its inputs in field order.
  QDialog* FilterForm = nullptr;
  std::vector<QLineEdit*> EditList;
  std::vector<QDateEdit*> PickerList;

 private:
  std::string Filter_;
};
