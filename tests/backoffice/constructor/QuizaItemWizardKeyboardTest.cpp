// The constructor under the author's keys: typing in the middle of every kind of edit lands where
// the cursor stands and undoes, Enter and Esc press the window's buttons, a rebuilt tree keeps the
// selected answer, focus passed by a hidden page shows a text from its start, and every change of
// skipping asks before the window closes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "core/QuizaTestLibrary.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/constructor/WizardKeyboardFixture.h"

namespace fs = std::filesystem;

using backoffice_test::WizardKeyboardTest;

namespace {

// How the cursor is put in place before typing.
enum class Placement { Click, HomeThenRight, EndThenLeft };

struct EditCase {
  const char* Name;
  // Opens the page of the edit (and makes the edit writable where auto-numbering locks it).
  std::function<void(WizardKeyboardTest&, TQuizaItemWizardForm&)> Reach;
  QLineEdit* TQuizaItemWizardForm::*Edit;
  QString Before;
  Placement How;
  int Steps;  // the character position for a click, else the arrow presses
  QString Typed;
  QString After;
  // The document's value as text.
  std::function<std::string(TQuizaItemWizardForm&)> Stored;
};

std::string IntText(int32_t Value) {
  return IsNullInt(Value) ? std::string("null") : std::to_string(Value);
}

}  // namespace

