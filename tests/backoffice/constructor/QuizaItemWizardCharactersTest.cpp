// The constructor's length limits count characters: every field at its limit takes a character
// typed or pasted whole or not at all, undoes, and saves whole characters; a memo refuses every
// key at its limit and takes the limit of the element it shows; a refused grid cell shows the
// stored value again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "tests/backoffice/constructor/WizardKeyboardFixture.h"

using backoffice_test::WizardKeyboardTest;

namespace {

using F = TQuizaItemWizardForm;

const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString Acute = QString(QChar(0x0301));
const QString ZeroWidthSpace = QString(QChar(0x200B));

// A character and the keys that type it: the letter with its combining mark is typed as two keys.
struct CharacterCase {
  const char* Name;
  QStringList Keys;
  QString Pasted;
  // What one character of room takes, typed and pasted.
  QString TypedInOne;
  QString PastedInOne;
};

const std::vector<CharacterCase>& Characters() {
  static const std::vector<CharacterCase> Cases = {
      {"😀", {Smile}, Smile, Smile, Smile},
      {"e + U+0301", {"e", Acute}, "e" + Acute, "e", ""},
      {"U+200B", {ZeroWidthSpace}, ZeroWidthSpace, ZeroWidthSpace, ZeroWidthSpace},
      {"ж",
       {QString::fromUtf8("ж")},
       QString::fromUtf8("ж"),
       QString::fromUtf8("ж"),
       QString::fromUtf8("ж")},
  };
  return Cases;
}

// A field of the window with its limit, the page it stands on and the document value it writes.
struct FieldCase {
  const char* Name;
  int Limit;
  std::function<void(WizardKeyboardTest&, F&)> Reach;
  std::function<QWidget*(F&)> Control;
  std::function<std::string&(QuizaXMLTestClass&)> Stored;
};

void ShowCommon(WizardKeyboardTest& T, F& W) {
  T.ClickTab(W.CommonTabSheet);
}
void ShowAnswer(WizardKeyboardTest& T, F& W) {
  T.ClickTab(W.StepsTabSheet);
  T.ClickNode(W.StepsTreeView, T.StepNode(0, 0));
}
void ShowThreshold(WizardKeyboardTest& T, F& W) {
  T.ClickTab(W.RatingsTabSheet);
  T.ClickNode(W.RatingsTreeView, W.RatingsTreeView->topLevelItem(0)->child(0));
}

const std::vector<FieldCase>& Fields() {
  static const std::vector<FieldCase> Cases = {
      {"Название теста", 100, ShowCommon, [](F& W) -> QWidget* { return W.TestDescEdit; },
       [](QuizaXMLTestClass& T) -> std::string& { return T.TestDesc; }},
      {"Источник", 100, ShowCommon, [](F& W) -> QWidget* { return W.TestSourceEdit; },
       [](QuizaXMLTestClass& T) -> std::string& { return T.Header.Source; }},
      {"Описание теста", 8000, ShowCommon, [](F& W) -> QWidget* { return W.TestHeaderMemo; },
       [](QuizaXMLTestClass& T) -> std::string& { return T.Header.HeaderText.Text; }},
      {"Текст ответа", 8000, ShowAnswer, [](F& W) -> QWidget* { return W.StepAnswerMemo; },
       [](QuizaXMLTestClass& T) -> std::string& {
         return T.Steps.Items[0].Choices.Items[0].AnswerText.Text;
       }},
      {"Оценка", 50, ShowThreshold, [](F& W) -> QWidget* { return W.RatingStepValueDescEdit; },
       [](QuizaXMLTestClass& T) -> std::string& {
         return T.Result.Items[0].RatingSteps[0].ValueDesc;
       }},
  };
  return Cases;
}

QString TextOf(QWidget* Control) {
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    return Edit->text();
  }
  return qobject_cast<QPlainTextEdit*>(Control)->toPlainText();
}

// The cursor at the end of the field's text, the field focused, as a click and End leave it.
void ToTheEnd(QWidget* Control) {
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    QTest::mouseClick(Edit, Qt::LeftButton);
    QTest::keyClick(Edit, Qt::Key_End);
  } else {
    auto* Memo = qobject_cast<QPlainTextEdit*>(Control);
    QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
  }
  ASSERT_TRUE(Control->hasFocus());
}

// One key whose text is the whole character, as a keyboard or an input method delivers it.
void TypeKey(QWidget* Control, const QString& Text, Qt::KeyboardModifiers Modifiers = {}) {
  QTest::sendKeyEvent(QTest::Click, Control, Qt::Key_unknown, Text, Modifiers);
}

bool IsWhole(const QString& Text) {
  return QStringView(Text).isValidUtf16();
}

enum class Door { Typed, Pasted };

}  // namespace

