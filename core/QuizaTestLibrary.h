#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The test library: the folder of test files seen as three lists in memory. Every saved version
// of a test is one file "Test_<TestId>_<TestContentVer>.xml" anywhere under the test folder (the
// subfolders are categories); a version being edited is a hidden file.
//
// No locks: the back office uses the lists on its one thread, the web server under its
// application lock. A scan replaces the lists, so pointers that a lookup returned are valid only
// until the next scan.

// One rating scale of a test header.
class QuizaListTestRatingClass {
 public:
  std::string RatingId;
  std::string RatingDesc;
  std::int32_t RatingMinValue = 0;
  std::int32_t RatingMaxValue = 0;

  void Clear() { *this = QuizaListTestRatingClass(); }
};

using QuizaListTestRatingListClass = std::vector<QuizaListTestRatingClass>;

// The header of one test file; copies copy the ratings by value.
class QuizaListTestHeaderClass {
 public:
  std::string TestId;
  std::string TestContentVer;
  std::string TestDesc;
  std::string Source;
  std::string Author;
  std::string FormatVer;
  std::int32_t StepCount = 0;  // the number of questions
  QuizaListTestRatingListClass Ratings;

  void Clear() { *this = QuizaListTestHeaderClass(); }
};

// One test file of the library.
class QuizaListEntryClass {
 public:
  QuizaListTestHeaderClass TestHeader;
  std::string FileName;    // name with extension, no folder
  std::string FileFolder;  // relative to the test folder, no leading or trailing "/"; "" at the top
};

using QuizaListClass = std::vector<QuizaListEntryClass>;

// The current version of each test, older versions, and versions being edited that are newer
// than the current one (or of tests that have no visible version).
extern QuizaListClass ActiveTests;
extern QuizaListClass ArchivedTests;
extern QuizaListClass EditingTests;

// ---- Test folder ----

// The test folder ("TestBase" until set; relative paths are taken from the working directory).
std::string GetTestBasePath();
// Stores the folder without blanks and control characters at both ends and without one trailing
// "/". Does not scan.
void SetTestBasePath(const std::string& Path);

// ---- Scanning ----

// Rebuilds ActiveTests, ArchivedTests and EditingTests from the test folder. The lists are built
// aside and swapped in at the end, so an exception leaves the previous lists in place.
void ScanTestBase();
// Scans the given test folder into the given lists (cleared first). A reload can scan into
// temporaries and swap them in only when this returns normally.
void ScanTestBase(const std::string& TestBasePath, QuizaListClass& Active, QuizaListClass& Archived,
                  QuizaListClass& Editing);
// Sorts already listed test files of the given test folder into the lists (cleared first),
// taking them in the given order. Files that are missing or have no readable header are left out.
void ScanTestFiles(const std::vector<std::string>& Paths, const std::string& TestBasePath,
                   QuizaListClass& Active, QuizaListClass& Archived, QuizaListClass& Editing);

// Reads the header of a test file. True when the file is well-formed XML with a single root
// "Test" and every required header item; on false the header may be partly filled.
bool ReadTestHeader(QuizaListTestHeaderClass& Header, const std::string& Path);

// ---- Lookups ----
// "Newer" between two TestContentVer texts is byte-wise order of unsigned bytes. The pointers
// point into the list; null when nothing is found (and *Index is -1 when asked for).

// The first entry with both texts equal.
const QuizaListEntryClass* FindTestInList(const QuizaListClass& List, const std::string& TestId,
                                          const std::string& TestContentVer, int* Index = nullptr);
// The entry of the test with the greatest version; the first of several equal ones.
const QuizaListEntryClass* FindLatestTestInList(const QuizaListClass& List,
                                                const std::string& TestId, int* Index = nullptr);
// The current version of a test in ActiveTests.
const QuizaListEntryClass* FindActiveTest(const std::string& TestId);
// That version in ActiveTests, else in ArchivedTests; versions only being edited are not found.
const QuizaListEntryClass* FindTestVersion(const std::string& TestId,
                                           const std::string& TestContentVer);
// The first rating of the entry whose RatingId equals the text exactly.
const QuizaListTestRatingClass* FindTestRating(const QuizaListEntryClass& Entry,
                                               const std::string& RatingId);

// The file of the test's current version: test folder, "/", the entry's folder, "/", file name.
// False with Path unchanged when there is none.
bool GetTestFilePath(std::string& Path, const std::string& TestId);
// The same for the entry found by FindTestVersion.
bool GetTestVersionFilePath(std::string& Path, const std::string& TestId,
                            const std::string& TestContentVer);

// ---- Database texts ----

// The programs always reach the database through plain ODBC.
bool IsOracleModel();
// The database-model switch that GetDataBaseModelText shows; off unless a program (the setup
// program) sets it.
void SetDataBaseModelSwitch(bool On);
// "(ODBC+ORACLE)" when the switch is on, otherwise "(ODBC)".
std::string GetDataBaseModelText();

// The SQL literal of a date-time in the stored form 'YYYY-MM-DD HH:MM:SS', quotes included.
// The time point is taken in local time; the broken-down form as it stands.
std::string MakeSQLDateTime(std::chrono::system_clock::time_point DateTime);
std::string MakeSQLDateTime(const std::tm& DateTime);
