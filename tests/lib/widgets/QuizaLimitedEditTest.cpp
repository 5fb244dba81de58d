#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTextCursor>
#include <string>
#include <vector>

#include "lib/widgets/QuizaLimitedEdit.h"
#include "lib/widgets/QuizaLimitedMemo.h"

namespace {

constexpr int Limit = 100;

// How the edit came to hold its text before the paste: shown by the program (over the limit or
// within it), then edited by the user's keys.
struct PasteCase {
  const char* Name;
  int Shown;       // characters the program shows
  int Backspaces;  // then taken away by the user, from the end
  int Pasted;      // characters pasted at the end
  int Expected;    // characters the edit then holds
};

// A paste into an edit whose text is within the limit takes as much of the clipboard as the
// limit leaves room for, whatever the text was before: as any edit with a maximum length does.
TEST(QuizaLimitedEdit, APasteWithinTheLimitTakesWhatFits) {
  const std::vector<PasteCase> Cases = {
      {"never over", 90, 0, 30, 100},
      {"never over, room for all", 50, 0, 30, 80},
      {"over, shortened into the limit", 144, 54, 30, 100},
      {"over, shortened well into the limit", 144, 100, 150, 100},
      {"over, still over", 144, 4, 30, 144},
  };
  for (const PasteCase& Case : Cases) {
    QLineEdit Edit;
    auto* Bound = new TQuizaEditLimit(Limit, &Edit);
    Edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    Bound->Show(QString(Case.Shown, QChar(u'Ж')));
    Edit.setFocus();
    Edit.end(false);
    for (int Key = 0; Key < Case.Backspaces; ++Key)
      QTest::keyClick(&Edit, Qt::Key_Backspace);
    QGuiApplication::clipboard()->setText(QString(Case.Pasted, QChar(u'в')));
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    // The part that fits is put in once the key is handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit.text().size() == Case.Expected; }, 2000))
        << Case.Name << " " << Edit.text().size();
    EXPECT_TRUE(
        Edit.text().endsWith(QString(Case.Expected - Case.Shown + Case.Backspaces, QChar(u'в'))))
        << Case.Name;
    // Undone, the paste leaves the text as it was before it.
    QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit.text().size(), Case.Shown - Case.Backspaces) << Case.Name;
  }
}

// Mid-text, over a selection, after the text came within the limit: the paste replaces the
// selection with as much as fits, in its place, and a typed character past the limit is refused.
TEST(QuizaLimitedEdit, APasteOverASelectionMidTextTakesWhatFits) {
  QLineEdit Edit;
  auto* Bound = new TQuizaEditLimit(Limit, &Edit);
  Edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
  Bound->Show(QString(144, QChar(u'Ж')));
  Edit.setFocus();
  Edit.end(false);
  for (int Key = 0; Key < 49; ++Key)
    QTest::keyClick(&Edit, Qt::Key_Backspace);
  ASSERT_EQ(Edit.text().size(), 95);
  Edit.setSelection(40, 10);
  QGuiApplication::clipboard()->setText(QString(30, QChar(u'в')));
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  const QString Expected =
      QString(40, QChar(u'Ж')) + QString(15, QChar(u'в')) + QString(45, QChar(u'Ж'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Edit.text() == Expected; }, 2000)) << Edit.text().size();
  EXPECT_EQ(Edit.cursorPosition(), 55);
  QTest::keyClick(&Edit, Qt::Key_X);
  QTest::qWait(50);
  EXPECT_EQ(Edit.text(), Expected);
  QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Edit.text().size(), 95);
}

// An edit whose text arrived over the limit and was shortened to 95 characters of 'Ж', focused,
// as the author leaves it before the paste.
void ShortenedFrom144(QLineEdit& Edit, TQuizaEditLimit& Bound) {
  Edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
  Bound.Show(QString(144, QChar(u'Ж')));
  Edit.setFocus();
  Edit.end(false);
  for (int Key = 0; Key < 49; ++Key)
    QTest::keyClick(&Edit, Qt::Key_Backspace);
  ASSERT_EQ(Edit.text().size(), 95);
}

// Keys that come right after the paste, before the event loop turns (a fast hand, a loaded
// machine): the paste lands as it would have alone and the keys act on what it left, never on
// characters it was not given.
TEST(QuizaLimitedEdit, KeysRightAfterACutPasteActOnItsResult) {
  const QString Pasted =
      QString(40, QChar(u'Ж')) + QString(15, QChar(u'в')) + QString(45, QChar(u'Ж'));
  struct KeysCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QString Expected;
  };
  const std::vector<KeysCase> Cases = {
      {"a letter typed", Qt::Key_X, Qt::NoModifier, Pasted},
      {"a second paste", Qt::Key_V, Qt::ControlModifier, Pasted},
      {"undone", Qt::Key_Z, Qt::ControlModifier, QString(95, QChar(u'Ж'))},
  };
  for (const KeysCase& Case : Cases) {
    QLineEdit Edit;
    auto* Bound = new TQuizaEditLimit(Limit, &Edit);
    ShortenedFrom144(Edit, *Bound);
    Edit.setSelection(40, 10);
    QGuiApplication::clipboard()->setText(QString(30, QChar(u'в')));
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&Edit, Case.Key, Case.Modifiers);
    QTest::qWait(100);
    EXPECT_EQ(Edit.text(), Case.Expected) << Case.Name << " " << Edit.text().toStdString();
  }
}

