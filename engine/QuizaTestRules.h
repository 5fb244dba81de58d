#pragma once

// The engine's own value classes, read straight from XML documents: the scoring rules of a test
// (which scale each answer changes, and by how much, when it is chosen or not), the rating scales
// as the result page shows them, and a submitted run ("TestResult": answered steps and posted
// scale values).
//
// Every reader clears its target first and clears it again when it fails, so a failed read never
// leaves a half-filled value. Numbers are 32-bit signed integers read with ParseLong (range
// checked); texts are UTF-8.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

using QuizaStrListClass = std::vector<std::string>;

// One "Calc" entry of a rule: add Value to the scale RatingId.
class QuizaTestRuleStepAnswerRatingClass {
 public:
  std::string RatingId;
  std::int32_t Value = 0;
};
using QuizaTestRuleStepAnswerRatingArrayClass = std::vector<QuizaTestRuleStepAnswerRatingClass>;

// One answer of a question with the changes it makes when chosen (AnswerOn) or not (AnswerOff).
class QuizaTestRuleStepAnswerClass {
 public:
  std::string AnswerId;
  QuizaTestRuleStepAnswerRatingArrayClass AnswerOn;
  QuizaTestRuleStepAnswerRatingArrayClass AnswerOff;

  void Clear();
  // Reads one "Answer" element.
  bool ReadFromXML(const platform::XmlNode& node);
};
using QuizaTestRuleStepAnswerArrayClass = std::vector<QuizaTestRuleStepAnswerClass>;

// One question of the test as scoring sees it.
class QuizaTestRuleStepClass {
 public:
  std::string StepId;
  QuizaTestRuleStepAnswerArrayClass Answers;

  void Clear();
  // Reads one "Step" element.
  bool ReadFromXML(const platform::XmlNode& node);
};
using QuizaTestRuleStepArrayClass = std::vector<QuizaTestRuleStepClass>;

// One answered question of a run.
class QuizaTestPassStepExtClass {
 public:
  std::string StepId;
  QuizaStrListClass AnswerIds;
  std::int32_t Duration = 0;

  void Clear();
  // Reads one "StepResult" element.
  bool ReadFromXML(const platform::XmlNode& node);
};
using QuizaTestPassStepExtArrayClass = std::vector<QuizaTestPassStepExtClass>;

// One scale value of a run: posted, computed or loaded from the database.
class QuizaTestCalcRatingResultClass {
 public:
  QuizaTestCalcRatingResultClass() = default;
  explicit QuizaTestCalcRatingResultClass(std::string ratingId) : RatingId(std::move(ratingId)) {}
  QuizaTestCalcRatingResultClass(std::string ratingId, std::int32_t value)
      : RatingId(std::move(ratingId)), Value(value) {}

  std::string RatingId;
  std::int32_t Value = 0;

  void Clear();
  // Reads one "RatingResult" element.
  bool ReadFromXML(const platform::XmlNode& node);

  bool operator==(const QuizaTestCalcRatingResultClass&) const = default;
};
using QuizaTestCalcRatingResultArrayClass = std::vector<QuizaTestCalcRatingResultClass>;

// One threshold of a scale with its verdict. Ordered and compared by Value alone.
class QuizaTestViewRatingStepClass {
 public:
  std::int32_t Value = 0;
  std::string RatingStepText;
  bool IsHTML = false;

  void Clear();
  // Reads one "RatingStep" element.
  bool ReadFromXML(const platform::XmlNode& node);

  bool operator<(const QuizaTestViewRatingStepClass& other) const { return Value < other.Value; }
  bool operator>(const QuizaTestViewRatingStepClass& other) const { return Value > other.Value; }
  bool operator==(const QuizaTestViewRatingStepClass& other) const { return Value == other.Value; }
};
using QuizaTestViewRatingStepArrayClass = std::vector<QuizaTestViewRatingStepClass>;

// One rating scale as the result page shows it; Steps stay sorted by Value.
class QuizaTestViewRatingClass {
 public:
  std::string RatingId;
  std::string RatingDesc;
  QuizaTestViewRatingStepArrayClass Steps;

  void Clear();
  // Reads one "Rating" element and sorts its steps.
  bool ReadFromXML(const platform::XmlNode& node);
  // Orders Steps ascending by Value; equal values keep their order.
  void SortSteps();
  // The index of the last step whose threshold is at most value; -1 when value is below the
  // first threshold or there are no steps.
  int FindStepIndex(std::int32_t value) const;
};
using QuizaTestViewRatingArrayClass = std::vector<QuizaTestViewRatingClass>;

// The submitted run: its answered steps, posted scale values and root attributes. The root
// element may have any name.
bool ReadTestResult(QuizaTestCalcRatingResultArrayClass& ratings,
                    QuizaTestPassStepExtArrayClass& steps, std::int32_t& Duration,
                    std::string& TestId, std::string& TestContentVer,
                    const platform::XmlDocument& resultDoc);
// The scoring rules of a test document ("Steps/Step").
bool ReadTestRuleSteps(QuizaTestRuleStepArrayClass& rules, const platform::XmlDocument& testDoc);
// The rating scales of a test document ("Result/Rating").
bool ReadTestViewRatings(QuizaTestViewRatingArrayClass& ratings,
                         const platform::XmlDocument& testDoc);
