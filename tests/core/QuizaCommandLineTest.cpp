/*
 * Checks command-line parsing. ParseCommandLine fills the prompt mode, DSN, user and password, and
 * returns 1 when the program should end after showing usage, 0 otherwise. IsCommandLineOption
 * decides whether one argument names a given option, and ShowUsage writes the usage text. Each
 * fixture test swaps in a recording message sink and writes its password files into a fresh
 * temporary folder.
 */
#include "core/QuizaCommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QuizaVersion.h"
#include "platform/base/Messages.h"
#include "tests/platform/base/RecordingMessages.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder = std::make_shared<RecordingMessages>();
    Previous = platform::SetMessages(Recorder);
    // mkdtemp replaces the XXXXXX in the array itself, so the array then holds the folder's name.
    char pattern[] = "/tmp/quiza-cmdline-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
  }
  void TearDown() override {
    // The previous sink goes back so other tests report through their own messages.
    platform::SetMessages(Previous);
    std::filesystem::remove_all(Folder);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = Folder + "/" + name;
    // Binary mode writes "\r\n" exactly as given, so the CR handling is tested on real bytes.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
  std::string Folder;
};

struct Outcome {
  int Result;
  int Mode;
  std::string Dsn;
  std::string User;
  std::string Password;
};

Outcome Parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"/opt/quiza/Quiza"};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  // Result starts at -1 so an unset result cannot pass for 0; the pointers in argv stay valid
  // because args outlives the call.
  Outcome outcome{-1, DBPromptAuto, "", "", ""};
  outcome.Result = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), BackOfficeKindText,
                                    outcome.Mode, outcome.Dsn, outcome.User, outcome.Password);
  return outcome;
}

}  // namespace

TEST_F(CommandLineTest, TableOfCommandLines) {
  const std::string crlfFile = WriteFile("crlf.txt", "s3cret\r\nsecond line\n");
  const std::string lfFile = WriteFile("lf.txt", "only\n");
  const std::string noEndFile = WriteFile("noend.txt", "pw with blanks ");
  const std::string leadingLf = WriteFile("leadinglf.txt", "\nsecret\n");
  const std::string emptyFile = WriteFile("empty.txt", "");
  const std::string crOnly = WriteFile("cronly.txt", "\r\n");
  const std::string missing = Folder + "/missing.txt";

  struct Case {
    std::vector<std::string> Args;
    Outcome Expected;
  };
  // The table's 9 is the mode left by "Auto", 1 the mode for "show" and 0 the mode for "hide". A
  // later option overrides an earlier one, and a value may begin with '-'. "-DSN -DBuser bob"
  // takes "-DBuser" as the DSN and then fails on the stray "bob". A password file gives its first
  // line without CR/LF but keeps trailing blanks, and an empty first line, an empty file or a
  // missing file all fail.
  const std::vector<Case> cases = {
      {{}, {0, 9, "", "", ""}},
      {{"-DSN", "Other"}, {0, 9, "Other", "", ""}},
      {{"/dsn", "Other"}, {0, 9, "Other", "", ""}},
      {{"-dsn", "A", "-DSN", "B"}, {0, 9, "B", "", ""}},
      {{"-DBuser", "admin", "-DBpass", "pw"}, {0, 9, "", "admin", "pw"}},
      {{"-DBuser", "-x"}, {0, 9, "", "-x", ""}},
      {{"-DSN", "-DBuser", "bob"}, {1, 9, "-DBuser", "", ""}},
      {{"-DSN"}, {1, 9, "", "", ""}},
      {{"-DSN", ""}, {1, 9, "", "", ""}},
      {{"-DBuser", ""}, {1, 9, "", "", ""}},
      {{"-DBpass"}, {1, 9, "", "", ""}},
      {{"-DBprompt", "SHOW"}, {0, 1, "", "", ""}},
      {{"-DBprompt", "hide"}, {0, 0, "", "", ""}},
      {{"-DBprompt", "Auto"}, {0, 9, "", "", ""}},
      {{"-DBprompt", "never"}, {1, 9, "", "", ""}},
      {{"-DBprompt"}, {1, 9, "", "", ""}},
      {{"-showlogin"}, {0, 1, "", "", ""}},
      {{"-showlogin", "-DBprompt", "hide"}, {0, 0, "", "", ""}},
      {{"-DBprompt", "hide", "/SHOWLOGIN"}, {0, 1, "", "", ""}},
      {{"-DBpassfile", crlfFile}, {0, 9, "", "", "s3cret"}},
      {{"-DBpassfile", lfFile}, {0, 9, "", "", "only"}},
      {{"-DBpassfile", noEndFile}, {0, 9, "", "", "pw with blanks "}},
      {{"-DBpass", "a", "-DBpassfile", lfFile}, {0, 9, "", "", "only"}},
      {{"-DBpassfile", lfFile, "-DBpass", "b"}, {0, 9, "", "", "b"}},
      {{"-DBpassfile", leadingLf}, {1, 9, "", "", ""}},
      {{"-DBpassfile", emptyFile}, {1, 9, "", "", ""}},
      {{"-DBpassfile", crOnly}, {1, 9, "", "", ""}},
      {{"-DBpassfile", missing}, {1, 9, "", "", ""}},
      {{"-DBpassfile"}, {1, 9, "", "", ""}},
      {{"-h"}, {1, 9, "", "", ""}},
      {{"/?"}, {1, 9, "", "", ""}},
      {{"-HELP"}, {1, 9, "", "", ""}},
      {{"--help"}, {1, 9, "", "", ""}},
      {{"-helpme"}, {1, 9, "", "", ""}},
      {{"DSN", "x"}, {1, 9, "", "", ""}},
      {{""}, {1, 9, "", "", ""}},
      {{"-"}, {1, 9, "", "", ""}},
      {{"-DSN", "Kept", "-unknown"}, {1, 9, "Kept", "", ""}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& arg : c.Args) {
      label += "[" + arg + "]";
    }
    SCOPED_TRACE(label);
    Recorder->Texts.clear();
    Outcome got = Parse(c.Args);
    EXPECT_EQ(got.Result, c.Expected.Result);
    EXPECT_EQ(got.Mode, c.Expected.Mode);
    EXPECT_EQ(got.Dsn, c.Expected.Dsn);
    EXPECT_EQ(got.User, c.Expected.User);
    EXPECT_EQ(got.Password, c.Expected.Password);
    // The usage text is shown exactly when the program is to end.
    EXPECT_EQ(Recorder->Texts.size(), c.Expected.Result == 1 ? 1u : 0u);
  }
}

