/*
 * Tests for the test library, which sorts Test_<id>_<ver>.xml files under a test folder into
 * active, archived and editing lists and answers lookups on them. Each fixture test builds a tree
 * in a fresh temporary folder, then either passes an explicit path list to ScanTestFiles or sets
 * the global test folder and calls ScanTestBase. The lists and the test folder path are global, so
 * TearDown restores the saved path and clears all three lists before the next test. Further cases
 * check header reading, trimming of the test folder path, and the database model and date texts.
 */
#include "core/QuizaTestLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lib/NovixFileNameList.h"
#include "lib/NovixFileUtils.h"

namespace {

// A test file with the given header; no Steps element when steps is negative.
std::string TestXml(
    const std::string& id, const std::string& ver, int steps = 2,
    const std::vector<std::string>& ratings = {
        R"(RatingId="R1" RatingDesc="Scale one" RatingMinValue="0" RatingMaxValue="10")"}) {
  // The header attributes sit on the root element; the Header child carries the Source and Author
  // that a read header is expected to report.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Test FormatVer=\"1.0\" TestId=\"" + id +
      "\" TestDesc=\"Test " + id + "\" TestModel=\"Calc\" TestContentVer=\"" + ver +
      "\">\n <Header Source=\"src\" Author=\"me\"/>\n";
  // Zero steps still writes an empty Steps element; only a negative count leaves it out, which the
  // J case uses to expect a StepCount of 0.
  if (steps >= 0) {
    xml += " <Steps>";
    for (int i = 0; i < steps; ++i) {
      xml += "<Step StepId=\"" + std::to_string(i + 1) + "\"/>";
    }
    xml += "</Steps>\n";
  }
  // Result is always written, so an empty ratings list gives an empty Result element rather than
  // none.
  xml += " <Result>";
  for (const std::string& rating : ratings) {
    xml += "<Rating " + rating + "/>";
  }
  xml += "</Result>\n</Test>\n";
  return xml;
}

// Root is a new mkdtemp folder per test; tests that need places outside the test folder, such as
// the link store or a missing folder, build them as siblings of Base.
class TestLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in this writable array; a null result stops SetUp before Root is
    // used.
    char pattern[] = "/tmp/quiza-testlib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    Base = Root + "/TestBase";
    std::filesystem::create_directories(Base);
    // The test folder path is process-wide state, saved here so TearDown can put it back.
    SavedBase = GetTestBasePath();
  }
  void TearDown() override {
    SetTestBasePath(SavedBase);
    // Tests scan straight into the global lists, so they are cleared to keep one test's results
    // out of the next.
    ActiveTests.clear();
    ArchivedTests.clear();
    EditingTests.clear();
    std::filesystem::remove_all(Root);
  }

  // Written in binary with parent folders created, so an empty string gives an existing empty
  // file, as the K case needs.
  void Put(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = Base + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The fixture tree of the library's cases.
  void BuildTree() {
    // Three visible versions of A in three folders.
    Put("Test_A_0001.xml", TestXml("A", "0001"));
    // A is also scattered across nested folders, so the newest must be found by version, not by
    // folder depth.
    Put("Cat/Test_A_0002.xml", TestXml("A", "0002"));
    Put("Cat/Sub/Test_A_0003.xml", TestXml("A", "0003"));
    // The same version of B in two folders.
    Put("Test_B_1.xml", TestXml("B", "1"));
    Put("Other/Test_B_1.xml", TestXml("B", "1"));
    // C: visible 2; hidden 3 (newer), 2 (equal) and 1 (older).
    Put("Test_C_2.xml", TestXml("C", "2"));
    // Hidden and newer than the visible 2, so this version is expected under editing.
    Put("Cat/.Test_C_3.xml", TestXml("C", "3"));
    // Hidden but equal to the visible version, so it is expected under archived.
    Put("Other/.Test_C_2.xml", TestXml("C", "2"));
    Put(".Test_C_1.xml", TestXml("C", "1"));
    // D: only hidden versions.
    Put(".Test_D_1.xml", TestXml("D", "1"));
    // D has no visible file at all; both hidden versions are expected under editing and none as
    // active.
    Put("Cat/.Test_D_2.xml", TestXml("D", "2"));
    // J: no Steps element, no ratings.
    Put("Test_J_1.xml", TestXml("J", "1", -1, {}));
    // Broken files and files that are not tests.
    Put("Test_E_1.xml", "<Test TestId=\"E\"");
    // Well-formed XML whose root is not Test.
    Put("Test_F_1.xml", "<Quiz FormatVer=\"1\" TestId=\"F\" TestDesc=\"F\" TestContentVer=\"1\"/>");
    // The G rating has no RatingMaxValue, and the H rating below has letters in RatingMinValue;
    // neither test may appear in any list.
    Put("Cat/Test_G_1.xml",
        TestXml("G", "1", 1, {R"(RatingId="R1" RatingDesc="x" RatingMinValue="0")"}));
    Put("Cat/Test_H_1.xml",
        TestXml("H", "1", 1, {R"(RatingId="R1" RatingMinValue="abc" RatingMaxValue="5")"}));
    Put("Test_I_1.xml", "<Test FormatVer=\"1\" TestDesc=\"no id\" TestContentVer=\"1\"/>");
    // K is an empty file.
    Put("Test_K_1.xml", "");
    // A test in a hidden folder, visible or not, and a test file under another name.
    Put(".Hidden/Test_L_1.xml", TestXml("L", "1"));
    Put(".Hidden/Deeper/Test_L_2.xml", TestXml("L", "2"));
    // A valid test whose name does not fit the Test_*_*.xml pattern.
    Put("notes.xml", TestXml("M", "1"));
  }

  // The paths that the listing itself gives for the fixture tree, used as the starting order for
  // the scan rounds.
  std::vector<std::string> ListedFiles() const {
    NovixFileNameListClass files;
    ListFolderFilesRecursive(files, Base, "Test_*_*.xml", false);
    return files.Items;
  }

  // Base is Root/TestBase.
  std::string Root;
  std::string Base;
  std::string SavedBase;
};

