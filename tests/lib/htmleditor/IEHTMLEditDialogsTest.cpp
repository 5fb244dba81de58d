/*
 * Tests the table and image property dialogs by showing them modally, while WhenModal inspects and
 * drives the open form before pressing OK or Cancel. The Show functions then write the form's
 * values back to the caller on OK and leave them unchanged on Cancel. The image tests also check
 * the pure helpers that show a name relative to the image folder and decide which names are
 * allowed. The last test lays out a table form in both modes and checks that every control fits.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "lib/htmleditor/IEHTMLEditImageUnit.h"
#include "lib/htmleditor/IEHTMLEditTableUnit.h"
#include "tests/lib/htmleditor/HTMLEditorTestSupport.h"

namespace {

struct TableValues {
  int Rows, Columns, Border;
  std::string Width;
  int Alignment, Spacing, Padding;
};

// Passes the fields by reference, so the dialog's results land in v.
bool ShowTable(TableDialogMode mode, TableValues& v) {
  return ShowTableDialog(mode, v.Rows, v.Columns, v.Border, v.Width, v.Alignment, v.Spacing,
                         v.Padding);
}

TEST(TableDialogTest, PropertiesModeShowsBoundedValuesAndReadsThemBack) {
  // The values are chosen to fall outside the controls' ranges: border 150, width "50%", spacing
  // 70000, padding -1.
  TableValues v{3, 5, 150, "50%", 2, 70000, -1};
  bool seen = false;
  WhenModal<TQuizaIETableForm>([&](TQuizaIETableForm* form) {
    seen = true;
    EXPECT_EQ(form->windowTitle(), "Свойства таблицы");
    EXPECT_EQ(form->RowCountUpDown->value(), 3);
    EXPECT_EQ(form->ColumnCountUpDown->value(), 5);
    EXPECT_FALSE(form->RowCountUpDown->isEnabled());
    EXPECT_FALSE(form->ColumnCountUpDown->isEnabled());
    EXPECT_EQ(form->BorderUpDown->value(), 100);    // the range stops at 100
    EXPECT_EQ(form->TableWidthUpDown->value(), 0);  // "50%" is no whole number
    EXPECT_EQ(form->AlignComboBox->currentText(), "по центру");
    // 70000 - 65536 leaves 4464 in the low 16 bits, which the range then bounds to 100.
    EXPECT_EQ(form->CellSpasingUpDown->value(), 100);  // low 16 bits of 70000, then bounded
    EXPECT_EQ(form->CellPaddingUpDown->value(), 0);
    form->OkButton->click();
  });
  // WhenModal must be armed before this call, because the dialog's modal loop blocks until OK or
  // Cancel.
  ASSERT_TRUE(ShowTable(TableDialogMode::Properties, v));
  EXPECT_TRUE(seen);
  EXPECT_EQ(v.Rows, 3);
  EXPECT_EQ(v.Columns, 5);
  EXPECT_EQ(v.Border, 100);
  EXPECT_EQ(v.Width, "0");
  EXPECT_EQ(v.Alignment, 2);
  EXPECT_EQ(v.Spacing, 100);
  EXPECT_EQ(v.Padding, 0);
}

TEST(TableDialogTest, NewTableTakesEditsAndTypedAlignment) {
  TableValues v{2, 2, 1, "100", 0, 0, 0};
  WhenModal<TQuizaIETableForm>([](TQuizaIETableForm* form) {
    EXPECT_TRUE(form->RowCountUpDown->isEnabled());
    form->RowCountUpDown->setValue(0);
    form->ColumnCountUpDown->setValue(7);
    // 40000 is beyond the width control's range and comes back as "32767".
    form->TableWidthUpDown->setValue(40000);
    form->AlignComboBox->setEditText("justify");
    form->OkButton->click();
  });
  ASSERT_TRUE(ShowTable(TableDialogMode::NewTable, v));
  EXPECT_EQ(v.Rows, 0);
  EXPECT_EQ(v.Columns, 7);
  EXPECT_EQ(v.Width, "32767");
  // A typed alignment text that matches no item comes back as -1.
  EXPECT_EQ(v.Alignment, -1);  // a typed text that is none of the items
}

TEST(TableDialogTest, CancelChangesNothing) {
  TableValues v{2, 2, 1, "100", 1, 3, 4};
  WhenModal<TQuizaIETableForm>([](TQuizaIETableForm* form) {
    form->RowCountUpDown->setValue(9);
    form->CancelButton->click();
  });
  // Cancel returns false and leaves every value untouched, including the edited row count.
  EXPECT_FALSE(ShowTable(TableDialogMode::NewTable, v));
  EXPECT_EQ(v.Rows, 2);
  EXPECT_EQ(v.Width, "100");
  EXPECT_EQ(v.Alignment, 1);
}

const std::string kFolder = "/opt/Prog/DocumentRoot/TestData/images/";

TEST(ImageDialogTest, NamesInTheImageFolderAreShownRelative) {
  // The folder prefix is matched regardless of case and stripped. Backslashes become slashes, and
  // names outside the folder are kept whole.
  EXPECT_EQ(ImageNameInFolder(kFolder + "photo.jpg", kFolder), "photo.jpg");
  EXPECT_EQ(ImageNameInFolder("/OPT/prog/documentroot/testdata/IMAGES/sub/photo.jpg", kFolder),
            "sub/photo.jpg");
  EXPECT_EQ(ImageNameInFolder("/home/u/photo.jpg", kFolder), "/home/u/photo.jpg");
  EXPECT_EQ(ImageNameInFolder("C:\\pics\\a.gif", kFolder), "C:/pics/a.gif");
  EXPECT_EQ(ImageNameInFolder("photo.jpg", kFolder), "photo.jpg");
}

TEST(ImageDialogTest, OnlyNamesInTheImageFolderPass) {
  struct Case {
    std::string Name;
    bool Allowed;
  } cases[] = {{"", true},
               {"photo.jpg", true},
               {"sub/photo.jpg", true},
               {kFolder + "photo.jpg", true},
               {"/OPT/PROG/DocumentRoot/TestData/images/x.png", true},
               {"/home/u/photo.jpg", false},
               {"/opt/Prog/DocumentRoot/photo.jpg", false},
               {"C:/pics/a.gif", false},
               {"sub\\photo.jpg", false},
               {"file:///etc/x.png", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ImageFileNameAllowed(c.Name, kFolder), c.Allowed) << c.Name;
}

TEST(ImageDialogTest, RefusesAFileOutsideTheFolderUntilCancelled) {
  MessageRecorder messages;
  std::string name = "old.jpg", width, height, alt;
  int align = 0, h = 0, v = 0;
  bool stayedOpen = false;
  WhenModal<TIEHTMLEditImageForm>([&](TIEHTMLEditImageForm* form) {
    form->FilenameEdit->setText("/home/u/photo.jpg");
    form->OkButton->click();
    // OK with a name outside the folder leaves the form open. Only Cancel closes it, so the call
    // returns false and the name stays "old.jpg".
    stayedOpen = form->isVisible();
    form->CancelButton->click();
  });
  EXPECT_FALSE(ShowImageDialog(kFolder, name, width, height, alt, align, h, v));
  EXPECT_TRUE(stayedOpen);
  // The refused OK records exactly one message, which names the image folder.
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0],
            "Некорректное имя файла. Файлы изображений должны находиться в каталоге " + kFolder);
  EXPECT_EQ(name, "old.jpg");
}

TEST(ImageDialogTest, RoundTripsItsValues) {
  MessageRecorder messages;
  std::string name = "a.jpg", width = "10", height = "x", alt = "Текст";
  int align = 3, h = 5, v = 70000;
  WhenModal<TIEHTMLEditImageForm>([&](TIEHTMLEditImageForm* form) {
    EXPECT_EQ(form->windowTitle(), "Свойства изображения");
    EXPECT_EQ(form->FilenameEdit->text(), "a.jpg");
    EXPECT_EQ(form->HeightEdit->text(), "x");
    EXPECT_EQ(form->AlignComboBox->currentText(), "по центру");
    EXPECT_EQ(form->HSpacingUpDown->value(), 5);
    // 70000 is shown as its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(form->VSpacingUpDown->value(), 4464);  // the low 16 bits
    // A file picked inside the folder is shown relative to it.
    form->FilenameEdit->setText(QString::fromStdString(kFolder) + "sub/Фото.jpg");
    EXPECT_EQ(form->FilenameEdit->text(), "sub/Фото.jpg");
    // A "\\" typed in the middle becomes "/" where it was typed; the typing goes on there.
    QTest::keyClick(form->FilenameEdit, Qt::Key_Home);
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(form->FilenameEdit, Qt::Key_Right);
    QTest::keyClicks(form->FilenameEdit, "\\x");
    EXPECT_EQ(form->FilenameEdit->text(), "sub/x/Фото.jpg");
    EXPECT_EQ(form->FilenameEdit->cursorPosition(), 5);
    QTest::keyClicks(form->FilenameEdit, "\\");
    EXPECT_EQ(form->FilenameEdit->text(), "sub/x//Фото.jpg");
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(form->FilenameEdit, Qt::Key_Backspace);
    EXPECT_EQ(form->FilenameEdit->text(), "sub/Фото.jpg");
    form->AlignComboBox->setCurrentIndex(2);
    form->WidthEdit->setText("20");
    form->OkButton->click();
  });
  ASSERT_TRUE(ShowImageDialog(kFolder, name, width, height, alt, align, h, v));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(name, "sub/Фото.jpg");
  EXPECT_EQ(width, "20");
  EXPECT_EQ(height, "x");
  EXPECT_EQ(alt, "Текст");
  EXPECT_EQ(align, 2);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(v, 4464);
}

}  // namespace

namespace {

// At the dialog's own size every number and caption is shown whole.
TEST(TableDialogTest, EveryControlHasItsRoomAtTheDialogsSize) {
  // Each mode is checked against the same minimum of 408 × 256 pixels.
  for (const TableDialogMode mode : {TableDialogMode::NewTable, TableDialogMode::Properties}) {
    TQuizaIETableForm form(mode);
    form.show();
    QApplication::processEvents();
    EXPECT_GE(form.width(), 408);
    EXPECT_GE(form.height(), 256);
    for (QWidget* control : form.findChildren<QWidget*>()) {
      // Only visible labels, spin boxes, combo boxes and buttons are checked. Other widgets, such
      // as layout containers, are skipped.
      if (!control->isVisible() ||
          !(qobject_cast<QLabel*>(control) || qobject_cast<QSpinBox*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QPushButton*>(control)))
        continue;
      const QSize needed = control->minimumSizeHint();
      EXPECT_GE(control->width(), needed.width()) << control->metaObject()->className();
      EXPECT_GE(control->height(), needed.height()) << control->metaObject()->className();
      // The control's rectangle, mapped into form coordinates, must lie wholly inside the form, so
      // no part of it is cut off.
      EXPECT_TRUE(
          form.rect().contains(QRect(control->mapTo(&form, QPoint(0, 0)), control->size())));
    }
  }
}

}  // namespace
