#pragma once

// The files attached to a test document: a list of their names with commands to add, delete and
// export them. The bytes live in the document as hexadecimal content texts.

#include <QWidget>
#include <string>

#include "core/QuizaXMLTest.h"

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One listed file: its bytes once they were read.
class QuizaFileStoreItemClass {
 public:
  std::string Bytes;
  bool BytesRead = false;

  // False for a content text of odd or zero length or with a pair that is not hexadecimal.
  bool LoadFromHex(const std::string& Content);
  // False when the file is missing or cannot be read whole.
  bool LoadFromFile(const std::string& FileName);
  std::string SaveToHex() const;
  bool SaveToFile(const std::string& FileName) const;
};

// Reads a whole file; false when it is missing or the read comes up short.
bool ReadStoreFileBytes(const std::string& FileName, std::string& Bytes);
// The name's extension with its dot ("" when none), as written.
std::string StoreFileExtension(const std::string& Name);
// Names compared as the frames compare them: upper-cased.
bool SameStoreName(const std::string& A, const std::string& B);

class TQuizaFileStoreFrame : public QWidget {
 public:
  explicit TQuizaFileStoreFrame(QWidget* Owner = nullptr);
  ~TQuizaFileStoreFrame() override;

  void LoadFiles(QuizaXMLTestClass* Test);
  void ClearItems();
  void UpdateButtons();
  bool IsFileNameFree(const std::string& Name) const;
  // "File_" + the first free number + the extension.
  std::string MakeFreeFileName(const std::string& Extension) const;
  // The add and export commands without their dialogs.
  bool AddFile(const std::string& FileName);
  bool ExportFile(const std::string& FileName);
  void DeleteFile();

  static QuizaFileStoreItemClass* Item(const QTreeWidgetItem* Entry);

  QGroupBox* FileGroupBox;
  QTreeWidget* FileListView;
  QPushButton* FileAddButton;
  QPushButton* FileDeleteButton;
  QPushButton* FileExportButton;

  QuizaXMLTestClass* TestPtr = nullptr;
  bool Editing = false;

 private:
  void ListEntryRenamed(QTreeWidgetItem* Entry);
  std::string LastCaption;
};