// "folder/name" of every entry, sorted: the content of a list whatever its order.
std::vector<std::string> Names(const QuizaListClass& list) {
  // Entries in the test folder itself have an empty FileFolder, so they show as the bare file
  // name.
  std::vector<std::string> names;
  for (const QuizaListEntryClass& entry : list) {
    names.push_back(entry.FileFolder.empty() ? entry.FileName
                                             : entry.FileFolder + "/" + entry.FileName);
  }
  // Sorting makes comparisons independent of the order the scan produced.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(TestLibraryTest, ScanGivesTheThreeListsWhateverTheListingOrder) {
  BuildTree();
  std::vector<std::string> paths = ListedFiles();
  // A 3, B 2, C 4, D 2, J 1 and the six broken files E to K make 18; L and notes.xml are not
  // listed.
  ASSERT_EQ(paths.size(), 18u);  // hidden files listed, the hidden folder and notes.xml not

  // A keeps only 0003; both copies of B 1 stay active; J is valid though it has no Steps and no
  // ratings.
  const std::vector<std::string> active = {"Cat/Sub/Test_A_0003.xml", "Other/Test_B_1.xml",
                                           "Test_B_1.xml", "Test_C_2.xml", "Test_J_1.xml"};
  // The older A versions plus the hidden C versions not newer than the visible 2.
  const std::vector<std::string> archived = {".Test_C_1.xml", "Cat/Test_A_0002.xml",
                                             "Other/.Test_C_2.xml", "Test_A_0001.xml"};
  // Hidden C 3 is newer than the visible C, and D has only hidden versions.
  const std::vector<std::string> editing = {".Test_D_1.xml", "Cat/.Test_C_3.xml",
                                            "Cat/.Test_D_2.xml"};

  // A fixed seed makes the shuffled rounds the same on every run.
  std::mt19937 random(20261212);
  for (int round = 0; round < 60; ++round) {
    // Round 0 keeps the listing order, round 1 sorts, round 2 reverses, and the rest shuffle.
    if (round == 1) {
      std::sort(paths.begin(), paths.end());
    } else if (round == 2) {
      std::reverse(paths.begin(), paths.end());
    } else if (round > 2) {
      std::shuffle(paths.begin(), paths.end(), random);
    }
    SCOPED_TRACE(round);
    // a starts with one default entry, so a matching result shows the scan replaces old content
    // rather than appending.
    QuizaListClass a{QuizaListEntryClass{}}, b, c;  // old content is replaced
    ScanTestFiles(paths, Base, a, b, c);
    ASSERT_EQ(Names(a), active);
    ASSERT_EQ(Names(b), archived);
    ASSERT_EQ(Names(c), editing);
  }

  // The real listing, through the global lists and a test folder given with a trailing "/".
  SetTestBasePath(Base + "/ ");
  // The path was given with a trailing slash and space; trimming strips both, so the scan reads
  // Base itself.
  ScanTestBase();
  EXPECT_EQ(Names(ActiveTests), active);
  EXPECT_EQ(Names(ArchivedTests), archived);
  EXPECT_EQ(Names(EditingTests), editing);

  const QuizaListEntryClass* a3 = FindActiveTest("A");
  ASSERT_NE(a3, nullptr);
  EXPECT_EQ(a3->TestHeader.TestContentVer, "0003");
  EXPECT_EQ(a3->FileFolder, "Cat/Sub");
  EXPECT_EQ(a3->FileName, "Test_A_0003.xml");
  EXPECT_EQ(a3->TestHeader.TestDesc, "Test A");
  EXPECT_EQ(a3->TestHeader.Source, "src");
  EXPECT_EQ(a3->TestHeader.Author, "me");
  EXPECT_EQ(a3->TestHeader.FormatVer, "1.0");
  // StepCount counts Step elements: two here, and 0 for J, which has no Steps element.
  EXPECT_EQ(a3->TestHeader.StepCount, 2);
  ASSERT_EQ(a3->TestHeader.Ratings.size(), 1u);
  // RatingMaxValue is kept as a number, 10, not as text.
  EXPECT_EQ(a3->TestHeader.Ratings[0].RatingMaxValue, 10);
  EXPECT_EQ(FindActiveTest("J")->TestHeader.StepCount, 0);
}

