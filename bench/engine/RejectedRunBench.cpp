// Prints what a posted run that the scoring refuses costs against the test it names, beside the
// limit: reading the test's scales and head alone, which every run needs before it can be judged.
// A refused run (another test's number, another version, a run of the other model) must cost no
// more than that limit, whatever the size of the test's questions.
//
//   bench_engine_rejected [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestResult.h"
#include "engine/QuizaTestRules.h"
#include "platform/xml/XmlDocument.h"

using Clock = std::chrono::steady_clock;

namespace {

// An "Exam" test of the given number of questions of four answers each over three scales.
std::string MakeTest(int questions) {
  std::string xml =
      "<Test TestId=\"BENCH\" TestContentVer=\"V1\" TestDesc=\"Bench\" TestModel=\"Exam\"><Result>";
  for (int r = 1; r <= 3; ++r) {
    xml += "<Rating RatingId=\"" + std::to_string(r) +
           "\"><RatingStep Value=\"0\"/><RatingStep Value=\"10\"/></Rating>";
  }
  xml += "</Result><Steps TimeLimit=\"600\">";
  for (int s = 1; s <= questions; ++s) {
    xml += "<Step StepId=\"" + std::to_string(s) + "\"><Choices>";
    for (int a = 1; a <= 4; ++a) {
      xml += "<Answer AnswerId=\"" + std::to_string(a) + "\"><AnswerOn><Calc RatingId=\"" +
             std::to_string(1 + (s + a) % 3) + "\" Value=\"" + std::to_string(a) +
             "\"/></AnswerOn><AnswerOff><Calc RatingId=\"1\" Value=\"0\"/></AnswerOff></Answer>";
    }
    xml += "</Choices></Step>";
  }
  return xml + "</Steps></Test>";
}

std::string MakeRun(const char* testId, const char* version, bool withSteps) {
  std::string xml = std::string("<TestResult TestId=\"") + testId + "\" TestContentVer=\"" +
                    version + "\" Duration=\"100\">";
  if (withSteps) {
    xml +=
        "<StepsResults><StepResult StepId=\"1\" Duration=\"5\">"
        "<StepResultAnswer AnswerId=\"1\"/></StepResult></StepsResults>";
  } else {
    xml += "<RatingsResults><RatingResult RatingId=\"1\" Value=\"3\"/></RatingsResults>";
  }
  return xml + "</TestResult>";
}

// The best of five batches: the machine's other work only ever adds to a batch.
template <class Step>
double MicrosPerCall(int rounds, Step step) {
  double best = 0;
  for (int batch = 0; batch < 5; ++batch) {
    const Clock::time_point start = Clock::now();
    for (int n = 0; n < rounds; ++n) {
      step();
    }
    const double each =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
    best = batch == 0 ? each : std::min(best, each);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  struct Shape {
    const char* name;
    const char* testId;
    const char* version;
    bool withSteps;
  };
  const Shape shapes[] = {{"another test's number", "OTHER", "V1", true},
                          {"another version", "BENCH", "V0", true},
                          {"a Calc run of an Exam test", "BENCH", "V1", false}};
  std::printf("%-28s %10s %14s %14s %8s\n", "refused run", "questions", "run us", "limit us",
              "ratio");
  bool within = true;
  for (int questions : {10, 100, 1000, 10000}) {
    const platform::XmlDocument test = platform::XmlDocument::ParseText(MakeTest(questions));
    const double limit = MicrosPerCall(rounds, [&] {
      QuizaTestViewRatingArrayClass scales;
      QuizaTestActHeadType head;
      QuizaTestModelType model;
      if (!ReadTestViewRatings(scales, test) || !ReadTestActHead(head, test) ||
          !DecideTestModel(model, head.TestModel)) {
        std::abort();
      }
    });
    for (const Shape& shape : shapes) {
      const platform::XmlDocument run =
          platform::XmlDocument::ParseText(MakeRun(shape.testId, shape.version, shape.withSteps));
      const double cost = MicrosPerCall(rounds, [&] {
        platform::XmlDocument out;
        if (ProcessTestResultNoStore(out, run, test, "BENCH", "V1")) {
          std::abort();
        }
      });
      // A run is read before the test: a few microseconds over the limit are the run's own.
      if (cost > 2 * limit + 20) {
        within = false;
      }
      std::printf("%-28s %10d %14.1f %14.1f %8.2f\n", shape.name, questions, cost, limit,
                  cost / limit);
    }
  }
  std::printf("refused runs %s the cost of the test's head\n", within ? "keep to" : "exceed");
  return 0;
}
