#include "lib/NovixWebFolders.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/NovixFileUtils.h"

namespace {

// Restores the two program-wide folder texts after each test.
class WebFoldersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DocumentRootFolder = SavedRoot;
    ImageFolder = SavedImages;
  }
  const std::string SavedRoot = DocumentRootFolder;
  const std::string SavedImages = ImageFolder;
  const std::string Program = ProgramFolderPath();
};

TEST_F(WebFoldersTest, PathsAndUrlsFollowTheFolderTexts) {
  ASSERT_EQ(DocumentRootFolder, "DocumentRoot/");
  ASSERT_EQ(ImageFolder, "images/");
  // The build folder holds no characters that a URL encodes.
  ASSERT_EQ(Program.find_first_of(" %#?"), std::string::npos);
  EXPECT_EQ(DocumentRootPath(), Program + "DocumentRoot/");
  EXPECT_EQ(ImageFolderPath(), Program + "DocumentRoot/images/");
  EXPECT_EQ(DocumentRootURL(), "quiza://frame/");
  EXPECT_EQ(ImageFolderURL(), "quiza://frame/images/");

  ImageFolder = "TestData/images/";  // as the back office sets it at start-up
  EXPECT_EQ(ImageFolderPath(), Program + "DocumentRoot/TestData/images/");
  EXPECT_EQ(ImageFolderURL(), "quiza://frame/TestData/images/");
}

TEST_F(WebFoldersTest, UrlsArePercentEncodedAsTheBrowserReportsThem) {
  DocumentRootFolder = "Doc Root/";
  ImageFolder = "Фото#1/";
  EXPECT_EQ(ImageFolderPath(), Program + "Doc Root/Фото#1/");
  EXPECT_EQ(ImageFolderURL(), "quiza://frame/%D0%A4%D0%BE%D1%82%D0%BE%231/");
  EXPECT_EQ(MakeImageNameRelative(ImageFolderURL() + "sub/my%20photo.jpg"), "sub/my%20photo.jpg");
}

TEST_F(WebFoldersTest, ImageNamesUnderTheImageFolderBecomeRelative) {
  const std::string url = ImageFolderURL();
  std::string upper = url;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string backslashed = url + "sub\\photo.jpg";

  EXPECT_EQ(MakeImageNameRelative(url + "sub/photo.jpg"), "sub/photo.jpg");
  EXPECT_EQ(MakeImageNameRelative(upper + "photo.jpg"), "photo.jpg");
  // Backslashes become slashes before the prefix test. Names outside the image folder also have
  // their backslashes changed but are otherwise kept.
  EXPECT_EQ(MakeImageNameRelative(backslashed), "sub/photo.jpg");
  EXPECT_EQ(MakeImageNameRelative("http://host/a\\b.jpg"), "http://host/a/b.jpg");
  EXPECT_EQ(MakeImageNameRelative("photo.jpg"), "photo.jpg");
  EXPECT_EQ(MakeImageNameRelative(""), "");
}

TEST(WebTextTest, BackslashesToSlashesAndPosNoCase) {
  EXPECT_EQ(BackslashesToSlashes("C:\\Test\\DocumentRoot/images/"), "C:/Test/DocumentRoot/images/");
  EXPECT_EQ(BackslashesToSlashes(""), "");

  struct Case {
    const char* Part;
    const char* Text;
    int Pos;
  };
  // Positions are 1-based byte offsets, with 0 meaning not found. An empty part or a part longer
  // than the text gives 0.
  const Case cases[] = {
      {"FILE:///c:/test/", "file:///C:/Test/x", 1},
      {"b", "aB", 2},
      {"x", "abc", 0},
      {"", "abc", 0},
      {"abcd", "abc", 0},
      {"ДОК", "мой док", 8},  // a byte position: "мой " is seven bytes
      {"B",
       "\xff"
       "ab",
       3},  // not UTF-8: still found by ASCII case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosNoCase(c.Part, c.Text), c.Pos) << c.Part << " in " << c.Text;
  }
}

}  // namespace
