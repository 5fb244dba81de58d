/*
 * Builds the ratings tree and the questions tree from the test document and shows the page for
 * whichever node is selected. Each node carries a pointer to a TreeNodeDataClass record in its
 * UserRole data. The record holds only a type and an index, and a child node's parent index is
 * read from its parent node, so any insert or erase in the document leaves the nodes stale until
 * the matching tree is rebuilt. The Show functions fill the edits from the document and enable the
 * actions only when Editable. The Get accessors turn indices back into document elements and
 * return nullptr when an index is out of range. Rating ranges are computed with CalcRatingRange
 * and written back into the document.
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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaItemFormControls.h"
#include "backoffice/constructor/QuizaRatingRange.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "platform/base/Assert.h"
#include "platform/base/Messages.h"

using namespace QuizaItemFormControls;

// ---- Trees ----

TreeNodeDataClass* TQuizaItemWizardForm::NewNodeData(TreeNodeItemType Type, uint32_t Index) {
  // The record is owned by TreeNodeDataList, which this function only appends to. The raw pointer
  // stays valid as long as the list keeps the record, even after the tree is cleared.
  auto Record = std::make_unique<TreeNodeDataClass>();
  Record->ItemType = Type;
  Record->ItemIndex = Index;
  TreeNodeDataList.push_back(std::move(Record));
  return TreeNodeDataList.back().get();
}

TreeNodeDataClass* TQuizaItemWizardForm::NodeData(const QTreeWidgetItem* Node) {
  if (Node == nullptr) {
    return nullptr;
  }
  // Turns the quintptr stored in column 0 back into a record pointer. A node without that data
  // yields 0, which reads as nullptr.
  return reinterpret_cast<TreeNodeDataClass*>(Node->data(0, Qt::UserRole).value<quintptr>());
}

QTreeWidgetItem* TQuizaItemWizardForm::AddRatingNode(QTreeWidget* Tree, uint32_t RatingIndex,
                                                     bool Select) {
  QUIZA_ASSERT(Tree != nullptr);
  // GetRating returns nullptr for an index out of range, and the caption is then built from it, so
  // RatingIndex must be valid.
  QuizaXMLRatingClass* Rating = GetRating(RatingIndex);
  QTreeWidgetItem* Node =
      AppendNode(Tree, nullptr, MakeRatingCaption(Rating->RatingId, Rating->RatingDesc),
                 NewNodeData(RatingItem, RatingIndex));
  // A child's ItemIndex is its position in RatingSteps. The rating's own index is found through
  // the parent node.
  for (uint32_t i = 0; i < Rating->RatingSteps.size(); ++i) {
    AddRatingStepNode(Tree, Node, RatingIndex, i);
  }
  // Selecting a rating also expands it and each of its rating steps.
  if (Select) {
    Tree->setCurrentItem(Node);
    Node->setExpanded(true);
    for (int i = 0; i < Node->childCount(); ++i) {
      Node->child(i)->setExpanded(true);
    }
  }
  return Node;
}

QTreeWidgetItem* TQuizaItemWizardForm::AddRatingStepNode(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                                                         uint32_t RatingIndex, uint32_t StepIndex) {
  QUIZA_ASSERT(Tree != nullptr);
  const QuizaXMLRatingStepClass* Step = GetRatingStep(RatingIndex, StepIndex);
  return AppendNode(Tree, Parent,
                    MakeRatingStepCaption(
                        Step->Value, Step->ValueDesc,
                        Step->RatingStepTextAbsent ? QuizaNullString() : Step->RatingStepText.Text),
                    NewNodeData(RatingStepItem, StepIndex));
}

QTreeWidgetItem* TQuizaItemWizardForm::AddStepNode(QTreeWidget* Tree, uint32_t StepIndex,
                                                   bool Select, bool Expand) {
  QUIZA_ASSERT(Tree != nullptr);
  QuizaXMLStepClass* Step = GetStep(StepIndex);
  QTreeWidgetItem* Node =
      AppendNode(Tree, nullptr, MakeStepCaption(Step->StepId, Step->StepText.Text),
                 NewNodeData(StepItem, StepIndex));
  for (uint32_t i = 0; i < Step->Choices.Items.size(); ++i) {
    AddStepAnswerNode(Tree, Node, StepIndex, i);
  }
  if (Select) {
    Tree->setCurrentItem(Node);
    // Expand applies only when the node is also selected.
    Node->setExpanded(Expand);
  }
  return Node;
}

QTreeWidgetItem* TQuizaItemWizardForm::AddStepAnswerNode(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                                                         uint32_t StepIndex, uint32_t AnswerIndex) {
  QUIZA_ASSERT(Tree != nullptr);
  const QuizaXMLAnswerClass* Answer = GetStepAnswer(StepIndex, AnswerIndex);
  return AppendNode(Tree, Parent, MakeStepAnswerCaption(Answer->AnswerId, Answer->AnswerText.Text),
                    NewNodeData(StepAnswerItem, AnswerIndex));
}

void TQuizaItemWizardForm::RebuildRatingsTree() {
  const TreeNodeDataClass* Selected = NodeData(RatingsTreeView->currentItem());
  // Only a selected rating is remembered. A selected rating step leaves nothing selected after the
  // rebuild.
  const int Remembered =
      Selected != nullptr && Selected->ItemType == RatingItem ? int(Selected->ItemIndex) : -1;
  // Repainting is switched off while every node is rebuilt and switched back on at the end.
  RatingsTreeView->setUpdatesEnabled(false);
  RatingsTreeView->clear();
  const auto Count = uint32_t(TestPtr->Result.Items.size());
  for (uint32_t i = 0; i < Count; ++i) {
    AddRatingNode(RatingsTreeView, i, int(i) == Remembered);
  }
  // A lone rating is expanded even when it is not selected.
  if (Count == 1) {
    QUIZA_ASSERT(RatingsTreeView->topLevelItem(0) != nullptr);
    RatingsTreeView->topLevelItem(0)->setExpanded(true);
  }
  RatingsTreeView->setUpdatesEnabled(true);
}

void TQuizaItemWizardForm::RebuildStepsTree() {
  const QTreeWidgetItem* Current = StepsTreeView->currentItem();
  const TreeNodeDataClass* Selected = NodeData(Current);
  int Remembered = -1;
  bool Expanded = false;
  // A selected answer keeps its place among its question's answers. The document may already hold
  // an empty answer more or fewer in front of them (a time limit or skipping switched), so its
  // position is shifted by what the question gained or lost since its nodes were made; another
  // answer with the same caption ("Пропуск") is never taken for it.
  std::optional<int> AnswerAt;
  if (Selected != nullptr && Selected->ItemType == StepItem) {
    Remembered = int(Selected->ItemIndex);
    // The expanded state is kept only for a question that has answer nodes.
    Expanded = Current->childCount() > 0 && Current->isExpanded();
  } else if (Selected != nullptr && Selected->ItemType == StepAnswerItem &&
             Current->parent() != nullptr && NodeData(Current->parent()) != nullptr) {
    const QTreeWidgetItem* Parent = Current->parent();
    Remembered = int(NodeData(Parent)->ItemIndex);
    const QuizaXMLStepClass* Step = GetStep(uint32_t(Remembered));
    // For example, if a question had 3 answer nodes and now holds 4 choices because an empty
    // answer was put in front, the answer at node index 1 is found at index 2.
    const int Shift = Step != nullptr ? int(Step->Choices.Items.size()) - Parent->childCount() : 0;
    // The cast is needed only because indexOfChild takes a non-const pointer.
    AnswerAt = Parent->indexOfChild(const_cast<QTreeWidgetItem*>(Current)) + Shift;
  }
  StepsTreeView->setUpdatesEnabled(false);
  StepsTreeView->clear();
  for (uint32_t i = 0; i < TestPtr->Steps.Items.size(); ++i) {
    const bool Same = int(i) == Remembered;
    // When an answer is remembered, its question is not selected itself; the answer is selected
    // instead, just below.
    QTreeWidgetItem* Node = AddStepNode(StepsTreeView, i, Same && !AnswerAt, Expanded && Same);
    // An answer that went with the rebuild leaves nothing selected.
    if (Same && AnswerAt && *AnswerAt >= 0 && *AnswerAt < Node->childCount()) {
      Node->setExpanded(true);
      StepsTreeView->setCurrentItem(Node->child(*AnswerAt));
    }
  }
  StepsTreeView->setUpdatesEnabled(true);
  // A page whose node is gone would take typing that reaches nothing.
  if (StepsTreeView->currentItem() == nullptr) {
    HideStepPage();
  }
}

// Locks the step actions and detaches the delete button and menu item, so nothing acts on a node
// that is gone.
void TQuizaItemWizardForm::HideStepPage() {
  StepPageControl->hide();
  StepDeleteAction->setEnabled(false);
  StepAnswerDeleteAction->setEnabled(false);
  StepAnswerAddAction->setEnabled(false);
  UnbindControl(StepDeleteButton);
  UnbindControl(StepDeleteMenuItem);
}

void TQuizaItemWizardForm::TreeViewChange(QTreeWidget* /*Tree*/, QTreeWidgetItem* Node) {
  if (Updating || Node == nullptr) {
    return;
  }
  {
    // ShowTreeNode fills controls programmatically, and the guard keeps their change handlers from
    // writing back into the document.
    UpdatingGuard Guard(Updating);
    ShowTreeNode(Node);
  }
  if (StepsTreeView->currentItem() != nullptr) {
    StepDeleteAction->setEnabled(false);
  }
  if (RatingsTreeView->currentItem() != nullptr) {
    RatingDeleteAction->setEnabled(false);
  }
  UpdateMoveButtons(Node);
}

