/*
 * Keeps each question's leading empty answer, which lets a question be skipped, in step with the
 * test-wide and per-question time limits and with the skip check box. Adding or removing that
 * answer always works on the front of Choices, sets AllowSkip to OnSkip, AutoSkip or OffSkip, and
 * calls Touch. The check-box and edit handlers first change a TimeLimit. Only when the limit flips
 * between set and unset do they call ChangeTestSkip or ChangeStepSkip, and they rebuild the steps
 * tree under the Updating guard so the resulting selection changes do not re-enter them. Most
 * handlers end with UpdateMinutesLabels.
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

// ---- Time limits and skipping ----

void TQuizaItemWizardForm::AddEmptyStepAnswer(QuizaXMLStepClass* StepPtr,
                                              const std::string& Value) {
  // Precondition: the step has no empty answer yet. It is always kept at index 0, which is what
  // lets RemoveEmptyStepAnswer simply erase the front.
  QUIZA_ASSERT(!IsEmptyStepAnswerPresent(StepPtr));
  StepPtr->AllowSkip = Value;
  // Inserting at the front shifts every existing answer's index by one, so tree nodes built
  // earlier point one place off until the tree is rebuilt.
  StepPtr->Choices.Items.insert(StepPtr->Choices.Items.begin(), QuizaXMLAnswerClass{});
  Touch();
}

void TQuizaItemWizardForm::RemoveEmptyStepAnswer(QuizaXMLStepClass* StepPtr) {
  QUIZA_ASSERT(IsEmptyStepAnswerPresent(StepPtr));
  StepPtr->AllowSkip = OffSkip;
  // AllowSkip goes back to OffSkip whichever of OnSkip or AutoSkip it held.
  StepPtr->Choices.Items.erase(StepPtr->Choices.Items.begin());
  Touch();
}

// Steps that already have an empty answer keep their current AllowSkip. Only the missing answers
// are added, and each gets Value.
void TQuizaItemWizardForm::AddEmptyStepAnswers(const std::string& Value) {
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (!IsEmptyStepAnswerPresent(&Step)) {
      AddEmptyStepAnswer(&Step, Value);
    }
  }
}

// Drops an empty answer only where nothing else still needs it: a step whose own limit is set, or
// whose AllowSkip reads as on, keeps its answer.
void TQuizaItemWizardForm::RemoveAutoEmptyStepAnswers() {
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (IsEmptyStepAnswerPresent(&Step) && !IsLimitSet(Step.TimeLimit) &&
        !IsOnValue(Step.AllowSkip)) {
      RemoveEmptyStepAnswer(&Step);
    }
  }
}

// A missing empty answer counts as unchanged, so it never blocks removal. A present one counts
// only if both absent flags are set and its AnswerOn and AnswerOff lists are empty.
bool TQuizaItemWizardForm::IsEmptyStepAnswerWithoutChanges(const QuizaXMLStepClass* StepPtr,
                                                           bool Present) const {
  if (!Present) {
    return true;
  }
  const QuizaXMLAnswerClass& Empty = StepPtr->Choices.Items.front();
  return Empty.AnswerOnAbsent && Empty.AnswerOffAbsent && Empty.AnswerOn.Items.empty() &&
         Empty.AnswerOff.Items.empty();
}

// Also true when the test has no steps at all.
bool TQuizaItemWizardForm::AreEmptyStepAnswersWithoutChanges() const {
  return std::all_of(TestPtr->Steps.Items.begin(), TestPtr->Steps.Items.end(),
                     [this](const QuizaXMLStepClass& Step) {
                       return IsEmptyStepAnswerWithoutChanges(&Step,
                                                              IsEmptyStepAnswerPresent(&Step));
                     });
}

// Switching the test limit on gives every step an AutoSkip empty answer. Switching it off removes
// the automatic ones only if no step's empty answer has been edited; otherwise every answer stays.
void TQuizaItemWizardForm::ChangeTestSkip(bool On) {
  if (On) {
    UpdatingGuard Guard(Updating);
    AddEmptyStepAnswers(AutoSkip);
    RebuildStepsTree();
  } else if (AreEmptyStepAnswersWithoutChanges()) {
    UpdatingGuard Guard(Updating);
    RemoveAutoEmptyStepAnswers();
    RebuildStepsTree();
  }
}

// Source tells a click on the skip box apart from a call made by a time-limit control. Wanted true
// asks for skipping to become available, false asks for it to be withdrawn.
void TQuizaItemWizardForm::ChangeStepSkip(QObject* Source, QuizaXMLStepClass* StepPtr,
                                          bool Wanted) {
  QCheckBox* Box = StepAnswerSkipCheckBox;
  const bool FromBox = Source == Box;
  Qt::CheckState Before = Box->checkState();
  if (FromBox) {
    // Qt has already toggled a two-state box when the click handler runs, so the state before the
    // click is the opposite one. For example, the user ticks the box, it now reads Checked, and
    // Before becomes Unchecked.
    Before = Box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  }
  const bool Present = IsEmptyStepAnswerPresent(StepPtr);
  if (Wanted) {
    // Only an unchecked box leads to adding. A checked box already means skipping, so a time limit
    // merely locks it.
    if (Before == Qt::Unchecked) {
      UpdatingGuard Guard(Updating);
      if (!FromBox) {
        // A greyed, partially checked, disabled box marks skipping that is forced by a time limit
        // rather than chosen by the user.
        Box->setTristate(true);
        Box->setCheckState(Qt::PartiallyChecked);
        Box->setEnabled(false);
      }
      // A question whose empty answer came in from a file keeps it.
      if (!Present) {
        // OnSkip records the user's own choice, and AutoSkip records skipping forced by a limit.
        // RemoveAutoEmptyStepAnswers later relies on this difference.
        AddEmptyStepAnswer(StepPtr, FromBox ? OnSkip : AutoSkip);
      } else {
        StepPtr->AllowSkip = FromBox ? OnSkip : AutoSkip;
        Touch();
      }
      RebuildStepsTree();
    } else if (Before == Qt::Checked) {
      Box->setEnabled(false);
    }
    return;
  }
  // Withdrawal happens only while the empty answer is untouched. An edited empty answer forces the
  // box to Checked instead.
  if (IsEmptyStepAnswerWithoutChanges(StepPtr, Present)) {
    if (!FromBox) {
      const bool WasGrey = Box->checkState() == Qt::PartiallyChecked;
      Box->setTristate(false);
      if (WasGrey) {
        Box->setCheckState(Qt::Unchecked);
      }
      Box->setEnabled(true);
    }
    // After a limit is removed, a box the user had checked stays checked and keeps the answer.
    // Only an unchecked box goes on to remove it.
    if (Box->checkState() != Qt::Unchecked) {
      return;
    }
    UpdatingGuard Guard(Updating);
    if (Present) {
      RemoveEmptyStepAnswer(StepPtr);
    } else {
      StepPtr->AllowSkip = OffSkip;
      Touch();
    }
    RebuildStepsTree();
  } else {
    Box->setTristate(false);
    Box->setCheckState(Qt::Checked);
  }
}

void TQuizaItemWizardForm::StepAnswerSkipCheckBoxClick() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  // Ignores clicks during programmatic updates, with no question selected, or on a disabled or
  // greyed box.
  if (Updating || Step == nullptr || !StepAnswerSkipCheckBox->isEnabled() ||
      StepAnswerSkipCheckBox->checkState() == Qt::PartiallyChecked) {
    return;
  }
  UpdatingGuard Guard(Updating);
  ChangeStepSkip(StepAnswerSkipCheckBox, Step, StepAnswerSkipCheckBox->isChecked());
}

void TQuizaItemWizardForm::StepTimeLimitCheckBoxClick() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  {
    UpdatingGuard Guard(Updating);
    const bool Checked = StepTimeLimitCheckBox->isChecked();
    StepTimeLimitEdit->setVisible(Checked);
    StepTimeLimitUpDown->setVisible(Checked && Editable);
    // Before and After record whether the step limit is set, so that only a flip affects skipping.
    const bool Before = IsLimitSet(Step->TimeLimit);
    // A checked box whose up-down reads 0 or less still leaves the limit unset.
    if (Checked && StepTimeLimitUpDown->value() > 0) {
      Step->TimeLimit = StepTimeLimitUpDown->value();
      StepTimeLimitEdit->setText(QString::number(Step->TimeLimit));
      TestStepTimeLimitInMinutesValueLabel->show();
    } else {
      SetNullInt(Step->TimeLimit);
      TestStepTimeLimitInMinutesValueLabel->hide();
    }
    Touch();
    const bool After = IsLimitSet(Step->TimeLimit);
    // With a test limit in force, every step already has its empty answer from ChangeTestSkip, so
    // per-step skipping is left alone.
    if (!IsLimitSet(TestPtr->Steps.TimeLimit)) {
      const Qt::CheckState Skip = StepAnswerSkipCheckBox->checkState();
      // The call is made only when the box contradicts the new limit: the box is unchecked and the
      // limit was turned on, or the box is greyed and the limit was turned off.
      if (((Skip == Qt::Unchecked && Checked) || (Skip == Qt::PartiallyChecked && !Checked)) &&
          Before != After) {
        ChangeStepSkip(StepTimeLimitCheckBox, Step, Checked);
      }
      // A box the user checked is unlocked when the limit goes and locked while the limit is set.
      if (!Checked && StepAnswerSkipCheckBox->checkState() == Qt::Checked) {
        StepAnswerSkipCheckBox->setEnabled(true);
      } else if (Checked && StepAnswerSkipCheckBox->checkState() == Qt::Checked && After) {
        StepAnswerSkipCheckBox->setEnabled(false);
      }
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::StepTimeLimitEditChange() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  const bool Before = IsLimitSet(Step->TimeLimit);
  int32_t Value = 0;
  // Empty text clears the limit. Text that ToInt cannot parse leaves the old value in place, yet
  // Touch still runs.
  if (StepTimeLimitEdit->text().isEmpty()) {
    SetNullInt(Step->TimeLimit);
  } else if (ToInt(StepTimeLimitEdit->text(), Value)) {
    Step->TimeLimit = Value;
    // For example, typing "0" stores 0 and then unsets it, so After is false.
    if (Value < 1) {
      SetNullInt(Step->TimeLimit);
    }
  }
  Touch();
  const bool After = IsLimitSet(Step->TimeLimit);
  if (!IsLimitSet(TestPtr->Steps.TimeLimit) && Before != After) {
    // A box the user checked already keeps the empty answer, so only whether it is enabled follows
    // the limit.
    if (StepAnswerSkipCheckBox->checkState() == Qt::Checked) {
      StepAnswerSkipCheckBox->setEnabled(!After);
    } else {
      UpdatingGuard Guard(Updating);
      ChangeStepSkip(StepTimeLimitEdit, Step, After);
    }
  }
  {
    UpdatingGuard Guard(Updating);
    // Unchecking the box inside the guard keeps StepTimeLimitCheckBoxClick from running again.
    if (!After) {
      StepTimeLimitEdit->hide();
      StepTimeLimitUpDown->hide();
      TestStepTimeLimitInMinutesValueLabel->hide();
      StepTimeLimitCheckBox->setChecked(false);
      SetNullInt(Step->TimeLimit);
    } else {
      TestStepTimeLimitInMinutesValueLabel->show();
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::TestTimeLimitCheckBoxClick() {
  if (Updating) {
    return;
  }
  {
    UpdatingGuard Guard(Updating);
    const bool Checked = TestTimeLimitCheckBox->isChecked();
    TestTimeLimitEdit->setVisible(Checked);
    TestTimeLimitInMinutesValueLabel->setVisible(Checked);
    TestTimeLimitUpDown->setVisible(Checked && Editable);
    const bool Before = IsLimitSet(TestPtr->Steps.TimeLimit);
    if (Checked && TestTimeLimitUpDown->value() > 0) {
      TestPtr->Steps.TimeLimit = TestTimeLimitUpDown->value();
      TestTimeLimitEdit->setText(QString::number(TestPtr->Steps.TimeLimit));
    } else {
      SetNullInt(TestPtr->Steps.TimeLimit);
    }
    Touch();
    if (Before != IsLimitSet(TestPtr->Steps.TimeLimit)) {
      ChangeTestSkip(Checked);
    }
  }
  // Redraws the current page so the skip box matches. This runs after the guard is released
  // because TreeViewChange does nothing while Updating is set.
  TreeViewChange(StepsTreeView, StepsTreeView->currentItem());
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::TestTimeLimitEditChange() {
  if (Updating) {
    return;
  }
  const bool Before = IsLimitSet(TestPtr->Steps.TimeLimit);
  int32_t Value = 0;
  if (TestTimeLimitEdit->text().isEmpty()) {
    SetNullInt(TestPtr->Steps.TimeLimit);
  } else if (ToInt(TestTimeLimitEdit->text(), Value)) {
    TestPtr->Steps.TimeLimit = Value;
    if (Value <= 0) {
      SetNullInt(TestPtr->Steps.TimeLimit);
    }
  }
  Touch();
  const bool After = IsLimitSet(TestPtr->Steps.TimeLimit);
  // The page is refreshed only when the limit flips between set and unset.
  if (Before != After) {
    ChangeTestSkip(After);
    TreeViewChange(StepsTreeView, StepsTreeView->currentItem());
  }
  {
    UpdatingGuard Guard(Updating);
    if (!After) {
      TestTimeLimitEdit->hide();
      TestTimeLimitUpDown->hide();
      TestTimeLimitInMinutesValueLabel->hide();
      TestTimeLimitCheckBox->setChecked(false);
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::UpdateMinutesLabels() {
  TestTimeLimitInMinutesValueLabel->setText(MinutesText(TestPtr->Steps.TimeLimit));
  const QuizaXMLStepClass* Step = GetSelectedStep();
  // With no question selected, MinutesText receives QuizaNullInt.
  TestStepTimeLimitInMinutesValueLabel->setText(
      MinutesText(Step != nullptr ? Step->TimeLimit : QuizaNullInt));
}