// Several characters typed in the middle of every kind of one-line edit land where the cursor
// stands, the document takes exactly that text, and one undo gives the text back as it was.
TEST_F(WizardKeyboardTest, TypingInTheMiddleOfEveryEditLandsAtTheCursorAndUndoes) {
  using F = TQuizaItemWizardForm;
  auto Common = [](WizardKeyboardTest& T, F&) { T.ClickTab(T.Form->CommonTabSheet); };
  auto Question = [](WizardKeyboardTest& T, F& W) {
    T.ClickTab(W.StepsTabSheet);
    T.ClickNode(W.StepsTreeView, T.StepNode(0));
  };
  auto Answer = [](WizardKeyboardTest& T, F& W) {
    T.ClickTab(W.StepsTabSheet);
    T.ClickNode(W.StepsTreeView, T.StepNode(0, 0));
  };
  auto Scale = [](WizardKeyboardTest& T, F& W) {
    T.ClickTab(W.RatingsTabSheet);
    T.ClickNode(W.RatingsTreeView, W.RatingsTreeView->topLevelItem(0));
  };
  auto Threshold = [](WizardKeyboardTest& T, F& W) {
    T.ClickTab(W.RatingsTabSheet);
    T.ClickNode(W.RatingsTreeView, W.RatingsTreeView->topLevelItem(0)->child(0));
  };
  const std::vector<EditCase> Cases = {
      {"Название теста", Common, &F::TestDescEdit, "Охрана труда и пожарная безопасность в офисе",
       Placement::Click, 5, "ZYX", "ОхранZYXа труда и пожарная безопасность в офисе",
       [](F& W) { return W.TestPtr->TestDesc; }},
      {"Источник", Common, &F::TestSourceEdit, "Инструкция по охране труда", Placement::EndThenLeft,
       5, "ZYX", "Инструкция по охране ZYXтруда", [](F& W) { return W.TestPtr->Header.Source; }},
      {"Время теста",
       [](WizardKeyboardTest& T, F& W) {
         T.ClickTab(W.CommonTabSheet);
         T.Click(W.TestTimeLimitCheckBox);
       },
       &F::TestTimeLimitEdit, "1800", Placement::HomeThenRight, 1, "25", "125800",
       [](F& W) { return IntText(W.TestPtr->Steps.TimeLimit); }},
      {"№ вопроса",
       [Question](WizardKeyboardTest& T, F& W) {
         Question(T, W);
         T.Click(W.StepIdGenCheckBox);
       },
       &F::StepIdEdit, "15", Placement::HomeThenRight, 1, "07", "1075",
       [](F& W) { return W.TestPtr->Steps.Items[0].StepId; }},
      {"Выбор нескольких", Question, &F::StepSelectLimitEdit, "10", Placement::HomeThenRight, 1,
       "55", "1550", [](F& W) { return IntText(W.TestPtr->Steps.Items[0].Choices.SelectLimit); }},
      {"Время вопроса", Question, &F::StepTimeLimitEdit, "30", Placement::HomeThenRight, 1, "99",
       "3990", [](F& W) { return IntText(W.TestPtr->Steps.Items[0].TimeLimit); }},
      {"№ ответа",
       [Answer](WizardKeyboardTest& T, F& W) {
         Answer(T, W);
         T.Click(W.StepAnswerIdGenCheckBox);
       },
       &F::StepAnswerIdEdit, "12", Placement::HomeThenRight, 1, "34", "1342",
       [](F& W) { return W.TestPtr->Steps.Items[0].Choices.Items[0].AnswerId; }},
      {"№ шкалы",
       [Scale](WizardKeyboardTest& T, F& W) {
         Scale(T, W);
         T.Click(W.RatingIdGenCheckBox);
       },
       &F::RatingIdEdit, "17", Placement::HomeThenRight, 1, "23", "1237",
       [](F& W) { return W.TestPtr->Result.Items[0].RatingId; }},
      {"Название шкалы", Scale, &F::RatingDescEdit, "Знание правил", Placement::Click, 6, "ZYX",
       "ЗнаниеZYX правил", [](F& W) { return W.TestPtr->Result.Items[0].RatingDesc; }},
      // "103" passes the next threshold (50): the tree sorts it below that one while it is typed.
      {"Значение порога", Threshold, &F::RatingStepValueEdit, "3", Placement::HomeThenRight, 0,
       "10", "103",
       [](F& W) {
         std::string Values;
         for (const auto& Step : W.TestPtr->Result.Items[0].RatingSteps) {
           Values += Step.Value + ";";
         }
         return Values;
       }},
      {"Оценка", Threshold, &F::RatingStepValueDescEdit, "Зачёт", Placement::EndThenLeft, 2, "ZYX",
       "ЗачZYXёт", [](F& W) { return W.TestPtr->Result.Items[0].RatingSteps[0].ValueDesc; }},
  };
  for (const EditCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Reopen();
    ASSERT_TRUE(Form);
    Case.Reach(*this, *Form);
    QLineEdit* Edit = (*Form).*Case.Edit;
    ASSERT_TRUE(Edit->isVisible());
    ASSERT_FALSE(Edit->isReadOnly());
    ASSERT_EQ(Edit->text().toStdString(), Case.Before.toStdString());
    const std::string StoredBefore = Case.Stored(*Form);
    if (Case.How == Placement::Click) {
      ClickAt(Edit, Case.Steps);
    } else {
      QTest::mouseClick(Edit, Qt::LeftButton);
      const bool FromHome = Case.How == Placement::HomeThenRight;
      QTest::keyClick(Edit, FromHome ? Qt::Key_Home : Qt::Key_End);
      for (int i = 0; i < Case.Steps; ++i) {
        QTest::keyClick(Edit, FromHome ? Qt::Key_Right : Qt::Key_Left);
      }
    }
    ASSERT_TRUE(Edit->hasFocus());
    Keys(Edit, Case.Typed);
    EXPECT_EQ(Edit->text().toStdString(), Case.After.toStdString());
    EXPECT_EQ(Edit->cursorPosition(), Case.After.indexOf(Case.Typed) + Case.Typed.size());
    EXPECT_TRUE(Form->Modified);
    // The threshold's value sorted it below the other one.
    EXPECT_EQ(Case.Stored(*Form), Case.Edit == &F::RatingStepValueEdit ? std::string("50;103;")
                                                                       : Case.After.toStdString());
    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit->text().toStdString(), Case.Before.toStdString());
    EXPECT_EQ(Case.Stored(*Form), StoredBefore);
  }
}

