/*
 * Tests the file-handle, listing, hidden-file, mask, random-value and version helpers against a
 * real temporary folder per test. The FileHandleTest fixture routes every system read and write
 * through IoRecorder, so each test can check the exact piece sizes a helper asks for and can make
 * one chosen call fail or come short. Because IoRecorder keeps its state in static members shared
 * by all tests, SetUp clears it and installs the hooks, and TearDown puts the default functions
 * back by passing null. Listing tests build folder trees, some with symbolic links, and compare
 * the results as sets wherever the system's listing order is not fixed.
 */
#include "lib/NovixFileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "QuizaVersion.h"
#include "tests/lib/LibTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A unique folder per test, removed afterwards.
class TempFolder : public lib_test::TempFolder {
 public:
  // Every test gets its own folder under the "novixfile" name, so files left by one test never
  // meet another.
  TempFolder() : lib_test::TempFolder("novixfile") {}
};

// Writes the bytes unchanged (binary mode). The stream is a temporary, so the file is flushed and
// closed before the next statement runs.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

using lib_test::ReadFile;

// Repeats the letters A to Z, so Pattern(28) is "A...ZAB". A piece written or read at the wrong
// offset therefore shows up as a content mismatch.
std::string Pattern(std::size_t Size) {
  std::string bytes(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) {
    bytes[i] = static_cast<char>('A' + i % 26);
  }
  return bytes;
}

// Records the size of every system read and write, and can make one call come short or fail.
struct IoRecorder {
  // Requested byte count of each hooked call, in call order. The index of an entry is the call
  // number that FaultAtCall refers to.
  static inline std::vector<std::size_t> Pieces;
  static inline int FaultAtCall = -1;     // 0-based call that misbehaves, -1 for none
  static inline ssize_t FaultResult = 0;  // bytes it delivers, or -1 to fail

  // The call is recorded with the count that was asked for, even when the fault makes it deliver
  // fewer bytes. With FaultResult 1000 the entry still says 31744 while only 1000 bytes arrive.
  static ssize_t Read(int Handle, void* Buffer, std::size_t Count) {
    const int call = static_cast<int>(Pieces.size());
    Pieces.push_back(Count);
    if (call == FaultAtCall) {
      if (FaultResult < 0) {
        errno = EIO;
        return -1;
      }
      // A non-negative FaultResult really reads that many bytes, so the buffer holds true data up
      // to the short end.
      return ::read(Handle, Buffer, static_cast<std::size_t>(FaultResult));
    }
    return ::read(Handle, Buffer, Count);
  }
  // A faulting write returns FaultResult without writing anything, and it sets errno to ENOSPC. A
  // positive result therefore reports a short write that never reached the file.
  static ssize_t Write(int Handle, const void* Data, std::size_t Count) {
    const int call = static_cast<int>(Pieces.size());
    Pieces.push_back(Count);
    if (call == FaultAtCall) {
      errno = ENOSPC;
      return FaultResult;
    }
    return ::write(Handle, Data, Count);
  }
};

class FileHandleTest : public ::testing::Test {
 protected:
  // FaultResult is not reset here. This is harmless because a fault only fires once a test sets
  // FaultAtCall itself.
  void SetUp() override {
    IoRecorder::Pieces.clear();
    IoRecorder::FaultAtCall = -1;
    SetFileHandleReadFunction(&IoRecorder::Read);
    SetFileHandleWriteFunction(&IoRecorder::Write);
  }
  // Passing null makes the helpers go back to their own system calls, so later tests without this
  // fixture are not recorded.
  void TearDown() override {
    SetFileHandleReadFunction(nullptr);
    SetFileHandleWriteFunction(nullptr);
  }
  TempFolder Folder;
};

struct PieceCase {
  std::uint32_t Size;
  std::vector<std::size_t> Pieces;
};

// Expected piece sizes: 31744 bytes is the largest piece, so 31743 and 31744 still take one call,
// and 70000 splits as 31744 + 31744 + 6512. A size of 0 still makes one call of 0 bytes.
const std::vector<PieceCase> PieceCases = {
    {0, {0}}, {100, {100}}, {31743, {31743}}, {31744, {31744}}, {70000, {31744, 31744, 6512}},
};

