/*
 * Checks the settings record stored in quiza.ini.xml. It covers the exact bytes of a default save,
 * a round trip of every field through windows-1251, and how elements and ports are read and
 * validated. It also covers how unreadable files are refused, and how a save keeps file mode,
 * owner, symlinks and the old file when writing fails. Each test works in its own temporary
 * folder, made in SetUp and removed with its contents in TearDown. SettingsFile and
 * RequiredElements build input files by hand, so loads are tested independently of saves. The
 * accessor tests need no folder and call the free functions that derive addresses and ports from a
 * record.
 */
#include "core/QuizaSetupHeader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class SetupHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in this buffer and creates the folder under that unique name.
    // The ASSERT stops the test before any file is touched if that fails.
    char pattern[] = "/tmp/quiza-setup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
  }
  // remove_all deletes the folder with everything a test left in it, links and subfolders
  // included.
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // The default name is the one the programs save under, so most tests read and write the same
  // file in the folder.
  std::string Path(const std::string& name = "quiza.ini.xml") const { return Folder + "/" + name; }

  // Writes the bytes unchanged in binary, so no line ends are converted. The temporary stream is
  // closed at the end of the statement, before the path is returned.
  std::string WriteFile(const std::string& bytes, const std::string& name = "quiza.ini.xml") {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // Reads the whole file as raw bytes; a missing file gives an empty string, because both
  // iterators are then at the end.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Names of everything in the folder in directory order; callers compare against a single name or
  // sort first, so a file left over by a save shows up.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string Folder;
};

// Saves in the test folder under the bare name, as the programs do from their working folder.
bool SaveInFolder(const QuizaSetupHeaderClass& setup, const std::string& folder) {
  // The current folder is process-wide, so it is put back right after the save. Saving under the
  // bare name means only "quiza.ini.xml" goes into the comment line, which the exact-bytes test
  // expects.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const bool saved = setup.SaveToFile("quiza.ini.xml");
  std::filesystem::current_path(previous);
  return saved;
}

// First line of every save, declaring the windows-1251 encoding the files are written in.
const char* const Declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
// The back office's title in windows-1251.
const char* const CommentLine =
    "<!-- quiza.ini.xml :  Application setup  [ZolvTest - "
    "\xD1\xE8\xF1\xF2\xE5\xEC\xE0 \xF2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF "
    "\xEF\xE5\xF0\xF1\xEE\xED\xE0\xEB\xE0] -->\n";

// Puts the given elements between the root tags in the layout a save writes: a blank line after
// the opening tag and a line holding one space before the closing tag. Every "\n" then becomes
// lineEnd, so passing "\r\n" gives CRLF line ends throughout.
std::string SettingsFile(const std::string& elements, const std::string& lineEnd = "\n") {
  const std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<QuizaSetup>\n\n" +
                           elements + " \n</QuizaSetup>\n";
  std::string result;
  for (char c : text) {
    if (c == '\n') {
      result += lineEnd;
    } else {
      result += c;
    }
  }
  return result;
}

// The five elements the table of loads treats as required; a file lacking MailAddr, one of them,
// makes LoadFromFile return false.
const std::string RequiredElements =
    " <OrgName>Org</OrgName>\n"
    " <TestBasePath>Tests</TestBasePath>\n"
    " <DataSourceName>DS</DataSourceName>\n"
    " <WebServerAddr>host</WebServerAddr>\n"
    " <MailAddr>a@b</MailAddr>\n";

}  // namespace

TEST_F(SetupHeaderTest, DefaultRecordWritesExactBytes) {
  QuizaSetupHeaderClass setup;
  ASSERT_TRUE(SaveInFolder(setup, Folder));
  // Empty values are written as self-closing elements, while optional ones left empty, such as the
  // ports and SMTP settings, are not written at all.
  const std::string expected = std::string(Declaration) + CommentLine +
                               "<QuizaSetup>\n"
                               "\n"
                               " <OrgName/>\n"
                               " <TestBasePath>TestBase</TestBasePath>\n"
                               " <DataSourceName>QUIZA</DataSourceName>\n"
                               " <WebServerAddr>127.0.0.1</WebServerAddr>\n"
                               " <MailAddr/>\n"
                               " \n"
                               "</QuizaSetup>\n";
  EXPECT_EQ(ReadFile(Path()), expected);
}

