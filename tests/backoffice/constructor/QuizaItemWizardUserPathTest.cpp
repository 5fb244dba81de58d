// The constructor as an author uses it: mouse clicks and keys on the window's own controls, the
// version file written, read back, checked and found by the test library.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "QuizaEditLib/QuizaTestCheck.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "core/QuizaTestLibrary.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/constructor/WizardAuthorsHands.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SampleName = "Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml";

class WizardUserPathTest : public ::testing::Test, public backoffice_test::WizardAuthorsHands {
 protected:
  void SetUp() override {
    backoffice_test::App();
    char Template[] = "/tmp/quiza-author-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
    SetTestBasePath(Dir.string());
    SamplePath = (Dir / SampleName).string();
    fs::copy_file(fs::path(QUIZA_SOURCE_DIR) / "web/TestBase/Психология" / SampleName, SamplePath);
    EditRegistry.clear();
    ViewRegistry.clear();
  }
  void TearDown() override {
    CloseWizardAndForgetWindows();
    ActiveTests.clear();
    ArchivedTests.clear();
    EditingTests.clear();
    fs::remove_all(Dir);
  }

  void OpenNew() {
    auto Test = std::make_unique<QuizaXMLTestClass>();
    Test->FormatVer = "1.0";
    Test->TestId = "00000000000000AB";
    Test->TestContentVer = Test->TestId;
    Open(std::move(Test), NewMode, (Dir / "Test_00000000000000AB_00000000000000AB.xml").string());
  }
  void OpenSample() { Open(LoadTestFile(SamplePath), EditMode, SamplePath); }
  void Open(std::unique_ptr<QuizaXMLTestClass> Test, WizardMode Mode, const std::string& Path) {
    Form = OpenTestWizard(std::move(Test), Mode, Path);
    ASSERT_TRUE(Form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 60000));
  }

  // ---- The author's hands (beside those of WizardAuthorsHands) ----
  static void ClickNode(QTreeWidget* Tree, QTreeWidgetItem* Node) {
    WizardAuthorsHands::ClickNode(Tree, Node);
    if (HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(Node->isSelected());
  }
  // Replaces the edit's text as typed: everything selected, then the keys.
  static void Type(QWidget* Edit, const QString& Text) {
    QTest::mouseClick(Edit, Qt::LeftButton);
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    if (Text.isEmpty()) {
      QTest::keyClick(Edit, Qt::Key_Delete);
    }
    Keys(Edit, Text);
  }
  // Opens the grid cell's editor with F2, types and confirms with Enter.
  static void TypeCell(QTableWidget* Grid, int Row, int Column, const QString& Text) {
    // Editors closed before are gone first, so that the one found is the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Grid->setCurrentCell(Row, Column);
    QTest::keyClick(Grid, Qt::Key_F2);
    QLineEdit* Editor = nullptr;
    for (QLineEdit* Child : Grid->viewport()->findChildren<QLineEdit*>()) {
      if (Child->isVisible()) {
        Editor = Child;
      }
    }
    ASSERT_NE(Editor, nullptr);
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    Keys(Editor, Text);
    QTest::keyClick(Editor, Qt::Key_Return);
    // The grid commits the editor's text from its event queue.
    QApplication::processEvents();
    ASSERT_EQ(Grid->item(Row, Column)->text(), Text);
  }
  void AddQuestion(const QString& Text, const std::vector<QString>& OnValues) {
    Click(Form->StepAddButton);
    Type(Form->StepTextMemo, Text);
    for (const QString& Value : OnValues) {
      Click(Form->StepAnswerButton);
      Type(Form->StepAnswerMemo, "a" + Value);
      if (!Value.isEmpty()) {
        TypeCell(Form->AnswerRatingsStringGrid, 0, 1, Value);
      }
    }
  }

  // The saved file reads back, passes the check and is listed by the library.
  void ExpectSavedAndListed(const std::string& Path) {
    ASSERT_TRUE(fs::exists(Path)) << Path;
    const auto Saved = LoadTestFile(Path);
    uint8_t Code = 0;
    int32_t P1 = 0, P2 = 0, P3 = 0;
    EXPECT_TRUE(CheckTest(*Saved, Code, P1, P2, P3)) << CheckErrorText(int8_t(Code));
    ScanTestBase();
    EXPECT_NE(FindTestInList(ActiveTests, Saved->TestId, Saved->TestContentVer), nullptr)
        << "not in the library: " << Path;
  }

  fs::path Dir;
  std::string SamplePath;
  backoffice_test::MessageRecorder Messages;
};

