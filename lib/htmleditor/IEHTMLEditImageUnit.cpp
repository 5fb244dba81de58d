/*
 * Runs the image properties dialog and the two editor commands that use it. InsertImage builds an
 * img element from the dialog's values and pastes its markup; EditImageProperties reads the
 * selected image, shows its values and writes the edited ones back to the same element. File names
 * stay relative to the image folder: the dialog trims a typed or browsed path to the part after
 * the folder, refuses on accept a path with a folder part outside it, and ImageAttributes puts the
 * folder's frame URL in front again. Width or height that is not a whole number leaves that
 * attribute unset, and alignment item 0 sets none.
 */
#include "lib/htmleditor/IEHTMLEditImageUnit.h"

#include <algorithm>

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "lib/NovixWebFolders.h"
#include "lib/htmleditor/IEHTMLEditBrowserHost.h"
#include "lib/htmleditor/IEHTMLEditDialogControls.h"
#include "lib/htmleditor/IEHTMLEditDocument.h"
#include "lib/htmleditor/IEHTMLEditScript.h"
#include "lib/htmleditor/IEHTMLEditText.h"
#include "lib/ui/IEFrameProfile.h"
#include "platform/base/Messages.h"

namespace {

// The element is built in the document and its outerHTML answered, so the document serialises the
// values. A null width, height or align leaves that attribute off.
constexpr const char* kBuildImageScript = R"JS(function (a) {
  const image = document.createElement('img');
  image.setAttribute('src', a.src);
  if (a.width !== null)
    image.setAttribute('width', a.width);
  if (a.height !== null)
    image.setAttribute('height', a.height);
  image.setAttribute('alt', a.alt);
  image.setAttribute('hspace', a.hspace);
  image.setAttribute('vspace', a.vspace);
  if (a.align !== null)
    image.setAttribute('align', a.align);
  return image.outerHTML;
})JS";

// %1 is the handler's expression for the selected image. Anything that is not an img answers null,
// which ReadElement turns into nothing. Width, height and the spacings come back as numbers.
constexpr const char* kReadImageScript = R"JS(function () {
  const image = %1;
  if (!(image instanceof HTMLImageElement))
    return null;
  return {
    height: image.height,
    width: image.width,
    hspace: image.hspace,
    vspace: image.vspace,
    align: image.getAttribute('align') ?? '',
    src: image.getAttribute('src') ?? '',
    alt: image.getAttribute('alt') ?? '',
  };
})JS";

// Writes to the image the expression finds. When a new width, height or align is null, the
// existing attribute is left as it was.
constexpr const char* kWriteImageScript = R"JS(function (a) {
  const image = %1;
  if (!(image instanceof HTMLImageElement))
    return false;
  image.setAttribute('src', a.src);
  if (a.width !== null)
    image.setAttribute('width', a.width);
  if (a.height !== null)
    image.setAttribute('height', a.height);
  image.setAttribute('alt', a.alt);
  image.setAttribute('hspace', a.hspace);
  image.setAttribute('vspace', a.vspace);
  if (a.align !== null)
    image.setAttribute('align', a.align);
  return true;
})JS";

// Item 0 means no alignment; items 1 to 3 follow kImageAlignWords in order.
constexpr std::array<const char*, 4> kAlignItems = {"<нет>", "по правому краю", "по левому краю",
                                                    "по центру"};

// A text TextToWholeNumber does not accept gives null, so the scripts leave the attribute unset;
// an accepted one is sent as the decimal form of the parsed number.
QJsonValue WholeNumberOrNull(const std::string& text) {
  int value = 0;
  if (!TextToWholeNumber(text, value))
    return QJsonValue(QJsonValue::Null);
  return QString::number(value);
}