// Enter presses "Сохранить" from a one-line edit and from the tree, not from a memo, where it
// makes a new line, nor from a cell editor, which it closes; Esc presses the cancel button, but
// only closes a cell editor that is open.
TEST_F(WizardKeyboardTest, EnterSavesAndEscCancelsUnlessAControlUsesTheKey) {
  Open();
  QSignalSpy Saves(Form->OkButton, &QPushButton::clicked);
  QSignalSpy Cancels(Form->CancelButton, &QPushButton::clicked);

  // A multi-line editor keeps its Enter.
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(1));
  QTest::mouseClick(Form->StepTextMemo->viewport(), Qt::LeftButton);
  QTest::keyClick(Form->StepTextMemo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(Form->StepTextMemo, Qt::Key_Return);
  Keys(Form->StepTextMemo, "112");
  EXPECT_EQ(Form->StepTextMemo->toPlainText(), "Куда звонить при пожаре?\n112");
  EXPECT_EQ(Form->TestPtr->Steps.Items[1].StepText.Text, "Куда звонить при пожаре?\n112");
  EXPECT_EQ(Saves.count(), 0);

  // A cell editor takes Enter and Esc for itself.
  ClickNode(Form->StepsTreeView, StepNode(1, 0));
  QTableWidget* Grid = Form->AnswerRatingsStringGrid;
  Grid->setCurrentCell(0, 1);
  QTest::keyClick(Grid, Qt::Key_F2);
  QLineEdit* Cell = nullptr;
  for (QLineEdit* Child : Grid->viewport()->findChildren<QLineEdit*>()) {
    if (Child->isVisible()) {
      Cell = Child;
    }
  }
  ASSERT_NE(Cell, nullptr);
  Keys(Cell, "4");
  QTest::keyClick(Cell, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Grid->item(0, 1)->text(), "4");
  QTest::keyClick(Grid, Qt::Key_F2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Cell = nullptr;
  for (QLineEdit* Child : Grid->viewport()->findChildren<QLineEdit*>()) {
    if (Child->isVisible()) {
      Cell = Child;
    }
  }
  ASSERT_NE(Cell, nullptr);
  QTest::keyClick(Cell, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Saves.count(), 0);
  EXPECT_EQ(Cancels.count(), 0);
  ASSERT_TRUE(Form);

  // Enter in a one-line edit: the test is saved.
  ClickTab(Form->CommonTabSheet);
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(Saves.count(), 1);
  EXPECT_FALSE(Form->Modified);
  EXPECT_NE(Form->TestFileName, Path);
  EXPECT_TRUE(fs::exists(Form->TestFileName));
  // And from the tree.
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0));
  QTest::keyClick(Form->StepsTreeView, Qt::Key_Return);
  EXPECT_EQ(Saves.count(), 2);

  // Esc in a one-line edit: the window closes (nothing is left unsaved to ask about).
  ClickTab(Form->CommonTabSheet);
  QTest::mouseClick(Form->TestSourceEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestSourceEdit, Qt::Key_Escape);
  EXPECT_EQ(Cancels.count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form);
  EXPECT_TRUE(Messages.Messages().empty());
}

// A window that only shows a test has no "Сохранить": Enter does nothing, Esc closes it.
TEST_F(WizardKeyboardTest, EnterAndEscInAViewWindow) {
  Open(ViewMode);
  QSignalSpy Cancels(Form->CancelButton, &QPushButton::clicked);
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Return);
  ASSERT_TRUE(Form);
  EXPECT_EQ(Cancels.count(), 0);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Escape);
  EXPECT_EQ(Cancels.count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form);
}

