/*
 * Checks a posted run against its test before the run is scored. CheckExamRun indexes the rule
 * steps by StepId and reads each question's SelectLimit from the test document itself. It then
 * walks the posted steps and hands each one to CheckAnswers. CheckCalcRun only looks for a scale
 * that is posted twice. Each check stops at the first fault and returns it as text, quoting posted
 * ids through Quoted so that a long or malformed id stays short in the message. Test questions
 * that the run does not mention are not a fault.
 */
#include "engine/QuizaTestRunCheck.h"

#include <map>
#include <optional>
#include <set>

#include "core/QuizaXMLFunctions.h"
#include "platform/text/TextConvert.h"

namespace {

// Ids come from the post: a fault names at most this many characters of one.
constexpr std::size_t kShownIdLength = 40;

std::string Quoted(const std::string& id) {
  // The id is made valid UTF-8 before it is cut to 40 characters, so the cut never splits a
  // character. The ellipsis is added whenever the shown text has fewer bytes than the posted id.
  std::string shown = platform::Utf8Left(platform::MakeValidUtf8(id), kShownIdLength);
  if (shown.size() < id.size()) {
    shown += "...";
  }
  return "«" + shown + "»";
}

std::string Question(const std::string& stepId) {
  return "вопрос " + Quoted(stepId);
}

// Scans from node itself through its following siblings and gives a null node when none of them is
// an element with this name.
platform::XmlNode NextElement(platform::XmlNode node, const char* name) {
  for (; !node.IsNull(); node = node.NextSibling()) {
    if (node.IsElement() && node.Name() == name) {
      return node;
    }
  }
  return {};
}

// "SelectLimit" of every question of the test, by StepId.
std::map<std::string, std::optional<std::string>> ReadSelectLimits(
    const platform::XmlDocument& testDoc) {
  std::map<std::string, std::optional<std::string>> limits;
  const platform::XmlNode root = testDoc.DocumentElement();
  if (root.IsNull()) {
    return limits;
  }
  for (platform::XmlNode steps = NextElement(root.FirstChild(), "Steps"); !steps.IsNull();
       steps = NextElement(steps.NextSibling(), "Steps")) {
    for (platform::XmlNode step = NextElement(steps.FirstChild(), "Step"); !step.IsNull();
         step = NextElement(step.NextSibling(), "Step")) {
      const std::optional<std::string> stepId = step.Attribute("StepId");
      const platform::XmlNode choices = NextElement(step.FirstChild(), "Choices");
      // The first Step with a given StepId wins. A Step without a StepId is skipped, and one
      // without Choices records an absent limit.
      if (stepId && !limits.count(*stepId)) {
        limits[*stepId] = choices.IsNull() ? std::nullopt : choices.Attribute("SelectLimit");
      }
    }
  }
  return limits;
}

std::string CheckAnswers(const QuizaTestRuleStepClass& rule, const QuizaTestPassStepExtClass& step,
                         const std::optional<std::string>& selectLimit) {
  std::set<std::string> known;
  for (const QuizaTestRuleStepAnswerClass& answer : rule.Answers) {
    known.insert(answer.AnswerId);
  }
  // Empty ids stand for nothing chosen, so they are not counted here and are skipped below.
  std::size_t chosen = 0;
  for (const std::string& id : step.AnswerIds) {
    chosen += id.empty() ? 0 : 1;
  }
  // Counted first: a post with thousands of made-up ids is refused without looking at each.
  if (chosen > rule.Answers.size()) {
    return Question(step.StepId) + ": передано ответов " + std::to_string(chosen) +
           ", а в вопросе их " + std::to_string(rule.Answers.size());
  }
  std::set<std::string> seen;
  for (const std::string& id : step.AnswerIds) {
    if (id.empty()) {
      continue;
    }
    if (known.count(id) == 0) {
      return Question(step.StepId) + ": ответа " + Quoted(id) + " в вопросе нет";
    }
    if (!seen.insert(id).second) {
      return Question(step.StepId) + ": ответ " + Quoted(id) + " передан дважды";
    }
  }
  // Example: SelectLimit "2" gives 2, so three chosen answers fail. A negative limit gives -1, and
  // then only the question's own answer count, checked above, bounds the choice.
  const long allowed = QuizaSelectLimitChoices(selectLimit);
  if (allowed >= 0 && chosen > static_cast<std::size_t>(allowed)) {
    return Question(step.StepId) + ": выбрано ответов " + std::to_string(chosen) +
           ", а допускается не более " + std::to_string(allowed);
  }
  return {};
}

}  // namespace

// Traces: absent or unparsable text gives 1, "0" gives 1, "-3" gives -1, and "4" gives 4.
long QuizaSelectLimitChoices(const std::optional<std::string>& selectLimit) {
  long limit = 0;
  if (!selectLimit || !ParseLong(limit, *selectLimit)) {
    return 1;
  }
  if (limit < 0) {
    return -1;
  }
  return limit < 1 ? 1 : limit;
}

std::string CheckExamRun(const platform::XmlDocument& testDoc,
                         const QuizaTestRuleStepArrayClass& rules,
                         const QuizaTestPassStepExtArrayClass& steps) {
  // The map holds pointers into rules and lives only for this call. emplace keeps the first rule
  // when the test repeats a StepId.
  std::map<std::string, const QuizaTestRuleStepClass*> questions;
  for (const QuizaTestRuleStepClass& rule : rules) {
    questions.emplace(rule.StepId, &rule);
  }
  const auto limits = ReadSelectLimits(testDoc);
  std::set<std::string> answered;
  for (const QuizaTestPassStepExtClass& step : steps) {
    const auto found = questions.find(step.StepId);
    if (found == questions.end()) {
      return Question(step.StepId) + " в тесте не найден";
    }
    // Tested after the unknown-question check, so a repeated unknown StepId is reported as not
    // found.
    if (!answered.insert(step.StepId).second) {
      return Question(step.StepId) + " передан дважды";
    }
    const auto limit = limits.find(step.StepId);
    // A question with no entry in the limits map is treated as having an absent SelectLimit, which
    // allows one answer.
    std::string fault =
        CheckAnswers(*found->second, step, limit == limits.end() ? std::nullopt : limit->second);
    if (!fault.empty()) {
      return fault;
    }
  }
  return {};
}

std::string CheckCalcRun(const QuizaTestCalcRatingResultArrayClass& posted) {
  std::set<std::string> seen;
  for (const QuizaTestCalcRatingResultClass& value : posted) {
    // Only repeats are checked here; the posted values themselves are not examined.
    if (!seen.insert(value.RatingId).second) {
      return "значение шкалы " + Quoted(value.RatingId) + " передано дважды";
    }
  }
  return {};
}
