// The test page in Qt WebEngine's Chromium, as the back office shows it: the page made with the
// project's transform, the scripts of DocumentRoot put in place of their tags, loaded from memory.
// The run is answered by clicks from a script; the form's navigation to /Person_TestResult is
// caught (Qt gives no POST body) and the posted "TestResult" field read from the page.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WebTestSupport.h"
#include "core/QuizaXMLFunctions.h"

namespace {

const std::string WorkDir = QUIZA_WORKDIR;

class CatchingPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  std::optional<QUrl> Submitted;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && type == NavigationTypeFormSubmitted && url.path() == "/Person_TestResult") {
      Submitted = url;
      return false;
    }
    return true;
  }
};

// The page as the back office renders it.
QString BackOfficePage(const std::string& TestFile) {
  std::string html = TransformWebTestDocument(LoadWebTestDocument(WorkDir + "/" + TestFile),
                                              WorkDir + "/quiza2html.xsl");
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir + "/DocumentRoot")) {
    if (entry.path().extension() != ".js")
      continue;
    const std::string tag = "<script language=\"JavaScript\" src=\"" +
                            entry.path().filename().string() +
                            "\" charset=\"windows-1251\" type=\"text/javascript\"></script>";
    const size_t at = html.find(tag);
    if (at == std::string::npos)
      continue;
    html.replace(at, tag.size(),
                 "\r\n<script language=\"JavaScript\">\r\n" +
                     ReadWebTestFile(entry.path().string()) + "\r\n</script>\r\n");
  }
  return QString::fromStdString(html);
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 60000) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (Done())
      loop.quit();
  });
  QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
  poll.start(20);
  loop.exec();
  return Done();
}

QVariant RunScript(QWebEnginePage& Page, const QString& Script) {
  std::optional<QVariant> result;
  Page.runJavaScript(Script, [&result](const QVariant& v) { result = v; });
  WaitFor([&result] { return result.has_value(); });
  return result.value_or(QVariant());
}

// Clicks through the run: each entry is the text of an answer to click, or one of the words
// START, NEXT and SKIP for the buttons.
QString Clicks(const std::vector<QString>& Steps) {
  QString script =
      "(function () {"
      " function shown() { return document.querySelector('section.qz-step:not([hidden])'); }"
      " function answer(t) { var l = "
      "Array.prototype.filter.call(shown().querySelectorAll('label.qz-answer'),"
      "   function (x) { return x.textContent.indexOf(t) >= 0; })[0]; if (!l) throw new Error(t); "
      "l.click(); }"
      " var steps = [";
  for (const QString& s : Steps)
    script += "'" + s + "',";
  script +=
      "];"
      " steps.forEach(function (s) {"
      "  if (s === 'START') document.getElementById('qz-start').click();"
      "  else if (s === 'NEXT') shown().querySelector('.qz-next').click();"
      "  else if (s === 'SKIP') shown().querySelector('.qz-skip').click();"
      "  else answer(s); });"
      " return true; })()";
  return script;
}

struct WebEngineRun {
  std::string Name;
  std::string TestFile;
  std::vector<QString> Steps;
  // The posted document, written as the page's serialiser writes it (durations blanked out).
  std::string Expected;
};

}  // namespace

TEST(WebEngineTestPage, RunsAnsweredInQtWebEnginePostTheirResult) {
  const std::vector<WebEngineRun> runs = {
      {"calc",
       "TestBase/Психология/Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml",
       {"START", "Спокойно", "NEXT", "Беспокойно", "NEXT", "Спорт", "Общение", "NEXT", "SKIP",
        "Отчасти", "NEXT", "Иногда", "NEXT"},
       R"(<TestResult TestId="6578F2A13C9D4E7B" TestContentVer="6578F2A13C9D4E7B" Duration="#">)"
       R"(<RatingsResults><RatingResult RatingId="1" Value="6"/><RatingResult RatingId="2" Value="2"/>)"
       R"(</RatingsResults></TestResult>)"},
      {"exam",
       "TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml",
       {"START", "101", "NEXT", "Выход", "NEXT", "SKIP", "Регулярные перерывы",
        "Гимнастика для глаз", "NEXT", "Запрещение", "NEXT"},
       R"(<TestResult TestId="6578F3B27A10C5D2" TestContentVer="6578F3B27A10C5D2" Duration="#"><StepsResults>)"
       R"(<StepResult StepId="1" Duration="#"><StepResultAnswer AnswerId="1"/></StepResult>)"
       R"(<StepResult StepId="2" Duration="#"><StepResultAnswer AnswerId="2"/></StepResult>)"
       R"(<StepResult StepId="3" Duration="#"><StepResultAnswer AnswerId=""/></StepResult>)"
       R"(<StepResult StepId="4" Duration="#"><StepResultAnswer AnswerId="1"/><StepResultAnswer AnswerId="3"/>)"
       R"(</StepResult><StepResult StepId="5" Duration="#"><StepResultAnswer AnswerId="2"/></StepResult>)"
       R"(</StepsResults></TestResult>)"},
  };
  for (const WebEngineRun& run : runs) {
    SCOPED_TRACE(run.Name);
    QWebEngineProfile profile;  // off the record: nothing of the run is kept
    CatchingPage page(&profile);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    // The back office's own base address (its frame's scheme), so that the form's
    // "/Person_TestResult" resolves and the page submits its form as it does there (on a web
    // address it posts the run itself); the navigation is refused, so nothing is sent.
    page.setHtml(BackOfficePage(run.TestFile), QUrl("quiza://frame/"));
    ASSERT_TRUE(WaitFor([&loaded] { return loaded; }));

    ASSERT_EQ(RunScript(page, Clicks(run.Steps)).toBool(), true)
        << "a click found nothing to click";
    ASSERT_TRUE(WaitFor([&page] { return page.Submitted.has_value(); }))
        << "the form was not submitted";

    std::string posted = RunScript(page, "document.querySelector('input[name=TestResult]').value")
                             .toString()
                             .toStdString();
    // Durations depend on the machine's speed.
    for (size_t at = posted.find("Duration=\""); at != std::string::npos;
         at = posted.find("Duration=\"", at + 1)) {
      const size_t end = posted.find('"', at + 10);
      posted.replace(at + 10, end - at - 10, "#");
    }
    EXPECT_EQ(posted, run.Expected);
    platform::XmlDocument doc;
    EXPECT_TRUE(LoadXMLDocumentFromText(doc, posted, false, false));
  }
}

int main(int argc, char** argv) {
  // Offscreen, and without Chromium's sandbox, which cannot start as root.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The back office's frame scheme, registered as the back office registers it.
  QWebEngineUrlScheme scheme("quiza");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