// The part of a paste that fits never ends in half a character: a character outside the basic
// plane (two UTF-16 units) counts as one, and is taken or left out whole.
TEST(QuizaLimitedEdit, ACutPasteKeepsWholeCharacters) {
  QLineEdit Edit;
  auto* Bound = new TQuizaEditLimit(Limit, &Edit);
  ShortenedFrom144(Edit, *Bound);
  QString Smiles;
  for (int Count = 0; Count < 10; ++Count)
    Smiles += QString::fromUtf8("\xF0\x9F\x98\x80");
  QGuiApplication::clipboard()->setText(Smiles);
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  // Five characters of room take five of them whole: the limit counts characters.
  const QString Expected = QString(95, QChar(u'Ж')) + Smiles.left(10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Edit.text() == Expected; }, 2000)) << Edit.text().size();
  EXPECT_TRUE(QStringView(Edit.text()).isValidUtf16());
}

// The cut paste is one step to undo and to redo; a paste over the whole text is cut alike, and
// the text it leaves is acceptable and kept when the focus leaves.
TEST(QuizaLimitedEdit, ACutPasteUndoesAndRedoesAsOneStep) {
  QLineEdit Edit;
  QLineEdit Next;
  auto* Bound = new TQuizaEditLimit(Limit, &Edit);
  ShortenedFrom144(Edit, *Bound);
  Edit.selectAll();
  QGuiApplication::clipboard()->setText(QString(150, QChar(u'в')));
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  const QString Pasted(100, QChar(u'в'));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Edit.text() == Pasted; }, 2000));
  QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Edit.text(), QString(95, QChar(u'Ж')));
  QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Edit.text(), Pasted);
  EXPECT_TRUE(Edit.hasAcceptableInput());
  Edit.clearFocus();
  QTest::qWait(20);
  EXPECT_EQ(Edit.text(), Pasted);
}

// Text dropped on the edit is cut as a paste is; an edit closed before the cut part is put in
// takes nothing and nothing is touched.
TEST(QuizaLimitedEdit, ADropIsCutAndAGoneEditIsLeftAlone) {
  QLineEdit Edit;
  auto* Bound = new TQuizaEditLimit(Limit, &Edit);
  ShortenedFrom144(Edit, *Bound);
  QMimeData Data;
  Data.setText(QString(30, QChar(u'в')));
  // The drag enters first, as it does under the mouse: the edit takes no drop otherwise.
  QDragEnterEvent Enter(QPoint(Edit.width() - 2, Edit.height() / 2), Qt::CopyAction, &Data,
                        Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Edit, &Enter);
  QDropEvent Drop(QPointF(Edit.width() - 2, Edit.height() / 2.0), Qt::CopyAction, &Data,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Edit, &Drop);
  // Where the drop lands depends on how the edit has scrolled its text: the five that fit
  // stand together there, the text around them whole.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Edit.text().size() == Limit; }, 2000))
      << Edit.text().size();
  EXPECT_EQ(Edit.text().count(QChar(u'Ж')), 95);
  EXPECT_TRUE(Edit.text().contains(QString(5, QChar(u'в'))));

  QPointer<QLineEdit> Gone = new QLineEdit;
  auto* GoneBound = new TQuizaEditLimit(Limit, Gone);
  ShortenedFrom144(*Gone, *GoneBound);
  QGuiApplication::clipboard()->setText(QString(30, QChar(u'в')));
  QTest::keyClick(Gone, Qt::Key_V, Qt::ControlModifier);
  delete Gone.data();
  QTest::qWait(50);
  EXPECT_TRUE(Gone.isNull());
}

// The memo's limit over the same story: the paste is cut to the room left.
TEST(QuizaLimitedEdit, AMemoPasteWithinTheLimitTakesWhatFits) {
  TQuizaLimitedMemo Memo(Limit, nullptr);
  Memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
  Memo.setPlainText(QString(144, QChar(u'Ж')));
  Memo.setFocus();
  Memo.moveCursor(QTextCursor::End);
  for (int Key = 0; Key < 54; ++Key)
    QTest::keyClick(&Memo, Qt::Key_Backspace);
  QGuiApplication::clipboard()->setText(QString(30, QChar(u'в')));
  QTest::keyClick(&Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo.toPlainText().size(), Limit);
}

