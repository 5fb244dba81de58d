/*
 * Builds the filter window from Fields and reads it back into a filter expression. Execute creates
 * one line edit or date picker per field, puts labels in a first column and inputs in a second,
 * and runs the window modally. The Ok button calls FilterButtonOkClick, which walks Fields again
 * beside EditList and PickerList, so both lists must still hold the inputs in creation order.
 * FormGuard then frees the window and empties the lists.
 */
#include "lib/widgets/ZDBFilterDialog.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/base/Messages.h"

namespace {

// Frees the window and forgets the inputs however Execute ends.
struct FormGuard {
  TZDBFilterDialog& d;
  // Deleting the dialog also deletes the layout, scroll area and inputs it parents, so the lists
  // are emptied rather than left pointing at freed widgets.
  ~FormGuard() {
    delete d.FilterForm;
    d.FilterForm = nullptr;
    d.EditList.clear();
    d.PickerList.clear();
  }
};

}  // namespace

bool TZDBFilterDialog::FilterValueValidByType(const std::string& Value, TZDBFilterFieldType Type) {
  if (Type != FieldTypeDigit)
    return true;
  bool ok = false;
  QLocale().toDouble(QString::fromStdString(Value), &ok);
  return ok;
}

bool TZDBFilterDialog::Execute() {
  EditList.clear();
  PickerList.clear();
  FilterForm = new QDialog(QApplication::activeWindow());
  FormGuard guard{*this};
  FilterForm->setWindowTitle(QString::fromStdString(Caption));

  auto* content = new QWidget;
  int top = BorderHeight;
  // Labels are at least 35 pixels wide, and the widest label sets where the input column starts.
  int labelWidth = 35;
  std::vector<QWidget*> inputs;
  for (const TZDBFilterField& field : Fields) {
    auto* label = new QLabel(QString::fromStdString(field.Caption), content);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->adjustSize();
    label->move(BorderWidth, top);
    labelWidth = std::max(labelWidth, label->width());
    const QColor colour =
        FilterForm->palette().color(field.EditLocked ? QPalette::Window : QPalette::Base);
    QWidget* input = nullptr;
    if (field.FieldType == FieldTypeDateTime) {
      auto* picker = new QDateEdit(content);
      picker->setCalendarPopup(true);
      picker->setFixedWidth(121);
      QDate date = QLocale().toDate(QString::fromStdString(field.Text), QLocale::ShortFormat);
      // An empty or unreadable initial text shows today's date instead.
      picker->setDate(field.Text.empty() || !date.isValid() ? QDate::currentDate() : date);
      picker->setEnabled(!field.EditLocked);
      PickerList.push_back(picker);
      input = picker;
    } else {
      auto* edit = new QLineEdit(QString::fromStdString(field.Text), content);
      edit->setReadOnly(field.EditLocked);
      EditList.push_back(edit);
      input = edit;
    }
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, colour);
    input->setPalette(palette);
    input->adjustSize();
    // Only the row's top is set here; the x is known once every label has been measured.
    input->move(input->x(), top);
    label->setFixedHeight(std::max(label->height(), input->height()));
    top += SpaceY + std::max(label->height(), input->height());
    inputs.push_back(input);
  }
  int right = 0;
  for (QWidget* input : inputs) {
    input->move(BorderWidth + labelWidth + BorderWidth, input->y());
    right = std::max(right, input->x() + input->width());
  }
  auto* ok = new QPushButton(QString::fromUtf8("Ok"), content);
  ok->setDefault(true);
  ok->adjustSize();
  ok->move(BorderWidth, top);
  auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), content);
  cancel->adjustSize();
  // Cancel lines up with the right edge of the widest input but stays at least one border away
  // from Ok.
  cancel->move(std::max(right - cancel->width(), ok->x() + ok->width() + BorderWidth), top);
  QObject::connect(ok, &QPushButton::clicked, FilterForm, [this] { FilterButtonOkClick(); });
  QObject::connect(cancel, &QPushButton::clicked, FilterForm, &QDialog::reject);
  const int contentHeight = cancel->y() + cancel->height() + BorderHeight;
  right = std::max(right, cancel->x() + cancel->width());
  content->setFixedSize(right + BorderWidth, contentHeight);

  // A fixed Width or Height wins. Otherwise the content size is used, capped by MaxWidth or
  // MaxHeight when those are non-zero, and the scroll area covers the rest. For example, content
  // 205 wide with MaxWidth 150 gives a window 150 wide.
  int width = Width ? Width : right + BorderWidth;
  if (!Width && MaxWidth)
    width = std::min<int>(width, MaxWidth);
  int height = Height ? Height : contentHeight;
  if (!Height && MaxHeight)
    height = std::min<int>(height, MaxHeight);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  auto* layout = new QVBoxLayout(FilterForm);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
  FilterForm->resize(width, height);
  return FilterForm->exec() == QDialog::Accepted;
}

void TZDBFilterDialog::FilterButtonOkClick() {
  Filter_.clear();
  // Separate counters index the two input lists, since each field's type decides which list holds
  // its input. A list that runs out ends the walk.
  std::size_t edit = 0;
  std::size_t picker = 0;
  bool valid = true;
  for (const TZDBFilterField& field : Fields) {
    std::string value;
    QWidget* input = nullptr;
    if (field.FieldType == FieldTypeDateTime) {
      if (picker >= PickerList.size())
        break;
      input = PickerList[picker++];
      value = QLocale()
                  .toString(static_cast<QDateEdit*>(input)->date(), QLocale::ShortFormat)
                  .toStdString();
    } else {
      if (edit >= EditList.size())
        break;
      input = EditList[edit++];
      value = static_cast<QLineEdit*>(input)->text().toStdString();
    }
    // An empty value adds no condition.
    if (value.empty())
      continue;
    if (!FilterValueValidByType(value, field.FieldType)) {
      valid = false;
      input->setFocus();
      break;
    }
    // Suppose a text field Name holds O'Neil* and a digit field Age holds 5. The result is ((Name
    // LIKE 'O''Neil%') AND (Age = 5)): each condition sits in brackets, and the whole list gets
    // one more pair, closed after the loop.
    Filter_ += Filter_.empty() ? "(" : " AND ";
    Filter_ += "(" + field.FieldName;
    if (field.FieldType == FieldTypeDigit) {
      Filter_ += " = " + value;
    } else {
      // A quote inside the value is doubled, so that it stays part of the value; a date's
      // regional format may hold one too.
      const bool date = field.FieldType == FieldTypeDateTime;
      bool wildcard = false;
      std::string quoted;
      for (char c : value) {
        // In text fields, * and ? become % and _, and any wildcard turns = into LIKE. Date values
        // are kept as they are.
        if (!date && (c == '*' || c == '?')) {
          c = c == '*' ? '%' : '_';
          wildcard = true;
        }
        quoted += c;
        if (c == '\'')
          quoted += c;
      }
      Filter_ += (wildcard ? " LIKE '" : " = '") + quoted + "'";
    }
    Filter_ += ")";
  }
  // A form with every value empty is accepted with an empty filter. An invalid value leaves the
  // window open.
  if (valid) {
    if (!Filter_.empty())
      Filter_ += ")";
    if (FilterForm)
      FilterForm->accept();
    return;
  }
  platform::ShowMessage("Ошибка", "Неверный формат поля", platform::MessageKind::Error,
                        platform::MessageButtons::Ok);
}