TEST_F(FileHandleTest, ChunkedWriteSplitsIntoPiecesAndWritesAllBytes) {
  for (const PieceCase& c : PieceCases) {
    SCOPED_TRACE(c.Size);
    // Pieces is cleared per case because the fixture clears it only once per test, not once per
    // loop pass.
    IoRecorder::Pieces.clear();
    const std::string data = Pattern(c.Size);
    const std::string path = Folder / "w.bin";
    int handle = -1;
    ASSERT_TRUE(FileHandleCreate(handle, path));
    EXPECT_TRUE(FileHandleWriteChunked(handle, data.data(), c.Size));
    EXPECT_TRUE(FileHandleClose(handle));
    EXPECT_EQ(IoRecorder::Pieces, c.Pieces);
    EXPECT_EQ(ReadFile(path), data);
  }
}

TEST_F(FileHandleTest, ChunkedReadSplitsIntoPiecesAndCountsAllBytes) {
  for (const PieceCase& c : PieceCases) {
    SCOPED_TRACE(c.Size);
    const std::string data = Pattern(c.Size);
    const std::string path = Folder / "r.bin";
    WriteFile(path, data);
    IoRecorder::Pieces.clear();
    std::string buffer(c.Size, '\0');
    // Starts from a value that no case expects, so the test proves the read overwrites the count.
    std::uint32_t count = 12345;
    int handle = -1;
    ASSERT_TRUE(FileHandleOpenRead(handle, path));
    EXPECT_TRUE(FileHandleReadChunked(handle, buffer.data(), c.Size, &count));
    EXPECT_TRUE(FileHandleClose(handle));
    EXPECT_EQ(IoRecorder::Pieces, c.Pieces);
    EXPECT_EQ(count, c.Size);
    EXPECT_EQ(buffer, data);
  }
}

TEST_F(FileHandleTest, ChunkedWriteStopsAtTheFirstFailingPiece) {
  for (const ssize_t result : {ssize_t{-1}, ssize_t{100}}) {  // a failed and a short write
    SCOPED_TRACE(result);
    IoRecorder::Pieces.clear();
    // Makes the second piece misbehave. The expected log of two pieces shows that no third write
    // is tried after a failed or short one.
    IoRecorder::FaultAtCall = 1;
    IoRecorder::FaultResult = result;
    const std::string data = Pattern(100000);
    int handle = -1;
    ASSERT_TRUE(FileHandleCreate(handle, Folder / "f.bin"));
    EXPECT_FALSE(FileHandleWriteChunked(handle, data.data(), 100000));
    FileHandleClose(handle);
    EXPECT_EQ(IoRecorder::Pieces, (std::vector<std::size_t>{31744, 31744}));
  }
}

TEST_F(FileHandleTest, ChunkedReadEndsAtAShortOrFailedPieceWithTheCountSoFar) {
  struct Case {
    ssize_t Delivered;
    std::uint32_t Count;
  };
  // A short second piece of 1000 bytes gives 31744 + 1000 = 32744 counted bytes. A failed second
  // piece counts only the first 31744.
  for (const Case c : {Case{1000, 31744 + 1000}, Case{-1, 31744}}) {
    SCOPED_TRACE(c.Delivered);
    const std::string data = Pattern(100000);
    WriteFile(Folder / "s.bin", data);
    IoRecorder::Pieces.clear();
    IoRecorder::FaultAtCall = 1;
    IoRecorder::FaultResult = c.Delivered;
    std::string buffer(100000, '\0');
    std::uint32_t count = 0;
    int handle = -1;
    ASSERT_TRUE(FileHandleOpenRead(handle, Folder / "s.bin"));
    EXPECT_FALSE(FileHandleReadChunked(handle, buffer.data(), 100000, &count));
    FileHandleClose(handle);
    EXPECT_EQ(IoRecorder::Pieces, (std::vector<std::size_t>{31744, 31744}));
    EXPECT_EQ(count, c.Count);
    // Only the counted prefix is compared, because bytes past the count are not guaranteed to be
    // filled.
    EXPECT_EQ(buffer.substr(0, count), data.substr(0, count));
  }
}

