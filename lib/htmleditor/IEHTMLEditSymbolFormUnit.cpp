/*
 * Fills a 28 by 8 grid with the characters of bytes 32 to 255 in one of five Windows code pages,
 * converted with iconv and drawn in a chosen installed font. Changing the font or the code page
 * redraws every cell through ApplyGridFont. Selecting a cell by mouse or keyboard puts an enlarged
 * preview label over it and stores the character's "&#N;" reference in SymbolText.
 * ShowSymbolDialog hands that reference back on OK.
 */
#include "lib/htmleditor/IEHTMLEditSymbolFormUnit.h"

#include <iconv.h>

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>

namespace {

struct CodePageChoice {
  const char* Item;
  int CodePage;
};

// The code-page box gets its items in this order, so a box index is also an index into this array
// for SymbolCodePage.
constexpr CodePageChoice kCodePageChoices[] = {{"ANSI characters", 1252},
                                               {"Greek characters", 1253},
                                               {"Arabic characters", 1256},
                                               {"Baltic characters", 1257},
                                               {"Cyrillic characters", 1251}};

// The installed font families without private and symbol fonts.
QStringList TextFontFamilies() {
  QStringList families;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family) ||
        QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
      continue;
    families << family;
  }
  return families;
}

QString CharacterText(char32_t c) {
  return QString::fromUcs4(&c, 1);
}

}  // namespace

int SymbolCodePage(int choice) {
  // An index outside the array gives 0. CodePageCharacter answers nothing for 0, so every cell
  // stays blank.
  if (choice < 0 || choice >= static_cast<int>(std::size(kCodePageChoices)))
    return 0;
  return kCodePageChoices[choice].CodePage;
}

unsigned char SymbolCellByte(int column, int row) {
  // Column 3 of row 2 gives 2*28+3+32 = 91. The last cell, column 27 of row 7, gives 7*28+27+32 =
  // 255, so the grid spans 32 to 255 and never leaves the byte range.
  return static_cast<unsigned char>(row * TIEHTMLSymbolForm::kColumns + column + 32);
}

std::optional<char32_t> CodePageCharacter(int codePage, unsigned char byte) {
  if (codePage <= 0)
    return std::nullopt;
  // This opens and closes a converter for each byte, so one redraw of the grid opens 224 of them.
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  char input[1] = {static_cast<char>(byte)};
  unsigned char output[8] = {};
  char* in = input;
  char* out = reinterpret_cast<char*>(output);
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof(output);
  // One byte goes in. A byte that iconv reports as an error, or one that yields less than a whole
  // 4-byte UTF-32 unit, gives nothing, and its cell stays empty.
  const std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1) || sizeof(output) - outLeft < 4)
    return std::nullopt;
  // UTF-32LE puts the lowest byte first, so the four bytes are joined from low to high. The buffer
  // has room for two units, but only the first is read.
  return static_cast<char32_t>(output[0] | (output[1] << 8) | (output[2] << 16) |
                               (static_cast<char32_t>(output[3]) << 24));
}

std::optional<std::string> SymbolReference(int codePage, unsigned char byte) {
  const auto c = CodePageCharacter(codePage, byte);
  if (!c)
    return std::nullopt;
  // The character U+0416, for example, gives "&#1046;".
  return "&#" + std::to_string(static_cast<unsigned long>(*c)) + ";";
}

