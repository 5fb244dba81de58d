/*
 * Keeps the wizard's widgets and the test model behind TestPtr in step. Each change handler copies
 * its widget's text into the model, calls Touch and refreshes the caption of the affected tree
 * node. While UpdatingGuard holds the Updating flag, the form is being filled by code, so every
 * handler returns before writing. The answer ratings grid has one row per scale. Its On and Off
 * columns show the selected answer's calc entries, and edits there are written back into those
 * lists before the grid is redrawn. HTML memos open in an external editor only after the text
 * passes the HTML cleaner.
 */
#include "backoffice/constructor/QuizaItemFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "backoffice/constructor/QuizaAnswerGridColumns.h"
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaItemFormControls.h"
#include "backoffice/constructor/QuizaRatingRange.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "platform/base/Assert.h"
#include "platform/base/Messages.h"
#include "platform/html/HtmlCleaner.h"

using namespace QuizaItemFormControls;

// ---- Answer grid ----

void TQuizaItemWizardForm::InitAnswerRatingsGrid() {
  // Runs under the guard so that resetting rows and headers does not reach the cell edit handler
  // as a user edit; it empties the grid and names its three columns: scale, On change, Off change.
  UpdatingGuard Guard(Updating);
  AnswerRatingsStringGrid->setRowCount(0);
  AnswerRatingsStringGrid->setColumnWidth(0, 300);
  AnswerRatingsStringGrid->setHorizontalHeaderLabels({QString::fromUtf8(RatingCaptionWord),
                                                      QString::fromUtf8(OnCaptionWord),
                                                      QString::fromUtf8(OffCaptionWord)});
  // Narrower where the page has less room, so that the changes stay in view beside the names.
  AnswerGridColumns->Fit();
}

// Rebuilds one row per scale in TestPtr->Result.Items. The row count is zeroed first so that no
// item from an earlier fill survives.
void TQuizaItemWizardForm::FillAnswerRatingsScales() {
  QUIZA_ASSERT(TestPtr != nullptr);
  UpdatingGuard Guard(Updating);
  const auto Count = int(TestPtr->Result.Items.size());
  AnswerRatingsStringGrid->setRowCount(0);
  AnswerRatingsStringGrid->setRowCount(Count);
  // With no scales the grid is disabled, and it is opened for editing only when there are scales
  // and the form is Editable.
  AnswerRatingsStringGrid->setEnabled(Count > 0);
  AnswerRatingsStringGrid->setEditTriggers(Count > 0 && Editable
                                               ? QAbstractItemView::AllEditTriggers
                                               : QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < Count; ++i) {
    const QuizaXMLRatingClass& Rating = TestPtr->Result.Items[std::size_t(i)];
    auto* Caption = new QTableWidgetItem(Q(MakeRatingCaption(Rating.RatingId, Rating.RatingDesc)));
    // The caption cell is only enabled, so it can be neither selected nor edited; only columns 1
    // and 2 take input.
    Caption->setFlags(Qt::ItemIsEnabled);
    AnswerRatingsStringGrid->setItem(i, 0, Caption);
    // Empty items are placed in columns 1 and 2 so that ShowAnswerRatings and
    // ClearAnswerRatingsGrid always find an item to set text on.
    AnswerRatingsStringGrid->setItem(i, 1, new QTableWidgetItem);
    AnswerRatingsStringGrid->setItem(i, 2, new QTableWidgetItem);
  }
}

// With KeepFirstColumn true the scale captions stay and only the On/Off values are blanked; with
// false all three columns are emptied.
void TQuizaItemWizardForm::ClearAnswerRatingsGrid(bool KeepFirstColumn) {
  UpdatingGuard Guard(Updating);
  for (int Row = 0; Row < AnswerRatingsStringGrid->rowCount(); ++Row) {
    for (int Column = KeepFirstColumn ? 1 : 0; Column < 3; ++Column) {
      if (QTableWidgetItem* Item = AnswerRatingsStringGrid->item(Row, Column)) {
        Item->setText(QString());
      }
    }
  }
}

