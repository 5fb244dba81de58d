/*
 * Checks, saves and closes the item wizard. OK brings every scale range up to date, turns
 * auto-skip steps into on-skip steps and runs CheckTest. A passing test is saved as a new version
 * file unless the form is in view mode. A failing test has its error code mapped to a page, a tree
 * node and a control, which get the focus before the warning is shown. Closing asks about unsaved
 * edits, empties the form's stores and trees and removes the window from its registry; the Closing
 * flag lets a second close pass straight through.
 */
#include "backoffice/constructor/QuizaItemFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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

#include "QuizaEditLib/QuizaTestCheck.h"
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaItemFormControls.h"
#include "backoffice/constructor/QuizaRatingRange.h"
#include "backoffice/constructor/QuizaTestFileOperations.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "platform/base/Messages.h"
#include "platform/ui/TerminationSignals.h"

using namespace QuizaItemFormControls;

// ---- Save, check and close ----

void TQuizaItemWizardForm::ConvertAutoSkip() {
  // Every step marked AutoSkip is stored as OnSkip before the check and the save.
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (Step.AllowSkip == AutoSkip) {
      Step.AllowSkip = OnSkip;
    }
  }
}

void TQuizaItemWizardForm::OkButtonClick() {
  // The ranges follow every edit of the answers, whether or not a scale page showed them since.
  UpdateAllRatingRanges();
  ConvertAutoSkip();
  uint8_t Code = 0;
  int32_t Pos1 = -1;
  int32_t Pos2 = -1;
  int32_t Pos3 = -1;
  // Code and Pos1/Pos2 tell FocusCheckError where the first failure lies when the check fails.
  if (CheckTest(*TestPtr, Code, Pos1, Pos2, Pos3)) {
    // In view mode a passing check only confirms the test; nothing is written.
    if (Mode == ViewMode) {
      return;
    }
    std::string NewFileName;
    // NewFileName receives the name of the saved version, which becomes the form's file from here
    // on.
    SaveTestVersionFile(TestPtr, TestFileName, NewFileName, SaveAsHiddenCheckBox->isChecked());
    UpdatingGuard Guard(Updating);
    ShowEditText(TestContentVerEdit, ShowText(TestPtr->TestContentVer));
    TestFileName = NewFileName;
    FileNameEdit->setText(Q(TestFileName));
    // After the first save the hidden box is checked for the saves that follow.
    SaveAsHiddenCheckBox->setChecked(true);
    Modified = false;
    return;
  }
  FocusCheckError(Code, Pos1, Pos2);
  platform::ShowMessage(QuizaWizardValidationFailCaption, CheckErrorText(int8_t(Code)),
                        platform::MessageKind::Warning, platform::MessageButtons::Ok);
}

bool TQuizaItemWizardForm::SelectTopNode(QTreeWidget* Tree, int N) {
  // A negative or out-of-range index returns false and leaves the selection as it was.
  QTreeWidgetItem* Node = N >= 0 ? Tree->topLevelItem(N) : nullptr;
  if (Node == nullptr) {
    return false;
  }
  Tree->setCurrentItem(Node);
  return true;
}

bool TQuizaItemWizardForm::SelectChildNode(QTreeWidget* Tree, int N, int M) {
  QTreeWidgetItem* Parent = N >= 0 ? Tree->topLevelItem(N) : nullptr;
  QTreeWidgetItem* Node = Parent != nullptr && M >= 0 ? Parent->child(M) : nullptr;
  if (Node == nullptr) {
    return false;
  }
  // The parent is expanded so that the selected child is visible.
  Parent->setExpanded(true);
  Tree->setCurrentItem(Node);
  return true;
}

