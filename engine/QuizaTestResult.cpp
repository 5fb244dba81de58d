/*
 * Turns a posted run into the result page and, when asked, stores it as an act. The run is read
 * with ReadTestResult, and ReadTestForAct checks it against the test through the fits callback.
 * CheckCalcRun or CheckExamRun then judges it, and any fault is returned in Fault. A Calc run
 * keeps its posted values; an Exam run is scored with CalcRatings over rules that have their
 * unknown scales removed. The page is built by a lambda that StoreTestAct runs as its
 * beforeCommit, so the page carries the stored act number and a build that fails rolls the act
 * back. outDoc changes only on success, and any exception becomes false.
 */
#include "engine/QuizaTestResult.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestCalc.h"
#include "engine/QuizaTestRules.h"
#include "engine/QuizaTestRunCheck.h"
#include "platform/db/DbValue.h"

namespace {

// The rules without the Calc entries that name a scale the test does not have: such a value
// could never be shown, and keeping it would make every store of the test fail.
QuizaTestRuleStepArrayClass KnownScalesOnly(QuizaTestRuleStepArrayClass rules,
                                            const QuizaTestViewRatingArrayClass& scales) {
  // The rules arrive as a copy: the caller's rules, which are later used to build the page, keep
  // every entry.
  std::set<std::string> known;
  for (const QuizaTestViewRatingClass& scale : scales) {
    known.insert(scale.RatingId);
  }
  auto unknown = [&](const QuizaTestRuleStepAnswerRatingClass& entry) {
    return known.count(entry.RatingId) == 0;
  };
  for (QuizaTestRuleStepClass& rule : rules) {
    for (QuizaTestRuleStepAnswerClass& answer : rule.Answers) {
      std::erase_if(answer.AnswerOn, unknown);
      std::erase_if(answer.AnswerOff, unknown);
    }
  }
  return rules;
}

}  // namespace

// Shorthand for callers that neither read the fault nor detect repeats.
bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store) {
  std::string fault;
  return ProcessTestResult(outDoc, resultDoc, testDoc, std::move(PersonId), std::move(TestId),
                           std::move(TestContentVer), store, fault);
}

bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store,
                       std::string& Fault) {
  return ProcessTestResult(outDoc, resultDoc, testDoc, std::move(PersonId), std::move(TestId),
                           std::move(TestContentVer), store, Fault, nullptr);
}

bool ProcessTestResult(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                       const platform::XmlDocument& testDoc, std::string PersonId,
                       std::string TestId, std::string TestContentVer, bool store,
                       std::string& Fault, QuizaActRepeatType* Repeat) {
  // Cleared first, so a false return with an empty Fault means a failure other than a judged
  // fault.
  Fault.clear();
  try {
    QuizaTestCalcRatingResultArrayClass posted;
    QuizaTestPassStepExtArrayClass steps;
    std::int32_t duration = 0;
    std::string runTestId;
    std::string runContentVer;
    if (!ReadTestResult(posted, steps, duration, runTestId, runContentVer, resultDoc)) {
      return false;
    }
    QuizaTestViewRatingArrayClass scales;
    QuizaTestActHeadType head;
    QuizaTestModelType model;
    QuizaTestRuleStepArrayClass rules;
    // The run must name this test and version and be of its model; judged before the rule steps
    // are read, so that a run that does not fit costs no more than the test's head.
    auto fits = [&](const QuizaTestActHeadType& read, QuizaTestModelType readModel) {
      // The run must match both the requested TestId and version and the test document's. A Calc
      // run needs posted values and no steps; an Exam run needs steps and no posted values.
      return runTestId == TestId && runTestId == read.TestId && runContentVer == TestContentVer &&
             runContentVer == read.TestContentVer &&
             (readModel == QuizaTestModelType::Calc ? (steps.empty() && !posted.empty())
                                                    : (!steps.empty() && posted.empty()));
    };
    if (!ReadTestForAct(testDoc, scales, head, model, rules, fits)) {
      return false;
    }

    // Judged before anything is scored or stored.
    Fault = model == QuizaTestModelType::Calc ? CheckCalcRun(posted)
                                              : CheckExamRun(testDoc, rules, steps);
    if (!Fault.empty()) {
      return false;
    }

    QuizaTestCalcRatingResultArrayClass result;
    if (model == QuizaTestModelType::Calc) {
      // Calc values are taken as posted, without any recomputation.
      result = posted;
    } else if (!CalcRatings(result, KnownScalesOnly(rules, scales), steps)) {
      return false;
    }

    // 1 is the number shown on a page that is not stored; a store overwrites it.
    std::int32_t actId = 1;
    // Read once, so the stored act and its page carry the same time.
    platform::db::DateTime dateTime = platform::db::DateTime::Now();
    const int stepCount = static_cast<int>(steps.size());
    const int stepCountDone = CountDoneSteps(steps);
    platform::XmlDocument scratch;
    // Each call starts a new scratch document, so a store that is retried with the next act number
    // builds the page afresh.
    auto build = [&](std::int32_t number) {
      scratch = platform::XmlDocument::Create();
      return BuildTestActViewXml(scratch, runTestId, head.TestDesc, head.TimeLimit, number,
                                 dateTime, duration, runContentVer, stepCount, stepCountDone,
                                 result, steps, scales, rules);
    };
    if (store) {
      // build serves as beforeCommit, so the page is built with each attempt's act number before
      // that attempt commits.
      if (!StoreTestAct(actId, dateTime, PersonId, runTestId, runContentVer, duration, result,
                        steps, build, Repeat)) {
        return false;
      }
      // On a repeat, scratch is rebuilt with the earlier act's number and time, which replaces
      // whatever it held.
      if (Repeat != nullptr && Repeat->Repeated) {
        // The act stored before: its page again, with its number and time.
        dateTime = Repeat->DateTime;
        if (!build(actId)) {
          return false;
        }
      }
    } else if (!build(actId)) {
      return false;
    }
    outDoc = std::move(scratch);
    return true;
  } catch (...) {
    return false;
  }
}

// No employee is given because nothing is stored.
bool ProcessTestResultNoStore(platform::XmlDocument& outDoc, const platform::XmlDocument& resultDoc,
                              const platform::XmlDocument& testDoc, std::string TestId,
                              std::string TestContentVer) {
  return ProcessTestResult(outDoc, resultDoc, testDoc, std::string(), std::move(TestId),
                           std::move(TestContentVer), false);
}
