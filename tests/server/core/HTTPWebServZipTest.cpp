// Archive entries: the reader, the cache and the archive processor in the running server.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "server/core/HTTPWebServZipCache.h"
#include "server/core/ZipFile.h"

using namespace servertest;

namespace {

// Deterministic bytes (I * 31 + Seed) % 251, so equal-sized data with different seeds differs;
// with Seed 1 the data starts 1, 32, 63.
std::string Pattern(std::size_t Size, int Seed) {
  std::string Data(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I) {
    Data[I] = static_cast<char>((I * 31 + static_cast<std::size_t>(Seed)) % 251);
  }
  return Data;
}

// Reading stops on IsItemEnd or on a zero-byte read, so an entry shorter than its recorded size
// cannot loop forever; CloseItem must then report true, which a wrong checksum prevents.
std::string ReadEntry(ZipFileClass& Archive, const std::string& Name) {
  Archive.OpenItem(Name);
  std::string Data;
  char Piece[1024];
  while (!Archive.IsItemEnd()) {
    const std::uint32_t Count = Archive.ReadItem(Piece, sizeof(Piece));
    if (Count == 0) {
      break;
    }
    Data.append(Piece, Count);
  }
  EXPECT_TRUE(Archive.CloseItem());
  return Data;
}

TEST(ZipFileTest, ListsAndReadsEntriesWithCase) {
  TempFolder Folder;
  const auto Path = Folder.Path() / "a.zip";
  const std::string Big = Pattern(70000, 1);
  WriteZip(Path, {{"index.html", "<i>"}, {"img/Logo.png", Big}, {"plain.txt", "p", true}});
  ZipFileClass Archive(Path.string(), false);
  // Names come back in the order they were written, with their case as written.
  EXPECT_EQ(Archive.GetItemList(),
            (ZipFileItemListType{"index.html", "img/Logo.png", "plain.txt"}));
  EXPECT_TRUE(Archive.HasItem("img/Logo.png"));
  // Lookup is case-sensitive: only the exact spelling is found.
  EXPECT_FALSE(Archive.HasItem("img/logo.png"));
  EXPECT_EQ(ReadEntry(Archive, "img/Logo.png"), Big);
  EXPECT_EQ(ReadEntry(Archive, "plain.txt"), "p");
  // minizip is asked with case too, so the lookup and the open agree.
  try {
    Archive.OpenItem("IMG/LOGO.PNG");
    FAIL() << "opened an entry whose name differs in case";
  } catch (const ZipFileIOFileNotFoundException& Error) {
    // The not-found message carries the name exactly as it was asked.
    EXPECT_EQ(Error.What(), "File not found (IMG/LOGO.PNG)");
  }
  EXPECT_EQ(ReadEntry(Archive, "index.html"), "<i>");  // the lock was given back
}

TEST(ZipFileTest, ErrorsCarryTheirTexts) {
  TempFolder Folder;
  try {
    ZipFileClass Missing((Folder.Path() / "none.zip").string(), true);
    FAIL();
  } catch (const ZipFileIOFileNotFoundException& Error) {
    EXPECT_EQ(Error.What(), "File not found (" + (Folder.Path() / "none.zip").string() + ")");
  }
  WriteFile(Folder.Path() / "not.zip", "this is no archive");
  // A file that exists but holds no archive is also reported as not found.
  EXPECT_THROW(ZipFileClass((Folder.Path() / "not.zip").string(), true),
               ZipFileIOFileNotFoundException);

  WriteZip(Folder.Path() / "a.zip", {{"x", "1"}});
  ZipFileClass Archive((Folder.Path() / "a.zip").string(), false);
  try {
    // Asking a size with no entry open throws the not-opened message.
    Archive.GetItemSize();
    FAIL();
  } catch (const ZipFileBaseMessException& Error) {
    EXPECT_EQ(Error.What(), "Zipped file operation error. Not opened.");
  }
  // Closing when nothing is open still succeeds.
  EXPECT_TRUE(Archive.CloseItem());
  Archive.OpenItem("x");
  try {
    // A second open while an entry is open is refused.
    Archive.OpenItem("x");
    FAIL();
  } catch (const ZipFileBaseMessException& Error) {
    EXPECT_EQ(Error.What(), "One of zipped files already opened");
  }
  EXPECT_EQ(Archive.GetItemSize(), 1u);  // the open entry stayed open
  EXPECT_TRUE(Archive.CloseItem());

  EXPECT_EQ(ZipFileBaseException().What(), "Unknown exception");
  EXPECT_EQ(ZipFileBaseMessException().What(), "Unknown exception");
  // The code is appended in parentheses after the message.
  EXPECT_EQ(ZipFileMessCodeException("ZLib uncompress error", -3).What(),
            "ZLib uncompress error (ErrorCode: -3)");
  EXPECT_EQ(ZipFileOutOfMemoryException().What(), "Out of memory");
  EXPECT_EQ(ZipFileIOException().What(), "I/O exception");
  EXPECT_EQ(ZipFileIOFileNotFoundException().What(), "File not found");
}

TEST(ZipFileTest, CrcErrorAndTruncatedEntry) {
  TempFolder Folder;
  const auto Path = Folder.Path() / "bad.zip";
  // crc.txt holds its five bytes with a checksum whose lowest bit is flipped; short.txt claims ten
  // bytes but holds three.
  WriteZip(Path, {{"crc.txt", "hello", false, true, 5, Crc32("hello") ^ 1},
                  {"short.txt", "abc", false, true, 10, Crc32("abc")}});
  ZipFileClass Archive(Path.string(), false);
  Archive.OpenItem("crc.txt");
  char Piece[64];
  EXPECT_EQ(Archive.ReadItem(Piece, sizeof(Piece)), 5u);
  EXPECT_TRUE(Archive.IsItemEnd());
  // The data comes out whole and the end is reached; only closing reports the checksum mismatch.
  EXPECT_FALSE(Archive.CloseItem());

  Archive.OpenItem("short.txt");
  EXPECT_EQ(Archive.GetItemSize(), 10u);
  EXPECT_EQ(Archive.ReadItem(Piece, sizeof(Piece)), 3u);
  EXPECT_EQ(Archive.ReadItem(Piece, sizeof(Piece)), 0u);  // ended early: no endless wait
  // Three of ten bytes were read, so the entry is not at its end though no more bytes come;
  // callers must stop on a zero read.
  EXPECT_FALSE(Archive.IsItemEnd());
  Archive.CloseItem();
}
// Copies of one archive read its directory once; a copy of other bytes (the file was replaced
// in between) reads its own rather than look for records that are not there.
TEST(ZipFileTest, CopiesShareTheDirectoryOfTheirFileOnly) {
  TempFolder Folder;
  const auto Path = Folder.Path() / "a.zip";
  WriteZip(Path, {{"one", "1"}, {"two", "22"}, {"three", "333"}});
  ZipFileClass First(Path.string(), false);
  EXPECT_TRUE(First.HasItem("two"));
  // Directory reads are counted across all archives, so the test compares against this snapshot.
  const std::uint64_t Read = ZipDirectoryClass::ReadCount();
  ZipFileClass Copy(Path.string(), true, First.GetDirectoryShare());
  EXPECT_EQ(Copy.GetItemList(), (ZipFileItemListType{"one", "two", "three"}));
  EXPECT_EQ(ReadEntry(Copy, "three"), "333");
  // The copy opened with the first one's share reused its directory: no read was added.
  EXPECT_EQ(ZipDirectoryClass::ReadCount(), Read);

  const auto Other = Folder.Path() / "b.zip";
  WriteZip(Other, {{"four", "4444"}, {"one", "other"}});
  // The share belongs to a.zip, while b.zip has other entries, so it reads its own directory,
  // counted once.
  ZipFileClass Stranger(Other.string(), true, First.GetDirectoryShare());
  EXPECT_EQ(Stranger.GetItemList(), (ZipFileItemListType{"four", "one"}));
  EXPECT_EQ(ReadEntry(Stranger, "one"), "other");
  EXPECT_FALSE(Stranger.HasItem("two"));
  EXPECT_EQ(ZipDirectoryClass::ReadCount(), Read + 1);
}

// Twelve archives, a10.zip to a21.zip, each have one entry n holding its index. The two-digit
// names make path order match index order, so Paths[0] has the smallest path.
class ZipCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int I = 0; I < 12; ++I) {
      Paths.push_back((Folder.Path() / ("a" + std::to_string(10 + I) + ".zip")).string());
      WriteZip(Paths.back(), {{"n", std::to_string(I)}});
    }
  }
  TempFolder Folder;
  std::vector<std::string> Paths;
  // The cache keeps ten archives, two fewer than the fixture writes.
  HTTPWebServZipCacheFixCountUnuseClearClass Cache{10};
};

