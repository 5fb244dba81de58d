/*
 * Shows one row of a result dataset in read-only edits and keeps them current. SetDataSet hooks a
 * change listener on the dataset and, with a grid, the grid's current-row signal. Either one calls
 * ActResultValueDataSourceDataChange. That method fills the bound edits through FieldText, which
 * stays empty unless HasShownRow allows it. It then derives the combined texts from the hidden
 * edits and sets the button state. Prior and Next step through the visible rows, through the grid
 * when it shows the target row, so that one refresh path serves every move.
 */
#include "backoffice/results/QuizaActResultValueFrameUnit.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "backoffice/results/QuizaResultGridTools.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/widgets/DBGrid.h"
#include "platform/db/DatasetFilter.h"
#include "platform/db/DatasetView.h"
#include "platform/db/DbError.h"

namespace {

// A read-only edit; the hidden ones are never shown, but they still receive field text that the
// computed edits are built from.
QLineEdit* MakeEdit(QWidget* Parent, const char* Name, bool Visible = true) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setObjectName(Name);
  Edit->setReadOnly(true);
  Edit->setVisible(Visible);
  if (!Visible)
    Edit->hide();
  return Edit;
}

// The room a line edit leaves on each side of its text, inside its frame.
constexpr int kLineEditMargin = 2;

// A plain label, made bold on request by changing only the weight of the label's own font.
QLabel* MakeLabel(QWidget* Parent, const char* Text, bool Bold = false) {
  auto* Label = new QLabel(Text, Parent);
  if (Bold) {
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
  }
  return Label;
}

}  // namespace