// An author's answer cleared of number and text reads "Пропуск" like the empty answer that a time
// limit puts in front: the rebuilt tree keeps the author's answer selected while the limit goes on
// and off, the grid writes to it, and the limit's own answer goes again.
TEST_F(WizardKeyboardTest, ARebuiltTreeKeepsTheSelectedAnswerByItsPlace) {
  Open();
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(1, 1));
  Click(Form->StepAnswerIdGenCheckBox);
  QTest::mouseClick(Form->StepAnswerIdEdit, Qt::LeftButton);
  QTest::keyClick(Form->StepAnswerIdEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Form->StepAnswerIdEdit, Qt::Key_Delete);
  QTest::mouseClick(Form->StepAnswerMemo->viewport(), Qt::LeftButton);
  QTest::keyClick(Form->StepAnswerMemo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Form->StepAnswerMemo, Qt::Key_Delete);
  ASSERT_EQ(StepNode(1, 1)->text(0), "Пропуск");
  const auto& Answers = Form->TestPtr->Steps.Items[1].Choices.Items;
  ASSERT_EQ(Answers.size(), 3u);

  ClickTab(Form->CommonTabSheet);
  Click(Form->TestTimeLimitCheckBox);
  ASSERT_EQ(Answers.size(), 4u);
  ClickTab(Form->StepsTabSheet);
  EXPECT_EQ(StepNode(1, 0)->text(0), "Пропуск");
  EXPECT_EQ(StepNode(1, 2)->text(0), "Пропуск");
  EXPECT_EQ(Form->StepsTreeView->currentItem(), StepNode(1, 2));
  // The grid writes to the author's answer.
  QTableWidget* Grid = Form->AnswerRatingsStringGrid;
  Grid->setCurrentCell(0, 2);
  QTest::keyClick(Grid, Qt::Key_F2);
  QLineEdit* Cell = nullptr;
  for (QLineEdit* Child : Grid->viewport()->findChildren<QLineEdit*>()) {
    if (Child->isVisible()) {
      Cell = Child;
    }
  }
  ASSERT_NE(Cell, nullptr);
  Keys(Cell, "5");
  QTest::keyClick(Cell, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(Answers[2].AnswerOff.Items.size(), 1u);
  EXPECT_EQ(Answers[2].AnswerOff.Items[0].Value, "5");
  EXPECT_TRUE(Answers[0].AnswerOff.Items.empty());

  // The limit off: the empty answer it brought goes, the author's stays selected.
  ClickTab(Form->CommonTabSheet);
  Click(Form->TestTimeLimitCheckBox);
  ASSERT_EQ(Answers.size(), 3u);
  ClickTab(Form->StepsTabSheet);
  EXPECT_EQ(Form->StepsTreeView->currentItem(), StepNode(1, 1));
  EXPECT_EQ(Answers[1].AnswerOff.Items.size(), 1u);
}

// Focus that a page passes along as it hides (the author's cursor was on it) shows the start of
// the text it reaches, as the file name's field at the bottom of the window.
TEST_F(WizardKeyboardTest, FocusPassedByAHiddenPageShowsTheStartOfAText) {
  Open();
  ClickTab(Form->CommonTabSheet);
  ClickAt(Form->TestDescEdit, 5);
  ClickTab(Form->StepsTabSheet);
  QLineEdit* Focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  for (QLineEdit* Edit : Form->findChildren<QLineEdit*>()) {
    if (Edit->isVisible() && !Edit->text().isEmpty() && Edit != Focused) {
      EXPECT_EQ(Edit->cursorPosition(), 0) << Edit->text().toStdString();
    }
  }
  if (Focused != nullptr && Form->isAncestorOf(Focused)) {
    EXPECT_EQ(Focused->cursorPosition(), 0) << Focused->text().toStdString();
  }
  EXPECT_EQ(Form->FileNameEdit->cursorPosition(), 0);
  EXPECT_EQ(Form->FileNameEdit->text().toStdString(), Path);
}