TEST_F(FileHandleTest, ReadPastTheEndIsShortAndAFailedReadCountsZero) {
  WriteFile(Folder / "small.bin", "12345");
  int handle = -1;
  ASSERT_TRUE(FileHandleOpenRead(handle, Folder / "small.bin"));
  char buffer[10];
  std::uint32_t count = 99;
  // Asking for 10 bytes from a 5-byte file fails, yet the count still reports the 5 bytes that did
  // arrive.
  EXPECT_FALSE(FileHandleRead(handle, buffer, sizeof buffer, &count));
  EXPECT_EQ(count, 5u);
  FileHandleClose(handle);

  // Pieces is not cleared in this test, so its current size is the number of the next hooked call.
  // That next read is the one that fails.
  IoRecorder::FaultAtCall = static_cast<int>(IoRecorder::Pieces.size());
  IoRecorder::FaultResult = -1;
  ASSERT_TRUE(FileHandleOpenRead(handle, Folder / "small.bin"));
  count = 99;
  EXPECT_FALSE(FileHandleRead(handle, buffer, 5, &count));
  EXPECT_EQ(count, 0u);
  FileHandleClose(handle);
}

TEST_F(FileHandleTest, SizeLeavesThePositionAndRemainingFollowsIt) {
  WriteFile(Folder / "p.bin", Pattern(1000));
  int handle = -1;
  ASSERT_TRUE(FileHandleOpenRead(handle, Folder / "p.bin"));
  // Seeks first so that the checks below prove that taking the size does not move the position
  // away from 300.
  ASSERT_TRUE(FileHandleSeek(handle, 300));
  std::uint32_t size = 0;
  std::uint32_t position = 0;
  std::uint32_t remaining = 0;
  EXPECT_TRUE(FileHandleGetSize(handle, size));
  EXPECT_EQ(size, 1000u);
  EXPECT_TRUE(FileHandleTell(handle, position));
  EXPECT_EQ(position, 300u);
  EXPECT_TRUE(FileHandleGetRemaining(handle, remaining));
  EXPECT_EQ(remaining, 700u);

  // Seeking past the end is allowed. Remaining then fails and reports 0 rather than going negative
  // (1000 - 2000).
  ASSERT_TRUE(FileHandleSeek(handle, 2000));
  remaining = 5;
  EXPECT_FALSE(FileHandleGetRemaining(handle, remaining));
  EXPECT_EQ(remaining, 0u);

  struct stat status {};
  EXPECT_EQ(FileHandleStat(handle, status), 0);
  EXPECT_EQ(status.st_size, 1000);
  FileHandleClose(handle);

  // Uses the number of a handle that is already closed. The size query on it fails and resets its
  // output to 0.
  int closed = handle;
  size = 7;
  EXPECT_FALSE(FileHandleGetSize(closed, size));
  EXPECT_EQ(size, 0u);
  EXPECT_NE(FileHandleStat(closed, status), 0);
}

TEST_F(FileHandleTest, OpenByModeReadsCreatesOrOverwritesInPlace) {
  const std::string path = Folder / "m.txt";
  WriteFile(path, "abcdef");
  int handle = -1;

  // Mode null opens read-only: reading works, and writing through the same handle fails.
  ASSERT_TRUE(FileHandleOpenByMode(handle, path, nullptr));  // null: read
  char buffer[6];
  EXPECT_TRUE(FileHandleRead(handle, buffer, 6));
  EXPECT_FALSE(FileHandleWrite(handle, "x", 1));
  FileHandleClose(handle);

  const int keep = 2;
  // Mode 2 opens for writing without truncating, so "XY" overwrites the first two bytes of
  // "abcdef". The open at new2.txt below shows that it also creates a missing file.
  ASSERT_TRUE(FileHandleOpenByMode(handle, path, &keep));
  EXPECT_TRUE(FileHandleWrite(handle, "XY", 2));
  FileHandleClose(handle);
  EXPECT_EQ(ReadFile(path), "XYcdef");

  const int create = 1;
  // Mode 1 creates the file or truncates it to zero, so the earlier content is gone.
  ASSERT_TRUE(FileHandleOpenByMode(handle, path, &create));
  FileHandleClose(handle);
  EXPECT_EQ(ReadFile(path), "");

  ASSERT_TRUE(FileHandleOpenByMode(handle, Folder / "new2.txt", &keep));
  FileHandleClose(handle);
  EXPECT_TRUE(fs::exists(Folder / "new2.txt"));

  // Unknown modes fail before anything is touched. The handle keeps its old value (-77) and no
  // file is created.
  for (const int bad : {3, -1}) {
    handle = -77;
    EXPECT_FALSE(FileHandleOpenByMode(handle, Folder / "bad.txt", &bad));
    EXPECT_EQ(handle, -77);
    EXPECT_FALSE(fs::exists(Folder / "bad.txt"));
  }
  // A failed open of a missing file also leaves the handle untouched.
  EXPECT_FALSE(FileHandleOpenRead(handle, Folder / "missing.txt"));
  EXPECT_EQ(handle, -77);
}