// Ranges are computed at the save, whether or not a scale page showed them since; a range beyond
// 32 bits is refused by the check.
TEST_F(WizardUserPathTest, SaveWritesComputedRangesAndRefusesOnesBeyond32Bits) {
  OpenNew();
  Type(Form->TestDescEdit, "Шкалы");
  ClickTab(Form->RatingsTabSheet);
  Click(Form->RatingAddButton);
  EXPECT_EQ(Form->MinRatingValueEdit->text(), "0");
  EXPECT_EQ(Form->MaxRatingValueEdit->text(), "0");
  Type(Form->RatingDescEdit, "A");
  Click(Form->RatingStepAddButton);
  Type(Form->RatingStepValueEdit, "0");
  Type(Form->RatingStepValueDescEdit, "Low");

  // Three questions: -1..1, 0..2 and 0..0 on the scale.
  ClickTab(Form->StepsTabSheet);
  AddQuestion("Q1", {"1", "-1"});
  AddQuestion("Q2", {"2", ""});
  AddQuestion("Q3", {""});
  Click(Form->SaveAsHiddenCheckBox);
  Click(Form->OkButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  const auto First = LoadTestFile(Form->TestFileName);
  EXPECT_EQ(First->Result.Items[0].RatingMinValue, "-1");
  EXPECT_EQ(First->Result.Items[0].RatingMaxValue, "3");
  ExpectSavedAndListed(Form->TestFileName);

  // Two answers worth 2000000000 each: the total does not fit, nothing is written.
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(1)->child(1));
  TypeCell(Form->AnswerRatingsStringGrid, 0, 1, "2000000000");
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(2)->child(0));
  TypeCell(Form->AnswerRatingsStringGrid, 0, 1, "2000000000");
  const std::string Before = Form->TestFileName;
  Click(Form->OkButton);
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_EQ(Messages.Messages()[0].Text, CheckErrorText(54));
  EXPECT_EQ(Messages.Messages()[0].Caption, "Тест содержит ошибки или противоречия!");
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->RatingsTabSheet);
  EXPECT_EQ(Form->RatingsTreeView->currentItem(), Form->RatingsTreeView->topLevelItem(0));
  EXPECT_EQ(Form->MaxRatingValueEdit->text(), "4000000001");
  EXPECT_EQ(Form->TestFileName, Before);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// Text the program puts into a memo is kept whole; the author's typing stops at the limit.
TEST_F(WizardUserPathTest, MemoLimitHoldsBackTypingOnly) {
  OpenSample();
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(0));
  // What the HTML editor hands back lands in the memo as the program sets it.
  const QString Long(8100, QChar(u'ж'));
  Form->StepTextMemo->setPlainText(Long);
  EXPECT_EQ(Form->StepTextMemo->toPlainText().size(), 8100);
  EXPECT_EQ(QString::fromStdString(Form->TestPtr->Steps.Items[0].StepText.Text).size(), 8100);
  Click(Form->SaveAsHiddenCheckBox);
  Click(Form->OkButton);
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_EQ(Messages.Messages()[0].Text, "Неверная длина текста вопроса (А1024+)");
  EXPECT_EQ(Form->focusWidget(), Form->StepTextMemo);

  // Typing: at 7998 characters only two more go in.
  Form->StepTextMemo->setPlainText(QString(7998, QChar(u'x')));
  QTest::keyClick(Form->StepTextMemo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(Form->StepTextMemo, "abc");
  EXPECT_EQ(Form->StepTextMemo->toPlainText(), QString(7998, QChar(u'x')) + "ab");
  Type(Form->StepTextMemo, "Вопрос");
  Messages.Messages().clear();
  Click(Form->OkButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  EXPECT_EQ(LoadTestFile(Form->TestFileName)->Steps.Items[0].StepText.Text, "Вопрос");
  ExpectSavedAndListed(Form->TestFileName);
}

// The same for a line edit: a longer name from the file is shown and kept whole, the author
// edits it within its own length (a character deleted may be typed again), and the check
// reports it.
TEST_F(WizardUserPathTest, EditLimitHoldsBackTypingOnly) {
  auto Test = LoadTestFile(SamplePath);
  const QString Name(150, QChar(u'д'));
  Test->TestDesc = Name.toStdString();
  Open(std::move(Test), EditMode, SamplePath);
  EXPECT_EQ(Form->TestDescEdit->text(), Name);
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_End);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Backspace);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_X);
  EXPECT_EQ(QString::fromStdString(Form->TestPtr->TestDesc), Name.left(149) + "x");
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Y);
  EXPECT_EQ(QString::fromStdString(Form->TestPtr->TestDesc), Name.left(149) + "x");
  Click(Form->OkButton);
  ASSERT_EQ(Messages.Messages().size(), 1u);
  EXPECT_EQ(Messages.Messages()[0].Text, "Неверная длина описания теста (А1024+)");
}