// The memo cuts a paste as the edit does: a character of two UTF-16 units counts as one, and is
// taken or left out whole.
TEST(QuizaLimitedEdit, AMemoPasteKeepsWholeCharacters) {
  TQuizaLimitedMemo Memo(Limit, nullptr);
  Memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
  Memo.setPlainText(QString(95, QChar(u'Ж')));
  Memo.setFocus();
  Memo.moveCursor(QTextCursor::End);
  QString Smiles;
  for (int Count = 0; Count < 10; ++Count)
    Smiles += QString::fromUtf8("\xF0\x9F\x98\x80");
  QGuiApplication::clipboard()->setText(Smiles);
  QTest::keyClick(&Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo.toPlainText(), QString(95, QChar(u'Ж')) + Smiles.left(10));
}

}  // namespace

namespace {

const QString Smile = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString Acute = QString(QChar(0x0301));
const QString ZeroWidthSpace = QString(QChar(0x200B));

}  // namespace

// Characters are counted as the user sees them, not in UTF-16 units, and a cut keeps a letter
// with its marks and a character of two units whole.
TEST(QuizaLimitedEdit, CharactersAreCountedAndCutWhole) {
  EXPECT_EQ(CharacterCount(Smile + Smile), 2);
  EXPECT_EQ(CharacterCount("e" + Acute), 2);
  EXPECT_EQ(CharacterCount(QString(QChar(0xD83D))), 1);  // half a character, as it came
  struct CutCase {
    QString Text;
    qsizetype Room;
    QString Kept;
  };
  const std::vector<CutCase> Cases = {
      {"ab" + Smile + "c", 2, "ab"},
      {"ab" + Smile + "c", 3, "ab" + Smile},
      {"a" + Smile + Smile, 2, "a" + Smile},
      {"ae" + Acute + "b", 2, "a"},
      {"ae" + Acute + "b", 3, "ae" + Acute},
      {"a" + ZeroWidthSpace + "b", 2, "a" + ZeroWidthSpace},
      {"abc", 0, ""},
      {"abc", -1, ""},
      {"abc", 5, "abc"},
  };
  for (const CutCase& Case : Cases) {
    EXPECT_EQ(WholeCharactersLeft(Case.Text, Case.Room), Case.Kept) << Case.Text.toStdString();
  }
}

namespace {

// A character and the keys that type it (a letter and its combining mark are two keys), with what
// one character of room takes when it is typed and when it is pasted.
struct CharacterCase {
  const char* Name;
  QStringList Keys;
  QString Pasted;
  QString TypedInOne;
  QString PastedInOne;
};

std::vector<CharacterCase> Characters() {
  return {
      {"😀", {Smile}, Smile, Smile, Smile},
      {"e + U+0301", {"e", Acute}, "e" + Acute, "e", ""},
      {"U+200B", {ZeroWidthSpace}, ZeroWidthSpace, ZeroWidthSpace, ZeroWidthSpace},
      {"ж",
       {QString::fromUtf8("ж")},
       QString::fromUtf8("ж"),
       QString::fromUtf8("ж"),
       QString::fromUtf8("ж")},
  };
}

void TypeKey(QWidget* Widget, const QString& Text) {
  QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, Text, Qt::NoModifier);
}

}  // namespace

// An edit and a memo with a limit of 10, filled to it or one short of it with characters of two
// units: each character typed or pasted at the end is taken whole or not at all, and one undo
// takes it back.
TEST(QuizaLimitedEdit, AtTheLimitACharacterIsTakenWholeOrNotAtAll) {
  constexpr int Small = 10;
  for (const CharacterCase& Character : Characters()) {
    for (const bool Pasting : {false, true}) {
      for (const int Room : {0, 1}) {
        const QString Filled = QString(Smile).repeated(Small - Room);
        const QString Added =
            Room == 0 ? QString() : (Pasting ? Character.PastedInOne : Character.TypedInOne);
        SCOPED_TRACE(std::string(Character.Name) + (Pasting ? " pasted" : " typed") +
                     " with room " + std::to_string(Room));
        auto Put = [&](QWidget* Widget) {
          if (Pasting) {
            QGuiApplication::clipboard()->setText(Character.Pasted);
            QTest::keyClick(Widget, Qt::Key_V, Qt::ControlModifier);
          } else {
            for (const QString& Key : Character.Keys)
              TypeKey(Widget, Key);
          }
          QTest::qWait(20);
        };
        {
          QLineEdit Edit;
          auto* Bound = new TQuizaEditLimit(Small, &Edit);
          Edit.show();
          ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
          Bound->Show(Filled);
          Edit.setFocus();
          Edit.end(false);
          Put(&Edit);
          EXPECT_EQ(Edit.text(), Filled + Added) << "edit";
          QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
          EXPECT_EQ(Edit.text(), Filled) << "edit undone";
        }
        {
          TQuizaLimitedMemo Memo(Small, nullptr);
          Memo.show();
          ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
          Memo.setPlainText(Filled);
          Memo.setFocus();
          Memo.moveCursor(QTextCursor::End);
          Put(&Memo);
          EXPECT_EQ(Memo.toPlainText(), Filled + Added) << "memo";
          QTest::keyClick(&Memo, Qt::Key_Z, Qt::ControlModifier);
          EXPECT_EQ(Memo.toPlainText(), Filled) << "memo undone";
        }
      }
    }
  }
}