TEST_F(FileHandleTest, ReadWholeFileTextTakesPiecesOf16384) {
  const std::string data = Pattern(40000);
  WriteFile(Folder / "whole.txt", data);
  IoRecorder::Pieces.clear();
  std::string text = "old";
  EXPECT_TRUE(ReadWholeFileText(text, Folder / "whole.txt"));
  EXPECT_EQ(text, data);
  // The whole-file reader asks for pieces of 16384 bytes: 40000 = 16384 + 16384 + 7232.
  EXPECT_EQ(IoRecorder::Pieces, (std::vector<std::size_t>{16384, 16384, 7232}));

  WriteFile(Folder / "empty.txt", "");
  EXPECT_TRUE(ReadWholeFileText(text, Folder / "empty.txt"));
  EXPECT_EQ(text, "");
}

TEST_F(FileHandleTest, ReadWholeFileTextFailsOnAZeroByteAndOnAMissingFile) {
  std::string data = Pattern(20000);
  // A zero byte makes the read fail. The text then holds the 17000 bytes that came before the
  // zero.
  data[17000] = '\0';
  WriteFile(Folder / "zero.txt", data);
  std::string text = "old";
  EXPECT_FALSE(ReadWholeFileText(text, Folder / "zero.txt"));
  EXPECT_EQ(text, data.substr(0, 17000));  // what came before the zero byte

  text = "old";
  EXPECT_FALSE(ReadWholeFileText(text, Folder / "missing.txt"));
  // A missing file also clears the text, so stale content never survives a failure.
  EXPECT_EQ(text, "");

  EXPECT_FALSE(ReadWholeFileText(text, Folder.Path));  // a folder cannot be read

  // A read that comes short ends the text with failure.
  WriteFile(Folder / "short.txt", Pattern(40000));
  IoRecorder::Pieces.clear();
  // The second piece delivers only 10 bytes. The text keeps just the first full 16384 bytes,
  // because the short piece's bytes are not appended.
  IoRecorder::FaultAtCall = 1;
  IoRecorder::FaultResult = 10;
  EXPECT_FALSE(ReadWholeFileText(text, Folder / "short.txt"));
  EXPECT_EQ(text.size(), 16384u);
}

TEST_F(FileHandleTest, WriteWholeFileTextTruncatesAndReportsFailure) {
  const std::string path = Folder / "out.txt";
  WriteFile(path, "previous content");
  // An empty text truncates an existing file to zero bytes.
  EXPECT_TRUE(WriteWholeFileText("", path));
  EXPECT_EQ(fs::file_size(path), 0u);

  const std::string data = Pattern(70000);
  EXPECT_TRUE(WriteWholeFileText(data, path));
  EXPECT_EQ(ReadFile(path), data);

  // Makes the next hooked write fail. The rewrite must then report failure.
  IoRecorder::FaultAtCall = static_cast<int>(IoRecorder::Pieces.size());
  IoRecorder::FaultResult = -1;
  EXPECT_FALSE(WriteWholeFileText(data, path));
  EXPECT_FALSE(WriteWholeFileText("x", Folder / "no-such-folder/out.txt"));
}

TEST_F(FileHandleTest, ExclusiveCreationNeverWritesThroughWhatIsAtTheName) {
  const std::string victim = Folder / "victim.txt";
  WriteFile(victim, "keep me");
  const std::string link = Folder / "ZTmp1.html";
  fs::create_symlink(victim, link);
  const std::string planted = Folder / "ZTmp2.html";
  WriteFile(planted, "planted");
  const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;

  // A reserved name must be free: neither a link nor a file there gets the data.
  EXPECT_FALSE(WriteWholeFileText("secret", link, NovixFileCreateMode::Reserved));
  EXPECT_FALSE(WriteWholeFileText("secret", planted, NovixFileCreateMode::Reserved));
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_EQ(ReadFile(planted), "planted");
  const std::string fresh = Folder / "ZTmp3.html";
  EXPECT_TRUE(WriteWholeFileText("secret", fresh, NovixFileCreateMode::Reserved));
  EXPECT_EQ(ReadFile(fresh), "secret");
  // Files made in the Reserved and ReplacePrivate modes get owner read and write only.
  EXPECT_EQ(fs::status(fresh).permissions(), privateOnly);

  // Replacing deletes the link itself, not what it points to.
  EXPECT_TRUE(WriteWholeFileText("new", link, NovixFileCreateMode::ReplacePrivate));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(link), "new");
  EXPECT_EQ(fs::status(link).permissions(), privateOnly);
  EXPECT_EQ(ReadFile(victim), "keep me");
  // Replace follows the process umask. With 022 the new file gets owner read/write plus group and
  // others read. The old mask is restored right after, so other tests are unaffected.
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(WriteWholeFileText("shared", planted, NovixFileCreateMode::Replace));
  ::umask(mask);
  EXPECT_EQ(fs::status(planted).permissions(),
            privateOnly | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(WriteWholeFileText("x", Folder / "no-such-folder/out.txt",
                                  NovixFileCreateMode::ReplacePrivate));
}