void TQuizaItemWizardForm::ShowTreeNode(QTreeWidgetItem* Node) {
  const TreeNodeDataClass* Record = NodeData(Node);
  QAction* DeleteAction = nullptr;
  bool StepsSide = false;
  // A null node or a node without a record hides both pages.
  if (Record == nullptr) {
    RatingsPageControl->hide();
    StepPageControl->hide();
    return;
  }
  switch (Record->ItemType) {
    case RatingItem:
      ShowRating(GetRating(Record->ItemIndex));
      DeleteAction = RatingDeleteAction;
      break;
    case RatingStepItem: {
      QUIZA_ASSERT(Node->parent() != nullptr);
      QUIZA_ASSERT(NodeData(Node->parent()) != nullptr);
      // A rating step's rating index comes from its parent node.
      const uint32_t Parent = NodeData(Node->parent())->ItemIndex;
      ShowRatingStep(GetRating(Parent), GetRatingStep(Parent, Record->ItemIndex));
      DeleteAction = RatingStepDeleteAction;
      break;
    }
    case StepItem:
      ShowStep(GetStep(Record->ItemIndex));
      DeleteAction = StepDeleteAction;
      StepsSide = true;
      break;
    case StepAnswerItem: {
      QUIZA_ASSERT(Node->parent() != nullptr);
      QUIZA_ASSERT(NodeData(Node->parent()) != nullptr);
      const uint32_t Parent = NodeData(Node->parent())->ItemIndex;
      ShowStepAnswer(Record->ItemIndex, GetStep(Parent), GetStepAnswer(Parent, Record->ItemIndex));
      DeleteAction = StepAnswerDeleteAction;
      StepsSide = true;
      break;
    }
    default:
      RatingsPageControl->hide();
      StepPageControl->hide();
      return;
  }
  // In read-only mode no action is enabled. Otherwise the delete button and menu item on the
  // relevant side are bound to the delete action for this node's type.
  if (Editable) {
    if (StepsSide) {
      StepAddAction->setEnabled(true);
      StepAnswerAddAction->setEnabled(true);
      DeleteAction->setEnabled(true);
      BindToAction(StepDeleteButton, DeleteAction);
      BindToAction(StepDeleteMenuItem, DeleteAction);
    } else {
      RatingAddAction->setEnabled(true);
      RatingStepAddAction->setEnabled(true);
      DeleteAction->setEnabled(true);
      BindToAction(RatingDeleteButton, DeleteAction);
      BindToAction(RatingDeleteMenuItem, DeleteAction);
    }
  }
}

