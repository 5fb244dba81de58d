/*
 * Builds the in-memory test library from the XML test files under one base folder. ScanTestFiles
 * reads each file's header with ReadTestHeader and sorts the files into active, archived and
 * editing lists by test id and version. ScanTestBase swaps the results into the three global
 * lists. The lookups search those lists by id and version, and GetTestFilePath and
 * GetTestVersionFilePath turn a found entry back into a file path under the current base folder.
 * The remaining functions build database texts and SQL date literals.
 */
#include "core/QuizaTestLibrary.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "core/QuizaXMLFunctions.h"
#include "lib/NovixFileNameList.h"
#include "lib/NovixFileUtils.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlNode.h"

QuizaListClass ActiveTests;
QuizaListClass ArchivedTests;
QuizaListClass EditingTests;

namespace {

constexpr const char* TestFileMask = "Test_*_*.xml";

// Stored without a trailing '/' by SetTestBasePath; WithTrailingDelimiter adds one wherever a path
// is built from it.
std::string CurrentTestBasePath = "TestBase";
// Atomic, so the switch can be set and read from different threads without a data race.
std::atomic<bool> DataBaseModelSwitch{false};

// Every byte up to and including the space (NUL, tab, newline) and DEL count; bytes 0x80 and above
// are kept, so UTF-8 letters at either end survive.
bool IsBlankOrControl(unsigned char c) {
  return c <= ' ' || c == 0x7F;
}

// "Newer" is plain byte order of unsigned bytes, a proper prefix being the smaller; that is
// exactly std::string's comparison.
bool IsNewerVersion(const std::string& a, const std::string& b) {
  // For example "9" is newer than "10" because '9' > '1' at the first byte, and "1.0" is newer
  // than "1" because "1" is a proper prefix of it.
  return a.compare(b) > 0;
}

// An empty folder gives "/".
std::string WithTrailingDelimiter(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') {
    return folder;
  }
  return folder + "/";
}

// Clears first, so a failed read leaves no values from an earlier rating. RatingId and both bounds
// are required; RatingDesc is optional and stays empty when absent.
bool ReadRating(QuizaListTestRatingClass& rating, const platform::XmlNode& element) {
  rating.Clear();
  if (!GetAttributeText(rating.RatingId, "RatingId", element)) {
    return false;
  }
  GetAttributeText(rating.RatingDesc, "RatingDesc", element);
  // One temporary serves both bounds; each bound is copied out only after its own read succeeded.
  std::int32_t value = 0;
  if (!GetAttributeInt(value, "RatingMinValue", element)) {
    return false;
  }
  rating.RatingMinValue = value;
  if (!GetAttributeInt(value, "RatingMaxValue", element)) {
    return false;
  }
  rating.RatingMaxValue = value;
  return true;
}

// Searches active first, so when both lists hold the same id and version, the active entry wins.
const QuizaListEntryClass* FindTestVersionIn(const QuizaListClass& active,
                                             const QuizaListClass& archived,
                                             const std::string& testId,
                                             const std::string& testContentVer) {
  const QuizaListEntryClass* entry = FindTestInList(active, testId, testContentVer);
  return entry ? entry : FindTestInList(archived, testId, testContentVer);
}

bool MakeEntryPath(std::string& path, const QuizaListEntryClass* entry) {
  if (!entry) {
    return false;
  }
  // With base "TestBase" and folder "Math" this gives "TestBase/Math/Test_A_1.xml". With folder ""
  // the first step gives "TestBase/", which the second call leaves as it is, so there is no double
  // slash.
  std::string result = WithTrailingDelimiter(CurrentTestBasePath) + entry->FileFolder;
  path = WithTrailingDelimiter(result) + entry->FileName;
  return true;
}

}  // namespace

std::string GetTestBasePath() {
  return CurrentTestBasePath;
}

void SetTestBasePath(const std::string& Path) {
  size_t begin = 0;
  size_t end = Path.size();
  // Trims from both ends independently: " TestBase/\n" becomes "TestBase" after the slash below is
  // dropped.
  while (begin < end && IsBlankOrControl(static_cast<unsigned char>(Path[begin]))) {
    ++begin;
  }
  while (end > begin && IsBlankOrControl(static_cast<unsigned char>(Path[end - 1]))) {
    --end;
  }
  std::string folder = Path.substr(begin, end - begin);
  // Only one '/' is dropped: "tests//" becomes "tests/".
  if (!folder.empty() && folder.back() == '/') {
    folder.pop_back();
  }
  CurrentTestBasePath = folder;
}