// ---- Listings ----

class FolderListingTest : public ::testing::Test {
 protected:
  // create_directories also makes every missing parent, so "A/B/X/Y" creates four folders.
  void MakeFolders(const std::vector<std::string>& Names) {
    for (const std::string& name : Names) {
      fs::create_directories(Folder / name);
    }
  }
  static std::vector<std::string> Items(const NovixFileNameListClass& List) { return List.Items; }
  static std::set<std::string> AsSet(const NovixFileNameListClass& List) {
    return std::set<std::string>(List.begin(), List.end());
  }
  // Returns the list's count when the path is absent. An absent path therefore compares as later
  // than every present one.
  static std::size_t IndexOf(const NovixFileNameListClass& List, const std::string& Path) {
    return static_cast<std::size_t>(std::find(List.begin(), List.end(), Path) - List.begin());
  }
  TempFolder Folder;
};

TEST_F(FolderListingTest, SubfoldersComeDepthFirstWithParentsBeforeChildren) {
  MakeFolders({"A/B/X/Y", "A/C", "A/.H/Z", "A/B/.H2/Q"});
  WriteFile(Folder / "A/file.txt", "not a folder");
  const std::string a = Folder / "A";
  const std::string b = a + "/B";
  const std::string c = a + "/C";

  NovixFileNameListClass list;
  // An item already in the list stays first: listing appends and never clears.
  list.Add("kept");
  // The final true skips hidden folders, so ".H" and "B/.H2" are left out together with everything
  // under them. The plain file is not listed either.
  ListSubfolders(list, a, true);
  EXPECT_EQ(list[0], "kept");
  EXPECT_EQ(AsSet(list), (std::set<std::string>{"kept", b, b + "/X", b + "/X/Y", c}));
  // Depth-first pre-order: each folder right before its own subtree.
  const std::size_t ib = IndexOf(list, b);
  EXPECT_EQ(list[ib + 1], b + "/X");
  EXPECT_EQ(list[ib + 2], b + "/X/Y");

  NovixFileNameListClass withHidden;
  ListSubfolders(withHidden, a, false);
  EXPECT_EQ(AsSet(withHidden),
            (std::set<std::string>{b, b + "/X", b + "/X/Y", c, a + "/.H", a + "/.H/Z"}));
  EXPECT_LT(IndexOf(withHidden, a + "/.H"), IndexOf(withHidden, a + "/.H/Z"));

  NovixFileNameListClass trailing;
  // A trailing slash on the start folder yields the same paths, with no doubled slash.
  ListSubfolders(trailing, a + "/", true);
  EXPECT_EQ(AsSet(trailing), (std::set<std::string>{b, b + "/X", b + "/X/Y", c}));
}

TEST_F(FolderListingTest, MissingFoldersAndFilesAddNothing) {
  WriteFile(Folder / "plain.txt", "x");
  NovixFileNameListClass list;
  ListSubfolders(list, Folder / "missing", false);
  // Starting at a plain file lists nothing, just as a missing folder does.
  ListSubfolders(list, Folder / "plain.txt", false);
  ListFolderFiles(list, Folder / "missing", "*.*", false);
  ListFolderFilesRecursive(list, Folder / "missing", "*.*", false);
  EXPECT_TRUE(list.Empty());
}