// ---- Pages ----

void TQuizaItemWizardForm::ShowRating(QuizaXMLRatingClass* RatingPtr) {
  QUIZA_ASSERT(RatingPtr != nullptr);
  // Both ShowRating and UpdateRatingRange require the Ratings tab to be current.
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  RatingsPageControl->show();
  RatingsPageControl->setTabText(0, QString::fromUtf8(RatingCaptionWord));
  RatingStepPanel->hide();
  RatingStepBottomPanel->hide();
  if (Editable) {
    // The id edit is made writable only while id generation is off.
    if (!RatingIdGenCheckBox->isChecked()) {
      SetWritable(RatingIdEdit, true);
    }
    SetWritable(RatingDescEdit, true);
  }
  UpdateRatingRange(RatingPtr);
  ShowEditText(RatingIdEdit, ShowText(RatingPtr->RatingId));
  ShowEditText(RatingDescEdit, ShowText(RatingPtr->RatingDesc));
}

void TQuizaItemWizardForm::ShowRatingStep(QuizaXMLRatingClass* RatingPtr,
                                          QuizaXMLRatingStepClass* RatingStepPtr) {
  QUIZA_ASSERT(RatingPtr != nullptr);
  QUIZA_ASSERT(RatingStepPtr != nullptr);
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  RatingsPageControl->show();
  RatingsPageControl->setTabText(0, QString::fromUtf8(RatingStepCaptionWord));
  RatingStepPanel->show();
  RatingStepBottomPanel->show();
  // On a rating step's page the rating's own id and description are locked.
  if (Editable) {
    SetWritable(RatingIdEdit, false);
    SetWritable(RatingDescEdit, false);
  }
  ShowEditText(RatingIdEdit, ShowText(RatingPtr->RatingId));
  ShowEditText(RatingDescEdit, ShowText(RatingPtr->RatingDesc));
  UpdateRatingRange(RatingPtr);
  ShowEditText(RatingStepValueEdit, ShowText(RatingStepPtr->Value));
  ShowEditText(RatingStepValueDescEdit, ShowText(RatingStepPtr->ValueDesc));
  if (RatingStepPtr->RatingStepTextAbsent) {
    RatingStepTextMemo->clear();
    RatingStepTextFormatCheckBox->setChecked(false);
  } else {
    RatingStepTextMemo->setPlainText(ShowText(RatingStepPtr->RatingStepText.Text));
    RatingStepTextFormatCheckBox->setChecked(
        IsHtmlTextFormat(RatingStepPtr->RatingStepText.TextFormat));
  }
  RatingStepHTMLEditorButton->setVisible(RatingStepTextFormatCheckBox->isChecked());
  RatingStepPreviewButton->setVisible(RatingStepTextFormatCheckBox->isChecked());
}