// Header is not cleared first: fields keep earlier values until they are overwritten, and Ratings
// is appended to, so callers pass a fresh header. The regular-file check rejects folders and
// missing paths before the parser runs.
bool ReadTestHeader(QuizaListTestHeaderClass& Header, const std::string& Path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(Path, error)) {
    return false;
  }
  platform::XmlDocument doc;
  if (!LoadXMLDocumentFromFile(doc, Path, false, false)) {
    return false;
  }
  const platform::XmlNode docNode = doc.DocumentNode();
  platform::XmlNode test;
  // SelectXMLElement demands exactly one element, so a document whose root is not "Test" fails
  // here.
  if (!SelectXMLElement("Test", docNode, test)) {
    return false;
  }
  if (!GetAttributeText(Header.TestId, "TestId", test) ||
      !GetAttributeText(Header.TestDesc, "TestDesc", test)) {
    return false;
  }
  platform::XmlNode header;
  // The Header element is optional; when it is present, a missing Source or Author is cleared
  // rather than left over from an earlier value.
  if (SelectXMLElement("Test/Header", docNode, header)) {
    if (!GetAttributeText(Header.Source, "Source", header)) {
      Header.Source.clear();
    }
    if (!GetAttributeText(Header.Author, "Author", header)) {
      Header.Author.clear();
    }
  }
  if (!GetAttributeText(Header.FormatVer, "FormatVer", test) ||
      !GetAttributeText(Header.TestContentVer, "TestContentVer", test)) {
    return false;
  }
  // Zero when the test has no Step elements.
  Header.StepCount = XMLPathCount("Test/Steps/Step", docNode);
  for (const platform::XmlNode& element : docNode.SelectNodes("Test/Result/Rating")) {
    QuizaListTestRatingClass rating;
    // One rating without an id or a valid integer bound rejects the whole file.
    if (!ReadRating(rating, element)) {
      return false;
    }
    Header.Ratings.push_back(std::move(rating));
  }
  return true;
}

void ScanTestFiles(const std::vector<std::string>& Paths, const std::string& TestBasePath,
                   QuizaListClass& Active, QuizaListClass& Archived, QuizaListClass& Editing) {
  Active.clear();
  Archived.clear();
  Editing.clear();
  const std::string prefix = WithTrailingDelimiter(TestBasePath);
  // All active files of one test have one version (a newer file archives them all): the test's
  // version and the places of its files are kept by test id, and the files that went to the
  // archive leave the active list, in order, at the end.
  struct ActiveTest {
    std::string Version;
    std::vector<std::size_t> Positions;
  };
  std::unordered_map<std::string, ActiveTest> current;
  std::vector<bool> gone;
  for (const std::string& path : Paths) {
    QuizaListEntryClass entry;
    // A false header read and a platform::XmlError both skip the file. Any other exception leaves
    // this function, so ScanTestBase() builds into temporaries before swapping.
    try {
      if (!ReadTestHeader(entry.TestHeader, path)) {
        continue;
      }
    } catch (const platform::XmlError&) {
      continue;  // a file the XML layer refuses is left out like any unreadable one
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    entry.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // With base "TestBase" (prefix "TestBase/"), the path "TestBase/Math/Test_A_1.xml" gives
    // folder "TestBase/Math", longer than the prefix, so the result is "Math".
    // "TestBase/Test_A_1.xml" gives folder "TestBase", not longer, so the result is "".
    entry.FileFolder = folder.size() > prefix.size() ? folder.substr(prefix.size()) : "";

    // Hidden files skip the version comparison here and are sorted against the final versions
    // after the loop.
    if (IsHiddenFile(path)) {
      Editing.push_back(std::move(entry));
      continue;
    }
    const std::string& testId = entry.TestHeader.TestId;
    const std::string& version = entry.TestHeader.TestContentVer;
    const auto found = current.find(testId);
    // Files are compared in the order given. With versions "2" then "1", the "1" file is archived
    // here; with "1" then "2", the "1" file first enters Active and is moved out in the branch
    // below.
    if (found != current.end() && IsNewerVersion(found->second.Version, version)) {
      Archived.push_back(std::move(entry));
      continue;
    }
    // An equal version falls through and adds another active file of that same version.
    if (found != current.end() && found->second.Version != version) {
      // The entry is newer: every active file of the test becomes archived.
      for (const std::size_t position : found->second.Positions) {
        Archived.push_back(std::move(Active[position]));
        // Marked rather than erased, so the positions stored for other tests stay valid; the
        // moved-from slot is removed by the compaction after the loop.
        gone[position] = true;
      }
      found->second.Positions.clear();
    }
    // operator[] creates the record the first time an id is seen.
    ActiveTest& test = current[testId];
    test.Version = version;
    test.Positions.push_back(Active.size());
    Active.push_back(std::move(entry));
    gone.push_back(false);
  }
  // A stable compaction: surviving entries keep their relative order, and Active shrinks to their
  // count.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < Active.size(); ++i) {
    if (!gone[i]) {
      if (kept != i) {
        Active[kept] = std::move(Active[i]);
      }
      ++kept;
    }
  }
  Active.resize(kept);

  // Hidden versions that are not newer than the current one are archived too.
  QuizaListClass stillEditing;
  for (QuizaListEntryClass& entry : Editing) {
    const auto found = current.find(entry.TestHeader.TestId);
    // Judged against the final current versions, so it does not matter where hidden files stand in
    // Paths. An equal version is archived too. A hidden file whose test has no visible version
    // stays in Editing.
    if (found != current.end() && !found->second.Positions.empty() &&
        !IsNewerVersion(entry.TestHeader.TestContentVer, found->second.Version)) {
      Archived.push_back(std::move(entry));
    } else {
      stillEditing.push_back(std::move(entry));
    }
  }
  Editing = std::move(stillEditing);
}

