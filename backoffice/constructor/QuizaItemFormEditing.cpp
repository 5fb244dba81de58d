/*
 * Carries out the constructor window's edits of the test document's steps with their answers and
 * of its rating scales with their thresholds, each shown as a node in one of two trees. A node's
 * record holds its element's type and its index into the vector behind it, and that index must
 * equal the node's position among its siblings. A delete erases the element and then lowers the
 * indices of later siblings, while a move or a sort swaps elements and rebuilds the tree from the
 * document. Every change calls Touch, and scale changes refill the answers' scale columns under
 * the Updating guard.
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

#include "QuizaEditLib/QuizaKeyGenHelper.h"
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaItemFormControls.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"

using namespace QuizaItemFormControls;

// ---- Editing operations ----

void TQuizaItemWizardForm::AddStep() {
  auto& Steps = TestPtr->Steps.Items;
  QuizaXMLStepClass Step;
  Step.StepId = std::to_string(NextFreeId(&TestPtr->Steps));
  Steps.push_back(Step);
  Touch();
  const auto Index = uint32_t(Steps.size() - 1);
  // When a step time limit of 1 or more is set, a new step starts with one blank answer, shown as
  // its child at index 0.
  if (IsLimitSet(TestPtr->Steps.TimeLimit)) {
    Steps.back().Choices.Items.push_back(QuizaXMLAnswerClass{});
  }
  QTreeWidgetItem* Node = AppendNode(StepsTreeView, nullptr, MakeStepCaption(Step.StepId, ""),
                                     NewNodeData(StepItem, Index));
  if (!Steps.back().Choices.Items.empty()) {
    AppendNode(StepsTreeView, Node, MakeStepAnswerCaption("", ""), NewNodeData(StepAnswerItem, 0));
  }
  StepsTreeView->setCurrentItem(Node);
}

// From an answer node this climbs to its step node. The new answer goes to the step that
// GetSelectedStep gives, and its node's index is its last position.
void TQuizaItemWizardForm::AddStepAnswer() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == StepAnswerItem) {
    Node = Node->parent();
  }
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Step == nullptr || Node == nullptr) {
    return;
  }
  QuizaXMLAnswerClass Answer;
  Answer.AnswerId = std::to_string(NextFreeId(&Step->Choices));
  Step->Choices.Items.push_back(Answer);
  Touch();
  QTreeWidgetItem* Child =
      AppendNode(StepsTreeView, Node, MakeStepAnswerCaption(Answer.AnswerId, ""),
                 NewNodeData(StepAnswerItem, uint32_t(Step->Choices.Items.size() - 1)));
  StepsTreeView->setCurrentItem(Child);
}

void TQuizaItemWizardForm::AddRating() {
  QuizaXMLRatingClass Rating;
  Rating.RatingId = std::to_string(NextFreeId(&TestPtr->Result));
  TestPtr->Result.Items.push_back(Rating);
  Touch();
  QTreeWidgetItem* Node =
      AppendNode(RatingsTreeView, nullptr, MakeRatingCaption(Rating.RatingId, ""),
                 NewNodeData(RatingItem, uint32_t(TestPtr->Result.Items.size() - 1)));
  RatingsTreeView->setCurrentItem(Node);
}

// From a threshold node this climbs to the scale node. The blank threshold counts as 0, and
// SortRatingSteps moves it to its place: beside values 10 and 20 it ends up first.
void TQuizaItemWizardForm::AddRatingStep() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == RatingStepItem) {
    Node = Node->parent();
  }
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Rating == nullptr || Node == nullptr) {
    return;
  }
  Rating->RatingSteps.push_back(QuizaXMLRatingStepClass{});
  Touch();
  QTreeWidgetItem* Child =
      AppendNode(RatingsTreeView, Node, MakeRatingStepCaption("", "", ""),
                 NewNodeData(RatingStepItem, uint32_t(Rating->RatingSteps.size() - 1)));
  RatingsTreeView->setCurrentItem(Child);
  SortRatingSteps();
}

namespace {

// Deletes a node, renumbering the siblings after it; returns its parent.
QTreeWidgetItem* DeleteNode(QTreeWidget* Tree, QTreeWidgetItem* Node) {
  // Deleting position 1 of 4 siblings lowers the records at 2 and 3 to 1 and 2, which matches the
  // vector after its erase. The caller erases the element first.
  QTreeWidgetItem* Parent = Node->parent();
  const int Count = Parent != nullptr ? Parent->childCount() : Tree->topLevelItemCount();
  const int Position =
      Parent != nullptr ? Parent->indexOfChild(Node) : Tree->indexOfTopLevelItem(Node);
  for (int i = Position + 1; i < Count; ++i) {
    QTreeWidgetItem* Sibling = Parent != nullptr ? Parent->child(i) : Tree->topLevelItem(i);
    if (TreeNodeDataClass* Record = TQuizaItemWizardForm::NodeData(Sibling)) {
      --Record->ItemIndex;
    }
  }
  delete Node;
  return Parent;
}

}  // namespace

// Erases the element at the record's index, then the node. When no step is left, the delete and
// answer-add commands are disabled or unbound and the detail shows no node.
void TQuizaItemWizardForm::DeleteStepItem() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == StepItem) {
    auto& Steps = TestPtr->Steps.Items;
    if (Record->ItemIndex < Steps.size()) {
      Steps.erase(Steps.begin() + Record->ItemIndex);
    }
  } else {
    // An answer's step is the one GetSelectedStep finds for the current node.
    QuizaXMLStepClass* Step = GetSelectedStep();
    if (Step != nullptr && Record->ItemIndex < Step->Choices.Items.size()) {
      Step->Choices.Items.erase(Step->Choices.Items.begin() + Record->ItemIndex);
    }
  }
  Touch();
  QTreeWidgetItem* Parent = DeleteNode(StepsTreeView, Node);
  if (Parent != nullptr) {
    StepsTreeView->setCurrentItem(Parent);
  }
  if (StepsTreeView->topLevelItemCount() == 0) {
    StepDeleteAction->setEnabled(false);
    UnbindControl(StepDeleteButton);
    UnbindControl(StepDeleteMenuItem);
    StepAnswerAddAction->setEnabled(false);
    ShowTreeNode(nullptr);
  }
}

// Scales and thresholds take the same path, and deleting a scale also refills the answers' scale
// columns with Updating set.
void TQuizaItemWizardForm::DeleteRatingItem() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  const bool Scale = Record->ItemType == RatingItem;
  if (Scale) {
    auto& Ratings = TestPtr->Result.Items;
    if (Record->ItemIndex < Ratings.size()) {
      Ratings.erase(Ratings.begin() + Record->ItemIndex);
    }
  } else {
    QuizaXMLRatingClass* Rating = GetSelectedRating();
    if (Rating != nullptr && Record->ItemIndex < Rating->RatingSteps.size()) {
      Rating->RatingSteps.erase(Rating->RatingSteps.begin() + Record->ItemIndex);
    }
  }
  Touch();
  QTreeWidgetItem* Parent = DeleteNode(RatingsTreeView, Node);
  if (Scale) {
    UpdatingGuard Guard(Updating);
    FillAnswerRatingsScales();
  }
  if (Parent != nullptr) {
    RatingsTreeView->setCurrentItem(Parent);
  }
  if (RatingsTreeView->topLevelItemCount() == 0) {
    RatingDeleteAction->setEnabled(false);
    UnbindControl(RatingDeleteButton);
    UnbindControl(RatingDeleteMenuItem);
    RatingStepAddAction->setEnabled(false);
    ShowTreeNode(nullptr);
  }
}

namespace {

// Moving exchanges the identifiers too when they run in positional order.
void ExchangeIdsWhenNumbered(bool AutoNumbering, std::string& UpperId, std::string& LowerId) {
  // Only plain decimal identifiers one apart are exchanged. For "3" above "4" they become "4" and
  // "3", so after the elements swap the upper one reads "3" again. "03" fails the round trip
  // through to_string, "3" and "5" are not consecutive, and the 64-bit sum keeps INT32_MAX from
  // overflowing.
  if (!AutoNumbering || IsMissing(UpperId) || IsMissing(LowerId)) {
    return;
  }
  int32_t Upper = 0;
  int32_t Lower = 0;
  if (!QuizaStrToInt(UpperId, Upper) || !QuizaStrToInt(LowerId, Lower) ||
      std::to_string(Upper) != UpperId || std::to_string(Lower) != LowerId ||
      int64_t{Upper} + 1 != Lower) {
    return;
  }
  std::swap(UpperId, LowerId);
}

}  // namespace

// Moving up from 0 would wrap the unsigned To, so that case is checked on its own, and a To past
// the end stops the last step from moving down. The rebuilt tree shows the swapped elements, and
// the moved step is made current at To.
void TQuizaItemWizardForm::MoveStep(bool Up) {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  if (Record == nullptr || Record->ItemType != StepItem) {
    return;
  }
  auto& Steps = TestPtr->Steps.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Steps.size()) {
    return;
  }
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(StepIdGenCheckBox->isChecked(), Steps[Upper].StepId,
                          Steps[Upper + 1].StepId);
  std::swap(Steps[From], Steps[To]);
  Touch();
  StepsTreeView->setCurrentItem(nullptr);
  RebuildStepsTree();
  StepsTreeView->setCurrentItem(StepsTreeView->topLevelItem(int(To)));
}

// The step's position is taken before the rebuild deletes Node. Its node is then expanded so the
// moved answer can be made current at To.
void TQuizaItemWizardForm::MoveStepAnswer(bool Up) {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Record == nullptr || Record->ItemType != StepAnswerItem || Step == nullptr) {
    return;
  }
  auto& Answers = Step->Choices.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Answers.size()) {
    return;
  }
  const int StepIndex = StepsTreeView->indexOfTopLevelItem(Node->parent());
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(StepAnswerIdGenCheckBox->isChecked(), Answers[Upper].AnswerId,
                          Answers[Upper + 1].AnswerId);
  std::swap(Answers[From], Answers[To]);
  Touch();
  StepsTreeView->setCurrentItem(nullptr);
  RebuildStepsTree();
  if (QTreeWidgetItem* Parent = StepsTreeView->topLevelItem(StepIndex)) {
    Parent->setExpanded(true);
    StepsTreeView->setCurrentItem(Parent->child(int(To)));
  }
}

// The order of the scales feeds the answers' scale columns, so those columns are refilled after
// the move.
void TQuizaItemWizardForm::MoveRating(bool Up) {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  if (Record == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  auto& Ratings = TestPtr->Result.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Ratings.size()) {
    return;
  }
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(RatingIdGenCheckBox->isChecked(), Ratings[Upper].RatingId,
                          Ratings[Upper + 1].RatingId);
  std::swap(Ratings[From], Ratings[To]);
  Touch();
  RatingsTreeView->setCurrentItem(nullptr);
  RebuildRatingsTree();
  RatingsTreeView->setCurrentItem(RatingsTreeView->topLevelItem(int(To)));
  UpdatingGuard Guard(Updating);
  FillAnswerRatingsScales();
}

namespace {

// Unset or non-numeric thresholds count as 0, and spaces around a number are ignored: " 15 " gives
// 15.
int32_t ThresholdValue(const QuizaXMLRatingStepClass& Step) {
  int32_t Value = 0;
  if (IsNullString(Step.Value) || !QuizaStrToInt(Q(Step.Value).trimmed().toStdString(), Value)) {
    return 0;
  }
  return Value;
}

}  // namespace

// Moves the current threshold one place per pass until it sits in order, rebuilding the tree and
// reading the current node again each time. It goes up when it is below its upper neighbour and
// down when its lower neighbour is smaller, and a value equal to its upper neighbour stays put.
// For 5, 20, 10 with 20 current, the 10 below it sends it down, giving 5, 10, 20, and as the last
// it stops. Nothing moves while Updating is set.
void TQuizaItemWizardForm::SortRatingSteps() {
  for (;;) {
    QTreeWidgetItem* Node = RatingsTreeView->currentItem();
    const TreeNodeDataClass* Record = NodeData(Node);
    if (Record == nullptr || Record->ItemType != RatingStepItem || Updating) {
      return;
    }
    QuizaXMLRatingClass* Rating = GetSelectedRating();
    QTreeWidgetItem* Parent = Node->parent();
    if (Rating == nullptr || Parent == nullptr) {
      return;
    }
    auto& Steps = Rating->RatingSteps;
    const uint32_t Index = Record->ItemIndex;
    const int32_t V = ThresholdValue(Steps[Index]);
    const bool Last = Index + 1 >= Steps.size();
    int Direction = 0;
    if (Index > 0) {
      const int32_t P = ThresholdValue(Steps[Index - 1]);
      if (V < P) {
        Direction = -1;
      } else if (!Last && V > P && ThresholdValue(Steps[Index + 1]) < V) {
        Direction = 1;
      }
    } else if (!Last && ThresholdValue(Steps[Index + 1]) < V) {
      Direction = 1;
    }
    if (Direction == 0) {
      return;
    }
    std::swap(Steps[Index], Steps[Index + Direction]);
    const int RatingIndex = RatingsTreeView->indexOfTopLevelItem(Parent);
    RatingsTreeView->setCurrentItem(nullptr);
    RebuildRatingsTree();
    if (QTreeWidgetItem* Scale = RatingsTreeView->topLevelItem(RatingIndex)) {
      Scale->setExpanded(true);
      RatingsTreeView->setCurrentItem(Scale->child(int(Index) + Direction));
    }
  }
}

// In view mode the buttons are bound but stay disabled. Steps and answers share the step buttons
// with different actions, and thresholds never move by button because their order follows their
// values. When the step's skip is on, position 0 is fixed: the answer at 1 cannot go up and the
// one at 0 cannot go down.
void TQuizaItemWizardForm::UpdateMoveButtons(QTreeWidgetItem* Node) {
  const TreeNodeDataClass* Record = NodeData(Node);
  const bool CanMove = Mode != ViewMode;
  auto BindMove = [this, CanMove](QPushButton* Button, QAction* Action, bool Enabled) {
    BindToAction(Button, Action);
    Button->setEnabled(CanMove && Enabled);
  };
  if (Record == nullptr) {
    for (QPushButton* Button : {StepUpButton, StepDownButton, RatingUpButton, RatingDownButton}) {
      UnbindControl(Button);
    }
    return;
  }
  QTreeWidgetItem* Parent = Node->parent();
  // Count is the number of siblings, so moving down is allowed for every position except the last.
  const int Count =
      Parent != nullptr ? Parent->childCount() : Node->treeWidget()->topLevelItemCount();
  const int Position = int(Record->ItemIndex);
  switch (Record->ItemType) {
    case RatingItem:
      BindMove(RatingUpButton, RatingUpAction, Position > 0);
      BindMove(RatingDownButton, RatingDownAction, Position + 1 < Count);
      break;
    case RatingStepItem:
      UnbindControl(RatingUpButton);
      UnbindControl(RatingDownButton);
      break;
    case StepItem:
      BindMove(StepUpButton, StepUpAction, Position > 0);
      BindMove(StepDownButton, StepDownAction, Position + 1 < Count);
      break;
    case StepAnswerItem: {
      const QuizaXMLStepClass* Step = GetSelectedStep();
      const bool On = Step != nullptr && IsOnValue(Step->AllowSkip);
      BindMove(StepUpButton, StepAnswerUpAction, Position > 0 && !(Position == 1 && On));
      BindMove(StepDownButton, StepAnswerDownAction,
               Position + 1 < Count && !(Position == 0 && On));
      break;
    }
  }
}
