/*
 * Reads the engine's value classes from XML through shared helpers. ChildElements walks a
 * slash-separated path of element names, ReadList turns each selected element into an item through
 * that item's own ReadFromXML, and Guarded wraps each reader so that a false result or a thrown
 * error both end in the target's Clear and false. Each class reader clears itself, reads its
 * attributes and nested lists, and relies on the outer Guarded to drop what a failing nested read
 * had already appended. The three document-level readers start at the root element, and the two
 * for the test document first require its TestId and TestContentVer attributes.
 */
#include "engine/QuizaTestRules.h"

#include <exception>
#include <string_view>
#include <utility>

#include "core/QuizaXMLFunctions.h"

namespace {

// A required integer attribute: present and readable by ParseLong (32-bit range).
bool ReadIntAttribute(std::int32_t& value, const char* name, const platform::XmlNode& element) {
  std::string text;
  if (!GetXMLAttribute(text, name, element)) {
    return false;
  }
  long parsed = 0;
  if (!ParseLong(parsed, text)) {
    return false;
  }
  // Assigned only after the lookup and the parse both succeed, so a failed read leaves value
  // untouched.
  value = static_cast<std::int32_t>(parsed);
  return true;
}

// The child elements of context along a path of element names ("StepsResults/StepResult"), in
// document order: what the same XPath selects, without compiling an expression for every element
// of every run.
std::vector<platform::XmlNode> ChildElements(const platform::XmlNode& context,
                                             std::string_view path) {
  // Starts from the context itself, so an empty path gives just the context. Each name then
  // replaces the level with the matching children of every node in it. For
  // "StepsResults/StepResult", the first pass keeps the root's StepsResults elements and the
  // second keeps the StepResult children of each, grouped by parent in the parents' order.
  std::vector<platform::XmlNode> level{context};
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    // The last name has no slash after it, so the rest becomes empty and the loop ends after this
    // pass.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    std::vector<platform::XmlNode> next;
    for (const platform::XmlNode& parent : level) {
      for (platform::XmlNode child = parent.FirstChild(); !child.IsNull();
           child = child.NextSibling()) {
        if (child.IsElement() && child.Name() == name) {
          next.push_back(child);
        }
      }
    }
    level = std::move(next);
  }
  return level;
}

// Reads every element the relative path selects into list, in document order; an element is
// appended only when read completely, and the first failure stops.
template <typename Item>
bool ReadList(std::vector<Item>& list, const char* path, const platform::XmlNode& context) {
  // The list is appended to, not cleared. Items read before a failure stay in it until the
  // caller's Guarded clears the whole target.
  for (const platform::XmlNode& node : ChildElements(context, path)) {
    Item item;
    if (!item.ReadFromXML(node)) {
      return false;
    }
    list.push_back(std::move(item));
  }
  return true;
}

// Has no Guarded of its own: a thrown error reaches the Answer reader's Guarded, which clears the
// answer. Each entry is appended only when both RatingId and an integer Value were read.
bool ReadCalcList(QuizaTestRuleStepAnswerRatingArrayClass& list, const char* path,
                  const platform::XmlNode& answer) {
  for (const platform::XmlNode& node : ChildElements(answer, path)) {
    QuizaTestRuleStepAnswerRatingClass entry;
    if (!GetXMLAttribute(entry.RatingId, "RatingId", node) ||
        !ReadIntAttribute(entry.Value, "Value", node)) {
      return false;
    }
    list.push_back(std::move(entry));
  }
  return true;
}

// The root of a test document with its two required identifiers (values not kept).
bool TestRoot(platform::XmlNode& root, const platform::XmlDocument& testDoc) {
  if (testDoc.IsNull()) {
    return false;
  }
  root = testDoc.DocumentElement();
  if (root.IsNull()) {
    return false;
  }
  // The attributes are read only to prove they are present; text is overwritten and then
  // discarded.
  std::string text;
  return GetXMLAttribute(text, "TestId", root) && GetXMLAttribute(text, "TestContentVer", root);
}

// Runs a reader body; any failure (a false result or an error raised by the XML layer) clears
// the target through clear() and gives false.
template <typename Body, typename ClearFn>
bool Guarded(Body body, ClearFn clear) {
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    clear();
  }
  return ok;
}

}  // namespace

void QuizaTestRuleStepAnswerClass::Clear() {
  AnswerId.clear();
  AnswerOn.clear();
  AnswerOff.clear();
}

bool QuizaTestRuleStepAnswerClass::ReadFromXML(const platform::XmlNode& node) {
  // Clearing before Guarded means a read never appends to values left over from an earlier read of
  // the same object.
  Clear();
  return Guarded(
      [&] {
        // Both lists are optional, so an Answer with neither element reads with empty lists. A
        // single Calc entry lacking RatingId or an integer Value fails the whole answer.
        return GetXMLAttribute(AnswerId, "AnswerId", node) &&
               ReadCalcList(AnswerOn, "AnswerOn/Calc", node) &&
               ReadCalcList(AnswerOff, "AnswerOff/Calc", node);
      },
      [this] { Clear(); });
}

void QuizaTestRuleStepClass::Clear() {
  StepId.clear();
  Answers.clear();
}