TEST_F(ZipCacheTest, KeepsTenAndDropsTheIdleOneWithTheSmallestPath) {
  for (int I = 0; I < 10; ++I) {
    ZipFileClass* Archive = Cache.Acquire(Paths[I]);
    ASSERT_NE(Archive, nullptr);
    EXPECT_FALSE(Archive->IsTemporary());
    Cache.Release(Archive);
  }
  ZipFileClass* Again = Cache.Acquire(Paths[3]);
  EXPECT_FALSE(Again->IsTemporary());  // the cached object, not reopened
  // Acquiring marks the cached archive in use: its count is 1 until it is released.
  EXPECT_EQ(Cache.UseCountOf(Paths[3]), 1);
  // While one request reads it, another gets a copy of its own: a slow reader delays no one.
  ZipFileClass* Meanwhile = Cache.Acquire(Paths[3]);
  ASSERT_NE(Meanwhile, Again);
  EXPECT_TRUE(Meanwhile->IsTemporary());
  EXPECT_EQ(ReadEntry(*Meanwhile, "n"), "3");
  // The temporary copy is not counted; only the cached object is.
  EXPECT_EQ(Cache.UseCountOf(Paths[3]), 1);
  Cache.Release(Meanwhile);
  Cache.Release(Again);
  EXPECT_EQ(Cache.UseCountOf(Paths[3]), 0);
  // Once idle, the same cached object is handed out again.
  EXPECT_EQ(Cache.Acquire(Paths[3]), Again);
  Cache.Release(Again);

  ZipFileClass* Eleventh = Cache.Acquire(Paths[10]);
  ASSERT_NE(Eleventh, nullptr);
  EXPECT_FALSE(Eleventh->IsTemporary());
  // Ten idle archives fill the cache, so the eleventh evicts one; -1 means the path is no longer
  // cached.
  EXPECT_EQ(Cache.UseCountOf(Paths[0]), -1);  // the idle archive with the smallest path
  EXPECT_EQ(Cache.UseCountOf(Paths[10]), 1);
  Cache.Release(Eleventh);
  // A path with no file gives null rather than a cache entry.
  EXPECT_EQ(Cache.Acquire((Folder.Path() / "none.zip").string()), nullptr);
}