// Texts longer than their edits show from their start, also when the author goes from one node
// to the next.
TEST_F(WizardUserPathTest, EditsShowTheirTextsFromTheStart) {
  auto Test = LoadTestFile(SamplePath);
  Test->TestDesc = "Начало " + std::string(90, 'x');
  Test->Steps.Items[0].StepId = "Первый" + std::string(60, '1');
  Test->Steps.Items[1].StepId = "Второй" + std::string(60, '2');
  Open(std::move(Test), EditMode, SamplePath);
  EXPECT_EQ(Form->TestDescEdit->cursorPosition(), 0);
  ClickTab(Form->StepsTabSheet);
  for (int Index : {0, 1, 0}) {
    ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(Index));
    EXPECT_TRUE(Form->StepIdEdit->text().startsWith(Index == 0 ? "Первый" : "Второй"));
    EXPECT_EQ(Form->StepIdEdit->cursorPosition(), 0);
  }
  // What the author types goes where the cursor is put.
  ClickTab(Form->CommonTabSheet);
  QTest::mouseClick(Form->TestDescEdit, Qt::LeftButton);
  QTest::keyClick(Form->TestDescEdit, Qt::Key_End);
  QTest::keyClicks(Form->TestDescEdit, "Z");
  EXPECT_EQ(Form->TestPtr->TestDesc, "Начало " + std::string(90, 'x') + "Z");
  QTest::keyClick(Form->TestDescEdit, Qt::Key_Home);
  QTest::keyClicks(Form->TestDescEdit, "Z");
  EXPECT_EQ(Form->TestPtr->TestDesc.substr(0, 1), "Z");
}

// A number edit is writable only on its own element's page, and what is typed there is stored.
TEST_F(WizardUserPathTest, TypedIdentifiersAreStoredWhereTheEditIsWritable) {
  OpenSample();
  ClickTab(Form->StepsTabSheet);
  QTreeWidgetItem* Question = Form->StepsTreeView->topLevelItem(0);
  ClickNode(Form->StepsTreeView, Question->child(0));
  Click(Form->StepIdGenCheckBox);
  EXPECT_TRUE(Form->StepIdEdit->isReadOnly());  // the answer's page locks its question
  QTest::keyClicks(Form->StepIdEdit, "77");
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepId, "1");
  ClickNode(Form->StepsTreeView, Question);
  EXPECT_FALSE(Form->StepIdEdit->isReadOnly());
  Type(Form->StepIdEdit, "77");
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepId, "77");

  // The same on the scale side: a threshold's page never edits its scale.
  ClickTab(Form->RatingsTabSheet);
  QTreeWidgetItem* Scale = Form->RatingsTreeView->topLevelItem(0);
  ClickNode(Form->RatingsTreeView, Scale->child(0));
  Click(Form->RatingIdGenCheckBox);
  EXPECT_TRUE(Form->RatingIdEdit->isReadOnly());
  ClickNode(Form->RatingsTreeView, Scale);
  EXPECT_FALSE(Form->RatingIdEdit->isReadOnly());

  Click(Form->SaveAsHiddenCheckBox);
  Click(Form->OkButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  EXPECT_EQ(LoadTestFile(Form->TestFileName)->Steps.Items[0].StepId, "77");
  ExpectSavedAndListed(Form->TestFileName);
}