namespace {

// Writes the scale's computed range into the document, or unsets it when it cannot be computed.
bool StoreRatingRange(const QuizaXMLTestClass& Test, QuizaXMLRatingClass& Rating) {
  int64_t Minimum = 0;
  int64_t Maximum = 0;
  if (CalcRatingRange(Minimum, Maximum, Test, Rating.RatingId)) {
    Rating.RatingMinValue = std::to_string(Minimum);
    Rating.RatingMaxValue = std::to_string(Maximum);
    return true;
  }
  Rating.RatingMinValue = QuizaNullString();
  Rating.RatingMaxValue = QuizaNullString();
  return false;
}

}  // namespace

bool TQuizaItemWizardForm::UpdateRatingRange(QuizaXMLRatingClass* RatingPtr) {
  QUIZA_ASSERT(TestPtr != nullptr);
  QUIZA_ASSERT(RatingPtr != nullptr);
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  const bool Computed = StoreRatingRange(*TestPtr, *RatingPtr);
  // When the range cannot be computed, "?" is shown in both edits.
  MinRatingValueEdit->setText(Computed ? Q(RatingPtr->RatingMinValue) : QString("?"));
  MaxRatingValueEdit->setText(Computed ? Q(RatingPtr->RatingMaxValue) : QString("?"));
  return Computed;
}