// An option is one leading '-' or '/' followed by the whole name, compared without regard to case;
// a doubled dash does not match.
TEST(CommandLineOptionTest, MatchesWholeNameIgnoringCase) {
  EXPECT_TRUE(IsCommandLineOption("-DBpass", "DBpass"));
  EXPECT_TRUE(IsCommandLineOption("/dbPASS", "DBpass"));
  EXPECT_FALSE(IsCommandLineOption("-DBpassfile", "DBpass"));
  EXPECT_FALSE(IsCommandLineOption("-DBpas", "DBpass"));
  EXPECT_FALSE(IsCommandLineOption("DBpass", "DBpass"));
  EXPECT_FALSE(IsCommandLineOption("", "DBpass"));
  EXPECT_FALSE(IsCommandLineOption("--DBpass", "DBpass"));
  EXPECT_TRUE(IsCommandLineOption("-?", "?"));
}

TEST_F(CommandLineTest, UsageTextByteForByte) {
  // The program name comes from /proc/self/exe, so the expected text matches whatever the test
  // binary is called.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  const std::string expected =
      "ZolvTest - Corporate employee test system\n" + program +
      ": Back office server.  Version:" QUIZA_VERSION
      "\n"
      "\n"
      "Usage:\n" +
      program +
      " [options]\n"
      "\n"
      "Valid options are:\n"
      " -?,-h,-help \tShow this screen\n"
      "\n"
      " -DSN [Name] \tSet Data source name to Name (default:QUIZA)\n"
      "\n"
      " -DBuser [UserId]   \tDataBase user Id (for DB login)\n"
      " -DBpass [Password] \tDataBase password (for DB login)\n"
      " -DBpassfile [File] \tDataBase password from file (first line is used)\n"
      "\n"
      " -DBprompt [mode]   \tDatabase login prompt [show/hide/auto] (default:auto)\n"
      " -showlogin         \tSame as '-DBprompt show'\n"
      "\n";
  ShowUsage(WebServerKindText);
  ASSERT_EQ(Recorder->Texts.size(), 1u);
  EXPECT_EQ(Recorder->Texts[0], expected);

  // ParseCommandLine shows the same text with the kind its caller gave.
  Recorder->Texts.clear();
  std::vector<const char*> argv{"QuizaServ", "-help"};
  int mode = DBPromptAuto;
  std::string dsn, user, password;
  // "-help" makes the parse return 1 and show the usage text exactly once.
  EXPECT_EQ(ParseCommandLine(2, argv.data(), WebServerKindText, mode, dsn, user, password), 1);
  ASSERT_EQ(Recorder->Texts.size(), 1u);
  EXPECT_EQ(Recorder->Texts[0], expected);
}
