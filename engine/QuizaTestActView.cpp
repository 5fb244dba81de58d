/*
 * Builds the "TestActView" document from an act's values plus the test's scales and rule steps,
 * reads the test's head and model, and puts together the review of a stored act.
 * BuildStoredActView loads the act with LoadTestActFull and reads the test through ReadTestForAct,
 * whose Fits callback checks that act and test match. It then builds into a scratch document,
 * appends the test's root and only then moves the result into outDoc. The local helpers raise
 * platform::XmlError on any XML failure. ReadTestActHead and BuildStoredActView catch everything
 * and return false, while BuildTestActViewXml and AppendTestToActView let the errors through.
 */
#include "engine/QuizaTestActView.h"

#include <new>
#include <utility>

#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestCalc.h"
#include "platform/xml/XmlLibrary.h"

namespace {

std::string Decimal(std::int64_t value) {
  return std::to_string(value);
}

// Creates the element in doc and appends it as parent's last child; a failed append raises instead
// of leaving a detached node.
platform::XmlNode NewChild(platform::XmlDocument& doc, const platform::XmlNode& parent,
                           const char* name) {
  platform::XmlNode child = doc.CreateElement(name);
  if (!platform::XmlNode(parent).AppendChild(child)) {
    throw platform::XmlError(std::string("cannot append ") + name);
  }
  return child;
}

void AddText(const platform::XmlNode& element, const char* text) {
  SetXMLElementText(element, text);
}

// Raises platform::XmlError when SetXMLAttribute reports failure, so no attribute can silently go
// missing from the page.
void SetAttr(const platform::XmlNode& element, const char* name, const std::string& value) {
  if (!SetXMLAttribute(element, value, name)) {
    throw platform::XmlError(std::string("cannot set attribute ") + name);
  }
}

}  // namespace

