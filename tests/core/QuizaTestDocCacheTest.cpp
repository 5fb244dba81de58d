#include "core/QuizaTestDocCache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/xml/XmlNode.h"

namespace {

class QuizaTestDocCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quiza-testdoc-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    ClearParsedTestDocuments();
  }
  void TearDown() override {
    ClearParsedTestDocuments();
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (Dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Desc(const std::string& Word) {
    return "<Test TestId='T1' TestDesc='" + Word + "'>\n  <Steps/>\n</Test>";
  }
  // The description of a fresh copy of the file's document; "<none>" when it does not load.
  static std::string LoadedDesc(const std::string& Path) {
    platform::XmlDocument Doc;
    if (!LoadTestDocumentCopy(Doc, Path)) {
      return "<none>";
    }
    return Doc.DocumentElement().Attribute("TestDesc").value_or("<no attribute>");
  }

  std::filesystem::path Dir;
};

}  // namespace

// A kept document serves until its file changes: rewritten in place with the same size, or
// replaced by another file, the next load reads the new one; a broken or missing file fails.
TEST_F(QuizaTestDocCacheTest, ChangedTestFileTakesEffectAtTheNextLoad) {
  const std::string Path = Write("Test_T1_V1.xml", Desc("first"));
  EXPECT_EQ(LoadedDesc(Path), "first");
  EXPECT_EQ(GetParsedTestDocument(Path), GetParsedTestDocument(Path));  // parsed once
  Write("Test_T1_V1.xml", Desc("again"));                               // same size, same file
  EXPECT_EQ(LoadedDesc(Path), "again");
  Write("other.xml", Desc("replaced"));
  std::filesystem::rename(Dir / "other.xml", Path);
  EXPECT_EQ(LoadedDesc(Path), "replaced");
  Write("Test_T1_V1.xml", "<Test");
  EXPECT_EQ(LoadedDesc(Path), "<none>");
  std::filesystem::remove(Path);
  EXPECT_EQ(LoadedDesc(Path), "<none>");
}

// A page changes its copy, never the kept document; a clear parses the file again.
TEST_F(QuizaTestDocCacheTest, CopiesAreThePagesOwnAndClearRereads) {
  const std::string Path = Write("Test_T1_V1.xml", Desc("kept"));
  platform::XmlDocument Doc;
  ASSERT_TRUE(LoadTestDocumentCopy(Doc, Path));
  Doc.DocumentElement().SetAttribute("TestDesc", "changed by a page");
  EXPECT_EQ(LoadedDesc(Path), "kept");
  const auto Before = GetParsedTestDocument(Path);
  ClearParsedTestDocuments();
  const auto After = GetParsedTestDocument(Path);
  ASSERT_TRUE(After);
  EXPECT_NE(Before, After);
  EXPECT_EQ(After->DocumentElement().Attribute("TestDesc").value_or(""), "kept");
}