TEST_F(SetupHeaderTest, FullRecordRoundTripsInWindows1251) {
  QuizaSetupHeaderClass setup;
  setup.OrgName = "  ООО «Ромашка» & <Co> ✓";  // "✓" is outside windows-1251
  setup.TestBasePath = "/srv/tests";
  setup.DataSourceName = "QZ";
  // Leading and trailing spaces must survive the round trip, so neither side may trim text.
  setup.WebServerAddr = " quiza.example ";
  setup.WebServerPort = "8080";
  setup.MailAddr = "hr@example.org";
  setup.MailSMTPUserName = "hr";
  // Quotes, an apostrophe and markup characters must survive escaping and unescaping.
  setup.MailSMTPPassword = "p\"w'<>&";
  setup.MailSMTPServerAddr = "smtp.example.org";
  setup.MailSMTPServerPort = "587";
  // An XML parser turns a literal CR LF into LF, so for this to come back unchanged the save must
  // write the CR in a form the parser keeps.
  setup.WebAdminPassword = "line1\r\nline2";
  ASSERT_TRUE(setup.SaveToFile(Path()));

  const std::string bytes = ReadFile(Path());
  // Cyrillic is stored as single windows-1251 bytes; the check mark as a character reference.
  EXPECT_NE(bytes.find("<OrgName>  \xCE\xCE\xCE \xAB\xD0\xEE\xEC\xE0\xF8\xEA\xE0\xBB &amp; "
                       "&lt;Co&gt; &#10003;</OrgName>"),
            std::string::npos)
      << bytes;
  // WebAdminPassword is the last element, followed by the space line and the closing tag.
  EXPECT_NE(bytes.find("\n <WebAdminPassword>"), std::string::npos);
  EXPECT_NE(bytes.find("</WebAdminPassword>\n \n</QuizaSetup>\n"), std::string::npos);

  QuizaSetupHeaderClass loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Path()));
  EXPECT_EQ(loaded.OrgName, setup.OrgName);
  EXPECT_EQ(loaded.TestBasePath, setup.TestBasePath);
  EXPECT_EQ(loaded.DataSourceName, setup.DataSourceName);
  EXPECT_EQ(loaded.WebServerAddr, setup.WebServerAddr);
  EXPECT_EQ(loaded.WebServerPort, setup.WebServerPort);
  EXPECT_EQ(loaded.MailAddr, setup.MailAddr);
  EXPECT_EQ(loaded.MailSMTPUserName, setup.MailSMTPUserName);
  EXPECT_EQ(loaded.MailSMTPPassword, setup.MailSMTPPassword);
  EXPECT_EQ(loaded.MailSMTPServerAddr, setup.MailSMTPServerAddr);
  EXPECT_EQ(loaded.MailSMTPServerPort, setup.MailSMTPServerPort);
  EXPECT_EQ(loaded.WebAdminPassword, setup.WebAdminPassword);
}