// Both ways skipping changes only a question's AllowSkip (an empty answer from the file kept, or
// none to remove) leave the window modified: closing then asks.
TEST_F(WizardKeyboardTest, EverySkipChangeAsksBeforeClosing) {
  struct SkipCase {
    const char* Name;
    const char* AllowSkip;
    bool EmptyAnswer;
    const char* After;
  };
  for (const SkipCase& Case :
       {SkipCase{"empty answer from the file, skipping on", "Off", true, "On"},
        SkipCase{"no empty answer, skipping off", "On", false, "Off"}}) {
    SCOPED_TRACE(Case.Name);
    Open(EditMode, [&Case](QuizaXMLTestClass& Test) {
      QuizaXMLStepClass& Step = Test.Steps.Items[1];
      Step.AllowSkip = Case.AllowSkip;
      if (Case.EmptyAnswer) {
        Step.Choices.Items.insert(Step.Choices.Items.begin(), QuizaXMLAnswerClass{});
      }
    });
    ClickTab(Form->StepsTabSheet);
    ClickNode(Form->StepsTreeView, StepNode(1));
    ASSERT_FALSE(Form->Modified);
    Click(Form->StepAnswerSkipCheckBox);
    EXPECT_EQ(Form->TestPtr->Steps.Items[1].AllowSkip, Case.After);
    EXPECT_TRUE(Form->Modified);
    Messages.Messages().clear();
    QTest::keyClick(Form->StepsTreeView, Qt::Key_Escape);
    ASSERT_EQ(Messages.Messages().size(), 1u);
    EXPECT_EQ(Messages.Messages()[0].Text, QuizaWizardUnsavedCloseText);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form);
  }
}

namespace {

// A name pasted from another document arrives longer than its limit (144 characters, the limit
// is 100).
const QString LongName = "Очень " + QString(138, QChar(u'д'));

}  // namespace

// A field over its limit takes typing in the middle of its text, deletions, undo and a character
// typed again, as any edit does; once within the limit, the limit holds; saving still refuses
// the long text.
TEST_F(WizardKeyboardTest, AFieldOverItsLimitEditsAndUndoesAsAnyOther) {
  Open(EditMode, [](QuizaXMLTestClass& Test) {
    Test.TestDesc = LongName.toStdString();
    Test.Header.Author = LongName.toStdString();
  });
  ClickTab(Form->CommonTabSheet);
  QLineEdit* Edit = Form->TestDescEdit;
  ASSERT_EQ(Edit->text(), LongName);
  QTest::mouseClick(Edit, Qt::LeftButton);
  QTest::keyClick(Edit, Qt::Key_Home);
  for (int I = 0; I < 6; ++I) {
    QTest::keyClick(Edit, Qt::Key_Right, Qt::ShiftModifier);
  }
  ASSERT_EQ(Edit->selectedText(), "Очень ");
  Keys(Edit, "Эта");
  const QString Typed = "Эта" + LongName.mid(6);
  EXPECT_EQ(Edit->text(), Typed);
  EXPECT_EQ(Form->TestPtr->TestDesc, Typed.toStdString());
  QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Edit->text(), LongName);
  EXPECT_EQ(Form->TestPtr->TestDesc, LongName.toStdString());

  // Two deletions undo, and a character typed again is taken.
  QTest::keyClick(Edit, Qt::Key_End);
  QTest::keyClick(Edit, Qt::Key_Backspace);
  QTest::keyClick(Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit->text(), LongName.left(142));
  Keys(Edit, "ж");
  EXPECT_EQ(Edit->text(), LongName.left(142) + "ж");
  QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Edit->text(), LongName);

  // Saving refuses the long name with the check's message.
  const std::size_t Before = Messages.Messages().size();
  Click(Form->OkButton);
  EXPECT_GT(Messages.Messages().size(), Before);
  ASSERT_TRUE(Form);
  EXPECT_TRUE(Form->isVisible());

  // Within the limit, the limit holds.
  QTest::keyClick(Edit, Qt::Key_End);
  for (int I = 0; I < 44; ++I) {
    QTest::keyClick(Edit, Qt::Key_Backspace);
  }
  ASSERT_EQ(Edit->text().size(), 100);
  Keys(Edit, "ж");
  EXPECT_EQ(Edit->text().size(), 100);

  // The author's memo (limit 200) over its limit the same way.
  const QString LongAuthor = LongName + LongName;
  Form->TestAuthorMemo->setPlainText(LongAuthor);
  QPlainTextEdit* Memo = Form->TestAuthorMemo;
  QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  QTest::keyClick(Memo, Qt::Key_Home, Qt::ControlModifier);
  for (int I = 0; I < 6; ++I) {
    QTest::keyClick(Memo, Qt::Key_Right, Qt::ShiftModifier);
  }
  Keys(Memo, "Эта");
  EXPECT_EQ(Memo->toPlainText(), "Эта" + LongAuthor.mid(6));
  QTest::keyClick(Memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Memo->toPlainText(), LongAuthor);
}