// Each limit edit and its up-down step from the same number, whichever was used last.
TEST_F(WizardUserPathTest, LimitEditsAndUpDownsStayInStep) {
  OpenSample();
  Click(Form->TestTimeLimitCheckBox);
  Type(Form->TestTimeLimitEdit, "600");
  EXPECT_EQ(Form->TestPtr->Steps.TimeLimit, 600);
  QTest::keyClick(Form->TestTimeLimitUpDown, Qt::Key_Up);
  EXPECT_EQ(Form->TestPtr->Steps.TimeLimit, 1200);
  EXPECT_EQ(Form->TestTimeLimitEdit->text(), "1200");

  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(1));
  QuizaXMLStepClass& Step = Form->TestPtr->Steps.Items[1];
  Click(Form->StepTimeLimitCheckBox);
  Type(Form->StepTimeLimitEdit, "45");
  QTest::keyClick(Form->StepTimeLimitUpDown, Qt::Key_Up);
  EXPECT_EQ(Step.TimeLimit, 75);
  EXPECT_EQ(Form->StepTimeLimitEdit->text(), "75");
  Click(Form->StepSelectLimitCheckBox);
  Type(Form->StepSelectLimitEdit, "3");
  QTest::keyClick(Form->StepSelectLimitUpDown, Qt::Key_Up);
  EXPECT_EQ(Step.Choices.SelectLimit, 4);
  EXPECT_EQ(Form->StepSelectLimitEdit->text(), "4");

  Click(Form->SaveAsHiddenCheckBox);
  Click(Form->OkButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  const auto Saved = LoadTestFile(Form->TestFileName);
  EXPECT_EQ(Saved->Steps.TimeLimit, 1200);
  EXPECT_EQ(Saved->Steps.Items[1].TimeLimit, 75);
  EXPECT_EQ(Saved->Steps.Items[1].Choices.SelectLimit, 4);
  ExpectSavedAndListed(Form->TestFileName);
}

// A limit edit shows the limit of the question shown, also when the up-down stands where it stood
// for the question before and the edit was cleared or held a rejected text there.
TEST_F(WizardUserPathTest, LimitEditsShowTheShownQuestionsLimits) {
  OpenSample();
  ClickTab(Form->StepsTabSheet);
  // The tree is built anew when a question's skipping changes: its nodes are taken each time.
  const auto Question = [this](int Index) { return Form->StepsTreeView->topLevelItem(Index); };
  for (int Index : {0, 1}) {
    ClickNode(Form->StepsTreeView, Question(Index));
    if (!Form->StepTimeLimitCheckBox->isChecked()) {
      Click(Form->StepTimeLimitCheckBox);
    }
    Type(Form->StepTimeLimitEdit, "45");
  }
  // The second's limit goes with two Backspaces.
  QTest::mouseClick(Form->StepTimeLimitEdit, Qt::LeftButton);
  QTest::keyClick(Form->StepTimeLimitEdit, Qt::Key_End);
  QTest::keyClick(Form->StepTimeLimitEdit, Qt::Key_Backspace);
  QTest::keyClick(Form->StepTimeLimitEdit, Qt::Key_Backspace);
  EXPECT_FALSE(Form->StepTimeLimitCheckBox->isChecked());
  EXPECT_TRUE(IsNullInt(Form->TestPtr->Steps.Items[1].TimeLimit));

  ClickNode(Form->StepsTreeView, Question(0));
  EXPECT_TRUE(Form->StepTimeLimitCheckBox->isChecked());
  EXPECT_EQ(Form->StepTimeLimitUpDown->value(), 45);
  EXPECT_EQ(Form->StepTimeLimitEdit->text(), "45");
  // What the author types goes on from the number shown.
  QTest::mouseClick(Form->StepTimeLimitEdit, Qt::LeftButton);
  QTest::keyClick(Form->StepTimeLimitEdit, Qt::Key_End);
  QTest::keyClick(Form->StepTimeLimitEdit, Qt::Key_0);
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].TimeLimit, 450);
  // An answer's page shows its question's limit.
  ClickNode(Form->StepsTreeView, Question(0)->child(0));
  EXPECT_EQ(Form->StepTimeLimitEdit->text(), "450");

  // A rejected "x" in the select limit leaves the limit, and the edit shows the limit again
  // when the question is shown again.
  ClickNode(Form->StepsTreeView, Question(0));
  Click(Form->StepSelectLimitCheckBox);
  const int32_t Limit = Form->TestPtr->Steps.Items[0].Choices.SelectLimit;
  ASSERT_FALSE(IsNullInt(Limit));
  Type(Form->StepSelectLimitEdit, "x");
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].Choices.SelectLimit, Limit);
  ClickNode(Form->StepsTreeView, Question(1));
  ClickNode(Form->StepsTreeView, Question(0));
  EXPECT_EQ(Form->StepSelectLimitEdit->text(), QString::number(Limit));

  Click(Form->SaveAsHiddenCheckBox);
  Click(Form->OkButton);
  ASSERT_TRUE(Messages.Messages().empty()) << Messages.Messages().front().Text;
  const auto Saved = LoadTestFile(Form->TestFileName);
  EXPECT_EQ(Saved->Steps.Items[0].TimeLimit, 450);
  EXPECT_TRUE(IsNullInt(Saved->Steps.Items[1].TimeLimit));
  EXPECT_EQ(Saved->Steps.Items[0].Choices.SelectLimit, Limit);
}