// Clears the old values first, because an answer without an entry for a scale must show an empty
// cell, not the previous answer's number.
void TQuizaItemWizardForm::ShowAnswerRatings(const QuizaXMLAnswerClass* StepAnswerPtr) {
  QUIZA_ASSERT(TestPtr != nullptr);
  QUIZA_ASSERT(StepAnswerPtr != nullptr);
  UpdatingGuard Guard(Updating);
  ClearAnswerRatingsGrid(true);
  auto Fill = [this](const std::vector<QuizaXMLCalcClass>& Calcs, int Column) {
    for (const QuizaXMLCalcClass& Calc : Calcs) {
      // A calc whose RatingId matches no current scale has no row and is skipped.
      const int Row = FindRatingIndex(Calc.RatingId);
      if (Row >= 0) {
        if (QTableWidgetItem* Item = AnswerRatingsStringGrid->item(Row, Column)) {
          Item->setText(ShowText(Calc.Value));
        }
      }
    }
  };
  // A list flagged absent is not shown even if it still holds items.
  if (!StepAnswerPtr->AnswerOnAbsent) {
    Fill(StepAnswerPtr->AnswerOn.Items, 1);
  }
  if (!StepAnswerPtr->AnswerOffAbsent) {
    Fill(StepAnswerPtr->AnswerOff.Items, 2);
  }
}

// Matches case-insensitively by upper-casing both sides, so "r1" finds a scale stored as "R1". The
// first match wins, and -1 means no scale has that id.
int TQuizaItemWizardForm::FindRatingIndex(const std::string& RatingId) const {
  const QString Wanted = Q(RatingId).toUpper();
  for (std::size_t i = 0; i < TestPtr->Result.Items.size(); ++i) {
    if (Q(TestPtr->Result.Items[i].RatingId).toUpper() == Wanted) {
      return int(i);
    }
  }
  return -1;
}

// ---- Field editing ----

void TQuizaItemWizardForm::UpdateHeaderPresence() {
  // HeaderAbsent is true only when author, source and header text are all null; filling any one of
  // them makes the header present.
  QuizaXMLHeaderClass& Header = TestPtr->Header;
  Header.HeaderTextAbsent = IsNullString(Header.HeaderText.Text);
  TestPtr->HeaderAbsent =
      IsNullString(Header.Author) && IsNullString(Header.Source) && Header.HeaderTextAbsent;
}

void TQuizaItemWizardForm::TestDescEditChange() {
  if (Updating) {
    return;
  }
  // The window caption follows the description, so it is refreshed as well.
  TestPtr->TestDesc = StoreText(TestDescEdit->text());
  Touch();
  UpdateCaption();
}

void TQuizaItemWizardForm::TestSourceEditChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.Source = StoreText(TestSourceEdit->text());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::TestAuthorMemoChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.Author = StoreText(TestAuthorMemo->toPlainText());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::TestHeaderMemoChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.HeaderText.Text = StoreText(TestHeaderMemo->toPlainText());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::HeaderTextFormatCheckBoxClick() {
  // Button visibility is set before the Updating check, so a fill by code still shows or hides the
  // preview and editor buttons for the loaded format; only the model write is skipped.
  const bool Html = HeaderTextFormatCheckBox->isChecked();
  HeaderPreviewButton->setVisible(Html);
  HTMLEditorButton->setVisible(Html);
  if (Updating) {
    return;
  }
  TestPtr->Header.HeaderText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::TestTypeRadioGroupClick() {
  if (Updating) {
    return;
  }
  // The second radio item selects "Exam"; any other state is stored as "Calc".
  TestPtr->TestModel = TestTypeRadioItems[1]->isChecked() ? "Exam" : "Calc";
  Touch();
}

void TQuizaItemWizardForm::UpdateStepNodeCaption() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLStepClass* Step = GetSelectedStep();
  // Only a step node gets a step caption; when an answer node under a step is current, this leaves
  // the tree untouched.
  if (Record != nullptr && Record->ItemType == StepItem && Step != nullptr) {
    Node->setText(0, Q(MakeStepCaption(Step->StepId, StoreText(StepTextMemo->toPlainText()))));
  }
}

