/*
 * Runs scripts in a web page and loads pages as blocking calls by spinning a local event loop
 * until the page's callback arrives or a single-shot timer runs out. A shared ScriptWait links the
 * asynchronous callback to the waiting caller. Shared ownership keeps it alive when the answer
 * comes after the wait has given up. EditorScriptCall builds the script text that such calls run,
 * with the arguments written as JSON.
 */
#include "lib/htmleditor/IEHTMLEditScript.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

namespace {

// Shared with the callback, which may arrive after the wait has given up.
struct ScriptWait {
  bool Done = false;
  QVariant Result;
  QEventLoop* Loop = nullptr;
};

// Returns at once when the answer arrived before the wait began. Starting the loop then would sit
// out the whole time-out, since no quit would follow.
void WaitUntilDone(const std::shared_ptr<ScriptWait>& wait, int timeoutMs) {
  if (wait->Done)
    return;
  QEventLoop loop;
  wait->Loop = &loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  loop.exec();
  // The loop lives on this stack frame, so the pointer is cleared. A late Finish then only records
  // the result.
  wait->Loop = nullptr;
}

void Finish(const std::shared_ptr<ScriptWait>& wait, const QVariant& result) {
  wait->Result = result;
  wait->Done = true;
  if (wait->Loop)
    wait->Loop->quit();
}

}  // namespace

std::optional<QVariant> RunEditorScript(QWebEnginePage* page, const QString& script,
                                        int timeoutMs) {
  if (!page)
    return std::nullopt;
  auto wait = std::make_shared<ScriptWait>();
  page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                      [wait](const QVariant& result) { Finish(wait, result); });
  WaitUntilDone(wait, timeoutMs);
  if (!wait->Done)
    return std::nullopt;
  return wait->Result;
}

bool LoadEditorPage(QWebEnginePage* page, const QUrl& url, int timeoutMs) {
  if (!page)
    return false;
  auto wait = std::make_shared<ScriptWait>();
  const auto connection =
      QObject::connect(page, &QWebEnginePage::loadFinished, [wait](bool ok) { Finish(wait, ok); });
  page->load(url);
  WaitUntilDone(wait, timeoutMs);
  // Later loads of the page no longer reach this wait.
  QObject::disconnect(connection);
  return wait->Done && wait->Result.toBool();
}

QString EditorScriptCall(const QString& function, const QJsonArray& arguments) {
  QString args = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
  // The array's brackets become the call's parentheses.
  args = args.mid(1, args.size() - 2);
  // The function "f" with [1,"x"] gives (f)(1,"x"). An empty array gives "[]", whose inner part is
  // empty, so the result is (f)().
  return "(" + function + ")(" + args + ")";
}