// Switching the test's time limit rebuilds the question tree: the answer shown stays selected and
// takes what is typed, and an answer that went with the rebuild leaves no page behind.
TEST_F(WizardUserPathTest, RebuiltTreeKeepsTheShownAnswerOrHidesItsPage) {
  OpenSample();
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(0)->child(1));
  const std::string Shown = Form->TestPtr->Steps.Items[0].Choices.Items[1].AnswerText.Text;
  ClickTab(Form->CommonTabSheet);
  Click(Form->TestTimeLimitCheckBox);
  ClickTab(Form->StepsTabSheet);
  // The empty answer came in front of it: the same answer is now the third.
  QTreeWidgetItem* Current = Form->StepsTreeView->currentItem();
  ASSERT_NE(Current, nullptr);
  EXPECT_EQ(Current, Form->StepsTreeView->topLevelItem(0)->child(2));
  EXPECT_TRUE(Current->isSelected());
  EXPECT_EQ(Form->StepAnswerMemo->toPlainText().toStdString(), Shown);
  EXPECT_TRUE(Form->StepDeleteButton->isEnabled());
  Type(Form->StepAnswerMemo, "Новый ответ");
  TypeCell(Form->AnswerRatingsStringGrid, 0, 1, "7");
  const QuizaXMLAnswerClass& Answer = Form->TestPtr->Steps.Items[0].Choices.Items[2];
  EXPECT_EQ(Answer.AnswerText.Text, "Новый ответ");
  ASSERT_FALSE(Answer.AnswerOn.Items.empty());
  EXPECT_EQ(Answer.AnswerOn.Items[0].Value, "7");

  // The empty answer is shown, then goes with the limit: no node, no page, nothing to delete.
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(0)->child(0));
  ClickTab(Form->CommonTabSheet);
  Click(Form->TestTimeLimitCheckBox);
  EXPECT_EQ(Form->StepsTreeView->currentItem(), nullptr);
  EXPECT_TRUE(Form->StepPageControl->isHidden());
  EXPECT_FALSE(Form->StepDeleteButton->isEnabled());
  // Back on the questions, the tree makes its first node current as it takes the focus: the page
  // shown is that question's.
  ClickTab(Form->StepsTabSheet);
  if (Form->StepsTreeView->currentItem() != nullptr) {
    EXPECT_EQ(Form->StepsTreeView->currentItem(), Form->StepsTreeView->topLevelItem(0));
    EXPECT_FALSE(Form->StepAnswerPanel->isVisible());
  } else {
    EXPECT_FALSE(Form->StepPageControl->isVisible());
  }
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].Choices.Items.size(), 3u);
}

// An answer's page shows its own question's limits in the locked up-downs too.
TEST_F(WizardUserPathTest, AnswerPageUpDownsShowTheirQuestionsLimits) {
  OpenSample();
  ClickTab(Form->StepsTabSheet);
  const auto Question = [this](int Index) { return Form->StepsTreeView->topLevelItem(Index); };
  for (const auto& [Index, Limit] : {std::pair{0, "45"}, std::pair{1, "90"}}) {
    ClickNode(Form->StepsTreeView, Question(Index));
    Click(Form->StepTimeLimitCheckBox);
    Type(Form->StepTimeLimitEdit, Limit);
  }
  for (const auto& [Index, Limit] : {std::pair{0, 45}, std::pair{1, 90}, std::pair{0, 45}}) {
    ClickNode(Form->StepsTreeView, Question(Index)->child(Question(Index)->childCount() - 1));
    EXPECT_FALSE(Form->StepTimeLimitUpDown->isEnabled());
    EXPECT_EQ(Form->StepTimeLimitUpDown->value(), Limit);
    EXPECT_EQ(Form->StepTimeLimitEdit->text(), QString::number(Limit));
  }
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].TimeLimit, 45);
  EXPECT_EQ(Form->TestPtr->Steps.Items[1].TimeLimit, 90);
}