bool BuildTestActViewXml(platform::XmlDocument& outDoc, const std::string& TestId,
                         const std::string& TestDesc, std::int32_t TimeLimit, std::int32_t ActId,
                         const platform::db::DateTime& DateTime, std::int32_t Duration,
                         const std::string& TestContentVer, int StepCount, int StepCountDone,
                         const QuizaTestCalcRatingResultArrayClass& ratings,
                         const QuizaTestPassStepExtArrayClass& steps,
                         const QuizaTestViewRatingArrayClass& scales,
                         const QuizaTestRuleStepArrayClass& rules) {
  // An empty outDoc gets a new document; an existing one keeps its other content, and
  // SetDocumentElement below replaces its root.
  if (outDoc.IsNull()) {
    outDoc = platform::XmlDocument::Create();
  }
  platform::XmlNode root = outDoc.CreateElement("TestActView");
  SetAttr(root, "TestId", TestId);
  SetAttr(root, "TestDesc", TestDesc);
  SetAttr(root, "ActId", Decimal(ActId));
  SetAttr(root, "ActDateTime", DateTime.ToString());
  SetAttr(root, "ActDuration", Decimal(Duration));
  SetAttr(root, "ActTestContentVer", TestContentVer);
  SetAttr(root, "ActStepCount", Decimal(StepCount));
  SetAttr(root, "ActStepCountDone", Decimal(StepCountDone));
  SetAttr(root, "TestTimeLimit", Decimal(TimeLimit));
  // The formatting text nodes ("\n", " ", "  ") are appended in a fixed sequence around each
  // element.
  AddText(root, "\n");
  if (!outDoc.SetDocumentElement(root)) {
    throw platform::XmlError("cannot set the root of the act document");
  }

  // Entries follow the test's scale order, not the act's. A value whose scale is not in the test,
  // or that lies below its scale's lowest threshold, gets no entry.
  if (!ratings.empty()) {
    platform::XmlNode list = NewChild(outDoc, root, "TestActViewRatings");
    AddText(list, "\n");
    for (const QuizaTestViewRatingClass& scale : scales) {
      const int found = FindRatingResult(ratings, scale.RatingId);
      if (found < 0) {
        continue;
      }
      const std::int32_t value = ratings[found].Value;
      // With thresholds 0, 10, 20 and value 15, index is 1, so base is 10 and next is 20. Value 25
      // gives index 2, which has no next threshold, so StepNextValue is omitted. Value -3 gives -1
      // and is skipped.
      const int index = scale.FindStepIndex(value);
      if (index < 0) {
        continue;
      }
      const QuizaTestViewRatingStepClass& step = scale.Steps[index];
      const std::int32_t base = step.Value;
      // index is at least 0 here, so the cast to size_t is exact for the bounds check against
      // Steps.size().
      const std::int32_t next = static_cast<std::size_t>(index) + 1 < scale.Steps.size()
                                    ? scale.Steps[index + 1].Value
                                    : kTestActViewNoValue;
      AddText(list, " ");
      platform::XmlNode rating = NewChild(outDoc, list, "TestActViewRating");
      SetAttr(rating, "RatingId", scale.RatingId);
      SetAttr(rating, "RatingDesc", scale.RatingDesc);
      SetAttr(rating, "Value", Decimal(value));
      // A threshold stored as exactly kTestActViewNoValue is treated as absent and written without
      // its attribute.
      if (base != kTestActViewNoValue) {
        SetAttr(rating, "StepBaseValue", Decimal(base));
      }
      if (next != kTestActViewNoValue) {
        SetAttr(rating, "StepNextValue", Decimal(next));
      }
      AddText(rating, "\n");
      if (step.IsHTML) {
        SetAttr(rating, "TextFormat", "HTML");
      }
      AddText(rating, "  ");
      // The text element is always present, and it is left empty when the threshold has no text.
      platform::XmlNode text = NewChild(outDoc, rating, "TestActViewRatingText");
      if (!step.RatingStepText.empty()) {
        AddText(text, step.RatingStepText.c_str());
      }
      AddText(rating, "\n");
      AddText(rating, " ");
      AddText(list, "\n");
    }
    AddText(root, "\n");
  }

  // Steps are listed in the test's rule order; a run step whose StepId is not among the rules is
  // not shown.
  if (!steps.empty()) {
    platform::XmlNode list = NewChild(outDoc, root, "TestActViewSteps");
    AddText(list, "\n");
    for (const QuizaTestRuleStepClass& rule : rules) {
      const int found = FindPassStep(steps, rule.StepId);
      if (found < 0) {
        continue;
      }
      const QuizaTestPassStepExtClass& step = steps[found];
      AddText(list, " ");
      platform::XmlNode result = NewChild(outDoc, list, "StepResult");
      SetAttr(result, "StepId", step.StepId);
      SetAttr(result, "Duration", Decimal(step.Duration));
      // This newline goes into the list straight after StepResult; the answers below are children
      // of result, so they come after it inside that element.
      AddText(list, "\n");
      // Every answer id becomes an element, an empty one included.
      for (const std::string& answerId : step.AnswerIds) {
        AddText(result, "\n");
        AddText(result, "  ");
        platform::XmlNode answer = NewChild(outDoc, result, "StepResultAnswer");
        SetAttr(answer, "AnswerId", answerId);
      }
      AddText(result, "\n");
      AddText(result, " ");
    }
    AddText(root, "\n");
  }
  return true;
}

// Null nodes raise instead of returning false; true is the only outcome that does not raise.
bool AppendTestToActView(const platform::XmlNode& target, const platform::XmlNode& source) {
  if (target.IsNull() || source.IsNull()) {
    throw platform::XmlError("no node to append to or from");
  }
  platform::XmlNode parent = target;
  parent.AppendCopy(source);
  return true;
}

