#pragma once

// The single entry through which a submitted test run becomes an act: the posted "TestResult"
// document is checked against the test document the page was made from, scored by the test's
// model ("Calc": the page's own scale values; "Exam": computed from the chosen answers), stored
// as an act when asked to, and turned into the act document "TestActView".
//
// Every failure gives false and nothing else (no message, no log line); the caller decides what
// to show. On failure outDoc is left as it was and nothing is stored. The act document is
// completed before the act's transaction commits, so that once an act is stored nothing can fail.

#include <string>

#include "platform/xml/XmlDocument.h"

struct QuizaActRepeatType;  // engine/QuizaServDataModule.h

// PersonId is used only when store is true. TestId and TestContentVer are the values that came
// with the request beside the document.
bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store);
// The same; when the run itself is at fault (an answer the question does not have, more answers
// than allowed, a scale posted twice) Fault names it, otherwise Fault is left empty.
bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store,
                       std::string& Fault);
// The same; with Repeat, a run that repeats the employee's latest act (StoreTestAct) stores
// nothing and gives that act's document, its number and time.
bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store,
                       std::string& Fault, QuizaActRepeatType* Repeat);
// The same with no employee and nothing stored; the act number in the document is 1.
bool ProcessTestResultNoStore(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                              const platform::XmlDocument& testDoc, std::string TestId,
                              std::string TestContentVer);
