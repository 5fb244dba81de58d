/*
 * Keeps a list of the test document's attached files in step with the document's Files elements,
 * each element holding a name and the file's bytes as hexadecimal text. LoadFiles decodes every
 * element into an item that its list entry owns through a pointer in the entry's data, and AddFile
 * reads a disk file, picks a free name and appends both an element and an entry. Delete and rename
 * find the element by the entry's caption, compared upper-cased, so an entry's text and its
 * element's name must stay equal. The Editing flag lets in-place renames through, and LastCaption
 * keeps the name an edit started from.
 */
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "backoffice/shell/QuizaApplication.h"
#include "platform/base/Messages.h"

namespace fs = std::filesystem;

// Opening at the end lets tellg give the size, so a 10-byte file becomes a 10-byte string read
// from offset 0, and an empty file gives an empty string and true. Bytes is assigned only on
// success.
bool ReadStoreFileBytes(const std::string& FileName, std::string& Bytes) {
  std::error_code Error;
  if (!fs::is_regular_file(FileName, Error)) {
    return false;
  }
  std::ifstream In(FileName, std::ios::binary | std::ios::ate);
  if (!In) {
    return false;
  }
  const std::streamsize Size = In.tellg();
  In.seekg(0);
  std::string Read(static_cast<std::size_t>(Size), '\0');
  if (Size > 0 && !In.read(Read.data(), Size)) {
    return false;
  }
  Bytes = std::move(Read);
  return true;
}

// A slash after the last dot means the dot lies in a directory name: "a.tar.gz" gives ".gz",
// "dir.v/name" gives "" and "name." gives ".".
std::string StoreFileExtension(const std::string& Name) {
  const std::size_t Dot = Name.rfind('.');
  if (Dot == std::string::npos || Name.find('/', Dot) != std::string::npos) {
    return "";
  }
  return Name.substr(Dot);
}

// Upper-casing through QString also folds non-ASCII letters, so names that differ only in case, in
// any script, count as the same.
bool SameStoreName(const std::string& A, const std::string& B) {
  return QString::fromStdString(A).toUpper() == QString::fromStdString(B).toUpper();
}

// Zero or odd length is refused before decoding, and BytesRead is set only when decoding succeeds.
bool QuizaFileStoreItemClass::LoadFromHex(const std::string& Content) {
  if (Content.empty() || Content.size() % 2 != 0 || !HexContentToBytes(Content, Bytes)) {
    return false;
  }
  BytesRead = true;
  return true;
}

bool QuizaFileStoreItemClass::LoadFromFile(const std::string& FileName) {
  if (!ReadStoreFileBytes(FileName, Bytes)) {
    return false;
  }
  BytesRead = true;
  return true;
}

std::string QuizaFileStoreItemClass::SaveToHex() const {
  return BytesToHexContent(Bytes);
}

bool QuizaFileStoreItemClass::SaveToFile(const std::string& FileName) const {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  return Out && Out.write(Bytes.data(), std::streamsize(Bytes.size())) && Out.flush();
}

