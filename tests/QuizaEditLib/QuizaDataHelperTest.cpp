/*
 * Exercises the saving and loading of test XML files through SaveTestFile and LoadTestFile, each
 * case in a fresh temporary folder. The fixture creates the folder in SetUp and removes it in
 * TearDown. ThrownBy turns a QuizaDataHelperException into its code and message, so tables of
 * cases can check both. Failure injection replaces the file write function through
 * SetFileHandleWriteFunction, and TearDown puts the default back. Most cases end by listing the
 * folder, showing that a save, failed or not, leaves no extra file behind.
 */
#include "QuizaEditLib/QuizaDataHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/NovixFileUtils.h"
#include "platform/base/Assert.h"
#include "tests/core/QuizaXMLTestFixture.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder, so file names can repeat across tests and a listing of the
// folder shows only what that test made.
class QuizaDataHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quiza-datahelper-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and returns null on failure; the ASSERT then stops the
    // test before anything is written to an unset Folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
  }
  void TearDown() override {
    // Passing nullptr restores the default write, so a failing write set by one test cannot reach
    // the next, even when an EXPECT failed first.
    SetFileHandleWriteFunction(nullptr);
    std::error_code error;
    // The error_code overload reports a failure instead of throwing from TearDown.
    fs::remove_all(Folder, error);
  }

  std::string PathOf(const std::string& name) const { return Folder + "/" + name; }

  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Names in the folder, so that a test can see that no temporary file was left behind.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before tests compare them with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Folder;
};

// Runs the call and gives the code and message of the exception it must throw.
template <typename Call>
std::pair<int, std::string> ThrownBy(Call call) {
  // Only QuizaDataHelperException is caught; any other exception leaves the test.
  try {
    call();
  } catch (const QuizaDataHelperException& e) {
    return {e.Code, e.what()};
  }
  // When the call returns normally, the test is marked failed and {-1, ""} is given, which matches
  // no expected case.
  ADD_FAILURE() << "no QuizaDataHelperException";
  return {-1, ""};
}

TEST_F(QuizaDataHelper, SavedTestsLoadAndSaveToIdenticalBytes) {
  for (const QuizaXMLTestClass& source :
       {quiza_test_fixture::MakeRichCalcTest(), quiza_test_fixture::MakeTimedExamTest()}) {
    const std::string first =
        PathOf("Test_" + source.TestId + "_" + source.TestContentVer + ".xml");
    SaveTestFile(first, &source);
    const std::unique_ptr<QuizaXMLTestClass> loaded = LoadTestFile(first);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->TestDesc, source.TestDesc);
    EXPECT_EQ(loaded->Files.Items.size(), source.Files.Items.size());
    const std::string second = PathOf("second.xml");
    SaveTestFile(second, loaded.get());
    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(bytes, ReadBytes(second));
    // rfind with position 0 matches only at the start, so this checks that the file begins with
    // the XML declaration and then the Test element.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Test ", 0), 0u);
  }
  // Exactly the two files named after the fixtures' ids plus second.xml: each save left no
  // temporary file.
  const std::vector<std::string> expected = {"Test_6578A1B2C3D4E5F6_6578A1B2C3D4E5F7.xml",
                                             "Test_6578A1B2C3D4E5F8_6578A1B2C3D4E5F9.xml",
                                             "second.xml"};
  EXPECT_EQ(FolderNames(), expected);
}

