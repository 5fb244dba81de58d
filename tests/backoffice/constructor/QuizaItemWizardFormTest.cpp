/*
 * Tests the test constructor window in edit, view and new modes against a copy of a sample test
 * file in a fresh temporary directory. The fixture makes that directory the test base, swaps in a
 * message interface that records every caption and text and answers from a queue, and clears both
 * window registries. Open loads the copy unless a test is given, opens the window and registers it
 * as the test library would. TearDown closes any open window with a Yes, processes deferred
 * deletes, restores the previous messages and removes the directory. The caption helpers are
 * checked at the end without the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "QuizaEditLib/QuizaTestCheck.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "core/QuizaTestLibrary.h"
#include "platform/base/Messages.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Follows the pattern Test_<id>_<content version>.xml that the save check below builds; the file
// is copied from web/TestBase/Психология.
constexpr const char* SampleName = "Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml";
constexpr const char* SampleId = "6578F2A13C9D4E7B";

// Records every message and answers from a script; Yes (or Ok) once the script is used up.
class ScriptedMessages : public platform::MessageInterface {
 public:
  // Caption and text are recorded before answering, so a test can assert on messages it gave no
  // answer for; kind and buttons are ignored, so Yes also answers an Ok-only message.
  platform::MessageResult ShowMessage(const std::string& Caption, const std::string& Text,
                                      platform::MessageKind, platform::MessageButtons) override {
    Captions.push_back(Caption);
    Texts.push_back(Text);
    // An empty queue answers Yes, so a question the test did not script lets the window go ahead.
    if (Answers.empty()) {
      return platform::MessageResult::Yes;
    }
    const platform::MessageResult Answer = Answers.front();
    Answers.pop_front();
    return Answer;
  }
  // Login and text prompts always refuse, so any path that needs them stops there.
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }

  std::vector<std::string> Captions;
  std::vector<std::string> Texts;
  std::deque<platform::MessageResult> Answers;
};

class WizardFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backoffice_test::App();
    // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and not
    // a literal.
    char Template[] = "/tmp/quiza-constructor-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
    // Saves land in the temporary directory, where FilesInDir can see each version written or
    // removed.
    SetTestBasePath(Dir.string());
    Path = (Dir / SampleName).string();
    // Working on a copy keeps saves and deletions away from the sample in the source tree.
    fs::copy_file(fs::path(QUIZA_SOURCE_DIR) / "web/TestBase/Психология" / SampleName, Path);
    Messages = std::make_shared<ScriptedMessages>();
    // SetMessages hands back the interface it replaces; TearDown puts it back.
    Previous = platform::SetMessages(Messages);
    // A window left registered by an earlier test would otherwise satisfy the FindItemWizardForm
    // checks.
    EditRegistry.clear();
    ViewRegistry.clear();
  }
  void TearDown() override {
    // Form is a QPointer, null once the window is destroyed; the scripted Yes gets past the
    // unsaved-changes question so the close is not refused.
    if (Form) {
      Messages->Answers = {platform::MessageResult::Yes};
      Form->close();
    }
    // Deferred deletes run before the registries are cleared and the directory is removed.
    Flush();
    EditRegistry.clear();
    ViewRegistry.clear();
    platform::SetMessages(Previous);
    fs::remove_all(Dir);
  }

  // Opens a window and registers it as the test library does.
  void Open(WizardMode Mode, std::unique_ptr<QuizaXMLTestClass> Test = nullptr) {
    if (!Test) {
      Test = LoadTestFile(Path);
    }
    Form = OpenTestWizard(std::move(Test), Mode, Path);
    ASSERT_TRUE(Form);
    // The registries use different keys: view windows by file path, edit windows by test id;
    // new-mode windows go in neither.
    if (Mode == ViewMode) {
      RegisterItemWizardForm(ViewRegistry, Path, Form);
    } else if (Mode == EditMode) {
      RegisterItemWizardForm(EditRegistry, Form->TestPtr->TestId, Form);
    }
  }

  // Only posted DeferredDelete events are processed, so a closed window is really destroyed and
  // Form.isNull() and the registries show it gone.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // Sorted so the listing compares equal to an expected vector whatever order the directory
  // yields.
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) {
      Names.push_back(Entry.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  std::string NodeText(QTreeWidgetItem* Node) const { return Node->text(0).toStdString(); }

  fs::path Dir;
  std::string Path;
  std::shared_ptr<ScriptedMessages> Messages;
  std::shared_ptr<platform::MessageInterface> Previous;
  QPointer<TQuizaItemWizardForm> Form;
};

TEST_F(WizardFormTest, EditAddChangeAndSaveGivesANewValidVersion) {
  Open(EditMode);
  EXPECT_EQ(Form->windowTitle().toStdString(),
            std::string("Конструктор теста: ") + SampleId + " Самооценка стрессоустойчивости");
  EXPECT_EQ(FindItemWizardForm(EditRegistry, SampleId), Form.data());
  EXPECT_FALSE(Form->OkButton->isHidden());
  EXPECT_EQ(Form->CancelButton->text().toStdString(), "Отмена");
  EXPECT_TRUE(Form->TestTypeRadioItems[0]->isChecked());  // "Calc"
  EXPECT_EQ(Form->StepsTreeView->topLevelItemCount(), 6);
  EXPECT_EQ(Form->RatingsTreeView->topLevelItemCount(), 2);

  // A question with one answer that raises the first scale by 3.
  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  Form->StepAddAction->trigger();
  QuizaXMLTestClass& Test = *Form->TestPtr;
  // The sample has six questions, so the added one is the seventh and gets id "7".
  ASSERT_EQ(Test.Steps.Items.size(), 7u);
  EXPECT_EQ(Test.Steps.Items.back().StepId, "7");
  Form->StepTextMemo->setPlainText(QString::fromUtf8("Новый вопрос"));
  EXPECT_EQ(Test.Steps.Items.back().StepText.Text, "Новый вопрос");
  EXPECT_EQ(NodeText(Form->StepsTreeView->currentItem()), "7:Новый вопрос");
  Form->StepAnswerAddAction->trigger();
  ASSERT_EQ(Test.Steps.Items.back().Choices.Items.size(), 1u);
  QuizaXMLAnswerClass& Answer = Test.Steps.Items.back().Choices.Items[0];
  EXPECT_EQ(Answer.AnswerId, "1");
  Form->StepAnswerMemo->setPlainText(QString::fromUtf8("Да"));
  EXPECT_EQ(Answer.AnswerText.Text, "Да");
  // One grid row per scale; the sample has two.
  ASSERT_EQ(Form->AnswerRatingsStringGrid->rowCount(), 2);
  // Typed values reach the answer's lists; an empty cell removes the entry again.
  Form->AnswerRatingsStringGrid->item(0, 1)->setText("5");
  ASSERT_EQ(Answer.AnswerOn.Items.size(), 1u);
  EXPECT_FALSE(Answer.AnswerOnAbsent);
  EXPECT_EQ(Answer.AnswerOn.Items[0].RatingId, "1");
  Form->AnswerRatingsStringGrid->item(0, 1)->setText("");
  EXPECT_TRUE(Answer.AnswerOn.Items.empty());
  EXPECT_TRUE(Answer.AnswerOnAbsent);
  // Neither "abc" nor "0" is stored, so both lists stay absent.
  Form->AnswerRatingsStringGrid->item(0, 1)->setText("abc");
  Form->AnswerRatingsStringGrid->item(0, 2)->setText("0");
  EXPECT_TRUE(Answer.AnswerOnAbsent);
  EXPECT_TRUE(Answer.AnswerOffAbsent);
  // The value keeps its sign as typed.
  Form->AnswerRatingsStringGrid->item(0, 1)->setText("+3");
  ASSERT_EQ(Answer.AnswerOn.Items.size(), 1u);
  EXPECT_EQ(Answer.AnswerOn.Items[0].Value, "+3");

  // A threshold of the first scale: unset counts as 0, so it lands right after the 0.
  Form->PageControl->setCurrentWidget(Form->RatingsTabSheet);
  Form->RatingsTreeView->setCurrentItem(Form->RatingsTreeView->topLevelItem(0));
  EXPECT_EQ(Form->MaxRatingValueEdit->text().toStdString(), Test.Result.Items[0].RatingMaxValue);
  const std::string OldMax = Test.Result.Items[0].RatingMaxValue;
  EXPECT_EQ(std::stoi(OldMax), 12 + 3);  // the new answer is the only choice of its question
  Form->RatingStepAddAction->trigger();
  std::vector<QuizaXMLRatingStepClass>& Steps = Test.Result.Items[0].RatingSteps;
  ASSERT_EQ(Steps.size(), 4u);
  // A new threshold has no value; treated as 0 it sorts as child 1, just after the existing 0
  // threshold.
  EXPECT_TRUE(IsNullString(Steps[1].Value));
  EXPECT_EQ(Form->RatingsTreeView->currentItem(), Form->RatingsTreeView->topLevelItem(0)->child(1));
  Form->RatingStepValueEdit->setText("3");
  Form->RatingStepValueDescEdit->setText(QString::fromUtf8("Ниже средней"));
  EXPECT_EQ(Steps[1].Value, "3");
  EXPECT_EQ(Steps[1].ValueDesc, "Ниже средней");
  EXPECT_EQ(NodeText(Form->RatingsTreeView->currentItem()), "[X>=3]: Ниже средней");

  // The name changes the caption.
  Form->TestDescEdit->setText(QString::fromUtf8("Новое имя"));
  EXPECT_EQ(Form->windowTitle().toStdString(),
            std::string("Конструктор теста: ") + SampleId + " Новое имя");

  Form->OkButton->click();
  // Saving a valid test shows no message at all.
  EXPECT_TRUE(Messages->Texts.empty()) << Messages->Texts.front();
  const std::string First = Form->TestFileName;
  // The save writes a new file instead of overwriting the copy it was opened from.
  ASSERT_NE(First, Path);
  EXPECT_EQ(Form->FileNameEdit->text().toStdString(), First);
  EXPECT_EQ(Form->TestContentVerEdit->text().toStdString(), Test.TestContentVer);
  // The saved version is hidden (leading dot) and named after the test id and its new content
  // version.
  EXPECT_EQ(fs::path(First).filename().string(),
            "." + std::string("Test_") + SampleId + "_" + Test.TestContentVer + ".xml");
  EXPECT_TRUE(Form->SaveAsHiddenCheckBox->isChecked());
  ASSERT_TRUE(fs::exists(First));
  EXPECT_TRUE(fs::exists(Path));  // a listed version stays

  const auto Saved = LoadTestFile(First);
  uint8_t Code = 0;
  int32_t P1 = 0, P2 = 0, P3 = 0;
  // CheckTest reports failure through a code and three parameters; the code is turned into text
  // for the failure output.
  EXPECT_TRUE(CheckTest(*Saved, Code, P1, P2, P3)) << CheckErrorText(int8_t(Code));
  ASSERT_EQ(Saved->Steps.Items.size(), 7u);
  EXPECT_EQ(Saved->Steps.Items[6].StepText.Text, "Новый вопрос");
  EXPECT_EQ(Saved->Steps.Items[6].Choices.Items[0].AnswerOn.Items[0].Value, "+3");
  EXPECT_EQ(Saved->TestDesc, "Новое имя");
  // Adding a threshold leaves the scale's maximum as it was.
  EXPECT_EQ(Saved->Result.Items[0].RatingMaxValue, OldMax);
  EXPECT_EQ(Saved->Result.Items[0].RatingSteps[1].Value, "3");

  // A second save makes one more version; the hidden one before it goes.
  Form->OkButton->click();
  const std::string Second = Form->TestFileName;
  EXPECT_NE(Second, First);
  EXPECT_TRUE(fs::exists(Second));
  // Only the hidden version from the first save is removed; the listed copy stays.
  EXPECT_FALSE(fs::exists(First));

  // Saved: closing asks nothing and the registry loses the window.
  Form->close();
  Flush();
  EXPECT_TRUE(Messages->Texts.empty());
  // After a save, closing asks nothing, so the window is gone as soon as deferred deletes run.
  EXPECT_TRUE(Form.isNull());
  EXPECT_TRUE(EditRegistry.empty());
}

TEST_F(WizardFormTest, ViewModeRefusesEdits) {
  Open(ViewMode);
  EXPECT_EQ(FindItemWizardForm(ViewRegistry, Path), Form.data());
  EXPECT_EQ(Form->windowTitle().toStdString().rfind("Просмотр теста: ", 0), 0u);
  EXPECT_TRUE(Form->OkButton->isHidden());
  EXPECT_EQ(Form->CancelButton->text().toStdString(), "Закрыть");
  EXPECT_EQ(Form->StepsTreeView->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_TRUE(Form->TestDescEdit->isReadOnly());
  EXPECT_FALSE(Form->TestTypeRadioGroup->isEnabled());

  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  QTreeWidgetItem* Question = Form->StepsTreeView->topLevelItem(0);
  Form->StepsTreeView->setCurrentItem(Question);
  EXPECT_FALSE(Form->StepPageControl->isHidden());
  EXPECT_TRUE(Form->StepTextMemo->isReadOnly());
  EXPECT_FALSE(Form->StepAddAction->isEnabled());
  EXPECT_FALSE(Form->StepAnswerAddAction->isEnabled());
  EXPECT_FALSE(Form->StepDeleteButton->isEnabled());
  EXPECT_FALSE(Form->StepDownButton->isEnabled());
  Form->StepsTreeView->setCurrentItem(Question->child(0));
  // Grid cells cannot be opened for editing in view mode.
  EXPECT_EQ(Form->AnswerRatingsStringGrid->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Commands reached anyway change nothing on disk.
  const auto Before = FilesInDir();
  // The slot is called directly, bypassing the hidden button; it still writes no file.
  Form->OkButtonClick();
  EXPECT_EQ(FilesInDir(), Before);

  Form->CancelButton->click();
  Flush();
  EXPECT_TRUE(Messages->Texts.empty());
  EXPECT_TRUE(Form.isNull());
  EXPECT_TRUE(ViewRegistry.empty());
}

TEST_F(WizardFormTest, ClosingWithUnsavedChangesAsks) {
  Open(EditMode);
  Form->TestDescEdit->setText(QString::fromUtf8("Изменено"));

  // A No keeps the window: close returns false and the window stays registered.
  Messages->Answers = {platform::MessageResult::No};
  EXPECT_FALSE(Form->close());
  Flush();
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Messages->Texts,
            std::vector<std::string>{"Изменения теста не сохранены. Закрыть окно без сохранения?"});
  EXPECT_EQ(FindItemWizardForm(EditRegistry, SampleId), Form.data());

  Messages->Answers = {platform::MessageResult::Yes};
  EXPECT_TRUE(Form->close());
  Flush();
  EXPECT_TRUE(Form.isNull());
  EXPECT_TRUE(EditRegistry.empty());
  // Discarding writes nothing, so only the sample copy is left.
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{SampleName});
}

TEST_F(WizardFormTest, NewTestSaveStopsAtTheFirstFault) {
  auto Test = std::make_unique<QuizaXMLTestClass>();
  Test->FormatVer = "1.0";
  // A sixteen-digit id like the sample's; the content version starts equal to it.
  Test->TestId = "00000000000000AA";
  Test->TestContentVer = Test->TestId;
  Open(NewMode, std::move(Test));
  EXPECT_TRUE(EditRegistry.empty());  // new tests are not registered
  EXPECT_TRUE(Form->TestTypeRadioItems[0]->isChecked());
  EXPECT_TRUE(Form->windowTitle().endsWith(QString::fromUtf8(" <Безымянный>")));
  EXPECT_FALSE(Form->TestTimeLimitCheckBox->isChecked());

  // Each Ok reports only the first fault found and switches to the page holding it.
  Form->OkButton->click();
  ASSERT_EQ(Messages->Texts, std::vector<std::string>{"Отсутствует описание теста"});
  EXPECT_EQ(Messages->Captions[0], "Тест содержит ошибки или противоречия!");
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->CommonTabSheet);

  Form->TestDescEdit->setText(QString::fromUtf8("Тест"));
  Messages->Texts.clear();
  Form->OkButton->click();
  ASSERT_EQ(Messages->Texts, std::vector<std::string>{"Отсутствуют шкалы результатов"});
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->RatingsTabSheet);
  // Failed saves write no file.
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{SampleName});

  // First identifiers are 1; a question and an answer without text point at the question text.
  Form->RatingAddAction->trigger();
  EXPECT_EQ(Form->TestPtr->Result.Items[0].RatingId, "1");
  Form->RatingDescEdit->setText("A");
  Form->RatingStepAddAction->trigger();
  Form->RatingStepValueEdit->setText("0");
  Form->RatingStepValueDescEdit->setText("Low");
  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  Form->StepAddAction->trigger();
  Form->StepAnswerAddAction->trigger();
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepId, "1");
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].Choices.Items[0].AnswerId, "1");
  Form->PageControl->setCurrentWidget(Form->CommonTabSheet);
  Messages->Texts.clear();
  // With a scale in place, the fault is now the question without text: the window leaves the
  // common page and selects that question.
  Form->OkButton->click();
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Form->PageControl->currentWidget(), Form->StepsTabSheet);
  EXPECT_EQ(Form->StepsTreeView->currentItem(), Form->StepsTreeView->topLevelItem(0));
}

TEST_F(WizardFormTest, TestTimeLimitAddsAndRemovesAutomaticEmptyAnswers) {
  Open(EditMode);
  QuizaXMLTestClass& Test = *Form->TestPtr;
  ASSERT_EQ(Test.Steps.Items[3].AllowSkip, "On");
  const std::size_t Answers0 = Test.Steps.Items[0].Choices.Items.size();

  // Turning the test limit on sets 1800 seconds, shown as 30 minutes, and gives every question an
  // empty answer.
  Form->TestTimeLimitCheckBox->click();
  EXPECT_EQ(Test.Steps.TimeLimit, 1800);
  EXPECT_EQ(Form->TestTimeLimitInMinutesValueLabel->text().toStdString(), "30, мин");
  for (const QuizaXMLStepClass& Step : Test.Steps.Items) {
    EXPECT_TRUE(IsEmptyStepAnswerPresent(&Step)) << Step.StepId;
  }
  // Questions that did not allow skipping become "Auto"; one the author set to "On" keeps it.
  EXPECT_EQ(Test.Steps.Items[0].AllowSkip, "Auto");
  EXPECT_EQ(Test.Steps.Items[3].AllowSkip, "On");
  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  Form->StepsTreeView->setCurrentItem(Form->StepsTreeView->topLevelItem(0));
  // An automatic skip shows as a greyed, partially checked box the author cannot change.
  EXPECT_EQ(Form->StepAnswerSkipCheckBox->checkState(), Qt::PartiallyChecked);
  EXPECT_FALSE(Form->StepAnswerSkipCheckBox->isEnabled());
  EXPECT_EQ(NodeText(Form->StepsTreeView->topLevelItem(0)->child(0)), "Пропуск");

  // A question added now gets an empty answer, and its first real answer is 1.
  Form->StepAddAction->trigger();
  Form->StepAnswerAddAction->trigger();
  ASSERT_EQ(Test.Steps.Items.back().Choices.Items.size(), 2u);
  // The empty answer comes first, so the first real answer sits at index 1 with id "1".
  EXPECT_EQ(Test.Steps.Items.back().Choices.Items[1].AnswerId, "1");
  Form->StepDeleteButton->click();  // deletes the answer just added
  Form->StepDeleteButton->click();  // the question is selected after it: delete it too
  EXPECT_EQ(Test.Steps.Items.size(), 6u);

  // Off again: the automatic ones go, the author's "On" stays.
  Form->TestTimeLimitCheckBox->click();
  EXPECT_TRUE(IsNullInt(Test.Steps.TimeLimit));
  // Turning the limit off removes only the automatic empty answers, restoring the original answer
  // count.
  EXPECT_EQ(Test.Steps.Items[0].Choices.Items.size(), Answers0);
  EXPECT_EQ(Test.Steps.Items[0].AllowSkip, "Off");
  EXPECT_TRUE(IsEmptyStepAnswerPresent(&Test.Steps.Items[3]));

  // Typed limits: 0 switches it off, text is ignored.
  Form->TestTimeLimitCheckBox->click();
  // Non-numeric text leaves the limit at 1800.
  Form->TestTimeLimitEdit->setText("abc");
  EXPECT_EQ(Test.Steps.TimeLimit, 1800);
  // A typed 0 clears the limit and unchecks its box, as a click would.
  Form->TestTimeLimitEdit->setText("0");
  EXPECT_TRUE(IsNullInt(Test.Steps.TimeLimit));
  EXPECT_FALSE(Form->TestTimeLimitCheckBox->isChecked());

  // Saved "Auto" becomes "On".
  Form->TestTimeLimitCheckBox->click();
  // Saving turns each "Auto" into "On", both in memory and in the file.
  Form->OkButton->click();
  ASSERT_TRUE(Messages->Texts.empty()) << Messages->Texts.front();
  EXPECT_EQ(Test.Steps.Items[0].AllowSkip, "On");
  EXPECT_EQ(LoadTestFile(Form->TestFileName)->Steps.Items[0].AllowSkip, "On");
}

TEST_F(WizardFormTest, SkipBoxAndQuestionLimit) {
  Open(EditMode);
  QuizaXMLStepClass& Step = Form->TestPtr->Steps.Items[0];
  const std::size_t Answers = Step.Choices.Items.size();
  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  Form->StepsTreeView->setCurrentItem(Form->StepsTreeView->topLevelItem(0));
  ASSERT_TRUE(Form->StepAnswerSkipCheckBox->isEnabled());

  // Checking skip adds one empty answer; unchecking removes it again.
  Form->StepAnswerSkipCheckBox->click();
  EXPECT_EQ(Step.AllowSkip, "On");
  EXPECT_TRUE(IsEmptyStepAnswerPresent(&Step));
  EXPECT_EQ(Step.Choices.Items.size(), Answers + 1);
  Form->StepAnswerSkipCheckBox->click();
  EXPECT_EQ(Step.AllowSkip, "Off");
  EXPECT_EQ(Step.Choices.Items.size(), Answers);

  // A question limit brings an automatic empty answer and a grey box; 0 takes both away.
  Form->StepTimeLimitCheckBox->click();
  // A question limit starts at 30 seconds.
  EXPECT_EQ(Step.TimeLimit, 30);
  EXPECT_EQ(Step.AllowSkip, "Auto");
  EXPECT_TRUE(IsEmptyStepAnswerPresent(&Step));
  EXPECT_EQ(Form->StepAnswerSkipCheckBox->checkState(), Qt::PartiallyChecked);
  Form->StepTimeLimitEdit->setText("45");
  EXPECT_EQ(Step.TimeLimit, 45);
  // The label shows whole minutes: 45 seconds shows as 0, just as 1800 showed as 30.
  EXPECT_EQ(Form->TestStepTimeLimitInMinutesValueLabel->text().toStdString(), "0, мин");
  Form->StepTimeLimitEdit->setText("0");
  EXPECT_TRUE(IsNullInt(Step.TimeLimit));
  EXPECT_FALSE(IsEmptyStepAnswerPresent(&Step));
  EXPECT_FALSE(Form->StepTimeLimitCheckBox->isChecked());
}

TEST_F(WizardFormTest, MovesKeepNumberedIdentifiersInOrder) {
  Open(EditMode);
  QuizaXMLTestClass& Test = *Form->TestPtr;
  const std::string Text1 = Test.Steps.Items[0].StepText.Text;
  const std::string Text2 = Test.Steps.Items[1].StepText.Text;
  Form->PageControl->setCurrentWidget(Form->StepsTabSheet);
  Form->StepsTreeView->setCurrentItem(Form->StepsTreeView->topLevelItem(1));
  ASSERT_TRUE(Form->StepUpButton->isEnabled());
  // With autonumbering, moving up swaps the texts while the ids stay 1 and 2 by position.
  Form->StepUpButton->click();
  EXPECT_EQ(Test.Steps.Items[0].StepId, "1");
  EXPECT_EQ(Test.Steps.Items[1].StepId, "2");
  EXPECT_EQ(Test.Steps.Items[0].StepText.Text, Text2);
  EXPECT_EQ(Test.Steps.Items[1].StepText.Text, Text1);
  EXPECT_EQ(Form->StepsTreeView->currentItem(), Form->StepsTreeView->topLevelItem(0));
  EXPECT_FALSE(Form->StepUpButton->isEnabled());

  // Without autonumbering the identifiers travel with their questions.
  Form->StepIdGenCheckBox->click();
  // With autonumbering off, the ids move with their questions.
  Form->StepDownButton->click();
  EXPECT_EQ(Test.Steps.Items[0].StepId, "2");
  EXPECT_EQ(Test.Steps.Items[1].StepId, "1");
  EXPECT_EQ(Test.Steps.Items[0].StepText.Text, Text1);

  // Deleting renumbers nothing.
  Form->StepsTreeView->setCurrentItem(Form->StepsTreeView->topLevelItem(0));
  // Deleting the first question (id "2") leaves ids 1, 3, 4, 5, 6; the remaining node's index is
  // updated to 0.
  Form->StepDeleteButton->click();
  EXPECT_EQ(Test.Steps.Items[0].StepId, "1");
  EXPECT_EQ(TQuizaItemWizardForm::NodeData(Form->StepsTreeView->topLevelItem(0))->ItemIndex, 0u);
  Form->StepAddAction->trigger();
  // The new id is one past the largest (7), not the count plus one (6).
  EXPECT_EQ(Test.Steps.Items.back().StepId, "7");
}

TEST_F(WizardFormTest, MissingPreviewTemplateIsReported) {
  // A missing template gives one message, not a preview.
  TQuizaItemWizardForm::PreviewItemHtml("no-such-template.htp", "<b>x</b>");
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{"Ошибка подготовки формы"});
}

TEST(WizardCaptionTest, Captions) {
  // A scale without a name shows a placeholder built from its id.
  EXPECT_EQ(MakeRatingCaption("3", QuizaNullString()), "3:<Шкала:3>");
  EXPECT_EQ(MakeStepAnswerCaption(QuizaNullString(), ""), "Пропуск");
  EXPECT_EQ(MakeStepAnswerCaption("2", ""), "2:<Ответ:2>");
  // A threshold without a value shows "?" for both its value and its name.
  EXPECT_EQ(MakeRatingStepCaption(QuizaNullString(), "", QuizaNullString()), "[X>=?]: ?");
  EXPECT_EQ(MakeRatingStepCaption("5", "", "Text"), "[X>=5]: Text");
  const std::string D53(53, 'x');
  // 53 characters are kept; at 54 the text is cut to 50 characters plus "...".
  EXPECT_EQ(ShortenCaptionText(D53), D53);
  EXPECT_EQ(ShortenCaptionText(D53 + "y"), std::string(50, 'x') + "...");
  // Characters, not bytes.
  std::string Cyr;
  for (int i = 0; i < 53; ++i) {
    Cyr += "ж";
  }
  // 53 Cyrillic letters take 106 bytes in UTF-8 and are still kept whole.
  EXPECT_EQ(ShortenCaptionText(Cyr), Cyr);
  // The format name is matched without regard to case, but IsOnValue does not take lower-case
  // "on".
  EXPECT_TRUE(IsHtmlTextFormat("hTmL"));
  EXPECT_FALSE(IsOnValue("on"));
}

}  // namespace