TQuizaFileStoreFrame::TQuizaFileStoreFrame(QWidget* Owner) : QWidget(Owner) {
  auto* Layout = new QVBoxLayout(this);
  FileGroupBox = new QGroupBox(QString::fromUtf8(" Прикрепленные файлы"), this);
  Layout->addWidget(FileGroupBox);
  auto* Inner = new QHBoxLayout(FileGroupBox);
  FileListView = new QTreeWidget(FileGroupBox);
  FileListView->setRootIsDecorated(false);
  FileListView->setHeaderLabels({QString::fromUtf8("Имя файла ")});
  FileListView->setColumnWidth(0, 400);
  Inner->addWidget(FileListView, 1);
  auto* Buttons = new QVBoxLayout;
  FileAddButton = new QPushButton(QString::fromUtf8("Добавить"), FileGroupBox);
  FileDeleteButton = new QPushButton(QString::fromUtf8("Удалить"), FileGroupBox);
  FileExportButton = new QPushButton(QString::fromUtf8("Экспорт"), FileGroupBox);
  Buttons->addWidget(FileAddButton);
  Buttons->addWidget(FileDeleteButton);
  Buttons->addWidget(FileExportButton);
  Buttons->addStretch();
  Inner->addLayout(Buttons);
  connect(FileAddButton, &QPushButton::clicked, this, [this] {
    const QString Name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QString::fromUtf8("Все файлы(*.*) (*)"));
    if (!Name.isEmpty()) {
      AddFile(Name.toStdString());
    }
  });
  connect(FileDeleteButton, &QPushButton::clicked, this, [this] { DeleteFile(); });
  connect(FileExportButton, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* Entry = FileListView->currentItem();
    if (Item(Entry) == nullptr) {
      return;
    }
    const QString Name = QFileDialog::getSaveFileName(this, QString(), Entry->text(0),
                                                      QString::fromUtf8("Все файлы(*.*) (*)"));
    if (!Name.isEmpty()) {
      ExportFile(Name.toStdString());
    }
  });
  // The caption is recorded whenever an entry becomes current, before any in-place edit of it, so
  // ListEntryRenamed can compare with the old name and restore it.
  connect(FileListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Entry) {
    LastCaption = Entry != nullptr ? Entry->text(0).toStdString() : std::string();
  });
  connect(FileListView, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* Entry) { ListEntryRenamed(Entry); });
}

// Items live outside Qt's ownership, behind the entries' data pointers, so they are freed here
// together with their entries.
TQuizaFileStoreFrame::~TQuizaFileStoreFrame() {
  ClearItems();
}