// A window that only shows a test changes none of its texts: the HTML editors of the header, the
// questions, the answers and the thresholds are shown but answer no click.
TEST_F(WizardUserPathTest, ViewModeOpensNoHtmlEditor) {
  Open(LoadTestFile(SamplePath), ViewMode, SamplePath);
  // An editor that opened would run its own loop inside the click, be closed there and noted.
  auto Opened = std::make_shared<bool>(false);
  const auto ClickAndSeeNothingOpen = [Opened](QPushButton* Button) {
    ASSERT_TRUE(Button->isVisible());
    EXPECT_FALSE(Button->isEnabled());
    backoffice_test::WhenFound([] { return QApplication::activeModalWidget(); },
                               [Opened](QWidget* Modal) {
                                 *Opened = true;
                                 Modal->close();
                               },
                               20);
    QTest::mouseClick(Button, Qt::LeftButton);
    EXPECT_FALSE(*Opened) << Button->text().toStdString();
  };
  ClickAndSeeNothingOpen(Form->HTMLEditorButton);
  ClickTab(Form->StepsTabSheet);
  std::size_t Html = 0;
  while (Html < Form->TestPtr->Steps.Items.size() &&
         !IsHtmlTextFormat(Form->TestPtr->Steps.Items[Html].StepText.TextFormat))
    ++Html;
  ASSERT_LT(Html, Form->TestPtr->Steps.Items.size());
  QTreeWidgetItem* Question = Form->StepsTreeView->topLevelItem(static_cast<int>(Html));
  ClickNode(Form->StepsTreeView, Question);
  const QString Shown = Form->StepTextMemo->toPlainText();
  ClickAndSeeNothingOpen(Form->StepHTMLEditorButton);
  ClickNode(Form->StepsTreeView, Question->child(Question->childCount() - 1));
  if (Form->StepAnswerHTMLEditorButton->isVisible())
    ClickAndSeeNothingOpen(Form->StepAnswerHTMLEditorButton);
  EXPECT_FALSE(Form->StepAnswerHTMLEditorButton->isEnabled());
  ClickTab(Form->RatingsTabSheet);
  QTreeWidgetItem* Threshold = nullptr;
  const auto& Scales = Form->TestPtr->Result.Items;
  for (std::size_t R = 0; R < Scales.size() && Threshold == nullptr; ++R)
    for (std::size_t T = 0; T < Scales[R].RatingSteps.size() && Threshold == nullptr; ++T)
      if (IsHtmlTextFormat(Scales[R].RatingSteps[T].RatingStepText.TextFormat))
        Threshold =
            Form->RatingsTreeView->topLevelItem(static_cast<int>(R))->child(static_cast<int>(T));
  ASSERT_NE(Threshold, nullptr);
  ClickNode(Form->RatingsTreeView, Threshold);
  ClickAndSeeNothingOpen(Form->RatingStepHTMLEditorButton);
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, Question);
  EXPECT_EQ(Form->StepTextMemo->toPlainText(), Shown);
  EXPECT_FALSE(Form->Modified);
}

// The node that the commands act on is drawn selected, also when the tree made it current by
// itself on taking the focus; a question's buttons follow its format on its answers' pages.
TEST_F(WizardUserPathTest, CurrentNodesLookSelectedAndAnswerPagesShowTheQuestionsButtons) {
  OpenSample();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 60000));
  for (QWidget* Page : {Form->RatingsTabSheet, Form->StepsTabSheet}) {
    ClickTab(Page);
    QTreeWidget* Tree = Page == Form->StepsTabSheet ? Form->StepsTreeView : Form->RatingsTreeView;
    Tree->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_NE(Tree->currentItem(), nullptr);
    EXPECT_TRUE(Tree->currentItem()->isSelected());
    EXPECT_EQ(Tree->selectedItems(), QList<QTreeWidgetItem*>{Tree->currentItem()});
  }

  // The first question is plain text: its answers' pages show neither button.
  ASSERT_EQ(Form->TestPtr->Steps.Items[0].StepText.TextFormat, "Text");
  ClickNode(Form->StepsTreeView, Form->StepsTreeView->topLevelItem(0)->child(1));
  EXPECT_FALSE(Form->StepHTMLEditorButton->isVisible());
  EXPECT_FALSE(Form->StepPreviewButton->isVisible());
  EXPECT_FALSE(Form->StepTextFormatCheckBox->isChecked());
}

}  // namespace
