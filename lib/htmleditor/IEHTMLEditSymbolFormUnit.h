#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The symbol picker: the characters 32 to 255 of one of five Windows code pages in a grid of 28
// columns by 8 rows, drawn in a chosen font. The chosen character is handed over as a numeric
// character reference, so that the stored text does not depend on the code page.
class TIEHTMLSymbolForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kColumns = 28;
  static constexpr int kRows = 8;
  static constexpr int kCellWidth = 17;
  static constexpr int kCellHeight = 19;
  static constexpr int kPanelSize = 65;

  TIEHTMLSymbolForm();

  QTabWidget* PageControl = nullptr;
  QWidget* Tab_Symbols = nullptr;
  QComboBox* combo_Font = nullptr;
  QComboBox* CodePageComboBox = nullptr;
  QTableWidget* DrawGrid = nullptr;
  QLabel* Panel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // The reference of the last selected character; empty until one is selected.
  std::string SymbolText;

 public slots:
  void combo_FontChange();
  void CodePageComboBoxChange();
  // A cell chosen by mouse or keyboard: shows the preview over it and takes its character.
  void DrawGridSelectCell(int column, int row);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  // The grid's font name and code page changed: the cells are drawn again.
  void ApplyGridFont();

  int CodePage() const;
};

// Shows the picker modally; on OK sets the text to the chosen reference (empty when nothing was
// chosen) and returns true, on Cancel leaves it and returns false.
bool ShowSymbolDialog(std::string& text);

// The code page of a choice of the code-page box (0 ANSI 1252, 1 Greek 1253, 2 Arabic 1256,
// 3 Baltic 1257, 4 Cyrillic 1251); 0 for any other index.
int SymbolCodePage(int choice);
// The byte shown in a cell of the grid.
unsigned char SymbolCellByte(int column, int row);
// The character of a byte in a Windows code page; nothing when the code page has none for it.
std::optional<char32_t> CodePageCharacter(int codePage, unsigned char byte);
// "&#N;" for the character of the byte in the code page; nothing when it has none.
std::optional<std::string> SymbolReference(int codePage, unsigned char byte);