TEST_F(TestLibraryTest, ScanReadsEachRealFolderOnceWhateverLinksLeadToIt) {
  // Category folders kept elsewhere and linked into the test folder, each level reached through
  // two links from the one before.
  constexpr int Levels = 20;
  // Level folders live in Root/Store, outside the test folder, and are reached only through links.
  const auto Level = [this](int N) { return Root + "/Store/L" + std::to_string(N); };
  for (int level = 1; level <= Levels; ++level) {
    std::filesystem::create_directories(Level(level));
    const std::string from = level == 1 ? Base : Level(level - 1);
    // Two links per level double the routes: level 20 is reachable by 2^20, about a million, link
    // paths, yet the scan is expected to list its file once.
    std::filesystem::create_directory_symlink(Level(level), from + "/a");
    std::filesystem::create_directory_symlink(Level(level), from + "/b");
  }
  // A sits only at the deepest level and hidden B at level 10, so each must appear exactly once in
  // its list.
  std::ofstream(Level(Levels) + "/Test_A_1.xml") << TestXml("A", "1");
  std::ofstream(Level(Levels / 2) + "/.Test_B_1.xml") << TestXml("B", "1");

  SetTestBasePath(Base);
  ScanTestBase();
  ASSERT_EQ(ActiveTests.size(), 1u);
  EXPECT_EQ(ActiveTests[0].TestHeader.TestId, "A");
  EXPECT_TRUE(ArchivedTests.empty());
  ASSERT_EQ(EditingTests.size(), 1u);
  EXPECT_EQ(EditingTests[0].TestHeader.TestId, "B");
}