TEST_F(ZipCacheTest, AllInUseGivesATemporaryArchive) {
  std::vector<ZipFileClass*> Held;
  for (int I = 0; I < 10; ++I) {
    Held.push_back(Cache.Acquire(Paths[I]));
  }
  // All ten cached archives are held, so none can be evicted and the eleventh path gets a
  // temporary archive outside the cache.
  ZipFileClass* Temporary = Cache.Acquire(Paths[11]);
  ASSERT_NE(Temporary, nullptr);
  EXPECT_TRUE(Temporary->IsTemporary());
  EXPECT_EQ(ReadEntry(*Temporary, "n"), "11");
  EXPECT_EQ(Cache.UseCountOf(Paths[11]), -1);
  Cache.Release(Temporary);  // deleted: the sanitizer would report a leak otherwise
  for (ZipFileClass* Archive : Held) {
    Cache.Release(Archive);
  }
  // After every release the cache still holds exactly its ten.
  EXPECT_EQ(Cache.Count(), 10u);
}

TEST_F(ZipCacheTest, ArchiveRewrittenInPlaceIsReopenedWhenIdle) {
  ZipFileClass* First = Cache.Acquire(Paths[0]);
  EXPECT_EQ(ReadEntry(*First, "n"), "0");
  // Rewritten while in use: this request keeps its copy, the next one reads the new file.
  WriteZip(Paths[0], {{"n", "new content"}, {"m", "more"}});
  ZipFileClass* During = Cache.Acquire(Paths[0]);
  // The cached object is in use, so this request gets a temporary copy opened from the rewritten
  // file.
  EXPECT_TRUE(During->IsTemporary());
  EXPECT_EQ(ReadEntry(*During, "n"), "new content");
  Cache.Release(During);
  Cache.Release(First);
  // Now idle, the cached archive is reopened from the new file: the entry m added by the rewrite
  // is found.
  ZipFileClass* After = Cache.Acquire(Paths[0]);
  EXPECT_FALSE(After->IsTemporary());
  EXPECT_TRUE(After->HasItem("m"));
  EXPECT_EQ(ReadEntry(*After, "n"), "new content");
  Cache.Release(After);
  // Eleven inserts of null archives into the ten-place cache end in std::runtime_error before the
  // loop finishes.
  EXPECT_THROW(
      {
        for (int I = 0; I < 11; ++I) {
          Cache.Insert("x" + std::to_string(I), nullptr);
        }
      },
      std::runtime_error);
}

