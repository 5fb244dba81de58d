#pragma once

// A run posted by the test page, scored as the back office scores it: the url-encoded form body
// parsed, its "TestResult" text parsed, and ProcessTestResultNoStore run against the test file.

#include <string>

#include "platform/xml/XmlDocument.h"

// True with the act document "TestActView" in ActDoc when the run is accepted; false when the
// body, the document or the scoring fails (Why tells which).
bool ScoreWebRun(const std::string& Body, const std::string& TestFile,
                 platform::XmlDocument& ActDoc, std::string& Why);