// Tab and Shift+Tab leave every memo and write nothing into it.
TEST_F(WizardKeyboardTest, TabLeavesEveryMemo) {
  using F = TQuizaItemWizardForm;
  struct MemoCase {
    const char* Name;
    std::function<void(WizardKeyboardTest&, F&)> Reach;
    QPlainTextEdit* F::*Memo;
  };
  const std::vector<MemoCase> Cases = {
      {"Реквизиты автора", [](WizardKeyboardTest& T, F& W) { T.ClickTab(W.CommonTabSheet); },
       &F::TestAuthorMemo},
      {"Заголовок", [](WizardKeyboardTest& T, F& W) { T.ClickTab(W.CommonTabSheet); },
       &F::TestHeaderMemo},
      {"Вопрос",
       [](WizardKeyboardTest& T, F& W) {
         T.ClickTab(W.StepsTabSheet);
         T.ClickNode(W.StepsTreeView, T.StepNode(0));
       },
       &F::StepTextMemo},
      {"Ответ",
       [](WizardKeyboardTest& T, F& W) {
         T.ClickTab(W.StepsTabSheet);
         T.ClickNode(W.StepsTreeView, T.StepNode(0, 0));
       },
       &F::StepAnswerMemo},
      {"Порог",
       [](WizardKeyboardTest& T, F& W) {
         T.ClickTab(W.RatingsTabSheet);
         T.ClickNode(W.RatingsTreeView, W.RatingsTreeView->topLevelItem(0)->child(0));
       },
       &F::RatingStepTextMemo},
  };
  Open();
  for (const MemoCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Reach(*this, *Form);
    QPlainTextEdit* Memo = (*Form).*Case.Memo;
    ASSERT_TRUE(Memo->isVisible());
    const QString Text = Memo->toPlainText();
    for (const Qt::KeyboardModifiers Modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
      ASSERT_TRUE(Memo->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Modifiers);
      EXPECT_FALSE(Memo->hasFocus());
      EXPECT_EQ(Memo->toPlainText(), Text);
    }
  }
  EXPECT_FALSE(Form->Modified);
}

// A paste is an undo step of its own, apart from the typing before it and from other pastes.
TEST_F(WizardKeyboardTest, APasteIsItsOwnUndoStep) {
  Open();
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0));
  QPlainTextEdit* Memo = Form->StepTextMemo;
  const QString Text = Memo->toPlainText();
  QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
  Keys(Memo, "abc");
  QApplication::clipboard()->setText("XYZ");
  for (int I = 0; I < 3; ++I) {
    QTest::keyClick(Memo, Qt::Key_V, Qt::ControlModifier);
  }
  EXPECT_EQ(Memo->toPlainText(), Text + "abcXYZXYZXYZ");
  const QString Undone[] = {Text + "abcXYZXYZ", Text + "abcXYZ", Text + "abc"};
  for (const QString& Expected : Undone) {
    QTest::keyClick(Memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Memo->toPlainText(), Expected);
  }
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepText.Text, (Text + "abc").toStdString());
}