// Each field filled to its limit, or to one character short of it, by the file: each character
// typed and pasted at its end is taken whole or not at all, one undo takes it back, and the saved
// file holds whole characters within the limit.
TEST_F(WizardKeyboardTest, EveryFieldAtItsLimitTakesWholeCharactersTypedPastedAndUndone) {
  for (const CharacterCase& Character : Characters()) {
    for (const Door How : {Door::Typed, Door::Pasted}) {
      for (const int Room : {0, 1}) {
        SCOPED_TRACE(std::string(Character.Name) + (How == Door::Typed ? " typed" : " pasted") +
                     " with room " + std::to_string(Room));
        CloseWizardAndForgetWindows();
        Open(EditMode, [Room](QuizaXMLTestClass& Test) {
          Test.Header.HeaderText.TextFormat = "Text";
          for (const FieldCase& Field : Fields()) {
            Field.Stored(Test) = QString(Field.Limit - Room, QChar(u'ж')).toStdString();
          }
        });
        std::vector<QString> Expected;
        for (const FieldCase& Field : Fields()) {
          SCOPED_TRACE(Field.Name);
          Field.Reach(*this, *Form);
          QWidget* Control = Field.Control(*Form);
          const QString Filled(Field.Limit - Room, QChar(u'ж'));
          ASSERT_EQ(TextOf(Control), Filled);
          ToTheEnd(Control);
          if (How == Door::Typed) {
            for (const QString& Key : Character.Keys) {
              TypeKey(Control, Key);
            }
          } else {
            QApplication::clipboard()->setText(Character.Pasted);
            QTest::keyClick(Control, Qt::Key_V, Qt::ControlModifier);
          }
          // A paste cut to its whole characters is put in once the key is handled.
          QTest::qWait(20);
          const QString Added =
              Room == 0 ? QString()
                        : (How == Door::Typed ? Character.TypedInOne : Character.PastedInOne);
          EXPECT_EQ(TextOf(Control), Filled + Added);
          EXPECT_LE(CharacterCount(TextOf(Control)), Field.Limit);
          EXPECT_TRUE(IsWhole(TextOf(Control)));
          Expected.push_back(Filled + Added);
        }
        Click(Form->OkButton);
        ASSERT_FALSE(Form->Modified) << "not saved";
        auto Saved = LoadTestFile(Form->TestFileName);
        ASSERT_TRUE(Saved);
        for (std::size_t I = 0; I < Fields().size(); ++I) {
          const FieldCase& Field = Fields()[I];
          SCOPED_TRACE(Field.Name);
          const QString Stored = QString::fromStdString(Field.Stored(*Saved));
          EXPECT_EQ(Stored, Expected[I]);
          EXPECT_LE(CharacterCount(Stored), Field.Limit);
          EXPECT_FALSE(Stored.contains(QChar::ReplacementCharacter));
          EXPECT_FALSE(Stored.contains('?'));
        }
        // Undone, each field holds what the file gave it.
        for (const FieldCase& Field : Fields()) {
          SCOPED_TRACE(Field.Name);
          Field.Reach(*this, *Form);
          QWidget* Control = Field.Control(*Form);
          ToTheEnd(Control);
          QTest::keyClick(Control, Qt::Key_Z, Qt::ControlModifier);
          EXPECT_EQ(TextOf(Control), QString(Field.Limit - Room, QChar(u'ж')));
        }
      }
    }
  }
}

// "Реквизиты автора" full to its limit refuses every key that would put a character in, whatever
// the character and the modifiers; one character taken away leaves room for one, of two units too.
TEST_F(WizardKeyboardTest, AFullMemoRefusesEveryKey) {
  const QString Full(200, QChar(u'ж'));
  Open(EditMode, [&Full](QuizaXMLTestClass& Test) { Test.Header.Author = Full.toStdString(); });
  ClickTab(Form->CommonTabSheet);
  QPlainTextEdit* Memo = Form->TestAuthorMemo;
  ASSERT_EQ(Memo->toPlainText(), Full);
  ToTheEnd(Memo);
  TypeKey(Memo, QString::fromUtf8("ж"));
  TypeKey(Memo, Smile);
  TypeKey(Memo, ZeroWidthSpace);
  TypeKey(Memo, Acute);
  TypeKey(Memo, QString(QChar(0xE000)));
  TypeKey(Memo, QString::fromUtf8("ж"), Qt::AltModifier);
  TypeKey(Memo, QString::fromUtf8("ж"), Qt::AltModifier | Qt::ControlModifier);
  TypeKey(Memo, QString::fromUtf8("ж"), Qt::KeypadModifier);
  QTest::keyClick(Memo, Qt::Key_Return);
  QTest::keyClick(Memo, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Memo->toPlainText(), Full);
  EXPECT_EQ(Form->TestPtr->Header.Author, Full.toStdString());
  EXPECT_FALSE(Form->Modified);

  QTest::keyClick(Memo, Qt::Key_Backspace);
  TypeKey(Memo, Smile);
  TypeKey(Memo, Smile);
  EXPECT_EQ(Memo->toPlainText(), Full.left(199) + Smile);
  EXPECT_EQ(CharacterCount(Memo->toPlainText()), 200);
}