// Writes the range of every rating into the document, then refreshes the edits only when the
// Ratings tab is showing and a rating is selected.
void TQuizaItemWizardForm::UpdateAllRatingRanges() {
  QUIZA_ASSERT(TestPtr != nullptr);
  for (QuizaXMLRatingClass& Rating : TestPtr->Result.Items) {
    StoreRatingRange(*TestPtr, Rating);
  }
  if (PageControl->currentWidget() == RatingsTabSheet) {
    if (QuizaXMLRatingClass* Rating = GetSelectedRating()) {
      UpdatingGuard Guard(Updating);
      UpdateRatingRange(Rating);
    }
  }
}

// There are four outcomes. In read-only mode, and when neither the test nor the question has a
// limit, the box plainly mirrors AllowSkip, and only the second case applies Enable. Under a
// limit, an on AllowSkip gives a locked checked box, and otherwise the box is locked and partially
// checked. ChangeStepSkip reads these states back.
void TQuizaItemWizardForm::ShowSkipBox(const QuizaXMLStepClass* StepPtr, bool Enable) {
  const bool On = IsOnValue(StepPtr->AllowSkip);
  if (!Editable) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(On);
    return;
  }
  const bool Limited = IsLimitSet(TestPtr->Steps.TimeLimit) || IsLimitSet(StepPtr->TimeLimit);
  if (!Limited) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(On);
    StepAnswerSkipCheckBox->setEnabled(Enable);
  } else if (On) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(true);
    StepAnswerSkipCheckBox->setEnabled(false);
  } else {
    StepAnswerSkipCheckBox->setTristate(true);
    StepAnswerSkipCheckBox->setCheckState(Qt::PartiallyChecked);
    StepAnswerSkipCheckBox->setEnabled(false);
  }
}

namespace {

// Shows one limit in its edit and, when SetPosition, moves its up-down there. The edit is written
// here, not left to the up-down: the up-down writes it only when its position changes, and the
// edit may still hold what the user typed or cleared for another question.
void ShowLimit(QSpinBox* UpDown, QLineEdit* Edit, int32_t Limit, int32_t Unset, bool SetPosition) {
  // With SetPosition false and no limit, neither control is touched. With SetPosition true, an
  // unset limit shows Unset, which is 1 for the answer-count limit and 30 for the time limit.
  const bool Set = !IsNullInt(Limit);
  if (SetPosition || Set) {
    // On an answer's page the locked up-down still shows its own question's value; moving it
    // there must not reach the edit.
    const QSignalBlocker Blocker(SetPosition ? nullptr : UpDown);
    UpDown->setValue(Set ? Limit : Unset);
    Edit->setText(QString::number(Set ? Limit : Unset));
  }
}

// The question's limits as ShowStep and ShowStepAnswer show them.
void ShowLimitControls(TQuizaItemWizardForm* Form, const QuizaXMLStepClass* StepPtr,
                       bool SetPositions) {
  // The same sequence runs for the answer-count limit and then for the time limit: write the
  // value, tick the check box if the limit is set, and show the edit and up-down only then.
  const int32_t Select = StepPtr->Choices.SelectLimit;
  const bool SelectSet = !IsNullInt(Select);
  ShowLimit(Form->StepSelectLimitUpDown, Form->StepSelectLimitEdit, Select, 1, SetPositions);
  Form->StepSelectLimitCheckBox->setChecked(SelectSet);
  Form->StepSelectLimitEdit->setVisible(SelectSet);
  Form->StepSelectLimitUpDown->setVisible(SelectSet);
  const int32_t Time = StepPtr->TimeLimit;
  const bool TimeSet = !IsNullInt(Time);
  ShowLimit(Form->StepTimeLimitUpDown, Form->StepTimeLimitEdit, Time, 30, SetPositions);
  Form->StepTimeLimitCheckBox->setChecked(TimeSet);
  Form->TestStepTimeLimitInMinutesValueLabel->setVisible(TimeSet);
  Form->StepTimeLimitEdit->setVisible(TimeSet);
  Form->StepTimeLimitUpDown->setVisible(TimeSet);
}

}  // namespace

