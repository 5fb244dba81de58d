/*
 * Exercises the image and file store frames against a QuizaXMLTestClass. A frame is bound to a
 * test by LoadImages or LoadFiles, then adds, exports and deletes entries. The tests check both
 * the captions in the visible list and the document's Items and Absent flags. Each test gets a
 * fresh temporary directory for the files it writes or reads, and the directory is removed
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Encodes a 4×4 red picture in the given format through an in-memory buffer and returns the
// encoded bytes, so entries can hold real image content.
std::string PictureBytes(const char* Format) {
  QImage Image(4, 4, QImage::Format_RGB32);
  Image.fill(Qt::red);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Image.save(&Buffer, Format));
  return Bytes.toStdString();
}

class StoreFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backoffice_test::App();
    // mkdtemp replaces the XXXXXX suffix in place, so Template holds the directory's name
    // afterwards.
    char Template[] = "/tmp/quiza-store-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Reads column 0 of each top-level row, which is the caption the frame shows for an entry.
  std::vector<std::string> Captions(const QTreeWidget* List) const {
    std::vector<std::string> Result;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
      Result.push_back(List->topLevelItem(i)->text(0).toStdString());
    }
    return Result;
  }

  fs::path Dir;
};

TEST_F(StoreFramesTest, ContentTextsAndLoading) {
  QuizaFileStoreItemClass Item;
  Item.Bytes = std::string("\x0A\xFF", 2);
  EXPECT_EQ(Item.SaveToHex(), "0AFF");
  // Odd-length, empty and non-hex texts are each refused.
  EXPECT_FALSE(QuizaFileStoreItemClass().LoadFromHex("0AF"));
  EXPECT_FALSE(QuizaFileStoreItemClass().LoadFromHex(""));
  EXPECT_FALSE(QuizaFileStoreItemClass().LoadFromHex("0G"));

  QuizaXMLTestClass Test;
  Test.ImagesAbsent = false;
  const std::string Bmp = BytesToHexContent(PictureBytes("BMP"));
  // Only the BMP entry is listed: both the PNG entry and the odd-length one are left out of the
  // view.
  Test.Images.Items = {{BytesToHexContent(PictureBytes("PNG")), "shot.png"},
                       {"0AFF0AF", "odd.bmp"},
                       {Bmp, "ok.bmp"}};
  TQuizaImageStoreFrame Frame;
  Frame.LoadImages(&Test);
  EXPECT_EQ(Captions(Frame.ImageListView), std::vector<std::string>{"ok.bmp"});
  EXPECT_EQ(Test.Images.Items.size(), 3u);  // unlisted elements stay in the document
  EXPECT_FALSE(Test.ImagesAbsent);
  EXPECT_TRUE(Frame.ImageDeleteButton->isEnabled());
}

TEST_F(StoreFramesTest, AddingNamesExportingAndDeletingImages) {
  QuizaXMLTestClass Test;
  TQuizaImageStoreFrame Frame;
  Frame.LoadImages(&Test);
  EXPECT_FALSE(Frame.ImageDeleteButton->isEnabled());
  const std::string Logo = (Dir / "logo.jpg").string();
  ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(Logo), "JPG"));
  // This entry is pushed after LoadImages, so it is in the document but not in the list; it shows
  // that deletes from the list leave it alone.
  Test.Images.Items.push_back({"00", "LOGO.JPG"});

  EXPECT_TRUE(Frame.AddImage(Logo));
  // Adding the same file twice gives numbered names built from the file's extension.
  EXPECT_TRUE(Frame.AddImage(Logo));
  EXPECT_EQ(Captions(Frame.ImageListView),
            (std::vector<std::string>{"Picture_0.jpg", "Picture_1.jpg"}));
  ASSERT_EQ(Test.Images.Items.size(), 3u);
  EXPECT_EQ(Test.Images.Items[1].Content.rfind("FFD8", 0), 0u);  // the file's own bytes
  EXPECT_FALSE(Test.ImagesAbsent);
  EXPECT_FALSE(Frame.AddImage((Dir / "missing.jpg").string()));

  // Export keeps the entry's own extension.
  EXPECT_TRUE(Frame.ExportImage((Dir / "out.bmp").string()));
  EXPECT_TRUE(fs::exists(Dir / "out.jpg"));
  EXPECT_FALSE(fs::exists(Dir / "out.bmp"));

  Frame.ImageListView->setCurrentItem(Frame.ImageListView->topLevelItem(0));
  // The two deletes empty the list; with nothing left to select, the buttons turn off and the
  // preview is cleared.
  Frame.DeleteImage();
  Frame.DeleteImage();
  EXPECT_EQ(Test.Images.Items.size(), 1u);
  EXPECT_EQ(Test.Images.Items[0].FileName, "LOGO.JPG");
  EXPECT_FALSE(Frame.ImageDeleteButton->isEnabled());
  EXPECT_FALSE(Frame.ImageExportButton->isEnabled());
  EXPECT_TRUE(Frame.ImagePreViewImage->pixmap().isNull());
}

TEST_F(StoreFramesTest, FilesAreDeletedFromTheirOwnListOnly) {
  QuizaXMLTestClass Test;
  const std::string Path = (Dir / "same.txt").string();
  {
    std::FILE* Out = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    std::fputs("abc", Out);
    std::fclose(Out);
  }
  // An image entry shares the file's name, to show that file deletes never touch the image list.
  Test.Images.Items.push_back({"00", "same.txt"});
  TQuizaFileStoreFrame Frame;
  Frame.LoadFiles(&Test);
  ASSERT_TRUE(Frame.AddFile(Path));
  ASSERT_EQ(Test.Files.Items.size(), 1u);
  // Hex of the three bytes "abc".
  EXPECT_EQ(Test.Files.Items[0].Content, "616263");
  EXPECT_FALSE(Test.FilesAbsent);
  ASSERT_TRUE(Frame.AddFile(Path));
  EXPECT_EQ(Test.Files.Items[1].FileName, "File_0.txt");

  EXPECT_TRUE(Frame.ExportFile((Dir / "copy.bin").string()));
  EXPECT_EQ(fs::file_size(Dir / "copy.bin"), 3u);

  Frame.FileListView->setCurrentItem(Frame.FileListView->topLevelItem(0));
  Frame.DeleteFile();
  ASSERT_EQ(Test.Files.Items.size(), 1u);
  EXPECT_EQ(Test.Files.Items[0].FileName, "File_0.txt");
  EXPECT_EQ(Test.Images.Items.size(), 1u);
  Frame.DeleteFile();
  // Once the last file is removed, the Files list is marked absent again.
  EXPECT_TRUE(Test.FilesAbsent);
}

}  // namespace
