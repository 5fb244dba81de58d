/*
 * Builds the filter dialog for a dataset and writes its conditions back into the dataset's filter.
 * FormCreate makes one row per filterable field and fills it from the user part of the current
 * filter. The row widgets are stored at the field's index, and the slots of fields left out stay
 * null. On OK, accept calls ApplyFilter, which joins the base filter part with the conditions
 * BuildUserFilterPart makes from the rows and restores the old filter when the new one fails.
 * ShowDataSetFilterMark shows the filtered state in a window title, a group title and a status
 * label.
 */
#include "lib/widgets/NovixDataSetFilterFormUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "lib/widgets/NovixDataSetFilterText.h"
#include "platform/base/Messages.h"

QStringList FilterStringModeItems() {
  return {QString::fromUtf8("Содержит"), QString::fromUtf8("Начинается с"),
          QString::fromUtf8("Равно (Точно)")};
}

QStringList FilterNumberModeItems() {
  return {QString::fromUtf8("Равно (=)"), QString::fromUtf8("Больше(>)"),
          QString::fromUtf8("Меньше(<)")};
}

// Each of the three widget vectors has one slot per dataset field, so index i always means field
// i, whether or not that field is offered.
TNovixDataSetFilterForm::TNovixDataSetFilterForm(QWidget* Owner, platform::db::Dataset& DataSet)
    : QDialog(Owner),
      FilterDataSet(DataSet),
      FilterFieldCount(DataSet.FieldCount()),
      FieldLabels(FilterFieldCount, nullptr),
      FieldEdits(FilterFieldCount, nullptr),
      FieldModeCombos(FilterFieldCount, nullptr) {
  setWindowTitle(QString::fromUtf8("Фильтр..."));
  setMinimumWidth(420);
  resize(420, height());

  FilterGroupBox = new QGroupBox(QString::fromUtf8(" Параметры фильтра "), this);
  // Owned by the group even where it stays out of the layout (fields to filter), so that it goes
  // with the dialog.
  NothingToFilterLabel = new QLabel(
      QString::fromUtf8("Для данного набора данных фильтрация недоступна"), FilterGroupBox);
  NothingToFilterLabel->setAlignment(Qt::AlignCenter);
  NothingToFilterLabel->setVisible(false);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setFixedHeight(41);
  OkButton = new QPushButton(QString::fromUtf8("Ok"), ButtonPanel);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8("Отмена"), ButtonPanel);
  ResetButton = new QPushButton(QString::fromUtf8("Очистить"), ButtonPanel);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->addWidget(ResetButton);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ResetButton, &QPushButton::clicked, this, [this] { ResetButtonClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FilterGroupBox, 1);
  layout->addWidget(ButtonPanel);

  FormCreate();
}

void TNovixDataSetFilterForm::FormCreate() {
  const std::vector<std::string> pieces =
      SplitFilterPieces(GetUserFilterPart(FilterDataSet.filter()));
  // The values are read from pieces 1, 3, 5 and so on, one every two pieces, in the order of the
  // offered fields. Fields that are not offered take no piece.
  std::size_t piece = 1;
  auto* grid = new QGridLayout(FilterGroupBox);
  grid->setColumnStretch(2, 1);
  grid->setVerticalSpacing(2);
  int gridRow = 0;
  for (std::size_t i = 0; i < FilterFieldCount; ++i) {
    const platform::db::FieldDef& field = FilterDataSet.fields()[i];
    if (!IsFilterableField(field))
      continue;
    const bool isText = IsStringFilterField(field);
    auto* label = new QLabel(
        QString::fromStdString(field.displayLabel.empty() ? field.name : field.displayLabel));
    label->setFixedWidth(145);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* mode = new QComboBox;
    mode->setFixedWidth(100);
    mode->setEditable(false);
    mode->setCursor(Qt::PointingHandCursor);
    auto* edit = new QLineEdit;
    edit->setMinimumWidth(145);
    if (isText) {
      mode->addItems(FilterStringModeItems());
      // A text row takes its mode (contains, starts with, equals) from its piece. With no piece
      // left, it starts at mode 0.
      mode->setCurrentIndex(piece < pieces.size() ? GetFilterLikeMode(pieces[piece]) : 0);
    } else {
      mode->addItems(FilterNumberModeItems());
      mode->setCurrentIndex(0);
      // A number row keeps mode 0, "equals", and the mode cannot be changed.
      mode->setEnabled(false);
    }
    grid->addWidget(label, gridRow, 0);
    grid->addWidget(mode, gridRow, 1);
    grid->addWidget(edit, gridRow, 2);
    if (piece < pieces.size())
      edit->setText(
          QString::fromStdString(isText ? UnquoteFilterValue(pieces[piece]) : pieces[piece]));
    piece += 2;
    ++gridRow;
    ++OfferedFieldCount;
    FieldLabels[i] = label;
    FieldModeCombos[i] = mode;
    FieldEdits[i] = edit;
  }
  // With no filterable field the placeholder label fills the group, and OK closes without touching
  // the filter.
  if (OfferedFieldCount == 0) {
    NothingToFilterLabel->setVisible(true);
    grid->addWidget(NothingToFilterLabel, 0, 0, 1, 3);
    resize(420, 160);
  } else {
    grid->setRowStretch(gridRow, 1);
  }
}

void TNovixDataSetFilterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus goes to the edit of the first offered field.
  for (QLineEdit* edit : FieldEdits)
    if (edit) {
      edit->setFocus();
      break;
    }
}

void TNovixDataSetFilterForm::ResetButtonClick() {
  for (std::size_t i = 0; i < FilterFieldCount; ++i) {
    if (FieldEdits[i])
      FieldEdits[i]->clear();
    if (FieldModeCombos[i])
      FieldModeCombos[i]->setCurrentIndex(0);
  }
}

std::string TNovixDataSetFilterForm::BuildUserFilterPart() const {
  std::string user;
  bool anyCondition = false;
  for (std::size_t i = 0; i < FilterFieldCount; ++i) {
    if (!FieldEdits[i])
      continue;
    // The row's mode index is passed, or no mode when the row has no combo box.
    const std::string condition = MakeFieldFilterCondition(
        FilterDataSet.fields()[i],
        FieldModeCombos[i] ? std::optional<int>(FieldModeCombos[i]->currentIndex()) : std::nullopt,
        FieldEdits[i]->text().toStdString());
    if (condition.empty()) {
      // An empty row still adds a "\t\t" placeholder. For example, with the first row empty and
      // the second giving condition C, the result is "\t\t" then C, with no AND because no
      // condition came before C.
      user += "\t\t";
    } else {
      if (anyCondition)
        user += " AND ";
      user += condition;
      anyCondition = true;
    }
  }
  // When every row is empty the user part is empty, placeholders and all, so only the base part
  // stays.
  return anyCondition ? user : std::string();
}

bool TNovixDataSetFilterForm::ApplyFilter() {
  const bool wasFiltered = FilterDataSet.filtered();
  const std::string oldFilter = FilterDataSet.filter();
  try {
    const std::string filter =
        JoinFilterParts(GetBaseFilterPart(FilterDataSet.filter()), BuildUserFilterPart());
    // Filtering is switched off while the text changes and on again afterwards. An exception from
    // any of these three calls goes to the catch below.
    FilterDataSet.SetFiltered(false);
    FilterDataSet.SetFilter(filter);
    FilterDataSet.SetFiltered(true);
    return true;
  } catch (const std::exception&) {
    // The old filter always parsed while it applied, so putting it back cannot fail.
    FilterDataSet.SetFiltered(false);
    // The old text is set back only when it changed, then filtering is restored to its earlier
    // state.
    if (FilterDataSet.filter() != oldFilter)
      FilterDataSet.SetFilter(oldFilter);
    if (wasFiltered)
      FilterDataSet.SetFiltered(true);
    platform::ShowMessage(QCoreApplication::applicationName().toStdString(),
                          "Ошибка в задании параметра фильтра", platform::MessageKind::Error);
    return false;
  }
}

void TNovixDataSetFilterForm::accept() {
  // A failed filter keeps the dialog open so the values can be corrected.
  if (OfferedFieldCount > 0 && !ApplyFilter())
    return;
  QDialog::accept();
}

bool ShowDataSetFilterDialog(platform::db::Dataset& DataSet) {
  // Owned by nobody; the active window only places it in its middle.
  TNovixDataSetFilterForm form(QApplication::activeWindow(), DataSet);
  return form.exec() == QDialog::Accepted;
}

void ShowDataSetFilterMark(const platform::db::Dataset& DataSet, const std::string& Mark,
                           QWidget* Window, QGroupBox* Group, QLabel* StatusPanel) {
  // The status label shows the mark only while the dataset is filtered.
  const bool Filtered = IsDataSetFiltered(DataSet);
  StatusPanel->setText(Filtered ? QString::fromStdString(Mark) : QString());
  const QString Caption = QString::fromStdString(
      UpdateFilteredCaption(Window->windowTitle().toStdString(), Filtered, Mark));
  // Each title is set only when the updated caption differs from the current one.
  if (Caption != Window->windowTitle()) {
    Window->setWindowTitle(Caption);
  }
  const QString Title =
      QString::fromStdString(UpdateFilteredCaption(Group->title().toStdString(), Filtered, Mark));
  if (Title != Group->title()) {
    Group->setTitle(Title);
  }
}