TEST_F(TestLibraryTest, ListOrderFollowsTheListing) {
  BuildTree();
  const std::string a1 = Base + "/Test_A_0001.xml";
  const std::string a2 = Base + "/Cat/Test_A_0002.xml";
  const std::string a3 = Base + "/Cat/Sub/Test_A_0003.xml";
  const std::string b1 = Base + "/Test_B_1.xml";
  const std::string b1other = Base + "/Other/Test_B_1.xml";
  QuizaListClass active, archived, editing;

  // Newest first: the two others are archived in listing order.
  ScanTestFiles({a3, a2, a1}, Base, active, archived, editing);
  // With a3 first, a2 and then a1 are archived in the order they are met.
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[0].TestHeader.TestContentVer, "0002");
  EXPECT_EQ(archived[1].TestHeader.TestContentVer, "0001");
  // Oldest first: each is archived when a newer one comes.
  ScanTestFiles({a1, a2, a3}, Base, active, archived, editing);
  // Oldest first, a1 is archived when a2 arrives and a2 when a3 arrives, giving 0001 then 0002.
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[0].TestHeader.TestContentVer, "0001");
  EXPECT_EQ(archived[1].TestHeader.TestContentVer, "0002");

  // The same version twice: both active, the lookups give the one listed first.
  for (const auto& order :
       {std::vector<std::string>{b1, b1other, a1}, std::vector<std::string>{b1other, a1, b1}}) {
    // Scanning into the global lists lets the lookup functions see this order; the test folder is
    // set so GetTestFilePath can build full paths.
    ScanTestFiles(order, Base, ActiveTests, ArchivedTests, EditingTests);
    SetTestBasePath(Base);
    // b1 lies in the test folder itself, so its FileFolder is empty.
    const std::string first = order[0] == b1 ? "" : "Other";
    ASSERT_NE(FindActiveTest("B"), nullptr);
    EXPECT_EQ(FindActiveTest("B")->FileFolder, first);
    std::string path;
    ASSERT_TRUE(GetTestFilePath(path, "B"));
    EXPECT_EQ(path, order[0]);
    // Starting at -2 shows that the lookup writes the index it found.
    int index = -2;
    EXPECT_NE(FindTestInList(ActiveTests, "B", "1", &index), nullptr);
    EXPECT_EQ(ActiveTests[static_cast<size_t>(index)].FileFolder, first);
  }

  // A newer version replaces both equal active files, which are archived in list order.
  ScanTestFiles({b1, b1other, Base + "/Test_A_0001.xml"}, Base, active, archived, editing);
  // The file must exist because the scan reads each header from disk.
  Put("Test_B_2.xml", TestXml("B", "2"));
  // B 2 outranks both B 1 copies, which move to archived in their list order, test folder first
  // and Other second.
  ScanTestFiles({b1, b1other, Base + "/Test_B_2.xml"}, Base, active, archived, editing);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].FileName, "Test_B_2.xml");
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(archived[0].FileFolder, "");
  EXPECT_EQ(archived[1].FileFolder, "Other");
}

