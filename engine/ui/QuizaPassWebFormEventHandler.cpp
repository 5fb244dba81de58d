/*
 * Scores a test submission in memory, turns it into the result page, and routes each navigation of
 * the test host to its handler. QuizaPassWebFormNavigate strips the frame's base from the URL and
 * calls the handler's virtual HandleNavigate. The test handler parses the POST body into fields,
 * scores the TestResult XML against its TestDocument without storing anything, transforms the act
 * with the act stylesheet and prepares the page with PreparePageHTML. Both handlers here return
 * true on every path, so each navigation that reaches them is cancelled and only the html they set
 * is shown.
 */
#include "engine/ui/QuizaPassWebFormEventHandler.h"

#include <QCoreApplication>
#include <cstring>

#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaTestResult.h"
#include "engine/ui/QuizaPassWebPages.h"
#include "http/HTTPField.h"
#include "http/HTTPStream.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Messages.h"

namespace {

// The fields of a url-encoded body; a body that is not form data gives none.
HTTPQueryFieldListClass ParseFormBody(const std::string& body) {
  HTTPQueryFieldListClass fields;
  // Fields are cleared on a nonzero parse result or an exception, so a half-parsed body never
  // yields fields.
  try {
    HTTPInStreamWrapByStringClass stream(body.c_str());
    if (ParseQueryFields(fields, &stream) != 0)
      fields.Clear();
  } catch (...) {
    fields.Clear();
  }
  return fields;
}

}  // namespace

bool QuizaPassTestEventHandlerClass::RenderResultPage(std::string& html,
                                                      const std::string& PostData) {
  const HTTPQueryFieldListClass fields = ParseFormBody(PostData);
  const std::string testId = HTTPQueryFieldListGet(fields, "TestId");
  const std::string testContentVer = HTTPQueryFieldListGet(fields, "TestContentVer");
  const std::string testResult = HTTPQueryFieldListGet(fields, "TestResult");
  platform::XmlDocument resultDoc;
  platform::XmlDocument actDoc;
  // The chain stops at the first failure: TestResult text that does not load, an act document that
  // cannot be created, or scoring that fails against the loaded TestDocument for this id and
  // content version.
  if (!LoadXMLDocumentFromText(resultDoc, testResult, false, false) || !CreateXMLDocument(actDoc) ||
      !ProcessTestResultNoStore(actDoc, resultDoc, TestDocument, testId, testContentVer))
    return false;
  TransformResult result;
  if (!TransformXMLDocumentByXSL(actDoc, QuizaTestActPageXSL, result))
    return false;
  // The text is copied out before the transform's result is freed; freeing first would leave
  // nothing to convert.
  html = WideToStdString(result);
  FreeTransformResult(result);
  PreparePageHTML(html);
  // An empty page counts as a failure, so the caller shows the error message rather than a blank
  // frame.
  return !html.empty();
}

bool QuizaPassTestEventHandlerClass::HandleNavigate(std::string& html, const std::string& URL,
                                                    const std::string&, const std::string& PostData,
                                                    const std::string&) {
  // Cleared first, so a path that sets no page never passes a stale one back.
  html.clear();
  if (URL == QuizaPassTestResultPath) {
    if (!RenderResultPage(html, PostData)) {
      html.clear();
      platform::ShowMessage(QCoreApplication::applicationName().toStdString(),
                            QuizaPassTestDataErrorText, platform::MessageKind::Error);
    }
    // The submission is cancelled whether or not scoring worked, so it never goes on to the real
    // URL.
    return true;
  }
  // The result path is handled above, so it never restarts the run. Any other URL keeps html
  // empty: it is cancelled and the current page stays.
  if (TextStartsWith(URL, "/Person_Test") || TextStartsWith(URL, "/Test") ||
      TextStartsWith(URL, "/Person"))
    html = TestPageHTML;  // the run starts over
  return true;
}

bool QuizaPassReviewTestActViewEventHandlerClass::HandleNavigate(std::string& html,
                                                                 const std::string&,
                                                                 const std::string&,
                                                                 const std::string&,
                                                                 const std::string&) {
  // Every navigation is cancelled and nothing replaces the shown page.
  html.clear();
  return true;
}

bool QuizaPassWebFormNavigate(QuizaPassWebFormEventHandlerClass* handler, bool htmlLoaded,
                              std::string URL, const std::string& TargetFrame,
                              const std::string& PostData, const std::string& Headers,
                              std::string& html) {
  html.clear();
  // Returning false lets the navigation go through, both before the frame reports its text as
  // loaded and when there is no handler.
  if (!htmlLoaded || handler == nullptr)
    return false;
  // Links of the page resolve against the frame's base; the handler sees the path and query.
  if (TextStartsWith(URL, TIEFrame::FrameBaseURL))
    URL.erase(0, std::strlen(TIEFrame::FrameBaseURL));
  return handler->HandleNavigate(html, URL, TargetFrame, PostData, Headers);
}
