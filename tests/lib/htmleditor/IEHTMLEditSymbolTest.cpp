/*
 * Tests how a code-page choice and a byte become a numeric character reference, and the symbol
 * dialog built on that. SymbolCodePage turns a combo index into a code page, SymbolReference maps
 * a page and byte to a reference or to nothing, and SymbolCellByte maps a grid cell to its byte.
 * The dialog tests arm WhenModal before ShowSymbolDialog, so that each lambda drives the open
 * dialog and then closes it.
 */
#include "lib/htmleditor/IEHTMLEditSymbolFormUnit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "tests/lib/htmleditor/HTMLEditorTestSupport.h"

namespace {

// Each case passes its choice through SymbolCodePage first, so the test covers the combo index as
// well as the lookup.
TEST(SymbolReferenceTest, EachCodePageGivesItsCharacter) {
  struct Case {
    int Choice;
    unsigned char Byte;
    std::optional<std::string> Expected;
  } cases[] = {
      {4, 0xC0, "&#1040;"},                          // Cyrillic А
      {4, 0xFF, "&#1103;"},                          // я
      {0, 0x80, "&#8364;"},                          // euro sign
      {0, 0xE9, "&#233;"},     {1, 0xE1, "&#945;"},  // Greek alpha
      {2, 0xC7, "&#1575;"},                          // Arabic alef
      {3, 0xC0, "&#260;"},                           // Baltic A with ogonek
      {0, 0x26, "&#38;"},      {3, 0x26, "&#38;"},
      {0, 0x20, "&#32;"},      {0, 0x81, std::nullopt},  // a byte the code page leaves undefined
      {4, 0x98, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SymbolReference(SymbolCodePage(c.Choice), c.Byte), c.Expected)
        << c.Choice << " " << int(c.Byte);
  // An index past the last choice gives page 0, and page 0 yields no reference even for an
  // ordinary byte like 0x41.
  EXPECT_EQ(SymbolCodePage(5), 0);
  EXPECT_EQ(SymbolReference(0, 0x41), std::nullopt);
}

// A cell holds 32 + 28 × row + column; for example, (27, 7) gives 32 + 196 + 27 = 255, the last
// byte.
TEST(SymbolReferenceTest, CellsHoldTheBytesFrom32On) {
  EXPECT_EQ(SymbolCellByte(0, 0), 32);
  EXPECT_EQ(SymbolCellByte(27, 0), 59);
  EXPECT_EQ(SymbolCellByte(0, 1), 60);
  EXPECT_EQ(SymbolCellByte(27, 7), 255);
}

TEST(SymbolDialogTest, SelectionSetsTheReferenceAndKeepsThePreviewInsideTheGrid) {
  std::string symbol = "unchanged";
  WhenModal<TIEHTMLSymbolForm>([](TIEHTMLSymbolForm* form) {
    EXPECT_EQ(form->windowTitle(), "Insert symbol");
    EXPECT_TRUE(form->SymbolText.empty());
    EXPECT_FALSE(form->Panel->isVisible());
    form->CodePageComboBox->setCurrentIndex(4);
    // Byte 0xC0 is row 5, column 20.
    EXPECT_EQ(form->DrawGrid->item(5, 20)->text(), "А");
    // DrawGridSelectCell takes the column first and then the row, the reverse of DrawGrid->item.
    form->DrawGridSelectCell(20, 5);
    EXPECT_EQ(form->SymbolText, "&#1040;");
    EXPECT_TRUE(form->Panel->isVisible());
    EXPECT_EQ(form->Panel->text(), "А");
    // The last cell: the preview stays inside the grid.
    form->DrawGridSelectCell(27, 7);
    const QRect grid = form->DrawGrid->geometry();
    EXPECT_TRUE(grid.contains(form->Panel->geometry())) << form->Panel->geometry().x();
    EXPECT_EQ(form->SymbolText, "&#1103;");
    // A byte the code page lacks keeps the previous reference.
    form->CodePageComboBox->setCurrentIndex(0);
    form->DrawGridSelectCell(13, 3);  // byte 0x81
    EXPECT_EQ(form->SymbolText, "&#1103;");
    form->DrawGridSelectCell(6, 0);  // "&"
    EXPECT_EQ(form->Panel->text(), "&");
    form->OkButton->click();
  });
  ASSERT_TRUE(ShowSymbolDialog(symbol));
  EXPECT_EQ(symbol, "&#38;");
}

TEST(SymbolDialogTest, OkWithoutSelectionGivesEmptyAndCancelKeepsTheText) {
  std::string symbol = "x";
  WhenModal<TIEHTMLSymbolForm>([](TIEHTMLSymbolForm* form) { form->OkButton->click(); });
  ASSERT_TRUE(ShowSymbolDialog(symbol));
  // Ok with no cell chosen still returns true and overwrites the caller's text with an empty
  // string.
  EXPECT_EQ(symbol, "");
  symbol = "x";
  WhenModal<TIEHTMLSymbolForm>([](TIEHTMLSymbolForm* form) {
    form->DrawGridSelectCell(1, 1);
    form->CancelButton->click();
  });
  // Cancel returns false and leaves the caller's text as it was, even after a cell was selected.
  EXPECT_FALSE(ShowSymbolDialog(symbol));
  EXPECT_EQ(symbol, "x");
}

}  // namespace