bool QuizaTestRuleStepClass::ReadFromXML(const platform::XmlNode& node) {
  Clear();
  return Guarded(
      [&] {
        // A Step with no Choices/Answer elements reads successfully with no answers.
        return GetXMLAttribute(StepId, "StepId", node) && ReadList(Answers, "Choices/Answer", node);
      },
      [this] { Clear(); });
}

void QuizaTestPassStepExtClass::Clear() {
  StepId.clear();
  AnswerIds.clear();
  Duration = 0;
}

bool QuizaTestPassStepExtClass::ReadFromXML(const platform::XmlNode& node) {
  Clear();
  return Guarded(
      [&] {
        if (!GetXMLAttribute(StepId, "StepId", node) ||
            !ReadIntAttribute(Duration, "Duration", node)) {
          return false;
        }
        // Answer ids keep their posted order and any repeats; CheckExamRun judges repeats and
        // unknown ids.
        for (const platform::XmlNode& answer : ChildElements(node, "StepResultAnswer")) {
          std::string answerId;
          if (!GetXMLAttribute(answerId, "AnswerId", answer)) {
            return false;
          }
          AnswerIds.push_back(std::move(answerId));
        }
        return true;
      },
      [this] { Clear(); });
}

void QuizaTestCalcRatingResultClass::Clear() {
  RatingId.clear();
  Value = 0;
}

bool QuizaTestCalcRatingResultClass::ReadFromXML(const platform::XmlNode& node) {
  Clear();
  return Guarded(
      [&] {
        return GetXMLAttribute(RatingId, "RatingId", node) &&
               ReadIntAttribute(Value, "Value", node);
      },
      [this] { Clear(); });
}

void QuizaTestViewRatingStepClass::Clear() {
  Value = 0;
  RatingStepText.clear();
  IsHTML = false;
}

bool QuizaTestViewRatingStepClass::ReadFromXML(const platform::XmlNode& node) {
  Clear();
  return Guarded(
      [&] {
        // RatingStepText is optional: without it the step keeps an empty text and IsHTML stays
        // false, but Value is still required.
        const platform::XmlNode text = node.FirstChildElement("RatingStepText");
        if (!text.IsNull()) {
          std::string format;
          GetXMLAttribute(format, "TextFormat", text);  // absent counts as empty
          // The comparison is case-sensitive, so only the exact text "HTML" sets IsHTML.
          IsHTML = format == "HTML";
          if (!GetXMLNodeText(RatingStepText, text)) {
            return false;
          }
        }
        return ReadIntAttribute(Value, "Value", node);
      },
      [this] { Clear(); });
}

void QuizaTestViewRatingClass::Clear() {
  RatingId.clear();
  RatingDesc.clear();
  Steps.clear();
}

bool QuizaTestViewRatingClass::ReadFromXML(const platform::XmlNode& node) {
  Clear();
  return Guarded(
      [&] {
        if (!GetXMLAttribute(RatingId, "RatingId", node)) {
          return false;
        }
        GetXMLAttribute(RatingDesc, "RatingDesc", node);  // optional, empty when absent
        if (!ReadList(Steps, "RatingStep", node)) {
          return false;
        }
        // Sorted after reading so that FindStepIndex can rely on ascending thresholds whatever
        // order the document gives.
        SortSteps();
        return true;
      },
      [this] { Clear(); });
}

bool ReadTestResult(QuizaTestCalcRatingResultArrayClass& ratings,
                    QuizaTestPassStepExtArrayClass& steps, std::int32_t& Duration,
                    std::string& TestId, std::string& TestContentVer,
                    const platform::XmlDocument& resultDoc) {
  // The same lambda serves the initial reset and the failure path, so all five outputs are empty
  // after any failure, even one in the last list.
  auto clear = [&] {
    ratings.clear();
    steps.clear();
    Duration = 0;
    TestId.clear();
    TestContentVer.clear();
  };
  clear();
  return Guarded(
      [&] {
        if (resultDoc.IsNull()) {
          return false;
        }
        const platform::XmlNode root = resultDoc.DocumentElement();
        if (root.IsNull()) {
          return false;
        }
        // Steps are read before ratings. A missing or non-integer root attribute stops the read
        // before either list is touched.
        return GetXMLAttribute(TestId, "TestId", root) &&
               GetXMLAttribute(TestContentVer, "TestContentVer", root) &&
               ReadIntAttribute(Duration, "Duration", root) &&
               ReadList(steps, "StepsResults/StepResult", root) &&
               ReadList(ratings, "RatingsResults/RatingResult", root);
      },
      clear);
}

bool ReadTestRuleSteps(QuizaTestRuleStepArrayClass& rules, const platform::XmlDocument& testDoc) {
  rules.clear();
  return Guarded(
      [&] {
        platform::XmlNode root;
        // Without both identifying root attributes this gives false, even when the steps
        // themselves are well formed.
        return TestRoot(root, testDoc) && ReadList(rules, "Steps/Step", root);
      },
      [&] { rules.clear(); });
}

bool ReadTestViewRatings(QuizaTestViewRatingArrayClass& ratings,
                         const platform::XmlDocument& testDoc) {
  ratings.clear();
  return Guarded(
      [&] {
        platform::XmlNode root;
        return TestRoot(root, testDoc) && ReadList(ratings, "Result/Rating", root);
      },
      [&] { ratings.clear(); });
}