TEST_F(TestLibraryTest, LookupsAndPaths) {
  BuildTree();
  SetTestBasePath(Base);
  ScanTestBase();

  // A failed lookup must leave the output string as it was.
  std::string path = "unchanged";
  // A hidden version newer than the visible one is only being edited.
  EXPECT_EQ(FindActiveTest("C")->TestHeader.TestContentVer, "2");
  // Version 3 of C exists only under editing, so version lookups do not reach it.
  EXPECT_EQ(FindTestVersion("C", "3"), nullptr);
  EXPECT_FALSE(GetTestVersionFilePath(path, "C", "3"));
  EXPECT_EQ(path, "unchanged");
  // Hidden versions not newer than the visible one are archived and found.
  ASSERT_TRUE(GetTestVersionFilePath(path, "C", "1"));
  EXPECT_EQ(path, Base + "/.Test_C_1.xml");
  ASSERT_TRUE(GetTestVersionFilePath(path, "A", "0002"));
  EXPECT_EQ(path, Base + "/Cat/Test_A_0002.xml");
  ASSERT_TRUE(GetTestFilePath(path, "A"));
  EXPECT_EQ(path, Base + "/Cat/Sub/Test_A_0003.xml");
  // Only hidden versions: no current file.
  path = "unchanged";
  EXPECT_FALSE(GetTestFilePath(path, "D"));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(FindActiveTest("D"), nullptr);
  // Broken files and the hidden folder are in no list.
  for (const char* id : {"E", "F", "G", "H", "I", "K", "L", "M"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FindLatestTestInList(ActiveTests, id), nullptr);
    EXPECT_EQ(FindLatestTestInList(ArchivedTests, id), nullptr);
    EXPECT_EQ(FindLatestTestInList(EditingTests, id), nullptr);
  }
  // A 0001 is archived, not active, and a miss sets the index to -1 whatever it held before.
  int index = 7;
  EXPECT_EQ(FindTestInList(ActiveTests, "A", "0001", &index), nullptr);
  EXPECT_EQ(index, -1);
  index = 7;
  EXPECT_EQ(FindLatestTestInList(ActiveTests, "nothing", &index), nullptr);
  EXPECT_EQ(index, -1);

  const QuizaListEntryClass* a = FindActiveTest("A");
  ASSERT_NE(a, nullptr);
  const QuizaListTestRatingClass* rating = FindTestRating(*a, "R1");
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(rating->RatingDesc, "Scale one");
  // Rating ids match case-sensitively.
  EXPECT_EQ(FindTestRating(*a, "r1"), nullptr);

  // A test folder that does not exist gives three empty lists.
  SetTestBasePath(Root + "/missing");
  // A folder that does not exist still clears all three lists instead of keeping the previous
  // scan.
  ScanTestBase();
  EXPECT_TRUE(ActiveTests.empty());
  EXPECT_TRUE(ArchivedTests.empty());
  EXPECT_TRUE(EditingTests.empty());
}

TEST_F(TestLibraryTest, LatestVersionComparesBytes) {
  auto entry = [](const std::string& ver) {
    QuizaListEntryClass e;
    e.TestHeader.TestId = "T";
    e.TestHeader.TestContentVer = ver;
    return e;
  };
  // Versions compare as byte strings: 'A' (0x41) beats '9' (0x39), a prefix loses to its longer
  // form, 0xC0 beats 'z' (0x7A) only as an unsigned byte, and "5" beats "10" because '5' is above
  // '1'.
  const std::vector<std::pair<QuizaListClass, std::string>> cases = {
      {{entry("00000009"), entry("0000000A")}, "0000000A"},
      {{entry("0000000A"), entry("00000009")}, "0000000A"},
      {{entry("AB"), entry("ABC")}, "ABC"},
      {{entry("z"), entry("\xC0")}, "\xC0"},  // unsigned bytes
      {{entry("5"), entry("10")}, "5"},       // text order, not numbers
  };
  for (const auto& [list, latest] : cases) {
    int index = -2;
    const QuizaListEntryClass* found = FindLatestTestInList(list, "T", &index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->TestHeader.TestContentVer, latest);
    // The index given back must point at the same entry that was returned.
    EXPECT_EQ(&list[static_cast<size_t>(index)], found);
  }
  // With two equal latest versions at 1 and 2, the first of them, index 1, wins.
  QuizaListClass twins = {entry("1"), entry("2"), entry("2")};
  int index = -2;
  FindLatestTestInList(twins, "T", &index);
  EXPECT_EQ(index, 1);
}