TEST_F(SetupHeaderTest, TableOfLoads) {
  struct Case {
    const char* Name;
    std::string File;
    bool Result;
    std::string WebServerPort;
    int Port;
    std::string SmtpPort;
    int SmtpPortValue;
  };
  // A web port must be decimal digits only, may be padded with blanks, and must lie in 1..65535,
  // with any number of leading zeros; a blank one counts as unset and gives 80. A bad port makes
  // LoadFromFile return false, yet its raw text and every other element are still loaded, and the
  // getter falls back to 80, or 25 for SMTP. E.g. 018312 is 18312 and accepted; 065536 is 65536,
  // one above the limit; 00000 is zero.
  const std::vector<Case> cases = {
      {"only required", SettingsFile(RequiredElements), true, "", 80, "", 25},
      {"port of letters",
       SettingsFile(RequiredElements + " <WebServerPort>eighty</WebServerPort>\n"), false, "eighty",
       80, "", 25},
      {"padded port", SettingsFile(RequiredElements + " <WebServerPort> 8080 </WebServerPort>\n"),
       true, " 8080 ", 8080, "", 25},
      {"port of blanks", SettingsFile(RequiredElements + " <WebServerPort> \t </WebServerPort>\n"),
       true, " \t ", 80, "", 25},
      {"padded port of letters",
       SettingsFile(RequiredElements + " <WebServerPort> 80a </WebServerPort>\n"), false, " 80a ",
       80, "", 25},
      {"port zero", SettingsFile(RequiredElements + " <WebServerPort>0</WebServerPort>\n"), false,
       "0", 80, "", 25},
      {"port too large", SettingsFile(RequiredElements + " <WebServerPort>65536</WebServerPort>\n"),
       false, "65536", 80, "", 25},
      {"negative port", SettingsFile(RequiredElements + " <WebServerPort>-80</WebServerPort>\n"),
       false, "-80", 80, "", 25},
      {"port with a plus sign",
       SettingsFile(RequiredElements + " <WebServerPort>+18412</WebServerPort>\n"), false, "+18412",
       80, "", 25},
      {"highest port", SettingsFile(RequiredElements + " <WebServerPort>65535</WebServerPort>\n"),
       true, "65535", 65535, "", 25},
      // Leading zeros count for nothing, however many there are.
      {"six digits with a leading zero",
       SettingsFile(RequiredElements + " <WebServerPort>018312</WebServerPort>\n"), true, "018312",
       18312, "", 25},
      {"port 80 with leading zeros",
       SettingsFile(RequiredElements + " <WebServerPort>00080</WebServerPort>\n"), true, "00080",
       80, "", 25},
      {"highest port with leading zeros",
       SettingsFile(RequiredElements + " <WebServerPort>0000065535</WebServerPort>\n"), true,
       "0000065535", 65535, "", 25},
      {"too large with a leading zero",
       SettingsFile(RequiredElements + " <WebServerPort>065536</WebServerPort>\n"), false, "065536",
       80, "", 25},
      {"zeros only", SettingsFile(RequiredElements + " <WebServerPort>00000</WebServerPort>\n"),
       false, "00000", 80, "", 25},
      {"more digits than any number holds",
       SettingsFile(RequiredElements + " <WebServerPort>99999999999999999999999</WebServerPort>\n"),
       false, "99999999999999999999999", 80, "", 25},
      {"SMTP port with leading zeros",
       SettingsFile(RequiredElements + " <MailSMTPServerPort>000587</MailSMTPServerPort>\n"), true,
       "", 80, "000587", 587},
      {"empty SMTP port",
       SettingsFile(RequiredElements + " <MailSMTPServerPort></MailSMTPServerPort>\n"), true, "",
       80, "", 25},
      {"SMTP port 587",
       SettingsFile(RequiredElements + " <MailSMTPServerPort>587</MailSMTPServerPort>\n"), true, "",
       80, "587", 587},
      {"SMTP port with digits and letters",
       SettingsFile(RequiredElements + " <MailSMTPServerPort>25x</MailSMTPServerPort>\n"), false,
       "", 80, "25x", 25},
      {"CRLF line ends",
       SettingsFile(RequiredElements + " <WebServerPort>81</WebServerPort>\n", "\r\n"), true, "81",
       81, "", 25},
      {"extra OrgOKPO", SettingsFile(" <OrgOKPO>12345678</OrgOKPO>\n" + RequiredElements), true, "",
       80, "", 25},
      {"elements in another order",
       SettingsFile(" <MailAddr>a@b</MailAddr>\n <WebServerAddr>host</WebServerAddr>\n"
                    " <DataSourceName>DS</DataSourceName>\n <TestBasePath>Tests</TestBasePath>\n"
                    " <OrgName>Org</OrgName>\n"),
       true, "", 80, "", 25},
  };
  // A new record per case and the same file rewritten each time, so nothing carries over from the
  // previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(c.File);
    QuizaSetupHeaderClass setup;
    EXPECT_EQ(setup.LoadFromFile(Path()), c.Result);
    EXPECT_EQ(setup.OrgName, "Org");
    EXPECT_EQ(setup.TestBasePath, "Tests");
    EXPECT_EQ(setup.DataSourceName, "DS");
    EXPECT_EQ(setup.WebServerAddr, "host");
    EXPECT_EQ(setup.MailAddr, "a@b");
    EXPECT_EQ(setup.WebServerPort, c.WebServerPort);
    EXPECT_EQ(setup.GetWebServerPort(), c.Port);
    EXPECT_EQ(setup.MailSMTPServerPort, c.SmtpPort);
    EXPECT_EQ(setup.GetMailSMTPServerPort(), c.SmtpPortValue);
    // No case writes an SMTP password, so it must stay at its empty default.
    EXPECT_EQ(setup.MailSMTPPassword, "");
  }
}