// A text the program sets is kept whole and sets the limit anew: a longer text shown before a
// shorter one over the limit leaves the shorter one no more room than its own length.
TEST(QuizaLimitedEdit, AMemoTakesTheLimitOfEachTextShown) {
  TQuizaLimitedMemo Memo(Limit, nullptr);
  Memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
  Memo.setPlainText(QString(150, QChar(u'ж')));
  EXPECT_EQ(Memo.toPlainText().size(), 150);
  Memo.setPlainText(QString(120, QChar(u'ж')));
  Memo.setFocus();
  Memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&Memo, Qt::Key_X);
  QGuiApplication::clipboard()->setText("XYZ");
  QTest::keyClick(&Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo.toPlainText(), QString(120, QChar(u'ж')));
  // Within its own length it is edited as any other.
  QTest::keyClick(&Memo, Qt::Key_Backspace);
  QTest::keyClick(&Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Memo.toPlainText(), QString(119, QChar(u'ж')) + "X");
}

// An input method that replaces text before the cursor (a correction, a composed syllable) at the
// limit: the characters it replaces make room for what it commits, in the memo as in the edit,
// and what does not fit is cut by whole characters, never taking the replaced text away alone.
TEST(QuizaLimitedEdit, AnInputMethodReplacingTextAtTheLimitKeepsWhatFits) {
  struct ReplaceCase {
    const char* Name;
    QString Commit;
    int Start;
    int Length;
    QString Expected;
  };
  const std::vector<ReplaceCase> Cases = {
      {"three for three", "the", -3, 3, "abcdefgthe"},
      {"three for two", "th", -3, 3, "abcdefgth"},
      {"four for three", "thee", -3, 3, "abcdefgthe"},
      {"two characters of two units for one", Smile + Smile, -1, 1, "abcdefgte" + Smile},
      {"mid-text", "XY", -6, 2, "abcdXYgteh"},
      {"nothing replaced", "X", 0, 0, "abcdefgteh"},
  };
  constexpr int Small = 10;
  const QString Full = "abcdefgteh";
  auto Commit = [](QWidget* Widget, const ReplaceCase& Case) {
    QInputMethodEvent Event;
    Event.setCommitString(Case.Commit, Case.Start, Case.Length);
    QApplication::sendEvent(Widget, &Event);
    QTest::qWait(20);
  };
  for (const ReplaceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    {
      QLineEdit Edit;
      auto* Bound = new TQuizaEditLimit(Small, &Edit);
      Edit.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
      Bound->Show(Full);
      Edit.setFocus();
      Edit.end(false);
      Commit(&Edit, Case);
      EXPECT_EQ(Edit.text(), Case.Expected) << "edit";
    }
    {
      TQuizaLimitedMemo Memo(Small, nullptr);
      Memo.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Memo));
      Memo.setPlainText(Full);
      Memo.setFocus();
      Memo.moveCursor(QTextCursor::End);
      Commit(&Memo, Case);
      EXPECT_EQ(Memo.toPlainText(), Case.Expected) << "memo";
    }
  }
}

// A text shown over the limit is edited within its own length whatever the edit's echo (a
// settings file's password longer than the limit): a character taken away may be typed again,
// one more is refused.
TEST(QuizaLimitedEdit, ATextOverTheLimitKeepsItsLengthInEveryEcho) {
  for (const QLineEdit::EchoMode Echo : {QLineEdit::Normal, QLineEdit::Password}) {
    SCOPED_TRACE(int(Echo));
    QLineEdit Edit;
    auto* Bound = new TQuizaEditLimit(5, &Edit);
    Edit.setEchoMode(Echo);
    Edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    Bound->Show("abcdefgh");
    Edit.setFocus();
    Edit.end(false);
    QTest::keyClick(&Edit, Qt::Key_Backspace);
    QTest::keyClick(&Edit, Qt::Key_Backspace);
    QTest::keyClicks(&Edit, "XYZ");
    QTest::qWait(20);
    EXPECT_EQ(Edit.text(), "abcdefXY");
  }
}