// The attributes that insertion and the properties dialog both set.
QJsonObject ImageAttributes(const std::string& fileName, const std::string& width,
                            const std::string& height, const std::string& altText, int alignment,
                            int hSpacing, int vSpacing) {
  // The source is the image folder's frame URL followed by the name with backslashes made slashes.
  // Example: "pics\a.png" becomes that URL plus "pics/a.png". The spacings always go as numbers,
  // even 0.
  QJsonObject a;
  a["src"] = QString::fromStdString(IEFrameProfile::ImageFolderFrameURL() +
                                    BackslashesToSlashes(fileName));
  a["width"] = WholeNumberOrNull(width);
  a["height"] = WholeNumberOrNull(height);
  a["alt"] = QString::fromStdString(altText);
  a["hspace"] = QString::number(hSpacing);
  a["vspace"] = QString::number(vSpacing);
  a["align"] = alignment != 0 ? QJsonValue(QString::fromStdString(ImageAlignToText(alignment)))
                              : QJsonValue(QJsonValue::Null);
  return a;
}

// The name relative to the image folder of a picture's source as the document holds it: the
// frames' URL of the image folder, or a path from the document root as test files write it
// ("/TestData/images/x.png"), where the editor's page lives. Any other source is left to
// MakeImageNameRelative.
std::string ImageNameOfSource(const std::string& source) {
  // The source is resolved against the document root, so a path from the root and the full frame
  // URL reach the same path. Scheme and host must match the root's, and the path must be longer
  // than the folder; otherwise MakeImageNameRelative decides.
  const QUrl root(QString::fromStdString(IEFrameProfile::DocumentRootFrameURL()));
  const QUrl url = root.resolved(QUrl(QString::fromStdString(source)));
  const QString folder = "/" + QString::fromStdString(ImageFolder);
  const QString path = url.path(QUrl::FullyDecoded);
  if (url.scheme() == root.scheme() && url.host() == root.host() && path.startsWith(folder) &&
      path.size() > folder.size())
    return path.mid(folder.size()).toStdString();
  return MakeImageNameRelative(source);
}

}  // namespace

// Lays out one label and control per line. Both spacing boxes take 0 to 32767, the non-negative
// part of the 16-bit range SetUpDownPosition keeps.
TIEHTMLEditImageForm::TIEHTMLEditImageForm(const std::string& imageFolder)
    : ImageFolder(imageFolder) {
  setWindowTitle("Свойства изображения");
  resize(416, 306);

  auto* client = new QWidget(this);
  auto* grid = new QGridLayout(client);
  int line = 0;
  const auto addLine = [&](const char* caption, QWidget* control) {
    grid->addWidget(new QLabel(caption, client), line, 0);
    grid->addWidget(control, line++, 1);
  };

  auto* fileBox = new QWidget(client);
  auto* fileLayout = new QHBoxLayout(fileBox);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  FilenameEdit = new QLineEdit(fileBox);
  FilenameBrowseButton = new QToolButton(fileBox);
  FilenameBrowseButton->setText("...");
  fileLayout->addWidget(FilenameEdit, 1);
  fileLayout->addWidget(FilenameBrowseButton);
  // Every text change, whether typed or set by ShowImageDialog or BrowseClick, goes through
  // FilenameEditChange, so a full path under the folder is always shown trimmed.
  connect(FilenameEdit, &QLineEdit::textChanged, this, &TIEHTMLEditImageForm::FilenameEditChange);
  connect(FilenameBrowseButton, &QToolButton::clicked, this, &TIEHTMLEditImageForm::BrowseClick);
  addLine("Имя файла", fileBox);

  WidthEdit = new QLineEdit(client);
  HeightEdit = new QLineEdit(client);
  AltEdit = new QLineEdit(client);
  addLine("Ширина", WidthEdit);
  addLine("Высота", HeightEdit);
  addLine("Текст", AltEdit);
  HSpacingUpDown = new QSpinBox(client);
  HSpacingUpDown->setRange(0, 32767);
  VSpacingUpDown = new QSpinBox(client);
  VSpacingUpDown->setRange(0, 32767);
  addLine("H spacing", HSpacingUpDown);
  addLine("V spacing", VSpacingUpDown);
  AlignComboBox = NewAlignComboBox(client, kAlignItems);
  addLine("Выравнивание по горизонтали", AlignComboBox);

  const OkCancelPanel bottom = NewOkCancelPanel(this);
  OkButton = bottom.Ok;
  CancelButton = bottom.Cancel;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(client, 1);
  layout->addWidget(bottom.Panel);
}

