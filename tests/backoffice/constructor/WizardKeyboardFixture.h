#pragma once

// The constructor's window over a test with every kind of edit filled, and the author's hands on
// it (WizardAuthorsHands).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "core/QuizaTestLibrary.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/constructor/WizardAuthorsHands.h"

namespace backoffice_test {

inline constexpr const char* TestName = "Test_00000000000000C1_00000000000000C1.xml";

// A test with every kind of edit filled: a long name, a question with limits and two answers, a
// scale with two thresholds.
inline constexpr const char* TestText = R"(<?xml version="1.0" encoding="UTF-8"?>
<Test FormatVer="1.0" TestId="00000000000000C1" TestDesc="Охрана труда и пожарная безопасность в офисе" TestModel="Exam" TestContentVer="00000000000000C1">
  <Header Author="Отдел кадров" Source="Инструкция по охране труда">
    <HeaderText TextFormat="Text">Проверка знаний</HeaderText>
  </Header>
  <Result>
    <Rating RatingId="17" RatingDesc="Знание правил" RatingMinValue="0" RatingMaxValue="1">
      <RatingStep Value="3" ValueDesc="Зачёт">
        <RatingStepText TextFormat="Text">Правила известны</RatingStepText>
      </RatingStep>
      <RatingStep Value="50" ValueDesc="Отлично">
        <RatingStepText TextFormat="Text">Правила известны твёрдо</RatingStepText>
      </RatingStep>
    </Rating>
  </Result>
  <Steps>
    <Step StepId="15" TimeLimit="30">
      <StepText TextFormat="Text">Где висит план эвакуации?</StepText>
      <Choices SelectLimit="10">
        <Answer AnswerId="12">
          <AnswerText TextFormat="Text">У выхода</AnswerText>
          <AnswerOn><Calc RatingId="17" Value="1"/></AnswerOn>
        </Answer>
        <Answer AnswerId="13">
          <AnswerText TextFormat="Text">В подвале</AnswerText>
        </Answer>
        <Answer AnswerId="14">
          <AnswerText TextFormat="Text">Нигде</AnswerText>
        </Answer>
      </Choices>
    </Step>
    <Step StepId="16">
      <StepText TextFormat="Text">Куда звонить при пожаре?</StepText>
      <Choices>
        <Answer AnswerId="1">
          <AnswerText TextFormat="Text">101</AnswerText>
        </Answer>
        <Answer AnswerId="2">
          <AnswerText TextFormat="Text">112</AnswerText>
        </Answer>
        <Answer AnswerId="3">
          <AnswerText TextFormat="Text">01</AnswerText>
        </Answer>
      </Choices>
    </Step>
  </Steps>
</Test>
)";

// Public: the table of edit kinds reaches the author's hands too.
class WizardKeyboardTest : public ::testing::Test, public WizardAuthorsHands {
 public:
  void SetUp() override {
    backoffice_test::App();
    char Template[] = "/tmp/quiza-keys-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    // A long folder name: the file name at the bottom of the window is wider than its field.
    Dir = std::filesystem::path(Template) /
          "ОченьДлиннаяПапкаСТестамиОтделаОхраныТрудаИПожарнойБезопасности";
    std::filesystem::create_directories(Dir);
    SetTestBasePath(Dir.string());
    Path = (Dir / TestName).string();
    std::ofstream(Path) << TestText;
    EditRegistry.clear();
    ViewRegistry.clear();
  }
  void TearDown() override {
    CloseWizardAndForgetWindows();
    std::filesystem::remove_all(Dir.parent_path());
  }

  void Open(WizardMode Mode = EditMode,
            const std::function<void(QuizaXMLTestClass&)>& Change = nullptr) {
    auto Test = LoadTestFile(Path);
    ASSERT_TRUE(Test);
    if (Change) {
      Change(*Test);
    }
    Form = OpenTestWizard(std::move(Test), Mode, Path);
    ASSERT_TRUE(Form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 60000));
    QApplication::setActiveWindow(Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form, 60000));
  }
  void Reopen() {
    if (Form) {
      Form->Modified = false;
      Form->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Open();
  }

  // ---- The author's hands (beside those of WizardAuthorsHands) ----
  // A mouse click that leaves the cursor in front of the character at Position.
  static void ClickAt(QLineEdit* Edit, int Position) {
    const int Y = Edit->height() / 2;
    for (int X = 0; X < Edit->width(); ++X) {
      if (Edit->cursorPositionAt(QPoint(X, Y)) == Position) {
        QTest::mouseClick(Edit, Qt::LeftButton, {}, QPoint(X, Y));
        ASSERT_EQ(Edit->cursorPosition(), Position);
        return;
      }
    }
    FAIL() << "no point of the edit leaves the cursor at " << Position;
  }
  QTreeWidgetItem* StepNode(int Step, int Answer = -1) const {
    QTreeWidgetItem* Node = Form->StepsTreeView->topLevelItem(Step);
    return Answer < 0 || Node == nullptr ? Node : Node->child(Answer);
  }

  std::filesystem::path Dir;
  std::string Path;
  backoffice_test::MessageRecorder Messages;
};

}  // namespace backoffice_test
