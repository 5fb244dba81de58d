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
  bool ClickHtmlEditor(const std::function<void(TIEHTMLEditForm*)>& Answer) {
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
        EditorWaitMs / 10);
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
    return *Shown;
  }
};

// Texts as authors write them: each opens in the editor, and "Сохранить" without an edit keeps the
// question's text byte for byte, though the editor's own serialization of it differs.
TEST_F(WizardHtmlEditorTest, AnUnchangedSaveKeepsTheAuthorsBytes) {
  std::string Drawn = "<svg viewBox=\"0 0 16 16\"><circle cx='8' cy='8' r='7'/></svg>";
  for (int I = 0; I < 127; ++I) {
    Drawn += "<P class=q>Пункт " + std::to_string(I) + "<br>строка</P>\n";
  }
  const std::vector<std::string> Texts = {
      "<P>Где висит <B>план</B> эвакуации?", Drawn,
      "<table border=1><tr><td>a<td>b</table><math><mi>x</mi><mspace/></math>"};
  for (const std::string& Html : Texts) {
    SCOPED_TRACE(Html.substr(0, 40));
    OpenQuestion(Html);
    const std::size_t Before = Messages.Messages().size();
    EXPECT_TRUE(ClickHtmlEditor(
        [](TIEHTMLEditForm* Editor) { QTest::mouseClick(Editor->OkButton, Qt::LeftButton); }));
    EXPECT_EQ(Messages.Messages().size(), Before);
    EXPECT_EQ(Form->StepTextMemo->toPlainText().toStdString(), Html);
    EXPECT_EQ(Form->TestPtr->Steps.Items[0].StepText.Text, Html);
    EXPECT_FALSE(Form->Modified);
  }
}

}  // namespace
