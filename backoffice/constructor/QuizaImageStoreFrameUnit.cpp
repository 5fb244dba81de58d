/*
 * Keeps a list of the test document's attached images in step with its Images elements, in the
 * same way as the file list, but each item also holds a picture decoded in the format given by its
 * name's extension. That picture is shown in the preview when its entry becomes current. Elements
 * of an unknown kind, or whose bytes are no picture of their kind, stay in the document but are
 * not listed. Renames may change the name but not the extension, and export writes the decoded
 * picture again rather than the stored bytes.
 */
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "platform/base/Messages.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ImageFilter =
    "All (*.jpg *.jpeg *.bmp *.ico);;Icons (*.ico);;JPEG Image File (*.jpg);;"
    "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)";

// Names of Qt image formats for loading and saving. Unknown gives null, which every caller treats
// as failure.
const char* QtFormat(QuizaImageKind Kind) {
  switch (Kind) {
    case QuizaImageKind::Bitmap:
      return "BMP";
    case QuizaImageKind::Icon:
      return "ICO";
    case QuizaImageKind::Jpeg:
      return "JPG";
    case QuizaImageKind::Unknown:
      break;
  }
  return nullptr;
}

}  // namespace

// "photo.Jpeg" gives ".JPEG" and so Jpeg, while "readme" gives "" and so Unknown.
QuizaImageKind ImageKindOf(const std::string& FileName) {
  const QString Ext = QString::fromStdString(StoreFileExtension(FileName)).toUpper();
  if (Ext == ".BMP") {
    return QuizaImageKind::Bitmap;
  }
  if (Ext == ".ICO") {
    return QuizaImageKind::Icon;
  }
  if (Ext == ".JPG" || Ext == ".JPEG") {
    return QuizaImageKind::Jpeg;
  }
  return QuizaImageKind::Unknown;
}

// BytesRead is set once the text decodes, even when the picture then fails. False is still
// returned, so LoadImages leaves the element unlisted.
bool QuizaImageStoreItemClass::LoadFromHex(const std::string& Content, QuizaImageKind Kind) {
  if (Content.empty() || Content.size() % 2 != 0 || !HexContentToBytes(Content, Bytes)) {
    return false;
  }
  BytesRead = true;
  const char* Format = QtFormat(Kind);
  if (Format == nullptr || !Picture.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()),
                                                 int(Bytes.size()), Format)) {
    return false;
  }
  PictureLoaded = true;
  return true;
}

// A name whose extension gives no format fails before any byte is read. Only full success leaves
// both flags set.
bool QuizaImageStoreItemClass::LoadFromFile(const std::string& FileName) {
  const char* Format = QtFormat(ImageKindOf(FileName));
  if (Format == nullptr || !Picture.load(QString::fromStdString(FileName), Format)) {
    return false;
  }
  PictureLoaded = true;
  if (!ReadStoreFileBytes(FileName, Bytes)) {
    return false;
  }
  BytesRead = true;
  return true;
}

std::string QuizaImageStoreItemClass::SaveToHex() const {
  return BytesToHexContent(Bytes);
}

// The encoding follows the target path's extension, not the kind the bytes were read as.
bool QuizaImageStoreItemClass::SaveToFile(const std::string& FileName) const {
  const char* Format = QtFormat(ImageKindOf(FileName));
  return PictureLoaded && Format != nullptr &&
         Picture.save(QString::fromStdString(FileName), Format);
}

// The preview label scales its picture to its own size, at least 64 by 64 pixels, and shares the
// spare width equally with the list.
TQuizaImageStoreFrame::TQuizaImageStoreFrame(QWidget* Owner) : QWidget(Owner) {
  auto* Layout = new QVBoxLayout(this);
  ImageGroupBox = new QGroupBox(QString::fromUtf8(" Прикрепленные изображения "), this);
  Layout->addWidget(ImageGroupBox);
  auto* Inner = new QHBoxLayout(ImageGroupBox);
  ImageListView = new QTreeWidget(ImageGroupBox);
  ImageListView->setRootIsDecorated(false);
  ImageListView->setHeaderLabels({QString::fromUtf8("Имя файла изображения")});
  ImageListView->setColumnWidth(0, 400);
  Inner->addWidget(ImageListView, 1);
  ImagePreViewImage = new QLabel(ImageGroupBox);
  ImagePreViewImage->setScaledContents(true);
  ImagePreViewImage->setMinimumSize(64, 64);
  Inner->addWidget(ImagePreViewImage, 1);
  auto* Buttons = new QVBoxLayout;
  ImageAddButton = new QPushButton(QString::fromUtf8("Добавить"), ImageGroupBox);
  ImageDeleteButton = new QPushButton(QString::fromUtf8("Удалить"), ImageGroupBox);
  ImageExportButton = new QPushButton(QString::fromUtf8("Экспорт"), ImageGroupBox);
  Buttons->addWidget(ImageAddButton);
  Buttons->addWidget(ImageDeleteButton);
  Buttons->addWidget(ImageExportButton);
  Buttons->addStretch();
  Inner->addLayout(Buttons);
  connect(ImageAddButton, &QPushButton::clicked, this, [this] {
    const QString Name = QFileDialog::getOpenFileName(this, QString(), QString(), ImageFilter);
    if (!Name.isEmpty()) {
      AddImage(Name.toStdString());
    }
  });
  connect(ImageDeleteButton, &QPushButton::clicked, this, [this] { DeleteImage(); });
  connect(ImageExportButton, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* Entry = ImageListView->currentItem();
    if (Item(Entry) == nullptr) {
      return;
    }
    const QString Name = QFileDialog::getSaveFileName(this, QString(), Entry->text(0), ImageFilter);
    if (!Name.isEmpty()) {
      ExportImage(Name.toStdString());
    }
  });
  // Both captions are kept when no entry is current, as when the current entry goes away, and the
  // preview is then left as it was.
  connect(ImageListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Entry) {
    if (Entry != nullptr) {
      LastCaption = Entry->text(0).toStdString();
      LastExtension = StoreFileExtension(LastCaption);
    }
    ShowPreview(Entry);
  });
  connect(ImageListView, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* Entry) { ListEntryRenamed(Entry); });
  // Entering the list (a press or an activation of an entry) starts the author's editing.
  connect(ImageListView, &QTreeWidget::itemActivated, this, [this] { Editing = true; });
  connect(ImageListView, &QTreeWidget::itemPressed, this, [this] { Editing = true; });
}