bool TQuizaItemWizardForm::FocusCheckError(int Code, int Pos1, int Pos2) {
  enum class Select { None, Top, Child };
  QWidget* Page = nullptr;
  QWidget* Control = nullptr;
  Select Node = Select::None;
  // Codes up to 2 point to no field, so there is nothing to focus, and they count as handled.
  if (Code <= 2) {
    return true;
  }
  struct Row {
    int From, To;
    QWidget* Page;
    Select Node;
    QWidget* Control;
  };
  const Row Rows[] = {
      {3, 4, CommonTabSheet, Select::None, TestIdEdit},
      {5, 6, CommonTabSheet, Select::None, TestContentVerEdit},
      {7, 8, CommonTabSheet, Select::None, TestDescEdit},
      {9, 9, CommonTabSheet, Select::None, TestAuthorMemo},
      {10, 10, CommonTabSheet, Select::None, TestSourceEdit},
      {11, 11, CommonTabSheet, Select::None, TestHeaderMemo},
      {12, 12, CommonTabSheet, Select::None, HeaderTextFormatCheckBox},
      {13, 13, RatingsTabSheet, Select::None, RatingAddButton},
      {14, 16, RatingsTabSheet, Select::Top, RatingIdEdit},
      {17, 17, RatingsTabSheet, Select::Top, RatingDescEdit},
      {18, 18, RatingsTabSheet, Select::Top, RatingStepAddButton},
      {19, 20, RatingsTabSheet, Select::Child, RatingStepValueEdit},
      {21, 21, RatingsTabSheet, Select::Child, RatingStepValueDescEdit},
      {22, 22, RatingsTabSheet, Select::Child, RatingStepTextMemo},
      {23, 23, RatingsTabSheet, Select::Child, RatingStepTextFormatCheckBox},
      {24, 24, StepsTabSheet, Select::None, StepAddButton},
      {25, 27, StepsTabSheet, Select::Top, StepIdEdit},
      {29, 30, StepsTabSheet, Select::Top, StepTextMemo},
      {31, 31, StepsTabSheet, Select::Top, StepTextFormatCheckBox},
      {32, 32, StepsTabSheet, Select::Top, StepAnswerButton},
      {35, 37, StepsTabSheet, Select::Child, StepAnswerIdEdit},
      {38, 38, StepsTabSheet, Select::Child, StepAnswerMemo},
      {39, 39, StepsTabSheet, Select::Child, StepAnswerTextFormatCheckBox},
      {40, 53, StepsTabSheet, Select::Child, AnswerRatingsStringGrid},
      {54, 54, RatingsTabSheet, Select::Top, MinRatingValueEdit},
  };
  // A code outside every row (for example 28, 33 or 34) leaves Page null, and the function reports
  // false.
  for (const Row& Entry : Rows) {
    if (Code >= Entry.From && Code <= Entry.To) {
      Page = Entry.Page;
      Control = Entry.Control;
      Node = Entry.Node;
    }
  }
  if (Page == nullptr) {
    return false;
  }
  // The page comes first: a scale's page may only be filled while its page is shown.
  const int Previous = PageControl->currentIndex();
  PageControl->setCurrentWidget(Page);
  QTreeWidget* Tree = Page == StepsTabSheet ? StepsTreeView : RatingsTreeView;
  // For example, code 15 falls in the 14–16 row: the scales page is shown, top-level scale Pos1 is
  // selected and RatingIdEdit takes the focus. If that node is missing, the previous page is shown
  // again.
  if ((Node == Select::Top && !SelectTopNode(Tree, Pos1)) ||
      (Node == Select::Child && !SelectChildNode(Tree, Pos1, Pos2))) {
    PageControl->setCurrentIndex(Previous);
    return false;
  }
  // A disabled control or one that takes no focus is not focused; the page and node stay selected,
  // but false is returned.
  if (!Control->isEnabled() || Control->focusPolicy() == Qt::NoFocus) {
    return false;
  }
  Control->setFocus();
  return true;
}

void TQuizaItemWizardForm::CancelButtonClick() {
  close();
}

bool TQuizaItemWizardForm::FormCloseQuery() {
  // Ended by a signal (logout), the edits are dropped unasked: nobody can answer, and the test is
  // stored only by "Сохранить".
  if (!Modified || Mode == ViewMode || platform::TerminationSignalCame()) {
    return true;
  }
  // A termination signal that arrives while the question is open also allows the close.
  return platform::ShowMessage(ApplicationTitle(), QuizaWizardUnsavedCloseText,
                               platform::MessageKind::Question,
                               platform::MessageButtons::YesNo) == platform::MessageResult::Yes ||
         platform::TerminationSignalCame();
}

void TQuizaItemWizardForm::FormClose() {
  // Set before any cleanup, so the close of the sub-window below and any later close event are
  // accepted at once, without a second question or cleanup.
  Closing = true;
  ImageStoreFrame->ClearItems();
  FileStoreFrame->ClearItems();
  StepsTreeView->clear();
  RatingsTreeView->clear();
  TreeNodeDataList.clear();
  // Only this window's own entry leaves; another window under the same key stays.
  TQuizaItemWizardFormMapListClass& Registry = Mode != ViewMode ? EditRegistry : ViewRegistry;
  // Edit windows are registered under the test id and view windows under the file name.
  const std::string Key = Mode != ViewMode ? TestPtr->TestId : TestFileName;
  if (FindItemWizardForm(Registry, Key) == this) {
    UnregisterItemWizardForm(Registry, Key);
  }
}

void TQuizaItemWizardForm::closeEvent(QCloseEvent* Event) {
  if (Closing) {
    Event->accept();
    return;
  }
  // CloseAgreed skips the unsaved-changes question; a refusal keeps the window open.
  if (!CloseAgreed && !FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
  // Inside an MDI area the frame is closed too, so that no empty frame remains.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    Sub->close();
  }
}

void TQuizaItemWizardForm::keyPressEvent(QKeyEvent* Event) {
  // The keypad modifier is masked out, so the keypad Enter counts the same as Return.
  const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
  QPushButton* Target = nullptr;
  if (Modifiers == Qt::NoModifier) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
      // Outside a dialog a button takes no Enter of its own: the one with the focus is pressed.
      auto* Focused = qobject_cast<QPushButton*>(focusWidget());
      // A focused push button that is not inside this form does not count, and Enter falls back to
      // OkButton.
      Target = Focused != nullptr && isAncestorOf(Focused) ? Focused : OkButton;
    } else if (Event->key() == Qt::Key_Escape) {
      Target = CancelButton;
    }
  }
  // A hidden or disabled target leaves the key to the default handling.
  if (Target != nullptr && Target->isVisible() && Target->isEnabled()) {
    Event->accept();
    Target->click();
    return;
  }
  QWidget::keyPressEvent(Event);
}
