/*
 * Tests ParseCSVLine, which reads one semicolon-separated record at a time from an open file
 * handle into parallel vectors of values and NULL flags. Each case's bytes are written to a
 * temporary file. ReadAll reads them back, calling the parser until it returns false, and the
 * result is compared with the expected records and with how the reading stopped: a failed record
 * (success false) or a clean end. The second test checks the success and end-of-file out flags on
 * one record and on the clean end after it, and that ReadFileByte fails on handle -1.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupTestSupport.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"

namespace {

using Field = std::optional<std::string>;  // nullopt: NULL
using Record = std::vector<Field>;

// One table row: the raw file bytes, with the records and the kind of stop expected from them.
struct CSVCase {
  const char* Name;
  std::string Bytes;
  std::vector<Record> Records;  // the records read before the reader stops
  bool Malformed;               // the reader stops on a failed record, not at a clean end
};

// Reads the whole file record by record, as the loader does.
void ReadAll(const std::string& FileName, std::vector<Record>& Records, bool& Malformed) {
  // Stays -1 until FileHandleOpenRead sets it; the ASSERT returns from ReadAll on failure, leaving
  // Records empty.
  int handle = -1;
  ASSERT_TRUE(FileHandleOpenRead(handle, FileName));
  std::vector<std::string> values;
  std::vector<bool> nulls;
  bool success = false;
  bool eof = false;
  // The guard caps the loop at 100 records, so a reader that never returns false ends the test
  // instead of hanging; no case here has more than three records.
  for (int guard = 0; guard < 100; ++guard) {
    const bool got = ParseCSVLine(handle, values, nulls, &success, &eof);
    // Checked on every pass, including the final false one, so the two output vectors always stay
    // parallel.
    ASSERT_EQ(values.size(), nulls.size());
    if (!got)
      break;
    Record r;
    for (std::size_t i = 0; i < values.size(); ++i)
      r.push_back(nulls[i] ? Field() : Field(values[i]));
    Records.push_back(r);
  }
  // Read only after the loop, so it is the flag from the last call, the one that returned false:
  // true on a clean end, false on a broken record.
  Malformed = !success;
  if (Malformed) {
    // A broken record must leave both output vectors empty, never half a record.
    EXPECT_TRUE(values.empty() && nulls.empty());
  }
  FileHandleClose(handle);
}

TEST(ParseCSVLine, RecordsOfTheWorkFileForm) {
  const std::string ivan = "\xC8\xE2\xE0\xED";  // "Иван" in windows-1251
  // Records lists only what came before the stop, so a broken first record gives an empty list
  // with Malformed true, while the empty file gives an empty list with Malformed false.
  const std::vector<CSVCase> cases = {
      {"header and record with a NULL",
       "\"A\";\"B\";\"C\"\r\n\"1\";;\"x\"\r\n",
       {{"A", "B", "C"}, {"1", std::nullopt, "x"}},
       false},
      {"quoted empty is not NULL", "a;\"\";c\r\n", {{"a", "", "c"}}, false},
      {"separator, line break and quotes inside quotes",
       "\"x;y\r\nz \"\"q\"\"\"\r\n",
       {{"x;y\r\nz \"q\""}},
       false},
      {"line breaks inside quotes come back as they are",
       "\"a\nb\";\"c\rd\r\ne\"\r\n",
       {{"a\nb", "c\rd\r\ne"}},
       false},
      {"windows-1251 bytes, unquoted field trimmed",
       "\"" + ivan + "\"; " + ivan + " \r\n",
       {{ivan, ivan}},
       false},
      {"a blank line is one NULL", "a\r\n\r\nb\r\n", {{"a"}, {std::nullopt}, {"b"}}, false},
      {"last record without CR LF", "a;b", {{"a", "b"}}, false},
      {"empty file", "", {}, false},
      {"quoted field ends at the end of the file", "a;\"b\"", {{"a", "b"}}, false},
      {"blank after the closing quote", "\"a\" ;b\r\n", {}, true},
      {"unterminated quotes", "ok\r\n\"abc", {{"ok"}}, true},
      {"CR without LF", "a\rb\r\n", {}, true},
      {"CR at the end of the file", "a\r", {}, true},
      {"quote inside an unquoted field is data", "ab\"c;d\r\n", {{"ab\"c", "d"}}, false},
      {"lone LF outside quotes is data", "a\nb\r\n", {{"a\nb"}}, false},
      {"blank-only unquoted field is NULL", " \t ;x\r\n", {{std::nullopt, "x"}}, false},
  };
  backup_test::TempFolder folder;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The counter gives each case its own file, so no case reads another case's bytes.
    const std::string file = folder.Path + "/case" + std::to_string(n++) + ".csv";
    ASSERT_TRUE(WriteWholeFileText(c.Bytes, file));
    std::vector<Record> records;
    bool malformed = false;
    ReadAll(file, records, malformed);
    EXPECT_EQ(records, c.Records);
    EXPECT_EQ(malformed, c.Malformed);
  }
}

TEST(ParseCSVLine, EndOfFileFlagAndClosedHandle) {
  backup_test::TempFolder folder;
  const std::string file = folder.Path + "/a.csv";
  ASSERT_TRUE(WriteWholeFileText("a\r\n", file));
  int handle = -1;
  ASSERT_TRUE(FileHandleOpenRead(handle, file));
  // Stale contents and mismatched sizes on entry show that the call replaces both vectors rather
  // than appending to them.
  std::vector<std::string> values{"stale"};
  std::vector<bool> nulls{true, false};
  bool success = false;
  // eof starts true, so the EXPECT_FALSE(eof) below shows that the call clears it.
  bool eof = true;
  EXPECT_TRUE(ParseCSVLine(handle, values, nulls, &success, &eof));
  EXPECT_TRUE(success);
  EXPECT_FALSE(eof);
  EXPECT_EQ(values, std::vector<std::string>{"a"});
  // After the only record, the next call returns false with success still true and eof set; this
  // pair is the clean end that ReadAll tells apart from a broken record.
  EXPECT_FALSE(ParseCSVLine(handle, values, nulls, &success, &eof));
  EXPECT_TRUE(success);
  EXPECT_TRUE(eof);
  EXPECT_TRUE(values.empty());
  FileHandleClose(handle);

  char byte = 0;
  // Reading through handle -1 must fail rather than yield a byte.
  int closed = -1;
  EXPECT_FALSE(ReadFileByte(closed, byte));
}

}  // namespace