TEST(ZipProcessorTest, SplitArchivePath) {
  // Archives are recognised by the two extensions given, matched with case.
  HTTPWebServProcZipFileClass Processor("DocumentRoot", "index.html", {".pif", ".zip"}, nullptr);
  struct Case {
    std::string Path;
    bool Result;
    std::string Archive;
    std::string Entry;
  };
  // In /b.zip/c.pif/d the path is split after c.pif, not after b.zip, leaving entry d; a bare or
  // slash-ended archive path has an empty entry.
  const Case Cases[] = {
      {"/docs/pack.zip/img/logo.png", true, "/docs/pack.zip", "img/logo.png"},
      {"/pack.zip", true, "/pack.zip", ""},
      {"/pack.zip/", true, "/pack.zip", ""},
      {"/b.zip/c.pif/d", true, "/b.zip/c.pif", "d"},
      {"/a.zipper/x", true, "", ""},
      {"/A.ZIP/x", false, "", ""},
      {"/plain.html", false, "", ""},
  };
  for (const Case& C : Cases) {
    // Outputs start as junk, so each case also shows what is written back: empty when no archive
    // is split off.
    std::string Archive = "junk";
    std::string Entry = "junk";
    EXPECT_EQ(Processor.SplitArchivePath(Archive, Entry, C.Path), C.Result) << C.Path;
    EXPECT_EQ(Archive, C.Archive) << C.Path;
    EXPECT_EQ(Entry, C.Entry) << C.Path;
  }
}

class ZipServerTest : public ::testing::Test, public ServerFixtureBase {
 protected:
  void SetUp() override {
    Logo = Pattern(3000, 5);
    // pack.zip has both a help entry and a help/index.html entry, to show which one a path ending
    // in help serves.
    WriteZip(DocRoot() / "docs" / "pack.zip", {{"index.html", "<top>"},
                                               {"img/logo.png", Logo},
                                               {"help/index.html", "<help>"},
                                               {"help", "help file"},
                                               {"manual", "manual file"},
                                               {"Case.txt", "case"}});
    // Here b.zip is a folder holding the archive c.pif.
    WriteZip(DocRoot() / "b.zip" / "c.pif", {{"d", "in pif"}});
    // bad.zip holds an entry with a wrong checksum, one shorter than its recorded 4000 bytes, and
    // a sound one.
    WriteZip(DocRoot() / "bad.zip",
             {{"crc.txt", Pattern(5000, 2), false, true, 5000, Crc32(Pattern(5000, 2)) ^ 1},
              {"short.txt", "abc", false, true, 4000, Crc32("abc")},
              {"ok.txt", "fine"}});
    // UPPER.ZIP and the folder a.zipper are not archive paths, so their files are served as they
    // are.
    WriteFile(DocRoot() / "UPPER.ZIP", "not looked into");
    WriteFile(DocRoot() / "a.zipper" / "x", "plain x");
    StartServer();
  }
  std::string Logo;
};