TEST_F(FolderListingTest, SymlinkedFoldersNeverLoop) {
  MakeFolders({"A/B", "Other/Inside"});
  WriteFile(Folder / "A/B/t.xml", "x");
  // The links "up" (to an ancestor) and "self" (to the containing folder) would loop and are not
  // followed. "linked" points outside the tree and is followed. "dangling" has no target and is
  // skipped.
  fs::create_directory_symlink(Folder / "A", Folder / "A/B/up");
  fs::create_directory_symlink(Folder / "A/B", Folder / "A/B/self");
  fs::create_directory_symlink(Folder / "Other", Folder / "A/linked");
  fs::create_directory_symlink(Folder / "gone", Folder / "A/dangling");

  NovixFileNameListClass folders;
  ListSubfolders(folders, Folder / "A", false);
  EXPECT_EQ(AsSet(folders), (std::set<std::string>{Folder / "A/B", Folder / "A/linked",
                                                   Folder / "A/linked/Inside"}));

  NovixFileNameListClass files;
  ListFolderFilesRecursive(files, Folder / "A", "*.xml", false);
  // t.xml is reached through B directly and through up and self. It still appears once, under its
  // real path.
  EXPECT_EQ(Items(files), (std::vector<std::string>{Folder / "A/B/t.xml"}));
}

TEST_F(FolderListingTest, EachRealFolderIsListedOnceWhateverLinksLeadToIt) {
  // A chain of real folders, each reached through two links from the one before: the paths
  // through the links double with each level, the real folders do not.
  constexpr int Levels = 20;
  // Each level's two links lead to the same next level, so the paths grow as 2, 4, 8 … up to 2^20.
  // The number of real folders stays at 20.
  const auto Level = [this](int N) { return Folder / ("Store/L" + std::to_string(N)); };
  MakeFolders({"Top"});
  std::set<fs::path> real;
  for (int level = 1; level <= Levels; ++level) {
    fs::create_directories(Level(level));
    real.insert(fs::canonical(Level(level)));
    const std::string from = level == 1 ? Folder / "Top" : Level(level - 1);
    fs::create_directory_symlink(Level(level), from + "/a");
    fs::create_directory_symlink(Level(level), from + "/b");
  }
  WriteFile(Level(Levels) + "/t.xml", "x");

  NovixFileNameListClass folders;
  ListSubfolders(folders, Folder / "Top", false);
  std::set<fs::path> reached;
  for (const std::string& path : folders) {
    reached.insert(fs::canonical(path));
  }
  // Exactly one entry per real folder shows that each folder is listed once, not once per path
  // that reaches it.
  EXPECT_EQ(folders.Count(), real.size());
  EXPECT_EQ(reached, real);

  NovixFileNameListClass files;
  ListFolderFilesRecursive(files, Folder / "Top", "*.xml", false);
  ASSERT_EQ(files.Count(), 1u);
  EXPECT_EQ(fs::canonical(files[0]), fs::canonical(Level(Levels) + "/t.xml"));
}

// A link to a folder of the same tree never hides the folder, whichever the system lists first:
// many pairs, so that both orders occur.
TEST_F(FolderListingTest, RealFoldersKeepTheirOwnPathsWhereverLinksToThemStand) {
  constexpr int Pairs = 24;
  std::set<std::string> expected;
  for (int i = 0; i < Pairs; ++i) {
    const std::string alpha = "Base/alpha" + std::to_string(i);
    const std::string zeta = "Base/zeta" + std::to_string(i);
    MakeFolders({alpha, zeta + "/inner"});
    WriteFile(Folder / (zeta + "/inner/t.xml"), "x");
    // Each alpha folder holds a relative link to its zeta sibling. A second link "aN" sits in Base
    // and sorts before "zetaN".
    fs::create_directory_symlink("../zeta" + std::to_string(i), Folder / (alpha + "/linkzeta"));
    // A link that comes before its folder in a name order, too.
    fs::create_directory_symlink("zeta" + std::to_string(i),
                                 Folder / ("Base/a" + std::to_string(i)));
    // Expects three real folders per pair (72 in all) under their own paths. The link entries
    // themselves must not appear.
    expected.insert({Folder / alpha, Folder / zeta, Folder / (zeta + "/inner")});
  }
  NovixFileNameListClass folders;
  ListSubfolders(folders, Folder / "Base", true);
  EXPECT_EQ(AsSet(folders), expected);
  EXPECT_EQ(folders.Count(), expected.size());

  NovixFileNameListClass files;
  ListFolderFilesRecursive(files, Folder / "Base", "*.xml", true);
  std::set<std::string> found(files.begin(), files.end());
  EXPECT_EQ(found.size(), std::size_t{Pairs});
  for (int i = 0; i < Pairs; ++i) {
    EXPECT_EQ(found.count(Folder / ("Base/zeta" + std::to_string(i) + "/inner/t.xml")), 1u) << i;
  }
}