// The question's page unlocks its controls, enables the skip box and repositions the up-downs.
// StepPanel takes the page's spare height.
void TQuizaItemWizardForm::ShowStep(QuizaXMLStepClass* StepPtr) {
  QUIZA_ASSERT(StepPtr != nullptr);
  StepPageControl->show();
  StepPageControl->setTabText(0, QString::fromUtf8(StepCaptionWord));
  SelectLimitPanel->show();
  StepAnswerPanel->hide();
  if (Editable) {
    if (!StepIdGenCheckBox->isChecked()) {
      SetWritable(StepIdEdit, true);
    }
    for (QWidget* Control :
         std::initializer_list<QWidget*>{StepTextMemo, StepSelectLimitEdit, StepTimeLimitEdit}) {
      SetWritable(Control, true);
    }
    for (QWidget* Control : std::initializer_list<QWidget*>{
             StepTextFormatCheckBox, StepSelectLimitCheckBox, StepTimeLimitCheckBox,
             StepSelectLimitUpDown, StepTimeLimitUpDown, StepHTMLEditorButton}) {
      Control->setEnabled(true);
    }
  }
  ShowSkipBox(StepPtr, true);
  ShowEditText(StepIdEdit, ShowText(StepPtr->StepId));
  StepTextMemo->setPlainText(ShowText(StepPtr->StepText.Text));
  ShowLimitControls(this, StepPtr, true);
  StepTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepPtr->StepText.TextFormat));
  StepHTMLEditorButton->setVisible(StepTextFormatCheckBox->isChecked());
  StepPreviewButton->setVisible(StepTextFormatCheckBox->isChecked());
  // The cast relies on StepTabSheet's layout being a QVBoxLayout.
  auto* Page = static_cast<QVBoxLayout*>(StepTabSheet->layout());
  Page->setStretchFactor(StepPanel, 1);
  StepPanel->setMaximumHeight(QWIDGETSIZE_MAX);
  UpdateMinutesLabels();
}

// An answer's page shows its question's fields locked, with the skip box disabled and the up-downs
// left where they are.
void TQuizaItemWizardForm::ShowStepAnswer(uint32_t AnswerIndex, QuizaXMLStepClass* StepPtr,
                                          QuizaXMLAnswerClass* StepAnswerPtr) {
  QUIZA_ASSERT(StepPtr != nullptr);
  QUIZA_ASSERT(StepAnswerPtr != nullptr);
  StepPageControl->show();
  StepPageControl->setTabText(0, QString::fromUtf8(AnswerCaptionWord));
  SelectLimitPanel->show();
  StepAnswerPanel->show();
  if (Editable) {
    if (!StepIdGenCheckBox->isChecked()) {
      SetWritable(StepIdEdit, false);
    }
    for (QWidget* Control :
         std::initializer_list<QWidget*>{StepTextMemo, StepSelectLimitEdit, StepTimeLimitEdit}) {
      SetWritable(Control, false);
    }
    for (QWidget* Control : std::initializer_list<QWidget*>{
             StepTextFormatCheckBox, StepSelectLimitCheckBox, StepTimeLimitCheckBox,
             StepSelectLimitUpDown, StepTimeLimitUpDown, StepHTMLEditorButton}) {
      Control->setEnabled(false);
    }
  }
  ShowSkipBox(StepPtr, false);
  ShowEditText(StepIdEdit, ShowText(StepPtr->StepId));
  StepTextMemo->setPlainText(ShowText(StepPtr->StepText.Text));
  ShowLimitControls(this, StepPtr, false);
  // The question's own buttons follow the question's format, also on its answers' pages.
  StepTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepPtr->StepText.TextFormat));
  StepHTMLEditorButton->setVisible(StepTextFormatCheckBox->isChecked());
  StepPreviewButton->setVisible(StepTextFormatCheckBox->isChecked());
  // A first answer without an id is the empty skip answer. It gets fixed text and locked controls,
  // and only index 0 is checked because that answer is always put in front.
  if (AnswerIndex == 0 && IsMissing(StepAnswerPtr->AnswerId)) {
    StepAnswerIdEdit->clear();
    StepAnswerMemo->setPlainText(QString::fromUtf8(SkipAnswerText));
    StepAnswerIdEdit->setEnabled(false);
    StepAnswerMemo->setEnabled(false);
    SetWritable(StepAnswerMemo, false);
    StepAnswerTextFormatCheckBox->setEnabled(false);
  } else {
    ShowEditText(StepAnswerIdEdit, ShowText(StepAnswerPtr->AnswerId));
    StepAnswerMemo->setPlainText(ShowText(StepAnswerPtr->AnswerText.Text));
    StepAnswerIdEdit->setEnabled(true);
    StepAnswerMemo->setEnabled(true);
    SetWritable(StepAnswerMemo, Editable);
    if (Editable) {
      StepAnswerTextFormatCheckBox->setEnabled(true);
    }
  }
  StepAnswerTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepAnswerPtr->AnswerText.TextFormat));
  StepAnswerHTMLEditorButton->setVisible(StepAnswerTextFormatCheckBox->isChecked());
  StepAnswerPreviewButton->setVisible(StepAnswerTextFormatCheckBox->isChecked());
  ShowAnswerRatings(StepAnswerPtr);
  auto* Page = static_cast<QVBoxLayout*>(StepTabSheet->layout());
  Page->setStretchFactor(StepPanel, 0);
  // StepPanel is shrunk to its minimum height, leaving the rest of the page to the answer panel.
  StepPanel->setMaximumHeight(StepPanel->minimumSizeHint().height());
  UpdateMinutesLabels();
}