void TQuizaItemWizardForm::UpdateStepAnswerNodeCaption() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Answer != nullptr) {
    Node->setText(0, Q(MakeStepAnswerCaption(Answer->AnswerId, Answer->AnswerText.Text)));
  }
}

void TQuizaItemWizardForm::UpdateRatingNodeCaption() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  // The caption is rewritten only on a scale's own node. The grid is refilled in every case,
  // because its row captions come from scale ids and descriptions.
  if (Record != nullptr && Record->ItemType == RatingItem && Rating != nullptr) {
    Node->setText(0, Q(MakeRatingCaption(Rating->RatingId, StoreText(RatingDescEdit->text()))));
  }
  UpdatingGuard Guard(Updating);
  FillAnswerRatingsScales();
}

void TQuizaItemWizardForm::UpdateRatingStepNodeCaption() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Step != nullptr) {
    Node->setText(0,
                  Q(MakeRatingStepCaption(
                      Step->Value, Step->ValueDesc,
                      Step->RatingStepTextAbsent ? QuizaNullString() : Step->RatingStepText.Text)));
  }
}

void TQuizaItemWizardForm::StepIdEditChange() {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  QuizaXMLStepClass* Step = GetSelectedStep();
  // The model is written only on the step's own page; on an answer's page the same edit shows the
  // parent step's id and is not stored back.
  if (Updating || Step == nullptr || Record->ItemType != StepItem) {
    return;
  }
  Step->StepId = StoreText(StepIdEdit->text());
  Touch();
  UpdateStepNodeCaption();
}

void TQuizaItemWizardForm::StepTextMemoChange() {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr || Record->ItemType != StepItem) {
    return;
  }
  Step->StepText.Text = StoreText(StepTextMemo->toPlainText());
  Touch();
  UpdateStepNodeCaption();
}

void TQuizaItemWizardForm::StepTextFormatCheckBoxClick() {
  const bool Html = StepTextFormatCheckBox->isChecked();
  StepPreviewButton->setVisible(Html);
  StepHTMLEditorButton->setVisible(Html);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->StepText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::StepSelectLimitCheckBoxClick() {
  const bool Checked = StepSelectLimitCheckBox->isChecked();
  StepSelectLimitEdit->setVisible(Checked);
  // The up-down control is shown only in an editable form, while the text edit follows the check
  // box alone.
  StepSelectLimitUpDown->setVisible(Checked && Editable);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  if (Checked) {
    // Checking the box stores the spin box's current value; unchecking it sets the limit to null.
    Step->Choices.SelectLimit = StepSelectLimitUpDown->value();
  } else {
    SetNullInt(Step->Choices.SelectLimit);
  }
  Touch();
}

void TQuizaItemWizardForm::StepSelectLimitEditChange() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  int32_t Value = 0;
  // An empty edit clears the limit, and an integer sets it. Any other text returns before Touch,
  // so the stored limit and the modified state stay as they were.
  if (StepSelectLimitEdit->text().isEmpty()) {
    SetNullInt(Step->Choices.SelectLimit);
  } else if (ToInt(StepSelectLimitEdit->text(), Value)) {
    Step->Choices.SelectLimit = Value;
  } else {
    return;
  }
  Touch();
}

void TQuizaItemWizardForm::StepAnswerIdEditChange() {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerId = StoreText(StepAnswerIdEdit->text());
  Touch();
  UpdateStepAnswerNodeCaption();
}

void TQuizaItemWizardForm::StepAnswerMemoChange() {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerText.Text = StoreText(StepAnswerMemo->toPlainText());
  Touch();
  UpdateStepAnswerNodeCaption();
}