TEST_F(FolderListingTest, FilesMatchTheMaskAndHiddenFilesFollowSkipHidden) {
  // A folder named like a match is not a file and must not be listed.
  MakeFolders({"F/match.xsl"});
  for (const char* name : {"a.xsl", "B.XSL", "c.xml", ".hidden.xsl", "noext"}) {
    WriteFile(Folder / (std::string("F/") + name), "x");
  }
  const std::string f = Folder / "F";
  NovixFileNameListClass list;
  ListFolderFiles(list, f, "*.xsl", false);
  // With hidden files allowed, ".hidden.xsl" matches too, and "B.XSL" matches regardless of case.
  EXPECT_EQ(AsSet(list), (std::set<std::string>{f + "/a.xsl", f + "/B.XSL", f + "/.hidden.xsl"}));

  NovixFileNameListClass visible;
  ListFolderFiles(visible, f, "*.xsl", true);
  EXPECT_EQ(AsSet(visible), (std::set<std::string>{f + "/a.xsl", f + "/B.XSL"}));

  NovixFileNameListClass all;
  // "*.*" also matches "noext", a name with no dot at all.
  ListFolderFiles(all, f + "/", "*.*", true);
  EXPECT_EQ(AsSet(all),
            (std::set<std::string>{f + "/a.xsl", f + "/B.XSL", f + "/c.xml", f + "/noext"}));
}

TEST_F(FolderListingTest, RecursiveListingTakesTheFolderFirstAndSkipsHiddenSubfolders) {
  MakeFolders({"T/sub/deep", "T/.editing", "T/other"});
  for (const char* name : {"T/sub/deep/Test_3.xml", "T/Test_1.xml", "T/sub/Test_2.xml",
                           "T/sub/.Test_4.xml", "T/.editing/Test_5.xml", "T/other/x.txt"}) {
    WriteFile(Folder / name, "x");
  }
  const std::string t = Folder / "T";
  NovixFileNameListClass list;
  // False keeps hidden files such as ".Test_4.xml", yet the hidden subfolder ".editing" is still
  // not entered.
  ListFolderFilesRecursive(list, t, "Test_*.xml", false);
  ASSERT_EQ(list.Count(), 4u);
  // A folder's own files come before those of its subfolders, so Test_1.xml is always first.
  EXPECT_EQ(list[0], t + "/Test_1.xml");
  EXPECT_EQ(AsSet(list),
            (std::set<std::string>{t + "/Test_1.xml", t + "/sub/Test_2.xml", t + "/sub/.Test_4.xml",
                                   t + "/sub/deep/Test_3.xml"}));
  EXPECT_LT(IndexOf(list, t + "/sub/Test_2.xml"), IndexOf(list, t + "/sub/deep/Test_3.xml"));

  NovixFileNameListClass visible;
  ListFolderFilesRecursive(visible, t, "Test_*.xml", true);
  // True also drops the hidden file, leaving 3 of the 4 matches.
  EXPECT_EQ(visible.Count(), 3u);
}

TEST(FileMaskTest, MatchesLikeTheSystemWildcards) {
  struct Case {
    const char* Name;
    const char* Mask;
    bool Matches;
  };
  // Matching ignores case, including Cyrillic letters. "*.*" matches names without a dot, and
  // "report.*" matches the bare "report". A name's leading dot is ignored, so ".Test_1_2.xml"
  // matches "Test_*.xml". "?" takes exactly one character, and an empty mask matches nothing, not
  // even an empty name.
  const Case cases[] = {
      {"style.xsl", "*.xsl", true},
      {"STYLE.XSL", "*.xsl", true},
      {"style.xsl", "*.XSL", true},
      {"style.xslt", "*.xsl", false},
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"report", "report.*", true},
      {"report.txt", "report.*", true},
      {"reports", "report.*", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"abc", "a?", false},
      {"Test_1_2.xml", "Test_*.xml", true},
      {".Test_1_2.xml", "Test_*.xml", true},
      {"xTest_1.xml", "Test_*.xml", false},
      {"Тест.XML", "тЕСТ.xml", true},
      {"a*b", "a*b*", true},
      {"aXXbYY", "a*b*c", false},
      {"", "*", true},
      {"x", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
  }
}

// ---- Hidden files ----

