/*
 * Scores a run posted by the test page the way the back office does: the url-encoded body is split
 * into fields, the "TestResult" field is parsed as XML, the test file is loaded, and
 * ProcessTestResultNoStore builds the act in ActDoc; the first step that fails sets Why and
 * returns false.
 */
#include "WebRunScoring.h"

#include "WebTestSupport.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaTestResult.h"
#include "http/HTTPField.h"
#include "http/HTTPStream.h"

bool ScoreWebRun(const std::string& Body, const std::string& TestFile,
                 platform::XmlDocument& ActDoc, std::string& Why) {
  HTTPInStreamWrapByStringClass stream(Body.c_str());
  HTTPQueryFieldListClass fields;
  if (ParseQueryFields(fields, &stream) != 0) {
    Why = "the body is not url-encoded form data";
    return false;
  }
  platform::XmlDocument resultDoc;
  if (!LoadXMLDocumentFromText(resultDoc, HTTPQueryFieldListGet(fields, "TestResult"), false,
                               false)) {
    Why = "TestResult is not well-formed XML";
    return false;
  }
  platform::XmlDocument testDoc;
  if (!LoadXMLDocumentFromFile(testDoc, TestFile, false, false)) {
    Why = "cannot load " + TestFile;
    return false;
  }
  // A failure to create ActDoc is reported with the same message as a run that
  // ProcessTestResultNoStore refuses.
  if (!CreateXMLDocument(ActDoc) ||
      !ProcessTestResultNoStore(ActDoc, resultDoc, testDoc, HTTPQueryFieldListGet(fields, "TestId"),
                                HTTPQueryFieldListGet(fields, "TestContentVer"))) {
    Why = "ProcessTestResultNoStore refused the run";
    return false;
  }
  return true;
}