// ---- Element access ----

QuizaXMLStepClass* TQuizaItemWizardForm::GetStep(uint32_t StepIndex) {
  // Returns nullptr for an index past the end. The same holds for the other index accessors below.
  QUIZA_ASSERT(TestPtr != nullptr);
  auto& Items = TestPtr->Steps.Items;
  return StepIndex < Items.size() ? &Items[StepIndex] : nullptr;
}

QuizaXMLAnswerClass* TQuizaItemWizardForm::GetStepAnswer(uint32_t StepIndex, uint32_t AnswerIndex) {
  QuizaXMLStepClass* Step = GetStep(StepIndex);
  if (Step == nullptr || AnswerIndex >= Step->Choices.Items.size()) {
    return nullptr;
  }
  return &Step->Choices.Items[AnswerIndex];
}

QuizaXMLRatingClass* TQuizaItemWizardForm::GetRating(uint32_t RatingIndex) {
  QUIZA_ASSERT(TestPtr != nullptr);
  auto& Items = TestPtr->Result.Items;
  return RatingIndex < Items.size() ? &Items[RatingIndex] : nullptr;
}

QuizaXMLRatingStepClass* TQuizaItemWizardForm::GetRatingStep(uint32_t RatingIndex,
                                                             uint32_t StepIndex) {
  QuizaXMLRatingClass* Rating = GetRating(RatingIndex);
  if (Rating == nullptr || StepIndex >= Rating->RatingSteps.size()) {
    return nullptr;
  }
  return &Rating->RatingSteps[StepIndex];
}

QuizaXMLStepClass* TQuizaItemWizardForm::GetSelectedStep() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return nullptr;
  }
  if (Record->ItemType == StepItem) {
    return GetStep(Record->ItemIndex);
  }
  // Any record other than a question is treated as an answer, and its parent's index names the
  // question.
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetStep(Parent->ItemIndex) : nullptr;
}

QuizaXMLAnswerClass* TQuizaItemWizardForm::GetSelectedStepAnswer() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  // Returns nullptr when a question rather than an answer is selected.
  if (Record == nullptr || Record->ItemType != StepAnswerItem) {
    return nullptr;
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetStepAnswer(Parent->ItemIndex, Record->ItemIndex) : nullptr;
}

QuizaXMLRatingClass* TQuizaItemWizardForm::GetSelectedRating() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return nullptr;
  }
  if (Record->ItemType == RatingItem) {
    return GetRating(Record->ItemIndex);
  }
  // Any record other than a rating is treated as a rating step, and its parent's index names the
  // rating.
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetRating(Parent->ItemIndex) : nullptr;
}

QuizaXMLRatingStepClass* TQuizaItemWizardForm::GetSelectedRatingStep() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr || Record->ItemType != RatingStepItem) {
    return nullptr;
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetRatingStep(Parent->ItemIndex, Record->ItemIndex) : nullptr;
}
