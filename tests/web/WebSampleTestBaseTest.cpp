// The sample test base of the ready working folder: every sample loads, passes validation and is
// listed by the test library scan as the current version of its test.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "QuizaEditLib/QuizaTestCheck.h"
#include "WebTestSupport.h"
#include "core/QuizaTestLibrary.h"

namespace {

// Both tests read the tree under this folder inside the working folder given by QUIZA_WORKDIR.
const std::string TestBase = std::string(QUIZA_WORKDIR) + "/TestBase";

// Collects each regular .xml file under TestBase at any depth; the set keeps the paths sorted and
// unique, and its size is the count the scan test expects as active entries.
std::set<std::string> SampleFiles() {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TestBase))
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.insert(entry.path().string());
  return files;
}

}  // namespace

TEST(WebSampleTestBase, EverySampleLoadsAndPassesValidation) {
  const std::set<std::string> files = SampleFiles();
  // At least two samples are needed, because the checks after the loop expect both a Calc and an
  // Exam model.
  ASSERT_GE(files.size(), 2u);
  std::set<std::string> models;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::unique_ptr<QuizaXMLTestClass> test;
    // A load failure prints the exception's code and message; FAIL returns from the test, so the
    // null check below only catches a load that returns nothing.
    try {
      test = LoadTestFile(file);
    } catch (const QuizaDataHelperException& e) {
      FAIL() << "Code: " << int(e.Code) << "\n Message: " << e.what();
    }
    ASSERT_NE(test, nullptr);
    // CheckTest fills the code and up to three positions when it fails; they are printed only when
    // it returns false.
    uint8_t code = 0;
    int32_t pos1 = 0, pos2 = 0, pos3 = 0;
    EXPECT_TRUE(CheckTest(*test, code, pos1, pos2, pos3))
        << CheckErrorText(static_cast<int8_t>(code)) << " at " << pos1 << "," << pos2 << ","
        << pos3;
    // The file is named after its identifiers.
    EXPECT_EQ(std::filesystem::path(file).filename().string(),
              "Test_" + test->TestId + "_" + test->TestContentVer + ".xml");
    // Models are gathered over all samples, so the checks after the loop need only one sample of
    // each kind.
    models.insert(test->TestModel);
    // The system sends its texts in windows-1251.
    std::string bad;
    EXPECT_TRUE(FitsWindows1251(ReadWebTestFile(file), &bad)) << "not in windows-1251: " << bad;
  }
  EXPECT_TRUE(models.count("Calc"));
  EXPECT_TRUE(models.count("Exam"));
}

// Each sample must come back as an active entry, with none archived or being edited, and their
// count must equal the number of .xml files found.
TEST(WebSampleTestBase, ScanListsEverySampleAsTheCurrentVersionOfItsCategory) {
  QuizaListClass active, archived, editing;
  ScanTestBase(TestBase, active, archived, editing);
  EXPECT_TRUE(archived.empty());
  EXPECT_TRUE(editing.empty());
  ASSERT_EQ(active.size(), SampleFiles().size());

  // Indexing by TestId finds the known samples, and the size check after it catches two files that
  // share one id.
  std::map<std::string, const QuizaListEntryClass*> byId;
  for (const QuizaListEntryClass& entry : active)
    byId[entry.TestHeader.TestId] = &entry;
  ASSERT_EQ(byId.size(), active.size()) << "two samples share a TestId";

  // For an absent id, byId[] inserts a null entry, which the ASSERT_NE then reports.
  const QuizaListEntryClass* calc = byId["6578F2A13C9D4E7B"];
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->FileFolder, "Психология");
  EXPECT_EQ(calc->TestHeader.StepCount, 6);
  ASSERT_EQ(calc->TestHeader.Ratings.size(), 2u);
  EXPECT_EQ(calc->TestHeader.Ratings[0].RatingDesc, "Стрессоустойчивость");
  EXPECT_EQ(calc->TestHeader.Ratings[0].RatingMaxValue, 12);

  const QuizaListEntryClass* exam = byId["6578F3B27A10C5D2"];
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(exam->FileFolder, "Охрана труда");
  EXPECT_EQ(exam->TestHeader.StepCount, 5);
  EXPECT_EQ(exam->TestHeader.Ratings.size(), 2u);

  const QuizaListEntryClass* timed = byId["6578F4C05B21D6E3"];
  ASSERT_NE(timed, nullptr);
  EXPECT_EQ(timed->TestHeader.StepCount, 3);
}