// An entry without that data holds an invalid variant, which converts to 0 and so gives a null
// item.
QuizaFileStoreItemClass* TQuizaFileStoreFrame::Item(const QTreeWidgetItem* Entry) {
  if (Entry == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<QuizaFileStoreItemClass*>(Entry->data(0, Qt::UserRole).value<quintptr>());
}

// Test must not be null. An element whose content does not decode is left out of the list but
// stays in the document.
void TQuizaFileStoreFrame::LoadFiles(QuizaXMLTestClass* Test) {
  TestPtr = Test;
  ClearItems();
  for (const QuizaXMLFileClass& File : TestPtr->Files.Items) {
    auto NewItem = std::make_unique<QuizaFileStoreItemClass>();
    if (!NewItem->LoadFromHex(File.Content)) {
      continue;
    }
    auto* Entry = new QTreeWidgetItem(FileListView, {QString::fromStdString(File.FileName)});
    Entry->setFlags(Entry->flags() | Qt::ItemIsEditable);
    Entry->setData(0, Qt::UserRole,
                   QVariant::fromValue(reinterpret_cast<quintptr>(NewItem.release())));
  }
  UpdateButtons();
}

// Editing is off while entries are taken out, so list signals raised meanwhile are not handled as
// renames. Its earlier value comes back afterwards.
void TQuizaFileStoreFrame::ClearItems() {
  const bool Was = Editing;
  Editing = false;
  while (FileListView->topLevelItemCount() > 0) {
    QTreeWidgetItem* Entry = FileListView->takeTopLevelItem(0);
    delete Item(Entry);
    delete Entry;
  }
  Editing = Was;
}

void TQuizaFileStoreFrame::UpdateButtons() {
  const bool Any = FileListView->topLevelItemCount() > 0;
  FileAddButton->setEnabled(true);
  FileDeleteButton->setEnabled(Any);
  FileExportButton->setEnabled(Any);
  // The flag follows the document: an element that could not be listed is still saved.
  if (TestPtr != nullptr) {
    TestPtr->FilesAbsent = TestPtr->Files.Items.empty();
  }
}

// Checks the document's elements rather than the list, so the names of elements left out of the
// list count as taken too. Needs TestPtr set.
bool TQuizaFileStoreFrame::IsFileNameFree(const std::string& Name) const {
  for (const QuizaXMLFileClass& File : TestPtr->Files.Items) {
    if (SameStoreName(File.FileName, Name)) {
      return false;
    }
  }
  return true;
}

// With File_0.txt and FILE_1.TXT present and ".txt" asked for, this returns File_2.txt.
std::string TQuizaFileStoreFrame::MakeFreeFileName(const std::string& Extension) const {
  for (int N = 0;; ++N) {
    const std::string Name = "File_" + std::to_string(N) + Extension;
    if (IsFileNameFree(Name)) {
      return Name;
    }
  }
}

// Editing stays off while the entry is built and made current, so its itemChanged signals are not
// taken as renames. A taken name is replaced by a numbered one with the same extension: adding
// "docs/report.pdf" beside "REPORT.PDF" gives "File_0.pdf" when that is free.
bool TQuizaFileStoreFrame::AddFile(const std::string& FileName) {
  Editing = false;
  auto NewItem = std::make_unique<QuizaFileStoreItemClass>();
  if (TestPtr == nullptr || !NewItem->LoadFromFile(FileName)) {
    return false;
  }
  const std::string Base = fs::path(FileName).filename().string();
  const std::string Caption =
      IsFileNameFree(Base) ? Base : MakeFreeFileName(StoreFileExtension(Base));
  QuizaXMLFileClass File;
  File.FileName = Caption;
  File.Content = NewItem->SaveToHex();
  TestPtr->Files.Items.push_back(File);
  auto* Entry = new QTreeWidgetItem(FileListView, {QString::fromStdString(Caption)});
  Entry->setFlags(Entry->flags() | Qt::ItemIsEditable);
  Entry->setData(0, Qt::UserRole,
                 QVariant::fromValue(reinterpret_cast<quintptr>(NewItem.release())));
  // Making the new entry current records its caption in LastCaption before Editing turns on.
  FileListView->setFocus();
  FileListView->setCurrentItem(Entry);
  UpdateButtons();
  Editing = true;
  return true;
}

bool TQuizaFileStoreFrame::ExportFile(const std::string& FileName) {
  const QuizaFileStoreItemClass* Selected = Item(FileListView->currentItem());
  return Selected != nullptr && Selected->BytesRead && Selected->SaveToFile(FileName);
}

// Removes the first element whose name matches the caption, then the item and the entry, and the
// first remaining entry becomes current.
void TQuizaFileStoreFrame::DeleteFile() {
  QTreeWidgetItem* Entry = FileListView->currentItem();
  if (Item(Entry) == nullptr || TestPtr == nullptr) {
    return;
  }
  auto& Files = TestPtr->Files.Items;
  for (auto It = Files.begin(); It != Files.end(); ++It) {
    if (SameStoreName(It->FileName, Entry->text(0).toStdString())) {
      Files.erase(It);
      break;
    }
  }
  delete Item(Entry);
  delete Entry;
  UpdateButtons();
  if (FileListView->topLevelItemCount() > 0) {
    FileListView->setCurrentItem(FileListView->topLevelItem(0));
  }
  FileListView->setFocus();
}

// An itemChanged whose text is unchanged, as from setFlags or setData, ends at the LastCaption
// check. Signals are blocked from there on so that putting the old text back does not call this
// again.
void TQuizaFileStoreFrame::ListEntryRenamed(QTreeWidgetItem* Entry) {
  if (!Editing || Item(Entry) == nullptr) {
    return;
  }
  const std::string Caption = Entry->text(0).toStdString();
  if (Caption == LastCaption) {
    return;
  }
  const QSignalBlocker Blocker(FileListView);
  if (Caption.empty()) {
    platform::ShowMessage(ApplicationTitle(), "Имя файла должно быть заполнено");
    Entry->setText(0, QString::fromStdString(LastCaption));
    return;
  }
  // The old name's own element still counts, so a change of case alone, "a.txt" to "A.TXT", is
  // refused as taken.
  if (!IsFileNameFree(Caption)) {
    platform::ShowMessage(ApplicationTitle(), "Имя файла должно быть уникально");
    Entry->setText(0, QString::fromStdString(LastCaption));
    return;
  }
  // The element follows its entry, so that a later delete finds it.
  for (QuizaXMLFileClass& File : TestPtr->Files.Items) {
    if (SameStoreName(File.FileName, LastCaption)) {
      File.FileName = Caption;
      break;
    }
  }
  LastCaption = Caption;
}