// MailAddr is absent: the load reports false and keeps the value the record already had for it. It
// still reads every element present, including the invalid port text and the admin password after
// it.
TEST_F(SetupHeaderTest, MissingRequiredElementTakesTheRest) {
  WriteFile(SettingsFile(
      " <OrgName>Org</OrgName>\n <TestBasePath>Tests</TestBasePath>\n"
      " <DataSourceName>DS</DataSourceName>\n <WebServerAddr>host</WebServerAddr>\n"
      " <WebServerPort>abc</WebServerPort>\n <WebAdminPassword>admin</WebAdminPassword>\n"));
  QuizaSetupHeaderClass setup;
  setup.MailAddr = "kept@example.org";
  EXPECT_FALSE(setup.LoadFromFile(Path()));
  EXPECT_EQ(setup.OrgName, "Org");
  EXPECT_EQ(setup.TestBasePath, "Tests");
  EXPECT_EQ(setup.WebServerAddr, "host");
  EXPECT_EQ(setup.MailAddr, "kept@example.org");
  EXPECT_EQ(setup.WebServerPort, "abc");
  EXPECT_EQ(setup.WebAdminPassword, "admin");
}

// A file that does not parse, has another root element, or is empty must fail without changing any
// field, so the defaults (empty OrgName, TestBasePath "TestBase") remain.
TEST_F(SetupHeaderTest, UnreadableFilesLeaveTheRecordAlone) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"not well-formed", "<QuizaSetup><OrgName>x</QuizaSetup>"},
      {"other root", "<Settings><OrgName>x</OrgName></Settings>"},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteFile(bytes);
    QuizaSetupHeaderClass setup;
    EXPECT_FALSE(setup.LoadFromFile(Path()));
    EXPECT_EQ(setup.OrgName, "");
    EXPECT_EQ(setup.TestBasePath, "TestBase");
  }
  QuizaSetupHeaderClass setup;
  // A file that does not exist fails the same way.
  EXPECT_FALSE(setup.LoadFromFile(Path("missing.xml")));
}

// A new file must be readable by its owner only (0600), as the record holds the SMTP password. A
// later save must keep a mode set by hand and, when run as root, an owner changed by chown. A
// single folder entry at the end shows the save left no other file behind.
TEST_F(SetupHeaderTest, NewFileIsPrivateAndExistingKeepsModeAndOwner) {
  QuizaSetupHeaderClass setup;
  setup.MailSMTPPassword = "secret";
  ASSERT_TRUE(setup.SaveToFile(Path()));
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  // Masking with 07777 keeps the permission and special bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  // Only root may change a file's owner, so the owner check runs only then.
  if (root) {
    ASSERT_EQ(chown(Path().c_str(), 1, 1), 0);  // as if the web server's account owned it
  }
  setup.OrgName = "changed";
  ASSERT_TRUE(setup.SaveToFile(Path()));
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1u);
    EXPECT_EQ(st.st_gid, 1u);
  }
  QuizaSetupHeaderClass loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Path()));
  EXPECT_EQ(loaded.OrgName, "changed");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quiza.ini.xml"});
}

TEST_F(SetupHeaderTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  QuizaSetupHeaderClass setup;
  // A missing folder, and a path that is itself a folder, must both be reported as failures.
  EXPECT_FALSE(setup.SaveToFile(Folder + "/no-such-folder/quiza.ini.xml"));
  std::filesystem::create_directory(Path("folder.xml"));
  EXPECT_FALSE(setup.SaveToFile(Path("folder.xml")));

  // A write that runs out of room (here: the file size limit) must not touch the old file.
  const std::string old = "<QuizaSetup/>";
  WriteFile(old);
  setup.OrgName = std::string(4096, 'x');
  // RLIMIT_FSIZE caps how large this process may make a file, so with a 1024-byte soft limit the
  // 4096-byte OrgName cannot be written. Going past the limit normally raises SIGXFSZ, which ends
  // the process, so the signal is ignored and the write fails with an error the save must report.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = previous;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool saved = setup.SaveToFile(Path());
  // Limit and handler are restored before any expectation, so the reads below run without them.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(saved);
  // The old bytes must be untouched, and only the two expected names may be in the folder, so no
  // partly written file is left beside it.
  EXPECT_EQ(ReadFile(Path()), old);
  std::vector<std::string> entries = FolderEntries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"folder.xml", "quiza.ini.xml"}));
}

// The link points at real.xml by a relative name. After a save through it, the link must still be
// a link and real.xml must hold the new content.
TEST_F(SetupHeaderTest, SavedThroughASymlinkReplacesItsTarget) {
  QuizaSetupHeaderClass setup;
  ASSERT_TRUE(setup.SaveToFile(Path("real.xml")));
  std::filesystem::create_symlink("real.xml", Path());
  setup.OrgName = "via link";
  ASSERT_TRUE(setup.SaveToFile(Path()));
  EXPECT_TRUE(std::filesystem::is_symlink(Path()));
  QuizaSetupHeaderClass loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Path("real.xml")));
  EXPECT_EQ(loaded.OrgName, "via link");
}