bool ReadTestActHead(QuizaTestActHeadType& head, const platform::XmlDocument& testDoc) {
  // Reset first, so values from an earlier call never survive. A false return can still leave
  // fields read before the failure.
  head = QuizaTestActHeadType();
  try {
    if (testDoc.IsNull()) {
      return false;
    }
    const platform::XmlNode root = testDoc.DocumentElement();
    if (root.IsNull()) {
      return false;
    }
    // Evaluation stops at the first missing required attribute.
    if (!GetXMLAttribute(head.TestId, "TestId", root) ||
        !GetXMLAttribute(head.TestContentVer, "TestContentVer", root) ||
        !GetXMLAttribute(head.TestDesc, "TestDesc", root)) {
      return false;
    }
    GetXMLAttribute(head.TestModel, "TestModel", root);  // absent counts as empty
    const platform::XmlNode steps = root.FirstChildElement("Steps");
    std::string limit;
    // TimeLimit stays 0 when there is no "Steps" element or it has no "TimeLimit"; a present value
    // that ParseLong rejects fails the whole read.
    if (!steps.IsNull() && GetXMLAttribute(limit, "TimeLimit", steps)) {
      long value = 0;
      if (!ParseLong(value, limit)) {
        return false;
      }
      head.TimeLimit = static_cast<std::int32_t>(value);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// model is left untouched when the name is unknown.
bool DecideTestModel(QuizaTestModelType& model, const std::string& TestModel) {
  if (TestModel.empty() || TestModel == "Calc") {
    model = QuizaTestModelType::Calc;
    return true;
  }
  if (TestModel == "Exam") {
    model = QuizaTestModelType::Exam;
    return true;
  }
  return false;
}

// Only rules is cleared. Because of the && chain, rules stays empty whenever scales, head, model
// or Fits fails, and Fits sees head and model only after both have been read.
bool ReadTestForAct(
    const platform::XmlDocument& testDoc, QuizaTestViewRatingArrayClass& scales,
    QuizaTestActHeadType& head, QuizaTestModelType& model, QuizaTestRuleStepArrayClass& rules,
    const std::function<bool(const QuizaTestActHeadType&, QuizaTestModelType)>& Fits) {
  rules.clear();
  return ReadTestViewRatings(scales, testDoc) && ReadTestActHead(head, testDoc) &&
         DecideTestModel(model, head.TestModel) && Fits(head, model) &&
         ReadTestRuleSteps(rules, testDoc);
}

bool BuildStoredActView(platform::XmlDocument& outDoc, const platform::XmlDocument& testDoc,
                        const std::string& PersonId, const std::string& TestId,
                        std::int32_t ActId) {
  try {
    platform::db::DateTime dateTime;
    std::string contentVer;
    std::int32_t duration = 0;
    QuizaTestCalcRatingResultArrayClass ratings;
    QuizaTestPassStepExtArrayClass steps;
    if (!LoadTestActFull(PersonId, TestId, ActId, dateTime, contentVer, duration, ratings, steps)) {
      return false;
    }
    QuizaTestViewRatingArrayClass scales;
    QuizaTestActHeadType head;
    QuizaTestModelType model;
    QuizaTestRuleStepArrayClass rules;
    // An Exam act whose answers touched no scale has no scale value and is shown all the same;
    // a Calc act always has its posted values.
    auto fits = [&](const QuizaTestActHeadType& read, QuizaTestModelType readModel) {
      // The caller's TestId must equal the test document's, and the act's stored version must
      // equal the document's version.
      return TestId == read.TestId && contentVer == read.TestContentVer &&
             (readModel == QuizaTestModelType::Calc ? (steps.empty() && !ratings.empty())
                                                    : !steps.empty());
    };
    if (!ReadTestForAct(testDoc, scales, head, model, rules, fits)) {
      return false;
    }
    const int stepCount = static_cast<int>(steps.size());
    const int stepCountDone = CountDoneSteps(steps);
    // outDoc is only assigned after every step has succeeded, so a raise or false return leaves it
    // as it was.
    platform::XmlDocument scratch = platform::XmlDocument::Create();
    BuildTestActViewXml(scratch, TestId, head.TestDesc, head.TimeLimit, ActId, dateTime, duration,
                        contentVer, stepCount, stepCountDone, ratings, steps, scales, rules);
    // The test's root becomes the last child of the act root, after the ratings and steps
    // sections. BuildTestActViewXml's result needs no check because it either returns true or
    // raises.
    AppendTestToActView(scratch.DocumentElement(), testDoc.DocumentElement());
    outDoc = std::move(scratch);
    return true;
  } catch (...) {
    return false;
  }
}
