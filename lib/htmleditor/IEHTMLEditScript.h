#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariant>
#include <optional>

class QWebEnginePage;

// How long the editor waits for its document: a page load or one script's answer.
constexpr int kEditorScriptTimeoutMs = 10000;

// Runs a script in the page's application world (the document's own scripts are off) and waits for
// its result with a local event loop. Nothing when the page gave no answer within the time-out; a
// script that fails answers an invalid variant.
std::optional<QVariant> RunEditorScript(QWebEnginePage* page, const QString& script,
                                        int timeoutMs = kEditorScriptTimeoutMs);

// Loads the URL and waits until the page has completed; false when the load failed or did not
// end within the time-out.
bool LoadEditorPage(QWebEnginePage* page, const QUrl& url, int timeoutMs = kEditorScriptTimeoutMs);

// A call of a script function with its arguments written as JSON, so that no value given to the
// editor can change what the script does: "(function)(arg1,arg2,...)".
QString EditorScriptCall(const QString& function, const QJsonArray& arguments);