void ScanTestBase(const std::string& TestBasePath, QuizaListClass& Active, QuizaListClass& Archived,
                  QuizaListClass& Editing) {
  NovixFileNameListClass files;
  // Hidden files are listed: a version being edited is one.
  ListFolderFilesRecursive(files, TestBasePath, TestFileMask, false);
  ScanTestFiles(files.Items, TestBasePath, Active, Archived, Editing);
}

void ScanTestBase() {
  QuizaListClass active;
  QuizaListClass archived;
  QuizaListClass editing;
  ScanTestBase(CurrentTestBasePath, active, archived, editing);
  // The scan has already succeeded here; the vector swaps do not allocate.
  ActiveTests.swap(active);
  ArchivedTests.swap(archived);
  EditingTests.swap(editing);
}

// A linear search that returns the first match; Index receives the position cast to int.
const QuizaListEntryClass* FindTestInList(const QuizaListClass& List, const std::string& TestId,
                                          const std::string& TestContentVer, int* Index) {
  for (size_t i = 0; i < List.size(); ++i) {
    const QuizaListTestHeaderClass& header = List[i].TestHeader;
    if (header.TestId == TestId && header.TestContentVer == TestContentVer) {
      if (Index) {
        *Index = static_cast<int>(i);
      }
      return &List[i];
    }
  }
  if (Index) {
    *Index = -1;
  }
  return nullptr;
}

const QuizaListEntryClass* FindLatestTestInList(const QuizaListClass& List,
                                                const std::string& TestId, int* Index) {
  const QuizaListEntryClass* latest = nullptr;
  int latestIndex = -1;
  for (size_t i = 0; i < List.size(); ++i) {
    const QuizaListTestHeaderClass& header = List[i].TestHeader;
    // The strict comparison keeps the first of several equal versions. An id with no entry leaves
    // latest null and latestIndex -1.
    if (header.TestId == TestId &&
        (!latest || IsNewerVersion(header.TestContentVer, latest->TestHeader.TestContentVer))) {
      latest = &List[i];
      latestIndex = static_cast<int>(i);
    }
  }
  if (Index) {
    *Index = latestIndex;
  }
  return latest;
}

const QuizaListEntryClass* FindActiveTest(const std::string& TestId) {
  return FindLatestTestInList(ActiveTests, TestId);
}

const QuizaListEntryClass* FindTestVersion(const std::string& TestId,
                                           const std::string& TestContentVer) {
  return FindTestVersionIn(ActiveTests, ArchivedTests, TestId, TestContentVer);
}

const QuizaListTestRatingClass* FindTestRating(const QuizaListEntryClass& Entry,
                                               const std::string& RatingId) {
  for (const QuizaListTestRatingClass& rating : Entry.TestHeader.Ratings) {
    if (rating.RatingId == RatingId) {
      return &rating;
    }
  }
  return nullptr;
}

// Path is written only when an entry is found, because MakeEntryPath returns before touching it on
// null.
bool GetTestFilePath(std::string& Path, const std::string& TestId) {
  return MakeEntryPath(Path, FindActiveTest(TestId));
}

bool GetTestVersionFilePath(std::string& Path, const std::string& TestId,
                            const std::string& TestContentVer) {
  return MakeEntryPath(Path, FindTestVersion(TestId, TestContentVer));
}

bool IsOracleModel() {
  return false;
}

void SetDataBaseModelSwitch(bool On) {
  DataBaseModelSwitch = On;
}

std::string GetDataBaseModelText() {
  return DataBaseModelSwitch ? "(ODBC+ORACLE)" : "(ODBC)";
}

std::string MakeSQLDateTime(const std::tm& DateTime) {
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900, hence +1 and +1900. The year is widened to long
  // long so the sum cannot overflow int, and 64 bytes hold even the longest such text.
  std::snprintf(text, sizeof text, "'%04lld-%02d-%02d %02d:%02d:%02d'",
                static_cast<long long>(DateTime.tm_year) + 1900, DateTime.tm_mon + 1,
                DateTime.tm_mday, DateTime.tm_hour, DateTime.tm_min, DateTime.tm_sec);
  return text;
}

std::string MakeSQLDateTime(std::chrono::system_clock::time_point DateTime) {
  // floor rounds toward the past, also before the epoch, and drops the fraction, so only whole
  // seconds reach the text.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(DateTime);
  const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
  std::tm local{};
  // localtime_r converts using the local time zone and writes into the caller's struct rather than
  // into shared static storage.
  localtime_r(&time, &local);
  return MakeSQLDateTime(local);
}