void TQuizaItemWizardForm::StepAnswerTextFormatCheckBoxClick() {
  const bool Html = StepAnswerTextFormatCheckBox->isChecked();
  StepAnswerPreviewButton->setVisible(Html);
  StepAnswerHTMLEditorButton->setVisible(Html);
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::RatingIdEditChange() {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Updating || Rating == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  Rating->RatingId = StoreText(RatingIdEdit->text());
  Touch();
  UpdateRatingNodeCaption();
}

void TQuizaItemWizardForm::RatingDescEditChange() {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Updating || Rating == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  Rating->RatingDesc = StoreText(RatingDescEdit->text());
  Touch();
  UpdateRatingNodeCaption();
}

void TQuizaItemWizardForm::RatingStepValueEditChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->Value = StoreText(RatingStepValueEdit->text());
  Touch();
  UpdateRatingStepNodeCaption();
  // Steps are re-sorted after every value change, so the tree order follows the edited value.
  SortRatingSteps();
}

void TQuizaItemWizardForm::RatingStepValueDescEditChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->ValueDesc = StoreText(RatingStepValueDescEdit->text());
  Touch();
  UpdateRatingStepNodeCaption();
}

void TQuizaItemWizardForm::RatingStepTextMemoChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->RatingStepText.Text = StoreText(RatingStepTextMemo->toPlainText());
  // The absent flag follows the text, so clearing the memo marks the threshold text as absent.
  Step->RatingStepTextAbsent = IsNullString(Step->RatingStepText.Text);
  Touch();
  UpdateRatingStepNodeCaption();
}