TIEHTMLSymbolForm::TIEHTMLSymbolForm() {
  setWindowTitle("Insert symbol");
  setFixedSize(542, 304);

  PageControl = new QTabWidget(this);
  Tab_Symbols = new QWidget();
  PageControl->addTab(Tab_Symbols, "Символ");

  combo_Font = new QComboBox(Tab_Symbols);
  combo_Font->addItems(TextFontFamilies());
  CodePageComboBox = new QComboBox(Tab_Symbols);
  for (const auto& choice : kCodePageChoices)
    CodePageComboBox->addItem(choice.Item);

  DrawGrid = new QTableWidget(kRows, kColumns, Tab_Symbols);
  DrawGrid->horizontalHeader()->hide();
  DrawGrid->verticalHeader()->hide();
  DrawGrid->horizontalHeader()->setMinimumSectionSize(1);
  DrawGrid->verticalHeader()->setMinimumSectionSize(1);
  DrawGrid->horizontalHeader()->setDefaultSectionSize(kCellWidth);
  DrawGrid->verticalHeader()->setDefaultSectionSize(kCellHeight);
  DrawGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DrawGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DrawGrid->setFrameShape(QFrame::NoFrame);
  DrawGrid->setFixedSize(kColumns * kCellWidth, kRows * kCellHeight);
  DrawGrid->setShowGrid(true);
  DrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DrawGrid->installEventFilter(this);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem();
      item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
      DrawGrid->setItem(row, column, item);
    }
  // The signal gives row and column, while DrawGridSelectCell takes column first. A row or column
  // of -1 means no current cell and is skipped.
  connect(DrawGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
    if (row >= 0 && column >= 0)
      DrawGridSelectCell(column, row);
  });
  // Clicking the cell that is already current does not change the current cell. This still shows
  // the preview again, for example after Escape has hidden it.
  connect(DrawGrid, &QTableWidget::cellClicked, this,
          [this](int row, int column) { DrawGridSelectCell(column, row); });

  Panel = new QLabel(Tab_Symbols);
  Panel->setFixedSize(kPanelSize, kPanelSize);
  Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setTextFormat(Qt::PlainText);
  Panel->setStyleSheet("background-color: navy; color: white;");
  // Hidden until a cell is first selected.
  Panel->hide();

  auto* fontLine = new QHBoxLayout();
  fontLine->addWidget(new QLabel("Шрифт:", Tab_Symbols));
  fontLine->addWidget(combo_Font, 1);
  fontLine->addWidget(new QLabel("Кодировка:", Tab_Symbols));
  fontLine->addWidget(CodePageComboBox, 1);
  auto* page = new QVBoxLayout(Tab_Symbols);
  page->addLayout(fontLine);
  page->addWidget(DrawGrid, 0, Qt::AlignHCenter);
  page->addStretch();

  OkButton = new QPushButton("Ok", this);
  CancelButton = new QPushButton("Отмена", this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addLayout(buttons);

  // These indexes are set before the change signals are connected, so no slot runs yet.
  // ApplyGridFont is therefore called directly to fill the cells the first time.
  CodePageComboBox->setCurrentIndex(0);
  if (combo_Font->count() > 0)
    combo_Font->setCurrentIndex(0);
  ApplyGridFont();
  connect(combo_Font, &QComboBox::currentIndexChanged, this, &TIEHTMLSymbolForm::combo_FontChange);
  connect(CodePageComboBox, &QComboBox::currentIndexChanged, this,
          &TIEHTMLSymbolForm::CodePageComboBoxChange);
}

int TIEHTMLSymbolForm::CodePage() const {
  return SymbolCodePage(CodePageComboBox->currentIndex());
}

void TIEHTMLSymbolForm::ApplyGridFont() {
  QFont font = DrawGrid->font();
  if (!combo_Font->currentText().isEmpty())
    font.setFamily(combo_Font->currentText());
  DrawGrid->setFont(font);
  const int codePage = CodePage();
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const auto c = CodePageCharacter(codePage, SymbolCellByte(column, row));
      QTableWidgetItem* item = DrawGrid->item(row, column);
      item->setFont(font);
      item->setText(c ? CharacterText(*c) : QString());
    }
}

void TIEHTMLSymbolForm::combo_FontChange() {
  ApplyGridFont();
}

void TIEHTMLSymbolForm::CodePageComboBoxChange() {
  ApplyGridFont();
}

void TIEHTMLSymbolForm::FormShow() {
  // MatchFixedString compares without regard to case. Setting a different index fires
  // combo_FontChange, which redraws the grid.
  const int index = combo_Font->findText(DrawGrid->font().family(), Qt::MatchFixedString);
  if (index >= 0)
    combo_Font->setCurrentIndex(index);
}

void TIEHTMLSymbolForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

bool TIEHTMLSymbolForm::eventFilter(QObject* watched, QEvent* event) {
  // Releasing Escape in the grid hides the preview. The event is still passed on to the base
  // class.
  if (watched == DrawGrid && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    Panel->hide();
  return QDialog::eventFilter(watched, event);
}

void TIEHTMLSymbolForm::DrawGridSelectCell(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows)
    return;
  // Only the family is taken from the grid font; the preview always uses 32-pixel bold.
  QFont font(DrawGrid->font().family());
  font.setBold(true);
  font.setPixelSize(32);
  Panel->setFont(font);
  // Over the cell, kept inside the grid.
  const QRect grid = DrawGrid->geometry();
  // The grid and the panel share Tab_Symbols as parent, so both positions use its coordinates.
  // Column 27 gives 459, and 459+65 exceeds the grid width of 28*17 = 476, so the left edge moves
  // to 476-65 = 411. Row 7 gives 133, which likewise becomes 152-65 = 87.
  int left = grid.left() + column * kCellWidth;
  int top = grid.top() + row * kCellHeight;
  if (left + kPanelSize > grid.left() + grid.width())
    left = grid.left() + grid.width() - kPanelSize;
  if (top + kPanelSize > grid.top() + grid.height())
    top = grid.top() + grid.height() - kPanelSize;
  Panel->move(left, top);
  const unsigned char byte = SymbolCellByte(column, row);
  const auto c = CodePageCharacter(CodePage(), byte);
  Panel->setText(c ? CharacterText(*c) : QString());
  Panel->show();
  // Lifts the preview above its sibling, the grid.
  Panel->raise();
  // When the byte has no character, the reference from the last cell that had one is kept.
  if (const auto reference = SymbolReference(CodePage(), byte))
    SymbolText = *reference;
}

bool ShowSymbolDialog(std::string& text) {
  TIEHTMLSymbolForm form;
  if (form.exec() != QDialog::Accepted)
    return false;
  text = form.SymbolText;
  return true;
}
