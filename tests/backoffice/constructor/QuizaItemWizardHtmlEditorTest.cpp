// The HTML editor opened from the constructor through the author's clicks, in a program that
// starts Qt WebEngine as the back office does: what the editor hands back is what the question
// keeps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/constructor/WizardKeyboardFixture.h"

namespace {

// A modal editor still open this long after the click has failed to come up or to close.
constexpr int EditorWaitMs = 30000;

class WizardHtmlEditorTest : public backoffice_test::WizardKeyboardTest {
 public:
  // Opens the wizard on a test whose first question holds Html, on that question's page.
  void OpenQuestion(const std::string& Html) {
    if (Form) {
      Form->Modified = false;
      Form->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Open(EditMode, [&Html](QuizaXMLTestClass& Test) {
      Test.Steps.Items[0].StepText.Text = Html;
      Test.Steps.Items[0].StepText.TextFormat = "HTML";
    });
    ClickTab(Form->StepsTabSheet);
    ClickNode(Form->StepsTreeView, StepNode(0));
    ASSERT_EQ(Form->StepTextMemo->toPlainText().toStdString(), Html);
  }

  // Clicks "HTML редактор" and hands the editor, once it shows, to Answer, which closes it.
  // Answers whether the editor came up. An editor still open past the bound is closed with a
  // failure that says so: the test never waits on it.
  // Where no editor is expected, the search for it ends soon, before any later editor opens.
  bool ClickHtmlEditor(const std::function<void(TIEHTMLEditForm*)>& Answer, bool Expected = true) {
    auto Shown = std::make_shared<bool>(false);
    const auto Editor = [] {
      return qobject_cast<TIEHTMLEditForm*>(QApplication::activeModalWidget());
    };
    backoffice_test::WhenFound(
        Editor,
        [Shown, Answer](QWidget* Found) {
          *Shown = true;
          Answer(static_cast<TIEHTMLEditForm*>(Found));
        },
        Expected ? EditorWaitMs / 10 : 20);
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, [Editor] {
      if (TIEHTMLEditForm* Open = Editor()) {
        ADD_FAILURE() << "the HTML editor is still open " << EditorWaitMs
                      << " ms after the click; closed";
        Open->reject();
      }
    });
    Deadline.start(EditorWaitMs);
    Click(Form->StepHTMLEditorButton);
    if (!Expected) {
      QTest::qWait(400);
    }
    return *Shown;
  }
};

std::string DrawnQuestion() {
  std::string Drawn = "<svg viewBox=\"0 0 16 16\"><circle cx='8' cy='8' r='7'/></svg>";
  for (int I = 0; I < 127; ++I) {
    Drawn += "<P class=q>Пункт " + std::to_string(I) + "<br>строка</P>\n";
  }
  return Drawn;
}

// Texts as authors write them open in the editor, and "Сохранить" without an edit keeps the
// question's text byte for byte, though the editor's own serialization of it differs (an SVG
// picture before many paragraphs was once past the parser's bounds). A text the pages show as
// plain text (nested deeper than the parser takes) does not open, says so, and is kept.
TEST_F(WizardHtmlEditorTest, AnUnchangedSaveKeepsTheAuthorsBytes) {
  std::string Nested;
  for (int I = 0; I < 300; ++I) {
    Nested += "<div>";
  }
  Nested += "Текст";
  struct Case {
    std::string Html;
    bool Opens;
  };
  const std::vector<Case> Cases = {
      {"<P>Где висит <B>план</B> эвакуации?", true},
      {DrawnQuestion(), true},
      {"<table border=1><tr><td>a<td>b</table><math><mi>x</mi><mspace/></math>", true},
      {"<p onclick=\"alert(1)\">x<script>alert(2)</script>", true},
      {Nested, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Html.substr(0, 40));
    OpenQuestion(C.Html);
    const std::size_t Before = Messages.Messages().size();
    EXPECT_EQ(
        ClickHtmlEditor(
            [](TIEHTMLEditForm* Editor) { QTest::mouseClick(Editor->OkButton, Qt::LeftButton); },
            C.Opens),
        C.Opens);
    EXPECT_EQ(Messages.Messages().size(), Before + (C.Opens ? 0 : 1));
    EXPECT_EQ(Form->StepTextMemo->toPlainText().toStdString(), C.Html);
    EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepText.Text, C.Html);
    EXPECT_FALSE(Form->Modified);
  }
}

// The editor is given the author's own markup, so a word typed into it keeps the SVG picture and
// the MathML formula that the pages' cleaning would drop.
TEST_F(WizardHtmlEditorTest, AnEditKeepsThePicturesMarkup) {
  const std::string Html = DrawnQuestion() + "<math><mi>x</mi><mspace width='1em'/></math>";
  OpenQuestion(Html);
  EXPECT_TRUE(ClickHtmlEditor([](TIEHTMLEditForm* Editor) {
    // The caret at the end of the first paragraph's text, by a click on it.
    const auto Box = Editor->RunScript(
        "(function () { const r = document.querySelector('p').getBoundingClientRect();"
        " return [r.right, r.top + r.height / 4].join(','); })()");
    const QStringList Point = Box ? Box->toString().split(',') : QStringList();
    QWidget* Document = Editor->CppWebBrowser1->focusProxy();
    if (Point.size() == 2 && Document != nullptr) {
      const QPoint At(static_cast<int>(Point[0].toDouble()) + 20,
                      static_cast<int>(Point[1].toDouble()));
      QTest::mouseClick(Document, Qt::LeftButton, {}, At);
      QTest::keyClick(Document, Qt::Key_End);
      for (const char Key : {'Z', 'Y', 'X'}) {
        QTest::keyClick(Document, Key);
      }
      // The keys reach the document through the browser's own process.
      for (int I = 0; I < 300; ++I) {
        const auto Text = Editor->RunScript("document.body.innerHTML.indexOf('ZYX') >= 0");
        if (Text && Text->toBool()) {
          break;
        }
        QTest::qWait(10);
      }
    }
    QTest::mouseClick(Editor->OkButton, Qt::LeftButton);
  }));
  const std::string Saved = Form->StepTextMemo->toPlainText().toStdString();
  EXPECT_NE(Saved.find("ZYX"), std::string::npos) << Saved.substr(0, 300);
  EXPECT_NE(
      Saved.find("<svg viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"7\"></circle></svg>"),
      std::string::npos)
      << Saved.substr(0, 300);
  EXPECT_NE(Saved.find("<math><mi>x</mi><mspace width=\"1em\"></mspace></math>"),
            std::string::npos);
  EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepText.Text, Saved);
  EXPECT_TRUE(Form->Modified);
}

}  // namespace