TEST(SetupHeaderAccessorsTest, AddressesAndPorts) {
  QuizaSetupHeaderClass setup;
  EXPECT_EQ(GetWebServerAddr(setup), "127.0.0.1");
  setup.WebServerAddr = " \t ";
  EXPECT_EQ(GetWebServerAddr(setup), "127.0.0.1");
  setup.WebServerAddr = "  quiza.local\n";
  EXPECT_EQ(GetWebServerAddr(setup), "quiza.local");

  EXPECT_EQ(setup.GetWebServerPort(), 80);
  setup.WebServerPort = " 8080 ";
  EXPECT_EQ(setup.GetWebServerPort(), 8080);
  // 99999 is above 65535, so the default 80 is given.
  setup.WebServerPort = "99999";
  EXPECT_EQ(setup.GetWebServerPort(), 80);
  setup.WebServerPort = "12ab";
  EXPECT_EQ(setup.GetWebServerPort(), 80);

  setup.MailSMTPServerPort = " 587";  // not trimmed
  EXPECT_EQ(setup.GetMailSMTPServerPort(), 25);
  setup.MailSMTPServerPort = "587";
  EXPECT_EQ(setup.GetMailSMTPServerPort(), 587);

  // With no SMTP server set, its address is the part of MailAddr after the first '@', or empty
  // when there is no '@'; a MailSMTPServerAddr that is set takes precedence.
  setup.MailAddr = "nobody";
  EXPECT_EQ(GetMailSMTPServerAddr(setup), "");
  setup.MailAddr = "hr@mail@example.org";
  EXPECT_EQ(GetMailSMTPServerAddr(setup), "mail@example.org");
  EXPECT_EQ(GetMailAddr(setup), "hr@mail@example.org");
  setup.MailSMTPServerAddr = "smtp.example.org";
  EXPECT_EQ(GetMailSMTPServerAddr(setup), "smtp.example.org");

  std::string user = "u";
  std::string host = "h";
  // Splits at the first '@' and overwrites both outputs, clearing them when there is no '@'.
  SplitMailAddr("a@b@c", user, host);
  EXPECT_EQ(user, "a");
  EXPECT_EQ(host, "b@c");
  SplitMailAddr("plain", user, host);
  EXPECT_EQ(user, "");
  EXPECT_EQ(host, "");

  // SetDefaults puts back the default values, e.g. "TestBase" and "QUIZA", and empties the SMTP
  // server set above.
  setup.SetDefaults();
  EXPECT_EQ(setup.TestBasePath, "TestBase");
  EXPECT_EQ(setup.DataSourceName, "QUIZA");
  EXPECT_EQ(setup.MailSMTPServerAddr, "");
}

TEST_F(SetupHeaderTest, FileNamesAndValuesThatXmlCannotHoldAsTheyAre) {
  // The file name goes into a comment, which may not hold "--"; a control character in a value
  // would make the file unreadable. Either must still give a file that loads.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"tab\there\x01", "tab\there?"},
      // U+FFFF and U+FFFE are no XML characters, not even as character references.
      {"a\xEF\xBF\xBF"
       "b\xEF\xBF\xBE",
       "a?b?"},
      {"\xEF\xBF\xBD\xEF\xBF", "\xEF\xBF\xBD??"},  // U+FFFD stays; a cut sequence does not
      {"   ", "   "},
      {"\n", "\n"},
  };
  // Each pair is a value and what must be read back. A tab stays while byte 0x01 becomes '?', and
  // each byte of the cut UTF-8 sequence becomes its own '?'. Values of only blanks or only a
  // newline come back unchanged.
  for (const auto& [value, read] : values) {
    SCOPED_TRACE(value);
    QuizaSetupHeaderClass setup;
    setup.OrgName = value;
    setup.MailSMTPPassword = value;
    // The name holds "--", which an XML comment may not contain, yet the save must still give a
    // file that loads. Both the plain element and the password element must read back the same
    // value.
    ASSERT_TRUE(setup.SaveToFile(Path("odd--name-")));
    QuizaSetupHeaderClass loaded;
    ASSERT_TRUE(loaded.LoadFromFile(Path("odd--name-")));
    EXPECT_EQ(loaded.OrgName, read);
    EXPECT_EQ(loaded.MailSMTPPassword, read);
  }
}
