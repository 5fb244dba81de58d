#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class IEHTMLEditDocument;

// The image dialog: a file name relative to the image folder, size, alternative text, spacing and
// alignment. On OK it refuses a file that lies outside the image folder.
class TIEHTMLEditImageForm : public QDialog {
  Q_OBJECT

 public:
  explicit TIEHTMLEditImageForm(const std::string& imageFolder);

  QLineEdit* FilenameEdit = nullptr;
  QToolButton* FilenameBrowseButton = nullptr;
  QLineEdit* WidthEdit = nullptr;
  QLineEdit* HeightEdit = nullptr;
  QLineEdit* AltEdit = nullptr;
  QSpinBox* HSpacingUpDown = nullptr;
  QSpinBox* VSpacingUpDown = nullptr;
  QComboBox* AlignComboBox = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 public slots:
  // Closing with OK is refused while the file name lies outside the image folder.
  void done(int result) override;

 private slots:
  // Shows a name inside the image folder relative to it.
  void FilenameEditChange();
  void BrowseClick();

 private:
  bool FormCloseQuery(int result);

  std::string ImageFolder;
  bool InFilenameChange = false;
};

// Shows the image dialog for the image folder; on OK replaces every value by the dialog's and
// returns true, on Cancel changes nothing and returns false. The alignment is the index into the
// alignment box (-1 for a typed text that is none of its items).
bool ShowImageDialog(const std::string& imageFolder, std::string& fileName, std::string& width,
                     std::string& height, std::string& altText, int& alignment, int& hSpacing,
                     int& vSpacing);

// The name as the dialog shows it: slashes only, and relative when it lies in the image folder.
std::string ImageNameInFolder(const std::string& fileName, const std::string& imageFolder);
// Whether the dialog may close with OK for the name: a bare or relative name passes, a path
// passes only when it lies in the image folder (whether the file exists is not examined).
bool ImageFileNameAllowed(const std::string& fileName, const std::string& imageFolder);
// The message shown when a name is refused.
std::string ImageFolderMessage(const std::string& imageFolder);

// The align word of an alignment index: "", "right", "left", "center"; "" for any other index.
std::string ImageAlignToText(int index);
// The alignment index of an align word (trimmed, any case); 0 for every other text.
int ImageAlignFromText(const std::string& text);

// The editor's "Изображение" button: asks for an image and pastes it at the selection.
void InsertImage(IEHTMLEditDocument& editor);
// Edits the image remembered by the editor's document handler; failures end it silently.
void EditImageProperties(IEHTMLEditDocument& editor);