void TQuizaItemWizardForm::RatingStepTextFormatCheckBoxClick() {
  const bool Html = RatingStepTextFormatCheckBox->isChecked();
  RatingStepPreviewButton->setVisible(Html);
  RatingStepHTMLEditorButton->setVisible(Html);
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->RatingStepText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::IdGenCheckBoxClick(QCheckBox* Box) {
  if (Mode == ViewMode || Updating) {
    return;
  }
  // Any box other than the step and answer id boxes is taken to control RatingIdEdit.
  QLineEdit* Edit = Box == StepIdGenCheckBox         ? StepIdEdit
                    : Box == StepAnswerIdGenCheckBox ? StepAnswerIdEdit
                                                     : RatingIdEdit;
  // An answer's page shows its question's number and a threshold's page its scale's, both
  // locked there: the edit opens only on the page of its own element.
  const TreeNodeDataClass* Step = NodeData(StepsTreeView->currentItem());
  const TreeNodeDataClass* Rating = NodeData(RatingsTreeView->currentItem());
  const bool OwnPage = Edit == StepIdEdit     ? Step != nullptr && Step->ItemType == StepItem
                       : Edit == RatingIdEdit ? Rating != nullptr && Rating->ItemType == RatingItem
                                              : true;
  // The edit becomes writable only when automatic ids are off and the current node is the
  // element's own page; an answer's id edit is always on its own page.
  SetWritable(Edit, !Box->isChecked() && OwnPage);
}

void TQuizaItemWizardForm::TrimmedEditExit(QLineEdit* Edit) {
  // Drops leading and trailing whitespace when the edit is left, e.g. "  Q1 " becomes "Q1"; the
  // text is written back only if it differs.
  const QString Trimmed = Edit->text().trimmed();
  if (Trimmed != Edit->text()) {
    Edit->setText(Trimmed);
  }
}

namespace {

// Case-insensitive lookup of a calc by scale id, returning a pointer into Calcs so that the caller
// can update or erase it in place.
QuizaXMLCalcClass* FindCalc(std::vector<QuizaXMLCalcClass>& Calcs, const std::string& RatingId) {
  const QString Wanted = Q(RatingId).toUpper();
  for (QuizaXMLCalcClass& Calc : Calcs) {
    if (Q(Calc.RatingId).toUpper() == Wanted) {
      return &Calc;
    }
  }
  return nullptr;
}

}  // namespace

QuizaXMLCalcClass* TQuizaItemWizardForm::FindAnswerOnCalc(QuizaXMLAnswerClass* Answer,
                                                          const std::string& RatingId) {
  return FindCalc(Answer->AnswerOn.Items, RatingId);
}

QuizaXMLCalcClass* TQuizaItemWizardForm::FindAnswerOffCalc(QuizaXMLAnswerClass* Answer,
                                                           const std::string& RatingId) {
  return FindCalc(Answer->AnswerOff.Items, RatingId);
}

void TQuizaItemWizardForm::AnswerRatingsStringGridSetEditText(int Column, int Row,
                                                              const std::string& Text) {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  // Only columns 1 (AnswerOn) and 2 (AnswerOff) take values.
  if (Answer == nullptr || Updating || (Column != 1 && Column != 2)) {
    return;
  }
  const QuizaXMLRatingClass* Rating = GetRating(uint32_t(Row - 1));
  if (Row < 1 || Rating == nullptr) {
    return;
  }
  // List and Calc refer to the same column's vector, so Calc points into List, and the erase below
  // turns it into an index as Calc - List.data().
  std::vector<QuizaXMLCalcClass>& List =
      Column == 1 ? Answer->AnswerOn.Items : Answer->AnswerOff.Items;
  QuizaXMLCalcClass* Calc = Column == 1 ? FindAnswerOnCalc(Answer, Rating->RatingId)
                                        : FindAnswerOffCalc(Answer, Rating->RatingId);
  int32_t Number = 0;
  // Only whole numbers are stored. For an existing entry, text that is not a whole number changes
  // nothing, and no new entry is made for it.
  const bool Whole = QuizaStrToInt(Text, Number);
  if (Calc != nullptr) {
    // A 0 means "no change" in both columns, so it removes the entry in either.
    if (Text.empty() || (Whole && Number == 0)) {
      List.erase(List.begin() + (Calc - List.data()));
    } else if (Whole) {
      Calc->Value = Text;
    }
  } else if (Whole && Number != 0) {
    QuizaXMLCalcClass NewCalc;
    NewCalc.RatingId = Rating->RatingId;
    NewCalc.Value = Text;
    List.push_back(NewCalc);
  }
  // The absent flags follow the lists, so removing the last entry of a column marks that column
  // absent.
  Answer->AnswerOnAbsent = Answer->AnswerOn.Items.empty();
  Answer->AnswerOffAbsent = Answer->AnswerOff.Items.empty();
  Touch();
  // The grid shows what the answer holds: a refused text gives way to the stored value.
  ShowAnswerRatings(Answer);
}

void TQuizaItemWizardForm::StepsTabSheetShow() {
  // Scrolls the tree back to its left edge each time the page is shown.
  StepsTreeView->horizontalScrollBar()->setValue(0);
}

void TQuizaItemWizardForm::RatingsTabSheetShow() {
  RatingsTreeView->horizontalScrollBar()->setValue(0);
  if (QuizaXMLRatingClass* Rating = GetSelectedRating()) {
    // The range controls are filled under the guard, so their change handlers do not take the new
    // values as user edits.
    UpdatingGuard Guard(Updating);
    UpdateRatingRange(Rating);
  }
}

void TQuizaItemWizardForm::EditMemoHtml(QPlainTextEdit* Memo) {
  if (!Editable || Memo->isReadOnly()) {
    return;
  }
  // The editor edits the author's own markup: its document runs no script of the text and
  // reaches nothing but the document root. A text the pages show as plain text (past the parser's
  // bounds) does not open, so that the editor never shows it other than the pages do.
  std::string Text = Memo->toPlainText().toStdString();
  // CleanHtmlFragment works on a copy of the memo's text, and that cleaned text is what the editor
  // receives.
  bool AsText = false;
  platform::CleanHtmlFragment(Text, AsText);
  if (AsText) {
    platform::ShowMessage(ApplicationTitle(), HtmlEditorCannotShowText,
                          platform::MessageKind::Warning);
    return;
  }
  try {
    bool Edited = false;
    // Saved without an edit, the memo keeps the author's text byte for byte.
    if (EditHTMLText(Text, Edited) && Edited) {
      Memo->setPlainText(Q(Text));
    }
  } catch (const std::exception& Error) {
    // The memo keeps its text when the editor cannot hand one back.
    platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
  }
}