// Frees the items the entries point to, which Qt would not free.
TQuizaImageStoreFrame::~TQuizaImageStoreFrame() {
  ClearItems();
}

QuizaImageStoreItemClass* TQuizaImageStoreFrame::Item(const QTreeWidgetItem* Entry) {
  if (Entry == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<QuizaImageStoreItemClass*>(
      Entry->data(0, Qt::UserRole).value<quintptr>());
}

// An entry that is null or has no picture leaves the last preview showing. DeleteImage clears it
// when the list empties.
void TQuizaImageStoreFrame::ShowPreview(QTreeWidgetItem* Entry) {
  const QuizaImageStoreItemClass* Selected = Item(Entry);
  if (Selected != nullptr && Selected->PictureLoaded) {
    ImagePreViewImage->setPixmap(QPixmap::fromImage(Selected->Picture));
  }
}

// Test must not be null. Each element's kind comes from its name, so "logo.png" is left out as
// Unknown.
void TQuizaImageStoreFrame::LoadImages(QuizaXMLTestClass* Test) {
  TestPtr = Test;
  ClearItems();
  for (const QuizaXMLImageClass& Image : TestPtr->Images.Items) {
    auto NewItem = std::make_unique<QuizaImageStoreItemClass>();
    if (!NewItem->LoadFromHex(Image.Content, ImageKindOf(Image.FileName))) {
      continue;
    }
    auto* Entry = new QTreeWidgetItem(ImageListView, {QString::fromStdString(Image.FileName)});
    Entry->setFlags(Entry->flags() | Qt::ItemIsEditable);
    Entry->setData(0, Qt::UserRole,
                   QVariant::fromValue(reinterpret_cast<quintptr>(NewItem.release())));
  }
  UpdateButtons();
}

// Editing is off while entries are taken out and is restored afterwards, so list signals raised
// meanwhile are not taken as renames.
void TQuizaImageStoreFrame::ClearItems() {
  const bool Was = Editing;
  Editing = false;
  while (ImageListView->topLevelItemCount() > 0) {
    QTreeWidgetItem* Entry = ImageListView->takeTopLevelItem(0);
    delete Item(Entry);
    delete Entry;
  }
  Editing = Was;
}

void TQuizaImageStoreFrame::UpdateButtons() {
  const bool Any = ImageListView->topLevelItemCount() > 0;
  ImageAddButton->setEnabled(true);
  ImageDeleteButton->setEnabled(Any);
  ImageExportButton->setEnabled(Any);
  // The flag follows the document: an element that could not be listed is still saved.
  if (TestPtr != nullptr) {
    TestPtr->ImagesAbsent = TestPtr->Images.Items.empty();
  }
}

bool TQuizaImageStoreFrame::IsImageNameFree(const std::string& Name) const {
  for (const QuizaXMLImageClass& Image : TestPtr->Images.Items) {
    if (SameStoreName(Image.FileName, Name)) {
      return false;
    }
  }
  return true;
}

// With Picture_0.jpg present and ".jpg" asked for, this returns Picture_1.jpg.
std::string TQuizaImageStoreFrame::MakeFreeImageName(const std::string& Extension) const {
  for (int N = 0;; ++N) {
    const std::string Name = "Picture_" + std::to_string(N) + Extension;
    if (IsImageNameFree(Name)) {
      return Name;
    }
  }
}

// Editing is off while the entry is built and made current, and it is on again when this returns,
// whether or not the add failed. A taken base name becomes a numbered one with its extension:
// "img/logo.jpg" beside "LOGO.JPG" gives "Picture_0.jpg" when that is free.
bool TQuizaImageStoreFrame::AddImage(const std::string& FileName) {
  Editing = false;
  auto NewItem = std::make_unique<QuizaImageStoreItemClass>();
  if (TestPtr == nullptr || !NewItem->LoadFromFile(FileName)) {
    Editing = true;
    return false;
  }
  const std::string Base = fs::path(FileName).filename().string();
  const std::string Caption =
      IsImageNameFree(Base) ? Base : MakeFreeImageName(StoreFileExtension(Base));
  QuizaXMLImageClass Image;
  Image.FileName = Caption;
  Image.Content = NewItem->SaveToHex();
  TestPtr->Images.Items.push_back(Image);
  auto* Entry = new QTreeWidgetItem(ImageListView, {QString::fromStdString(Caption)});
  Entry->setFlags(Entry->flags() | Qt::ItemIsEditable);
  Entry->setData(0, Qt::UserRole,
                 QVariant::fromValue(reinterpret_cast<quintptr>(NewItem.release())));
  // Making the entry current records its caption and extension and shows its preview.
  ImageListView->setFocus();
  ImageListView->setCurrentItem(Entry);
  UpdateButtons();
  Editing = true;
  return true;
}

// The chosen path's extension is swapped for the entry's, so that name and format agree. Saving
// entry "logo.jpg" as "out.bmp" writes "out.jpg" as JPEG, and a path without an extension simply
// gains the entry's.
bool TQuizaImageStoreFrame::ExportImage(const std::string& FileName) {
  QTreeWidgetItem* Entry = ImageListView->currentItem();
  const QuizaImageStoreItemClass* Selected = Item(Entry);
  if (Selected == nullptr || !Selected->PictureLoaded) {
    return false;
  }
  const std::string Caption = Entry->text(0).toStdString();
  std::string Path = FileName.substr(0, FileName.size() - StoreFileExtension(FileName).size());
  Path += StoreFileExtension(Caption);
  return Selected->SaveToFile(Path);
}

// Removes the first element matching the caption, then the item and the entry. An empty list
// clears the preview; otherwise the first entry becomes current and shows its own picture.
void TQuizaImageStoreFrame::DeleteImage() {
  QTreeWidgetItem* Entry = ImageListView->currentItem();
  if (Item(Entry) == nullptr || TestPtr == nullptr) {
    return;
  }
  auto& Images = TestPtr->Images.Items;
  for (auto It = Images.begin(); It != Images.end(); ++It) {
    if (SameStoreName(It->FileName, Entry->text(0).toStdString())) {
      Images.erase(It);
      break;
    }
  }
  delete Item(Entry);
  delete Entry;
  UpdateButtons();
  if (ImageListView->topLevelItemCount() == 0) {
    ImagePreViewImage->clear();
  } else {
    ImageListView->setCurrentItem(ImageListView->topLevelItem(0));
  }
  ImageListView->setFocus();
}

// Unchanged text, as from setFlags or setData, ends at the LastCaption check. Signals are blocked
// after that point so the texts put back here do not re-enter.
void TQuizaImageStoreFrame::ListEntryRenamed(QTreeWidgetItem* Entry) {
  if (!Editing || Item(Entry) == nullptr) {
    return;
  }
  const std::string Caption = Entry->text(0).toStdString();
  if (Caption == LastCaption) {
    return;
  }
  const QSignalBlocker Blocker(ImageListView);
  if (Caption.empty()) {
    platform::ShowMessage(ApplicationTitle(), "Имя файла должно быть заполнено");
    Entry->setText(0, QString::fromStdString(LastCaption));
    return;
  }
  // The old name's own element still counts, so a change of case alone is refused.
  if (!IsImageNameFree(Caption)) {
    platform::ShowMessage(ApplicationTitle(), "Имя файла должно быть уникально");
    Entry->setText(0, QString::fromStdString(LastCaption));
    return;
  }
  std::string Accepted = Caption;
  // A changed extension is put back on the typed stem. "logo.jpg" typed as "banner.png" becomes
  // "banner.jpg", or "logo.jpg" again if "banner.jpg" is taken, in which case the element keeps
  // its name.
  if (!LastExtension.empty() && StoreFileExtension(Caption) != LastExtension) {
    platform::ShowMessage(ApplicationTitle(),
                          "Разрешено изменять только имя файла.\nРасширение файла изменять нельзя");
    Accepted =
        Caption.substr(0, Caption.size() - StoreFileExtension(Caption).size()) + LastExtension;
    if (!IsImageNameFree(Accepted)) {
      Accepted = LastCaption;
    }
    Entry->setText(0, QString::fromStdString(Accepted));
  }
  // The element follows its entry, so that a later delete finds it.
  for (QuizaXMLImageClass& Image : TestPtr->Images.Items) {
    if (SameStoreName(Image.FileName, LastCaption)) {
      Image.FileName = Accepted;
      break;
    }
  }
  LastCaption = Accepted;
  LastExtension = StoreFileExtension(Accepted);
}