TQuizaActResultValueFrame::TQuizaActResultValueFrame(QWidget* Owner) : QWidget(Owner) {
  setObjectName("QuizaActResultValueFrame");
  TEST_ID_DBEdit = MakeEdit(this, "TEST_ID_DBEdit");
  TEST_CONTENTVER_DBEdit = MakeEdit(this, "TEST_CONTENTVER_DBEdit");
  TEST_DESC_C_DBEdit = MakeEdit(this, "TEST_DESC_C_DBEdit");
  ACT_DATETIME_DBEdit = MakeEdit(this, "ACT_DATETIME_DBEdit");
  ACT_DURATION_DBEdit = MakeEdit(this, "ACT_DURATION_DBEdit");
  ActResultValue_ACTRATING_VALUE_C_DBEdit =
      MakeEdit(this, "ActResultValue_ACTRATING_VALUE_C_DBEdit");
  ActResultValue_TESTRATING_ID_DBEdit =
      MakeEdit(this, "ActResultValue_TESTRATING_ID_DBEdit", false);
  ActResultValue_TESTRATING_DESC_C_DBEdit =
      MakeEdit(this, "ActResultValue_TESTRATING_DESC_C_DBEdit", false);
  ActResultValue_ACTRATING_VALUE_DBEdit =
      MakeEdit(this, "ActResultValue_ACTRATING_VALUE_DBEdit", false);
  ActResultValue_ACTRATING_MINVALUE_DBEdit =
      MakeEdit(this, "ActResultValue_ACTRATING_MINVALUE_DBEdit", false);
  ActResultValue_ACTRATING_MAXVALUE_DBEdit =
      MakeEdit(this, "ActResultValue_ACTRATING_MAXVALUE_DBEdit", false);
  ActResultValue_TESTRATING_DESC_C_X_Edit =
      MakeEdit(this, "ActResultValue_TESTRATING_DESC_C_X_Edit");
  ActResultValue_ACTRATING_VALUE_C_X_Edit =
      MakeEdit(this, "ActResultValue_ACTRATING_VALUE_C_X_Edit");
  ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit =
      MakeEdit(this, "ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit");
  // Never shown; its text is the separator placed between a value and its maximum in
  // ActResultValue_ACTRATING_VALUE_C_X_Update.
  MessPersonActDetResultValueMaxSepLabel = new QLabel(" из ", this);
  MessPersonActDetResultValueMaxSepLabel->setObjectName("MessPersonActDetResultValueMaxSepLabel");
  MessPersonActDetResultValueMaxSepLabel->hide();
  PriorButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QString(), this);
  PriorButton->setObjectName("PriorButton");
  NextButton = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), this);
  NextButton->setObjectName("NextButton");
  ActResultValueShowTestResultButton = new QPushButton("Расшифровка", this);
  ActResultValueShowTestResultButton->setObjectName("ActResultValueShowTestResultButton");
  // Off until a refresh finds a test id; ActResultValue_TEST_Buttons_Update decides from then on.
  ActResultValueShowTestResultButton->setEnabled(false);
  SetRatingBarEditWidth(ActResultValue_ACTRATING_VALUE_C_DBEdit);
  // A whole date and time fits, whatever the frame's width.
  {
    // The option carries the edit's own state and frame width, so sizeFromContents adds the frame
    // and padding the current style draws around the measured text.
    QStyleOptionFrame Option;
    Option.initFrom(ACT_DATETIME_DBEdit);
    Option.lineWidth = ACT_DATETIME_DBEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QFontMetrics Metrics = ACT_DATETIME_DBEdit->fontMetrics();
    const QSize Text(Metrics.horizontalAdvance("0000-00-00 00:00:00") + 2 * kLineEditMargin,
                     Metrics.height());
    ACT_DATETIME_DBEdit->setMinimumWidth(
        ACT_DATETIME_DBEdit->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &Option, Text, ACT_DATETIME_DBEdit)
            .width());
  }

  // Two columns, labels and values, so that the frame beside the employee frame fits the results
  // windows at the main window's default size; the longer lines span both.
  auto* Layout = new QGridLayout(this);
  auto* TestLine = new QHBoxLayout;
  TestLine->addWidget(MakeLabel(this, "Тест", true));
  TestLine->addWidget(TEST_ID_DBEdit, 2);
  TestLine->addWidget(MakeLabel(this, "v:"));
  TestLine->addWidget(TEST_CONTENTVER_DBEdit, 1);
  TestLine->addWidget(PriorButton);
  TestLine->addWidget(NextButton);
  Layout->addLayout(TestLine, 0, 0, 1, 2);
  Layout->addWidget(TEST_DESC_C_DBEdit, 1, 0, 1, 2);
  Layout->addWidget(MakeLabel(this, "Дата/время теста"), 2, 0);
  Layout->addWidget(ACT_DATETIME_DBEdit, 2, 1);
  auto* Duration = new QHBoxLayout;
  Duration->addWidget(MakeLabel(this, "Время затраченное на тест"));
  Duration->addWidget(ACT_DURATION_DBEdit, 1);
  Duration->addWidget(MakeLabel(this, "сек."));
  Layout->addLayout(Duration, 3, 0, 1, 2);
  Layout->addWidget(MakeLabel(this, "Шкала"), 4, 0);
  Layout->addWidget(ActResultValue_TESTRATING_DESC_C_X_Edit, 4, 1);
  Layout->addWidget(MakeLabel(this, "Результат"), 5, 0);
  auto* Result = new QHBoxLayout;
  Result->addWidget(ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit, 1);
  Result->addWidget(ActResultValue_ACTRATING_VALUE_C_X_Edit, 2);
  Layout->addLayout(Result, 5, 1);
  Layout->addWidget(MakeLabel(this, "График"), 6, 0);
  Layout->addWidget(ActResultValue_ACTRATING_VALUE_C_DBEdit, 6, 1, Qt::AlignLeft);
  Layout->addWidget(ActResultValueShowTestResultButton, 7, 0, 1, 2, Qt::AlignRight);
  // An explicit minimum would let a small window squeeze the frame below its layout, and the
  // labels would then lie over the edits (the date's end under "Время затраченное на тест").
  setMinimumSize(Layout->minimumSize());

  connect(PriorButton, &QPushButton::clicked, this, [this] { MoveBy(-1); });
  connect(NextButton, &QPushButton::clicked, this, [this] { MoveBy(1); });
  connect(ActResultValueShowTestResultButton, &QPushButton::clicked, this,
          [this] { ActResultValueShowTestResultButtonClick(); });
  // Nothing is bound yet, so every edit is cleared and the button stays disabled.
  ActResultValueDataSourceDataChange();
}

TQuizaActResultValueFrame::~TQuizaActResultValueFrame() {
  // Removes the dataset listener, so that the dataset never calls back into a destroyed frame.
  Unbind();
}

// A ListenerId_ of 0 means no listener is registered. Clearing both pointers makes a repeated call
// do nothing.
void TQuizaActResultValueFrame::Unbind() {
  if (DataSet_ && ListenerId_)
    DataSet_->RemoveChangeListener(ListenerId_);
  ListenerId_ = 0;
  DataSet_ = nullptr;
  if (GridConnection_)
    disconnect(GridConnection_);
  Grid_ = nullptr;
}

