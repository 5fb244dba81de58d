#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "backoffice/constructor/QuizaLimitedEdit.h"
#include "backoffice/constructor/QuizaLimitedMemo.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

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
  backoffice_test::App();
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
  backoffice_test::App();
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

// The memo's limit over the same story: the paste is cut to the room left.
TEST(QuizaLimitedEdit, AMemoPasteWithinTheLimitTakesWhatFits) {
  backoffice_test::App();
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

}  // namespace