void TIEHTMLEditImageForm::FilenameEditChange() {
  // The handler changes the text itself.
  if (InFilenameChange)
    return;
  // setText below fires textChanged again, and the flag makes that nested call return at once.
  InFilenameChange = true;
  const QString shown =
      QString::fromStdString(ImageNameInFolder(FilenameEdit->text().toStdString(), ImageFolder));
  if (shown != FilenameEdit->text()) {
    // What goes is the image folder in front (or nothing: "\\" becomes "/"): the cursor keeps its
    // place in the rest, where the user types.
    const int cursor = FilenameEdit->cursorPosition() -
                       static_cast<int>(FilenameEdit->text().size() - shown.size());
    // Example: text "C:/img/a.png" with folder "C:/img/" and the cursor at 12 becomes "a.png" with
    // the cursor at 12 - 7 = 5.
    FilenameEdit->setText(shown);
    FilenameEdit->setCursorPosition(std::max(0, cursor));
  }
  InFilenameChange = false;
}

// Opens in the image folder. A picked path under the folder is then trimmed by FilenameEditChange;
// one outside it stays whole, for the close check to refuse.
void TIEHTMLEditImageForm::BrowseClick() {
  const QString picked = QFileDialog::getOpenFileName(
      this, QString(), QString::fromStdString(ImageFolder),
      "Все файлы (*);;JPEG (*.jpeg);;JPG (*.jpg);;GIF (*.gif);;BMP (*.bmp)");
  if (!picked.isEmpty())
    FilenameEdit->setText(picked);
}

// Only an accept is checked. A refused name keeps the dialog open with focus on the file name.
void TIEHTMLEditImageForm::done(int result) {
  if (!FormCloseQuery(result))
    return;
  QDialog::done(result);
}

bool TIEHTMLEditImageForm::FormCloseQuery(int result) {
  if (result != QDialog::Accepted ||
      ImageFileNameAllowed(FilenameEdit->text().toStdString(), ImageFolder))
    return true;
  platform::ShowMessage(windowTitle().toStdString(), ImageFolderMessage(ImageFolder),
                        platform::MessageKind::Warning);
  FilenameEdit->setFocus();
  return false;
}

// Compares without regard to case after making all slashes forward. The name is cut after the
// first place the folder occurs; a name without the folder comes back with its backslashes made
// slashes.
std::string ImageNameInFolder(const std::string& fileName, const std::string& imageFolder) {
  const std::string name = BackslashesToSlashes(fileName);
  const std::string folder = BackslashesToSlashes(imageFolder);
  const int at = PosNoCase(folder, name);
  if (at == 0)
    return name;
  return name.substr(static_cast<std::size_t>(at - 1) + folder.size());
}

// A bare relative name such as "a.png" or "pics/a.png" passes. "/x.png", "C:a.png" or a name
// holding a backslash passes only when the folder occurs in it.
bool ImageFileNameAllowed(const std::string& fileName, const std::string& imageFolder) {
  // A name has a folder part when it is an absolute path or holds a drive or scheme mark.
  const bool hasFolderPart = (!fileName.empty() && fileName.front() == '/') ||
                             fileName.find('\\') != std::string::npos ||
                             fileName.find(':') != std::string::npos;
  if (!hasFolderPart)
    return true;
  return PosNoCase(BackslashesToSlashes(imageFolder), BackslashesToSlashes(fileName)) != 0;
}