TEST_F(TestLibraryTest, ReadTestHeaderOptionalAndRequiredItems) {
  // The file declares windows-1251 and is expected to be read back as the UTF-8 text on the check
  // below.
  Put("ok.xml",
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
      "<Test FormatVer=\"x\" TestId=\"T\" TestDesc=\"\xD2\xE5\xF1\xF2\" TestContentVer=\"V\">"
      "<Header/><Result><Rating RatingId=\"S\" RatingMinValue=\"-5\" RatingMaxValue=\"5\"/>"
      "<Rating RatingId=\"Q\" RatingDesc=\"q\" RatingMinValue=\"1\" RatingMaxValue=\"2\"/>"
      "</Result></Test>");
  QuizaListTestHeaderClass header;
  ASSERT_TRUE(ReadTestHeader(header, Base + "/ok.xml"));
  EXPECT_EQ(header.TestDesc, "Тест");  // windows-1251 in the file, UTF-8 in memory
  // Source, Author, a rating's RatingDesc and the Steps element are optional: when absent they
  // read as empty or zero.
  EXPECT_EQ(header.Source, "");
  EXPECT_EQ(header.Author, "");
  EXPECT_EQ(header.StepCount, 0);
  ASSERT_EQ(header.Ratings.size(), 2u);
  EXPECT_EQ(header.Ratings[0].RatingDesc, "");
  EXPECT_EQ(header.Ratings[0].RatingMinValue, -5);
  EXPECT_EQ(header.Ratings[1].RatingId, "Q");

  struct Case {
    const char* Name;
    std::string Xml;
  };
  // Each of these lacks a required item or has a bad value, and reading must fail.
  const std::vector<Case> refused = {
      {"no TestDesc", "<Test FormatVer=\"1\" TestId=\"T\" TestContentVer=\"V\"/>"},
      {"no FormatVer", "<Test TestId=\"T\" TestDesc=\"d\" TestContentVer=\"V\"/>"},
      {"no TestContentVer", "<Test FormatVer=\"1\" TestId=\"T\" TestDesc=\"d\"/>"},
      {"rating without id", TestXml("T", "V", 1, {R"(RatingMinValue="0" RatingMaxValue="1")"})},
      {"max with letters",
       TestXml("T", "V", 1, {R"(RatingId="R" RatingMinValue="0" RatingMaxValue="9x")"})},
      {"root is not Test", "<Tests><Test/></Tests>"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Name);
    Put("bad.xml", c.Xml);
    QuizaListTestHeaderClass bad;
    EXPECT_FALSE(ReadTestHeader(bad, Base + "/bad.xml"));
  }
  QuizaListTestHeaderClass missing;
  EXPECT_FALSE(ReadTestHeader(missing, Base + "/missing.xml"));
  // Both a missing file and a folder given as the file fail.
  EXPECT_FALSE(ReadTestHeader(missing, Base));  // a folder
}

TEST(TestLibraryFolderTest, SetTestBasePathTrims) {
  const std::string saved = GetTestBasePath();
  // Whitespace is trimmed at both ends, then one trailing slash goes: "a//" keeps "a/", and "/"
  // becomes empty, while an absolute path without a trailing slash stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  TestBase/ ", "TestBase"}, {"\tCat/Sub\n", "Cat/Sub"}, {"/", ""}, {"a//", "a/"},
      {"/srv/tests", "/srv/tests"},
  };
  for (const auto& [given, stored] : cases) {
    SetTestBasePath(given);
    EXPECT_EQ(GetTestBasePath(), stored) << given;
  }
  SetTestBasePath(saved);
}

TEST(DataBaseTextsTest, ModelAndDateTimes) {
  // The switch changes only the text; IsOracleModel stays false either way.
  EXPECT_FALSE(IsOracleModel());
  EXPECT_EQ(GetDataBaseModelText(), "(ODBC)");
  SetDataBaseModelSwitch(true);
  EXPECT_EQ(GetDataBaseModelText(), "(ODBC+ORACLE)");
  EXPECT_FALSE(IsOracleModel());
  SetDataBaseModelSwitch(false);
  EXPECT_EQ(GetDataBaseModelText(), "(ODBC)");

  // Unset time fields are zero, so this is midnight; the year is stored from 1900 and the month
  // from 0.
  std::tm midnight{};
  midnight.tm_year = 2026 - 1900;
  midnight.tm_mon = 0;
  midnight.tm_mday = 2;
  EXPECT_EQ(MakeSQLDateTime(midnight), "'2026-01-02 00:00:00'");

  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 5;
  local.tm_sec = 9;
  // -1 lets mktime decide daylight saving, so the round trip gives back the same local wall time.
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  // The 999 extra milliseconds are dropped, not rounded, so the seconds stay at 09.
  const auto point = std::chrono::system_clock::from_time_t(time) + std::chrono::milliseconds(999);
  EXPECT_EQ(MakeSQLDateTime(point), "'2026-12-31 23:05:09'");
}
