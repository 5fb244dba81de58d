// The bodies that the browser check posted from the test pages (tests/web/e2e), scored the way
// the back office scores a run (ScoreWebRun: the form fields parsed, the "TestResult" text
// parsed, ProcessTestResultNoStore run against the sample test). Each run must be accepted and
// come to the scale values its scenario expects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "WebRunScoring.h"
#include "WebTestSupport.h"

namespace {

const std::string WorkDir = QUIZA_WORKDIR;
const std::string Artifacts = QUIZA_WEB_ARTIFACTS_DIR;

struct ExpectedRun {
  std::string Name;
  std::string TestFile;
  std::string StepCount, StepCountDone;  // answered questions, and those not skipped
  std::vector<std::pair<std::string, std::string>> Ratings;
};

std::vector<ExpectedRun> ExpectedRuns() {
  std::vector<ExpectedRun> runs;
  if (!std::filesystem::is_directory(Artifacts))
    return runs;
  for (const auto& entry : std::filesystem::directory_iterator(Artifacts)) {
    if (entry.path().extension() != ".expected")
      continue;
    ExpectedRun run;
    run.Name = entry.path().stem().string();
    std::istringstream lines(ReadWebTestFile(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("test ", 0) == 0) {
        run.TestFile = line.substr(5);
      } else if (line.rfind("steps ", 0) == 0) {
        std::istringstream words(line.substr(6));
        words >> run.StepCount >> run.StepCountDone;
      } else if (line.rfind("rating ", 0) == 0) {
        std::istringstream words(line.substr(7));
        std::string id, value;
        words >> id >> value;
        run.Ratings.emplace_back(id, value);
      }
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace

TEST(WebBrowserRunScoring, EveryPostedRunIsAcceptedWithItsExpectedScaleValues) {
  const std::vector<ExpectedRun> runs = ExpectedRuns();
  ASSERT_GE(runs.size(), 4u) << "the browser check left no posted runs in " << Artifacts;
  for (const ExpectedRun& run : runs) {
    SCOPED_TRACE(run.Name);
    platform::XmlDocument actDoc;
    std::string why;
    ASSERT_TRUE(ScoreWebRun(ReadWebTestFile(Artifacts + "/" + run.Name + ".body"),
                            WorkDir + "/" + run.TestFile, actDoc, why))
        << why;

    const platform::XmlNode act = actDoc.DocumentElement();
    EXPECT_EQ(act.Attribute("ActStepCount").value_or(""), run.StepCount);
    EXPECT_EQ(act.Attribute("ActStepCountDone").value_or(""), run.StepCountDone);

    std::vector<std::pair<std::string, std::string>> scored;
    for (const platform::XmlNode& r : act.SelectNodes("TestActViewRatings/TestActViewRating"))
      scored.emplace_back(r.Attribute("RatingId").value_or(""), r.Attribute("Value").value_or(""));
    EXPECT_EQ(scored, run.Ratings);

    // The result page of the run, as the back office shows it.
    const std::string page = TransformWebTestDocument(actDoc, WorkDir + "/qzact2html.xsl");
    EXPECT_THAT(page, ::testing::HasSubstr("qz-rating"));
  }
}