TEST_F(QuizaDataHelper, LoadFailuresGiveTheirCodes) {
  WriteBytes(PathOf("empty.xml"), "");
  WriteBytes(PathOf("broken.xml"), "<Test FormatVer=\"1.0\"><Result>");
  WriteBytes(
      PathOf("noresult.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Test FormatVer=\"1.0\" TestId=\"A\" TestDesc=\"T\" TestContentVer=\"B\"><Steps/></Test>");
  WriteBytes(PathOf("badutf8.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Test FormatVer=\"\xFF\"/>");
  fs::create_directory(PathOf("folder.xml"));
  struct Case {
    std::string Name;
    int Code;
    std::string Message;
  };
  // Code 0 when the path cannot be read as a file (absent, or a folder), 2 when the bytes are no
  // well-formed UTF-8 XML (empty, cut off, or the 0xFF byte), and 4 with a message when a required
  // element is absent.
  const Case cases[] = {
      {"missing.xml", 0, ""}, {"folder.xml", 0, ""},
      {"empty.xml", 2, ""},   {"broken.xml", 2, ""},
      {"badutf8.xml", 2, ""}, {"noresult.xml", 4, "Отсутствует обязательный элемент \"Result\""},
  };
  for (const Case& c : cases) {
    const auto [code, message] = ThrownBy([&] { LoadTestFile(PathOf(c.Name)); });
    EXPECT_EQ(code, c.Code) << c.Name;
    EXPECT_EQ(message, c.Message) << c.Name;
  }
}

TEST_F(QuizaDataHelper, AnEmptyChangeListSavesButDoesNotLoad) {
  QuizaXMLTestClass test = quiza_test_fixture::MakeTimedExamTest();
  // Clearing AnswerOnAbsent on this one choice gives a file the saver writes, but the loader
  // rejects it with code 4, naming the missing Calc element.
  test.Steps.Items[0].Choices.Items[2].AnswerOnAbsent = false;
  const std::string path = PathOf("Test_A_B.xml");
  SaveTestFile(path, &test);
  const auto [code, message] = ThrownBy([&] { LoadTestFile(path); });
  EXPECT_EQ(code, 4);
  EXPECT_EQ(message, "Отсутствует обязательный элемент \"Calc\"");
}

TEST_F(QuizaDataHelper, SaveFailuresGiveTheirCodes) {
  const QuizaXMLTestClass test = quiza_test_fixture::MakeRichCalcTest();
  WriteBytes(PathOf("plain.txt"), "x");
  struct Case {
    std::string Path;
    int Code;
    std::string Message;
  };
  const std::string missingFolder = PathOf("missing/Test_A_B.xml");
  const std::string underFile = PathOf("plain.txt/sub/Test_A_B.xml");
  // Every path that cannot be written gives code 8, and the message ends with the path exactly as
  // given, even when it is empty.
  const Case cases[] = {
      {missingFolder, 8, "Ошибка сохранения файла " + missingFolder},
      {underFile, 8, "Ошибка сохранения файла " + underFile},
      // No file name at all: nothing to replace, the file cannot be written.
      {Folder + "/", 8, "Ошибка сохранения файла " + Folder + "/"},
      {"", 8, "Ошибка сохранения файла "},
  };
  for (const Case& c : cases) {
    const auto [code, message] = ThrownBy([&] { SaveTestFile(c.Path, &test); });
    EXPECT_EQ(code, c.Code) << c.Path;
    EXPECT_EQ(message, c.Message) << c.Path;
  }
  // No failed save left a partial or temporary file behind.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"plain.txt"});

  // A null test is a precondition failure: platform::AssertionError, whose text holds both the
  // checked expression and the helper's source path, not QuizaDataHelperException.
  const QuizaXMLTestClass* none = nullptr;
  try {
    SaveTestFile(PathOf("x.xml"), none);
    ADD_FAILURE() << "no assertion";
  } catch (const platform::AssertionError& e) {
    EXPECT_NE(std::string(e.what()).find("TestPtr != NULL"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("QuizaEditLib/QuizaDataHelper"), std::string::npos)
        << e.what();
  }
}

TEST_F(QuizaDataHelper, SaveReplacesAnExistingFileEvenReadOnly) {
  const std::string path = PathOf("Test_A_B.xml");
  WriteBytes(path, "old content");
  // With mode 0444 the file itself cannot be opened for writing, yet the save must still replace
  // it.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const QuizaXMLTestClass test = quiza_test_fixture::MakeTimedExamTest();
  SaveTestFile(path, &test);
  EXPECT_EQ(LoadTestFile(path)->TestDesc, test.TestDesc);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Test_A_B.xml"});
}

TEST_F(QuizaDataHelper, FailedRenameKeepsWhatStoodThere) {
  // A folder stands at the target name: it cannot be replaced.
  const std::string path = PathOf("Test_A_B.xml");
  fs::create_directory(path);
  WriteBytes(path + "/inside.txt", "kept");
  const QuizaXMLTestClass test = quiza_test_fixture::MakeRichCalcTest();
  const auto [code, message] = ThrownBy([&] { SaveTestFile(path, &test); });
  EXPECT_EQ(code, 6);
  EXPECT_EQ(message, "Ошибка удаления файла " + path);
  // The folder and its content survive, and no temporary file is left beside them.
  EXPECT_EQ(ReadBytes(path + "/inside.txt"), "kept");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Test_A_B.xml"});
}

// Fails every write as a full disk does.
ssize_t FailingWrite(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

// Writes at most 10 bytes per call; the test expects a save through it to fail as well, with the
// old file intact.
ssize_t ShortWrite(int handle, const void* data, std::size_t count) {
  return ::write(handle, data, count > 10 ? 10 : count);
}

TEST_F(QuizaDataHelper, FailedWriteKeepsThePreviousVersion) {
  const std::string path = PathOf("Test_A_B.xml");
  const QuizaXMLTestClass previous = quiza_test_fixture::MakeTimedExamTest();
  SaveTestFile(path, &previous);
  const std::string previousBytes = ReadBytes(path);

  const QuizaXMLTestClass next = quiza_test_fixture::MakeRichCalcTest();
  for (NovixFileWriteFunction failure : {&FailingWrite, &ShortWrite}) {
    SetFileHandleWriteFunction(failure);
    const auto [code, message] = ThrownBy([&] { SaveTestFile(path, &next); });
    // Reset right after the save, so that only the save runs with the injected write.
    SetFileHandleWriteFunction(nullptr);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(message, "Ошибка сохранения файла " + path);
    EXPECT_EQ(ReadBytes(path), previousBytes);
    EXPECT_EQ(LoadTestFile(path)->TestDesc, previous.TestDesc);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Test_A_B.xml"});
  }
}

TEST_F(QuizaDataHelper, ControlCharactersAndBadBytesStillLoad) {
  QuizaXMLTestClass test = quiza_test_fixture::MakeRichCalcTest();
  // Control characters, an ESC sequence, a lone 0xD0 byte and an embedded NUL must all be saved
  // without an error.
  test.TestDesc = "Тест\x01\x02\x0B\x0C конец";
  test.Header.Author = "\x1B[31mкрасный\x1B[0m";
  test.Steps.Items[0].StepText.Text = "Вопрос\x07 с\x08 \xD0 звонком";
  test.Steps.Items[1].Choices.Items[1].AnswerOn.Items[0].Value = std::string("1\0", 2);
  const std::string path = PathOf("Test_C_D.xml");
  SaveTestFile(path, &test);
  const std::unique_ptr<QuizaXMLTestClass> loaded = LoadTestFile(path);
  // Loading drops the control characters: "Тест\x01\x02\x0B\x0C конец" comes back as "Тест конец",
  // ESC is removed but "[31m" stays, the lone 0xD0 becomes "?" and the value "1\0" is cut at the
  // NUL to "1".
  EXPECT_EQ(loaded->TestDesc, "Тест конец");
  EXPECT_EQ(loaded->Header.Author, "[31mкрасный[0m");
  EXPECT_EQ(loaded->Steps.Items[0].StepText.Text, "Вопрос с ? звонком");
  EXPECT_EQ(loaded->Steps.Items[1].Choices.Items[1].AnswerOn.Items[0].Value, "1");
}

}  // namespace
