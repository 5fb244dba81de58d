#pragma once

// The act document "TestActView", from which the result pages are made: the stylesheet
// "qzact2html.xsl" turns it into the page of a freshly scored run, and "qzrsl2html.xsl" turns the
// document of a stored act, with the whole test appended, into the review page. The element and
// attribute names, their order and the formatting text nodes are what the stylesheets rely on.
// The document's XML declaration is the one the XML library writes when it is saved.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/QuizaTestRules.h"
#include "platform/db/DbValue.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

// The number that marks an absent threshold inside the builder.
inline constexpr std::int32_t kTestActViewNoValue = -9999;

// Writes the act document into outDoc (a new document when outDoc is empty; a root it already
// has is replaced). Returns true; errors of the XML layer are raised.
bool BuildTestActViewXml(platform::XmlDocument& outDoc, const std::string& TestId,
                         const std::string& TestDesc, std::int32_t TimeLimit, std::int32_t ActId,
                         const platform::db::DateTime& DateTime, std::int32_t Duration,
                         const std::string& TestContentVer, int StepCount, int StepCountDone,
                         const QuizaTestCalcRatingResultArrayClass& ratings,
                         const QuizaTestPassStepExtArrayClass& steps,
                         const QuizaTestViewRatingArrayClass& scales,
                         const QuizaTestRuleStepArrayClass& rules);

// Appends a deep copy of source (of any document) as the last child of target. True; errors of the
// XML layer are raised.
bool AppendTestToActView(const platform::XmlNode& target, const platform::XmlNode& source);

// The act document of a stored act with the test appended. testDoc must be the file of the act's
// test version (LoadTestActInfo names it). outDoc is replaced only on success.
bool BuildStoredActView(platform::XmlDocument& outDoc, const platform::XmlDocument& testDoc,
                        const std::string& PersonId, const std::string& TestId, std::int32_t ActId);

// The test document's items that both the scoring of a run and the review of an act need: the
// root's "TestId", "TestContentVer", "TestDesc" (required) and "TestModel" (absent is empty), and
// the "TimeLimit" of its "Steps" element (absent 0; present, an integer).
struct QuizaTestActHeadType {
  std::string TestId;
  std::string TestContentVer;
  std::string TestDesc;
  std::string TestModel;
  std::int32_t TimeLimit = 0;
};
enum class QuizaTestModelType { Calc, Exam };
bool ReadTestActHead(QuizaTestActHeadType& head, const platform::XmlDocument& testDoc);
// An empty model or "Calc" is Calc, "Exam" is Exam, compared exactly; anything else is false.
bool DecideTestModel(QuizaTestModelType& model, const std::string& TestModel);
// What the scoring of a run and the review of an act both read of the test: its scales, its head,
// its model and its rule steps; false when any of them cannot be read, the model is unknown or
// Fits refuses the head and model. Fits is asked before the rule steps, the bulk of a test, are
// read: a run or act that does not fit the test costs no more than the test's head.
bool ReadTestForAct(
    const platform::XmlDocument& testDoc, QuizaTestViewRatingArrayClass& scales,
    QuizaTestActHeadType& head, QuizaTestModelType& model, QuizaTestRuleStepArrayClass& rules,
    const std::function<bool(const QuizaTestActHeadType&, QuizaTestModelType)>& Fits);