void TQuizaActResultValueFrame::SetDataSet(platform::db::Dataset* DataSet, TDBGrid* Grid) {
  // Drops any earlier binding first, so rebinding never leaves an old listener or grid connection
  // calling this frame.
  Unbind();
  DataSet_ = DataSet;
  Grid_ = Grid;
  if (DataSet_) {
    ListenerId_ = DataSet_->AddChangeListener([this](std::size_t Row) {
      // The dataset is going away: the pointer is dropped before the refresh, which then finds no
      // dataset and clears the edits.
      if (Row == platform::db::Dataset::kDestroyed) {
        DataSet_ = nullptr;
        ListenerId_ = 0;
      }
      ActResultValueDataSourceDataChange();
    });
  }
  // Without a selection model there is no connection, and grid moves are not followed.
  if (Grid_ && Grid_->selectionModel())
    GridConnection_ = connect(Grid_->selectionModel(), &QItemSelectionModel::currentRowChanged,
                              this, [this] { ActResultValueDataSourceDataChange(); });
  ActResultValueDataSourceDataChange();
}

void TQuizaActResultValueFrame::SetDataSourceEnabled(bool Enabled) {
  Enabled_ = Enabled;
  ActResultValueDataSourceDataChange();
}

bool TQuizaActResultValueFrame::HasShownRow() const {
  // A cursor at or past RecordCount, or an empty or disabled source, shows no row.
  if (!Enabled_ || !DataSet_ || DataSet_->IsEmpty() || DataSet_->RecNo() >= DataSet_->RecordCount())
    return false;
  // The cursor may rest on a row that the filter hides; the grid does not show it, nor does the
  // frame.
  if (!DataSet_->filtered() || DataSet_->state() != platform::db::DatasetState::Browse)
    return true;
  // The filter is parsed again on each call. A filter that fails to parse or match counts the row
  // as hidden, so the frame shows nothing rather than failing.
  try {
    return platform::db::DatasetFilter::Parse(DataSet_->filter(), DataSet_->fields())
        .Matches(*DataSet_, DataSet_->RecNo());
  } catch (const platform::db::DbError&) {
    return false;
  }
}

// FindField gives no index for an unknown field name; that field then reads as empty instead of
// raising an error.
std::string TQuizaActResultValueFrame::FieldText(const char* FieldName) const {
  if (!HasShownRow())
    return {};
  const auto Index = DataSet_->FindField(FieldName);
  if (!Index)
    return {};
  return DataSet_->Get(*Index).AsString();
}

void TQuizaActResultValueFrame::ActResultValueDataSourceDataChange() {
  // The bound edits must be filled before the three updates below, because those read the edits'
  // text rather than the dataset.
  const std::pair<QLineEdit*, const char*> Bound[] = {
      {TEST_ID_DBEdit, "TEST_ID"},
      {TEST_CONTENTVER_DBEdit, "TEST_CONTENTVER"},
      {TEST_DESC_C_DBEdit, "TEST_DESC_C"},
      {ACT_DATETIME_DBEdit, "ACT_DATETIME"},
      {ACT_DURATION_DBEdit, "ACT_DURATION"},
      {ActResultValue_ACTRATING_VALUE_C_DBEdit, "ACTRATING_VALUE_C"},
      {ActResultValue_TESTRATING_ID_DBEdit, "TESTRATING_ID"},
      {ActResultValue_TESTRATING_DESC_C_DBEdit, "TESTRATING_DESC_C"},
      {ActResultValue_ACTRATING_VALUE_DBEdit, "ACTRATING_VALUE"},
      {ActResultValue_ACTRATING_MINVALUE_DBEdit, "ACTRATING_MINVALUE"},
      {ActResultValue_ACTRATING_MAXVALUE_DBEdit, "ACTRATING_MAXVALUE"},
  };
  for (const auto& [Edit, Field] : Bound) {
    Edit->setText(QString::fromStdString(FieldText(Field)));
  }
  ActResultValue_ACTRATING_VALUE_C_X_Update();
  ActResultValue_TESTRATING_DESC_C_X_Update();
  ActResultValue_TEST_Buttons_Update();
}

