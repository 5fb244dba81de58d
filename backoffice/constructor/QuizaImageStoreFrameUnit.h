#pragma once

// The images attached to a test document: a list of their names with a preview and commands to
// add, delete and export them. Only bitmaps, icons and JPEG images can be listed.

#include <QImage>
#include <QWidget>
#include <string>

#include "core/QuizaXMLTest.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The kind of an image by the upper-cased extension of its name; Unknown cannot be shown.
enum class QuizaImageKind { Unknown, Bitmap, Icon, Jpeg };
QuizaImageKind ImageKindOf(const std::string& FileName);

// One listed image: its bytes and the picture made from them.
class QuizaImageStoreItemClass {
 public:
  std::string Bytes;
  QImage Picture;
  bool BytesRead = false;
  bool PictureLoaded = false;

  // False for unreadable content, an unknown kind or bytes that are no picture of that kind.
  bool LoadFromHex(const std::string& Content, QuizaImageKind Kind);
  // The picture is loaded first (its format from the extension), then the bytes.
  bool LoadFromFile(const std::string& FileName);
  std::string SaveToHex() const;
  // Writes the picture in the format of the path's extension.
  bool SaveToFile(const std::string& FileName) const;
};

class TQuizaImageStoreFrame : public QWidget {
 public:
  explicit TQuizaImageStoreFrame(QWidget* Owner = nullptr);
  ~TQuizaImageStoreFrame() override;

  void LoadImages(QuizaXMLTestClass* Test);
  void ClearItems();
  void UpdateButtons();
  bool IsImageNameFree(const std::string& Name) const;
  // "Picture_" + the first free number + the extension.
  std::string MakeFreeImageName(const std::string& Extension) const;
  // The add and export commands without their dialogs.
  bool AddImage(const std::string& FileName);
  bool ExportImage(const std::string& FileName);
  void DeleteImage();

  static QuizaImageStoreItemClass* Item(const QTreeWidgetItem* Entry);

  QGroupBox* ImageGroupBox;
  QTreeWidget* ImageListView;
  QLabel* ImagePreViewImage;
  QPushButton* ImageAddButton;
  QPushButton* ImageDeleteButton;
  QPushButton* ImageExportButton;

  QuizaXMLTestClass* TestPtr = nullptr;
  bool Editing = false;
  std::string LastCaption;
  std::string LastExtension;

 private:
  void ListEntryRenamed(QTreeWidgetItem* Entry);
  void ShowPreview(QTreeWidgetItem* Entry);
};