std::string ImageFolderMessage(const std::string& imageFolder) {
  return "Некорректное имя файла. Файлы изображений должны находиться в каталоге " + imageFolder;
}

// Fills the form, runs it modally and copies values back only on accept. A typed alignment that
// matches no item comes back as -1, for which ImageAlignToText gives an empty word.
bool ShowImageDialog(const std::string& imageFolder, std::string& fileName, std::string& width,
                     std::string& height, std::string& altText, int& alignment, int& hSpacing,
                     int& vSpacing) {
  TIEHTMLEditImageForm form(imageFolder);
  form.FilenameEdit->setText(QString::fromStdString(fileName));
  form.WidthEdit->setText(QString::fromStdString(width));
  form.HeightEdit->setText(QString::fromStdString(height));
  form.AltEdit->setText(QString::fromStdString(altText));
  SetComboIndex(form.AlignComboBox, alignment);
  SetUpDownPosition(form.HSpacingUpDown, hSpacing);
  SetUpDownPosition(form.VSpacingUpDown, vSpacing);
  if (form.exec() != QDialog::Accepted)
    return false;
  fileName = form.FilenameEdit->text().toStdString();
  width = form.WidthEdit->text().toStdString();
  height = form.HeightEdit->text().toStdString();
  altText = form.AltEdit->text().toStdString();
  alignment = ComboIndexOfText(form.AlignComboBox);
  hSpacing = form.HSpacingUpDown->value();
  vSpacing = form.VSpacingUpDown->value();
  return true;
}

namespace {
// Lower-case, because AlignIndexOfWord lower-cases what the document holds: "Center" reads as 3.
constexpr AlignWords kImageAlignWords = {"right", "left", "center"};
}  // namespace

std::string ImageAlignToText(int index) {
  return AlignWordAt(kImageAlignWords, index);
}

int ImageAlignFromText(const std::string& text) {
  return AlignIndexOfWord(kImageAlignWords, text);
}

// Starts from an empty dialog with no alignment and zero spacing; a cancel pastes nothing.
void InsertImage(IEHTMLEditDocument& editor) {
  std::string fileName, width, height, altText;
  int alignment = 0, hSpacing = 0, vSpacing = 0;
  if (!ShowImageDialog(ImageFolderPath(), fileName, width, height, altText, alignment, hSpacing,
                       vSpacing))
    return;
  editor.PasteBuiltHTML(EditorScriptCall(
      kBuildImageScript,
      {ImageAttributes(fileName, width, height, altText, alignment, hSpacing, vSpacing)}));
}

// With no image selected, or when the dialog is cancelled, nothing is written. Width and height
// are shown as the element's numbers, so an image the document gives no size shows 0.
void EditImageProperties(IEHTMLEditDocument& editor) {
  const QString expression = TDocHandler::ImageExpression;
  const auto read =
      editor.ReadElement(EditorScriptCall(QString(kReadImageScript).arg(expression), {}));
  if (!read)
    return;
  const QVariantMap& image = *read;
  std::string height = std::to_string(image.value("height").toInt());
  std::string width = std::to_string(image.value("width").toInt());
  int hSpacing = image.value("hspace").toInt();
  int vSpacing = image.value("vspace").toInt();
  int alignment = ImageAlignFromText(image.value("align").toString().toStdString());
  // The source is absolute while the editor is open, so it is turned back into a name under the
  // image folder; ImageAttributes can then put the folder URL in front without doubling it.
  std::string fileName = ImageNameOfSource(image.value("src").toString().toStdString());
  std::string altText = image.value("alt").toString().toStdString();
  if (!ShowImageDialog(ImageFolderPath(), fileName, width, height, altText, alignment, hSpacing,
                       vSpacing))
    return;
  editor.RunScript(EditorScriptCall(
      QString(kWriteImageScript).arg(expression),
      {ImageAttributes(fileName, width, height, altText, alignment, hSpacing, vSpacing)}));
}