// Example: value "7", min "0", max "10" gives "7 из 10"; with min "1" and max "5" it gives "7 из
// [1..5]". An empty value leaves the text empty.
void TQuizaActResultValueFrame::ActResultValue_ACTRATING_VALUE_C_X_Update() {
  const QString Value = ActResultValue_ACTRATING_VALUE_DBEdit->text();
  QString Text;
  if (!Value.isEmpty()) {
    const QString Min = ActResultValue_ACTRATING_MINVALUE_DBEdit->text();
    const QString Max = ActResultValue_ACTRATING_MAXVALUE_DBEdit->text();
    Text = Value + MessPersonActDetResultValueMaxSepLabel->text() +
           (Min == "0" ? Max : "[" + Min + ".." + Max + "]");
  }
  ActResultValue_ACTRATING_VALUE_C_X_Edit->setText(Text);

  QString Percent;
  // The percent comes straight from the row. %.0lf rounds it, so 66.7 shows as "67%"; a NULL or
  // missing field leaves it empty.
  if (HasShownRow()) {
    const auto Index = DataSet_->FindField("ACTRATING_VALUE_PERC_C");
    if (Index && !DataSet_->Get(*Index).IsNull()) {
      char Buffer[64];
      std::snprintf(Buffer, sizeof Buffer, "%.0lf%%", DataSet_->Get(*Index).AsFloat());
      Percent = QString::fromUtf8(Buffer);
    }
  }
  ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit->setText(Percent);
}

// Id "3" and description "Логика" give "3:Логика". When only one of them is empty, the colon still
// shows.
void TQuizaActResultValueFrame::ActResultValue_TESTRATING_DESC_C_X_Update() {
  const QString Id = ActResultValue_TESTRATING_ID_DBEdit->text();
  const QString Desc = ActResultValue_TESTRATING_DESC_C_DBEdit->text();
  ActResultValue_TESTRATING_DESC_C_X_Edit->setText(
      Id.isEmpty() && Desc.isEmpty() ? QString() : Id + ":" + Desc);
}

void TQuizaActResultValueFrame::ActResultValue_TEST_Buttons_Update() {
  // Follows the test id edit only, so it turns off whenever the row is hidden or has no test.
  ActResultValueShowTestResultButton->setEnabled(!TEST_ID_DBEdit->text().isEmpty());
}

// Needs a test id, a content version and a shown row. The person and act ids are read from the
// dataset's current row.
void TQuizaActResultValueFrame::ActResultValueShowTestResultButtonClick() {
  const std::string TestId = TEST_ID_DBEdit->text().toStdString();
  if (TestId.empty() || TEST_CONTENTVER_DBEdit->text().isEmpty() || !HasShownRow())
    return;
  const std::string PersonId = DataSet_->AsString("Person_Id");
  const auto ActId = static_cast<std::int32_t>(DataSet_->AsInteger("Act_Id"));
  ShowActInBrowser(PersonId, TestId, ActId);
}

// Steps within VisibleRows without wrapping. Example: visible rows {2, 5, 9} with the cursor on 5
// and Step 1 gives position 2, which is row 9. From 9, position 3 is out of range and nothing
// happens. A cursor on a row not in the list also does nothing.
void TQuizaActResultValueFrame::MoveBy(int Step) {
  if (!DataSet_ || DataSet_->IsEmpty())
    return;
  const std::vector<std::size_t> Rows = platform::db::VisibleRows(*DataSet_);
  const auto At = std::find(Rows.begin(), Rows.end(), DataSet_->RecNo());
  if (At == Rows.end())
    return;
  const long Position = static_cast<long>(At - Rows.begin()) + Step;
  if (Position < 0 || Position >= static_cast<long>(Rows.size()))
    return;
  const std::size_t Target = Rows[static_cast<std::size_t>(Position)];
  if (Grid_) {
    // When the grid shows the target, setting its current index moves the dataset. The grid's
    // currentRowChanged signal then refreshes the frame, so this method returns early. The column
    // is kept, and 0 is used when the grid has no current column.
    const int ModelRow = Grid_->DataSource()->ModelRow(Target);
    if (ModelRow >= 0) {
      Grid_->setCurrentIndex(
          Grid_->DataSource()->index(ModelRow, std::max(0, Grid_->currentIndex().column())));
      return;
    }
  }
  // Moving the cursor changes no data, so the listener stays silent and the refresh has to be
  // explicit.
  DataSet_->MoveTo(Target);
  ActResultValueDataSourceDataChange();
}
