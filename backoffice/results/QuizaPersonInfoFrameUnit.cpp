/*
 * Lays out seven read-only, highlighted line edits with captions and fills them from the fields of
 * a dataset's current row. SetDataSet first drops any earlier binding. It then listens to the
 * dataset's changes and to the grid's current-row changes, and each of these refills every edit
 * through PersonInfoDataSourceDataChange. Unbind undoes both bindings and runs again from the
 * destructor, so no callback outlives the frame.
 */
#include "backoffice/results/QuizaPersonInfoFrameUnit.h"

#include "backoffice/shell/QuizaUserDate.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <utility>

#include "lib/widgets/DBGrid.h"

namespace {

// Adds a caption at Column and a read-only, frameless edit at Column + 1 of Row, coloured like a
// selection. The caption is bold when Bold is set.
QLineEdit* InfoEdit(QWidget* Parent, QGridLayout* Layout, int Row, int Column, const char* Label,
                    bool Bold = false) {
  auto* Caption = new QLabel(QString::fromUtf8(Label), Parent);
  if (Bold) {
    QFont Font = Caption->font();
    Font.setBold(true);
    Caption->setFont(Font);
  }
  auto* Edit = new QLineEdit(Parent);
  Edit->setReadOnly(true);
  Edit->setFrame(false);
  Edit->setStyleSheet("background-color: palette(highlight); color: palette(highlighted-text)");
  Layout->addWidget(Caption, Row, Column);
  Layout->addWidget(Edit, Row, Column + 1);
  return Edit;
}

}  // namespace

TQuizaPersonInfoFrame::TQuizaPersonInfoFrame(QWidget* Owner) : QWidget(Owner) {
  auto* Main = new QVBoxLayout(this);
  Main->setContentsMargins(0, 0, 0, 0);
  PersonInfoGroupBox = new QGroupBox(this);
  auto* Grid = new QGridLayout(PersonInfoGroupBox);
  PERSON_FULLNAME_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 0, 0, "ФИО", true);
  // The name edit is added again with a span of five columns, over the width of the three
  // caption-edit pairs in the rows below.
  Grid->addWidget(PERSON_FULLNAME_DBEdit, 0, 1, 1, 5);
  PERSONGENDER_NAME_L_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 1, 0, "Пол");
  PERSON_BDATE_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 1, 2, "Д.Рожд.");
  PERSONGRADE_NAME_L_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 1, 4, "Образов.");
  PERSONSTATUS_NAME_L_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 2, 0, "Статус");
  PERSON_DEP_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 2, 2, "Отдел");
  PERSON_WPOS_DBEdit = InfoEdit(PersonInfoGroupBox, Grid, 2, 4, "Должн.");
  Main->addWidget(PersonInfoGroupBox);
}

TQuizaPersonInfoFrame::~TQuizaPersonInfoFrame() {
  Unbind();
}

void TQuizaPersonInfoFrame::Unbind() {
  if (DataSet_ != nullptr && ListenerId_ != 0) {
    DataSet_->RemoveChangeListener(ListenerId_);
  }
  ListenerId_ = 0;
  DataSet_ = nullptr;
  QObject::disconnect(GridConnection_);
}

void TQuizaPersonInfoFrame::SetDataSet(platform::db::Dataset* DataSet, TDBGrid* Grid) {
  Unbind();
  DataSet_ = DataSet;
  if (DataSet_ != nullptr) {
    ListenerId_ = DataSet_->AddChangeListener([this](std::size_t Row) {
      // Once the dataset reports its own destruction, the frame forgets it, so neither FieldText
      // nor Unbind touches it again. The refill that follows then empties every edit.
      if (Row == platform::db::Dataset::kDestroyed) {
        DataSet_ = nullptr;
        ListenerId_ = 0;
      }
      PersonInfoDataSourceDataChange();
    });
  }
  if (Grid != nullptr && Grid->selectionModel() != nullptr) {
    GridConnection_ = connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                              [this] { PersonInfoDataSourceDataChange(); });
  }
  PersonInfoDataSourceDataChange();
}

std::string TQuizaPersonInfoFrame::FieldText(const char* FieldName) const {
  // An empty text is returned for no dataset, an empty dataset, a cursor past the last record, a
  // field the dataset lacks, or a NULL value.
  if (DataSet_ == nullptr || DataSet_->IsEmpty() || DataSet_->RecNo() >= DataSet_->RecordCount()) {
    return {};
  }
  const auto Index = DataSet_->FindField(FieldName);
  if (!Index || DataSet_->Get(*Index).IsNull()) {
    return {};
  }
  return DataSet_->Get(*Index).AsString();
}

void TQuizaPersonInfoFrame::PersonInfoDataSourceDataChange() {
  const std::pair<QLineEdit*, const char*> Bound[] = {
      {PERSON_FULLNAME_DBEdit, "PERSON_FULLNAME"},
      {PERSONGENDER_NAME_L_DBEdit, "PERSONGENDER_NAME_L"},
      {PERSON_BDATE_DBEdit, "PERSON_BDATE"},
      {PERSONGRADE_NAME_L_DBEdit, "PERSONGRADE_NAME_L"},
      {PERSONSTATUS_NAME_L_DBEdit, "PERSONSTATUS_NAME_L"},
      {PERSON_DEP_DBEdit, "PERSON_DEP"},
      {PERSON_WPOS_DBEdit, "PERSON_WPOS"}};
  // Each edit gets its field's raw text. The birth-date edit is then written a second time below,
  // replacing that first text.
  for (const auto& [Edit, Field] : Bound) {
    Edit->setText(QString::fromStdString(FieldText(Field)));
  }
  // A birth date is a date: no time of day.
  PERSON_BDATE_DBEdit->setText(
      QString::fromStdString(UserDateText(platform::db::Value(FieldText("PERSON_BDATE")))));
}