// A memo sets its limit anew for each element it shows: a long question shown before a shorter
// one over the limit leaves the shorter one no more room than its own length.
TEST_F(WizardKeyboardTest, AMemoTakesTheLimitOfTheElementItShows) {
  const QString Long(8500, QChar(u'д'));
  const QString Shorter(8100, QChar(u'к'));
  Open(EditMode, [&](QuizaXMLTestClass& Test) {
    Test.Steps.Items.push_back(Test.Steps.Items[1]);
    Test.Steps.Items[2].StepId = "17";
    Test.Steps.Items[2].StepText.Text = Long.toStdString();
    Test.Steps.Items[0].StepText.Text = Shorter.toStdString();
  });
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(2));
  ASSERT_EQ(Form->StepTextMemo->toPlainText(), Long);
  ClickNode(Form->StepsTreeView, StepNode(0));
  QPlainTextEdit* Memo = Form->StepTextMemo;
  ASSERT_EQ(Memo->toPlainText(), Shorter);
  ToTheEnd(Memo);
  Keys(Memo, "ZZZ");
  QApplication::clipboard()->setText("ZZZ");
  QTest::keyClick(Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo->toPlainText(), Shorter);
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepText.Text, Shorter.toStdString());
  // Within its own length, the text is edited as any other.
  QTest::keyClick(Memo, Qt::Key_Backspace);
  Keys(Memo, "ZZ");
  EXPECT_EQ(Memo->toPlainText(), Shorter.left(8099) + "Z");
  // The same for an edit: a long scale name, then a shorter one over the limit.
  CloseWizardAndForgetWindows();
  Open(EditMode, [](QuizaXMLTestClass& Test) {
    Test.Result.Items.push_back(Test.Result.Items[0]);
    Test.Result.Items[1].RatingId = "18";
    Test.Result.Items[1].RatingDesc = std::string(150, 'L');
    Test.Result.Items[0].RatingDesc = std::string(120, 'S');
  });
  ClickTab(Form->RatingsTabSheet);
  ClickNode(Form->RatingsTreeView, Form->RatingsTreeView->topLevelItem(1));
  ClickNode(Form->RatingsTreeView, Form->RatingsTreeView->topLevelItem(0));
  QLineEdit* Edit = Form->RatingDescEdit;
  ASSERT_EQ(Edit->text(), QString(120, 'S'));
  ToTheEnd(Edit);
  Keys(Edit, "ZZZ");
  QTest::qWait(20);
  EXPECT_EQ(Edit->text(), QString(120, 'S'));
}

// A grid cell given a text the answer does not take shows the stored value again; a value taken
// shows as typed, and 0 removes the entry.
TEST_F(WizardKeyboardTest, ARefusedCellShowsTheStoredValue) {
  Open();
  ClickTab(Form->StepsTabSheet);
  ClickNode(Form->StepsTreeView, StepNode(0, 0));
  QTableWidget* Grid = Form->AnswerRatingsStringGrid;
  ASSERT_EQ(Grid->item(0, 1)->text(), "1");
  struct CellCase {
    const char* Typed;
    const char* Shown;
  };
  for (const CellCase& Case : {CellCase{"abc", "1"}, CellCase{"+5", "+5"}, CellCase{"1.5", "+5"},
                               CellCase{"0", ""}, CellCase{"x", ""}}) {
    SCOPED_TRACE(Case.Typed);
    Grid->setFocus();
    Grid->setCurrentCell(0, 1);
    QTest::keyClick(Grid, Qt::Key_F2);
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, Grid);
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Editor, Case.Typed);
    QTest::keyClick(Editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Grid->item(0, 1)->text().toStdString(), Case.Shown);
  }
  // The file holds what the grid shows: no entry left for the scale.
  Grid->setCurrentCell(0, 1);
  QTest::keyClick(Grid, Qt::Key_F2);
  QTest::keyClicks(QApplication::focusWidget(), "7");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  Grid->setCurrentCell(0, 1);
  QTest::keyClick(Grid, Qt::Key_F2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "abc");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Grid->item(0, 1)->text(), "7");
  Click(Form->OkButton);
  ASSERT_FALSE(Form->Modified);
  auto Saved = LoadTestFile(Form->TestFileName);
  ASSERT_TRUE(Saved);
  const auto& On = Saved->Steps.Items[0].Choices.Items[0].AnswerOn.Items;
  ASSERT_EQ(On.size(), 1u);
  EXPECT_EQ(On[0].Value, "7");
}