TEST(HiddenFileTest, HiddenMeansALeadingDotInTheLastComponent) {
  struct Case {
    const char* Path;
    bool Hidden;
    const char* HiddenForm;
    const char* ShownForm;
  };
  // Only the last component decides whether a name is hidden, and a trailing slash is dropped from
  // both forms. ".." is not hidden and stays unchanged, and "/" stays "/".
  const Case cases[] = {
      {"/t/Test_A_B.xml", false, "/t/.Test_A_B.xml", "/t/Test_A_B.xml"},
      {"/t/.Test_A_B.xml", true, "/t/.Test_A_B.xml", "/t/Test_A_B.xml"},
      {"/.t/name", false, "/.t/.name", "/.t/name"},
      {"rel/.dir/", true, "rel/.dir", "rel/dir"},
      {"plain", false, ".plain", "plain"},
      {"/t/..", false, "/t/..", "/t/.."},
      {"/", false, "/", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsHiddenFile(c.Path), c.Hidden);
    EXPECT_EQ(HiddenFilePath(c.Path, true), c.HiddenForm);
    EXPECT_EQ(HiddenFilePath(c.Path, false), c.ShownForm);
  }
}

TEST(HiddenFileTest, SetHiddenFileRenamesAndNeverReplaces) {
  TempFolder folder;
  const std::string shown = folder / "Test_1_2.xml";
  const std::string hidden = folder / ".Test_1_2.xml";
  WriteFile(shown, "content");

  std::string newPath;
  EXPECT_TRUE(SetHiddenFile(shown, true, &newPath));
  EXPECT_EQ(newPath, hidden);
  EXPECT_FALSE(fs::exists(shown));
  EXPECT_EQ(ReadFile(hidden), "content");
  // A name that is already hidden succeeds without renaming and reports the same path.
  EXPECT_TRUE(SetHiddenFile(hidden, true, &newPath));  // already hidden
  EXPECT_EQ(newPath, hidden);

  WriteFile(shown, "other");
  // The shown name is taken, so unhiding fails and both files keep their content: the rename never
  // replaces an existing file.
  EXPECT_FALSE(SetHiddenFile(hidden, false));
  EXPECT_EQ(ReadFile(shown), "other");
  EXPECT_EQ(ReadFile(hidden), "content");

  fs::remove(shown);
  EXPECT_TRUE(SetHiddenFile(hidden, false, &newPath));
  EXPECT_EQ(newPath, shown);
  EXPECT_EQ(ReadFile(shown), "content");

  fs::create_directory(folder / "dir");
  // Folders can be hidden as well.
  EXPECT_TRUE(SetHiddenFile(folder / "dir", true));
  EXPECT_TRUE(fs::is_directory(folder / ".dir"));

  // A missing source fails without creating anything at the hidden name.
  EXPECT_FALSE(SetHiddenFile(folder / "missing.xml", true));
  EXPECT_FALSE(fs::exists(folder / ".missing.xml"));
}

// ---- Random values and version ----

TEST(RandomValueTest, ValuesSpreadOverTheirRange) {
  std::set<int> bytes;
  std::uint32_t orValue = 0;
  std::uint32_t andValue = 0xFFFFFFFFu;
  // 2000 rounds give 4000 32-bit values. Every bit must be seen both set and clear, and more than
  // 200 of the 256 byte values must occur.
  for (int i = 0; i < 2000; ++i) {
    bytes.insert(RandomByte());
    for (const std::uint32_t v : {RandomValue(), RandomSeedValue()}) {
      orValue |= v;
      andValue &= v;
    }
  }
  EXPECT_GT(bytes.size(), 200u);
  EXPECT_EQ(orValue, 0xFFFFFFFFu);  // every bit seen set ...
  EXPECT_EQ(andValue, 0u);          // ... and seen clear
}

TEST(FileVersionTest, TheRunningProgramCarriesTheBuildVersion) {
  EXPECT_EQ(ReadFileVersion(), QUIZA_VERSION);
  EXPECT_FALSE(std::string(QUIZA_VERSION).empty());
  // A program without a build version, or a path that does not exist, both yield an empty text.
  EXPECT_EQ(ReadFileVersionOf("/bin/sh"), "");
  EXPECT_EQ(ReadFileVersionOf("/no/such/file"), "");
  const std::string folder = ProgramFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The program's folder, which ends in '/', is a prefix of the program's own file path.
  EXPECT_EQ(ProgramFilePath().substr(0, folder.size()), folder);
}

}  // namespace