TEST_F(ZipServerTest, EntriesAnswerWithTheirPathCases) {
  struct Case {
    std::string Path;
    int Code;
    std::string Body;
    std::string Type;
  };
  const Case Cases[] = {
      {"/docs/pack.zip/img/logo.png", 200, Logo, "image/png"},
      {"/docs/pack.zip", 200, "<top>", "text/html"},
      {"/docs/pack.zip/", 200, "<top>", "text/html"},
      {"/docs/pack.zip/help", 200, "<help>", "text/html"},
      {"/docs/pack.zip/manual", 200, "manual file", "application/octet-stream"},
      {"/docs/pack.zip/case.txt", 404, "", "text/html"},
      {"/b.zip/c.pif/d", 200, "in pif", "application/octet-stream"},
      {"/a.zipper/x", 200, "plain x", "application/octet-stream"},
      {"/UPPER.ZIP", 200, "not looked into", "application/octet-stream"},
      {"/docs/none.zip/x", 404, "", "text/html"},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply = ParseReply(Exchange(Port(), "GET " + C.Path + " HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(Reply.Code, C.Code) << C.Path;
    EXPECT_EQ(Reply.Field("Content-type"), C.Type) << C.Path;
    EXPECT_EQ(Reply.Field("Content-length"), std::to_string(Reply.Body.size())) << C.Path;
    if (C.Code == 200) {
      EXPECT_EQ(Reply.Body, C.Body) << C.Path;
    } else {
      // Error pages name the requested path in their body.
      EXPECT_NE(Reply.Body.find(C.Path), std::string::npos) << C.Path;
    }
  }
}

TEST_F(ZipServerTest, MissingEntryPageEscapesTheUri) {
  const HttpReply Reply =
      ParseReply(Exchange(Port(), "GET /docs/pack.zip/nothing?<script> HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(Reply.Code, 404);
  EXPECT_NE(Reply.Body.find("/docs/pack.zip/nothing?&lt;script&gt;"), std::string::npos);
  // The query's angle brackets appear only escaped, never raw.
  EXPECT_EQ(Reply.Body.find("<script>"), std::string::npos);
}

TEST_F(ZipServerTest, HeadOfAnEntryHasItsLengthAndNoBody) {
  Client Connection(Port());
  Connection.Send("HEAD /docs/pack.zip/img/logo.png HTTP/1.0\r\n\r\n");
  const HttpReply Reply = ParseReply(Connection.ReadAll());
  EXPECT_EQ(Reply.Field("Content-length"), "3000");
  EXPECT_EQ(Reply.Field("Content-type"), "image/png");
  EXPECT_EQ(Reply.Body, "");
}

TEST_F(ZipServerTest, CrcErrorClosesAfterTheBody) {
  Client Connection(Port());
  Connection.Send("GET /bad.zip/crc.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  // The head and all 5000 bytes go out before closing the entry finds the checksum wrong. So the
  // reply reads as 200, and the failure shows only in the events and the closed keep-alive
  // connection.
  const HttpReply Reply = ParseReply(Connection.ReadAll());
  EXPECT_EQ(Reply.Code, 200);
  EXPECT_EQ(Reply.Body.size(), 5000u);
  ASSERT_TRUE(Sink_->WaitForEvent("Disconnect"));
  const std::vector<std::string> Events = Sink_->Events();
  EXPECT_NE(std::find(Events.begin(), Events.end(), "Proc:Failed"), Events.end());
  EXPECT_NE(std::find(Events.begin(), Events.end(), "Responce:200"), Events.end());
}

TEST_F(ZipServerTest, TruncatedEntryEndsAndReleasesTheArchive) {
  const HttpReply Reply = ParseReply(Exchange(Port(), "GET /bad.zip/short.txt HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(Reply.Field("Content-length"), "4000");
  // Content-length promises 4000 bytes from the recorded size, but only the three stored bytes
  // arrive.
  EXPECT_EQ(Reply.Body, "abc");
  // The read loop ended on its own and counted the short entry as a failure.
  ASSERT_TRUE(Sink_->WaitForEvent("Proc:Failed"));
  // The archive's lock was given back: the next entry of it is served.
  EXPECT_EQ(ParseReply(Exchange(Port(), "GET /bad.zip/ok.txt HTTP/1.0\r\n\r\n")).Body, "fine");
}

TEST_F(ZipServerTest, StalledReaderDelaysNoOtherEntryOfTheArchive) {
  // The stalled sender is not cut while the test runs: had it kept the archive, the other
  // entry would never come.
  Timeouts_.ReadMs = 600000;
  // The longer read timeout takes effect only once the changed settings are passed to the server.
  HTTPWebServSetTimeouts(Timeouts_);
  // An entry far larger than the socket buffers: its sender blocks while the peer reads nothing.
  WriteZip(DocRoot() / "big.zip",
           {{"large.bin", Pattern(32 << 20, 9), true}, {"small.txt", "6bytes"}});
  Client Stalled(Port());
  Stalled.Send("GET /big.zip/large.bin HTTP/1.0\r\n\r\n");
  // Its head has come: the entry is open and going out.
  char Byte = 0;
  ASSERT_EQ(::recv(Stalled.Get(), &Byte, 1, 0), 1);
  HttpReply Reply;
  Client Other(Port());
  Other.Send("GET /big.zip/small.txt HTTP/1.0\r\n\r\n");
  // This reply arrives while the first request's sender is still blocked on the same archive.
  ASSERT_TRUE(Other.ReadReply(Reply));
  EXPECT_EQ(Reply.Code, 200);
  EXPECT_EQ(Reply.Body, "6bytes");
}

// Readers that take their time over an entry of an archive of many entries: each holds a copy of
// the archive while its entry goes out, and all of them share the one directory read.
TEST_F(ZipServerTest, SlowReadersOfOneArchiveReadItsDirectoryOnce) {
  Timeouts_.ReadMs = 60000;  // the readers wait their turn to read
  HTTPWebServSetTimeouts(Timeouts_);
  std::vector<ZipEntry> Entries;
  for (int I = 0; I < 5000; ++I) {
    Entries.push_back({"pages/page" + std::to_string(I) + ".html", "page " + std::to_string(I)});
  }
  // Far larger than the socket buffers: the sender blocks while its reader reads nothing.
  const std::string Large = Pattern(16 << 20, 3);
  Entries.push_back({"large.bin", Large, true});
  WriteZip(DocRoot() / "many.zip", Entries);
  // Snapshot of the directory reads so far, taken before many.zip is first requested.
  const std::uint64_t Read = HTTPWebServZipCacheFixCountClass::DirectoriesRead();

  constexpr int kReaders = 10;
  std::vector<std::unique_ptr<Client>> Readers;
  for (int I = 0; I < kReaders; ++I) {
    auto Reader = std::make_unique<Client>(Port());
    Reader->Send("GET /many.zip/large.bin HTTP/1.0\r\n\r\n");
    char Byte = 0;
    // MSG_PEEK leaves the byte in the socket, so ReadAll later still gets the whole reply from its
    // first byte.
    ASSERT_EQ(::recv(Reader->Get(), &Byte, 1, MSG_PEEK), 1);  // its entry is open
    Readers.push_back(std::move(Reader));
  }
  const HttpReply Page =
      ParseReply(Exchange(Port(), "GET /many.zip/pages/page4321.html HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(Page.Body, "page 4321");
  // Ten readers holding copies, plus this page request, read the directory only once between them.
  EXPECT_EQ(HTTPWebServZipCacheFixCountClass::DirectoriesRead(), Read + 1);
  std::atomic<int> Whole{0};
  std::vector<std::thread> Threads;
  for (std::unique_ptr<Client>& Reader : Readers) {
    Threads.emplace_back([&Whole, &Large, &Reader] {
      // Each reader counts only if the whole 16 MiB body arrives intact within 60 seconds.
      Whole += ParseReply(Reader->ReadAll(std::chrono::seconds(60))).Body == Large ? 1 : 0;
    });
  }
  for (std::thread& Thread : Threads) {
    Thread.join();
  }
  EXPECT_EQ(Whole.load(), kReaders);
}

TEST_F(ZipServerTest, ConcurrentRequestsForOneArchive) {
  std::atomic<int> Good{0};
  std::vector<std::thread> Threads;
  constexpr int kThreads = 8;
  constexpr int kRequests = 15;
  for (int T = 0; T < kThreads; ++T) {
    // Each thread keeps one connection for fifteen requests, asking keep-alive on all but the
    // last. It alternates between the logo and the archive's index page by the parity of I + T.
    Threads.emplace_back([&, T] {
      Client Connection(Port());
      for (int I = 0; I < kRequests; ++I) {
        const bool Last = I == kRequests - 1;
        const std::string Path =
            (I + T) % 2 == 0 ? "/docs/pack.zip/img/logo.png" : "/docs/pack.zip/";
        Connection.Send("GET " + Path + " HTTP/1.0\r\n" +
                        (Last ? std::string() : std::string("Connection: keep-alive\r\n")) +
                        "\r\n");
        HttpReply Reply;
        if (Connection.ReadReply(Reply) && Reply.Code == 200 &&
            Reply.Body == ((I + T) % 2 == 0 ? Logo : std::string("<top>"))) {
          ++Good;
        }
      }
    });
  }
  for (std::thread& Thread : Threads) {
    Thread.join();
  }
  // Every one of the 8 x 15 = 120 replies must be right.
  EXPECT_EQ(Good.load(), kThreads * kRequests);
}

}  // namespace

namespace {

TEST_F(ZipServerTest, ConcurrentRequestsAcrossMoreArchivesThanTheCacheHolds) {
  // Fourteen archives, four more than the cache's ten places, so the cache cannot hold them all at
  // once.
  for (int I = 0; I < 14; ++I) {
    WriteZip(DocRoot() / "many" / ("m" + std::to_string(I) + ".zip"),
             {{"e.txt", "archive " + std::to_string(I)}});
  }
  std::atomic<int> Good{0};
  std::vector<std::thread> Threads;
  constexpr int kThreads = 8;
  constexpr int kRequests = 14;
  for (int T = 0; T < kThreads; ++T) {
    Threads.emplace_back([&, T] {
      for (int I = 0; I < kRequests; ++I) {
        // 5 and 14 share no factor, so over its 14 requests each thread visits every archive once,
        // in its own order: thread 0 goes 0, 5, 10, 1, 6, and so on.
        const int Archive = (I * 5 + T) % 14;
        const HttpReply Reply = ParseReply(Exchange(
            Port(), "GET /many/m" + std::to_string(Archive) + ".zip/e.txt HTTP/1.0\r\n\r\n"));
        if (Reply.Body == "archive " + std::to_string(Archive)) {
          ++Good;
        }
      }
    });
  }
  for (std::thread& Thread : Threads) {
    Thread.join();
  }
  // All 8 x 14 = 112 replies must name their own archive.
  EXPECT_EQ(Good.load(), kThreads * kRequests);
}

}  // namespace
