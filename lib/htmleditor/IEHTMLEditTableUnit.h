#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QPushButton;
class QSpinBox;
class IEHTMLEditDocument;

// Whether the table dialog makes a new table or edits the properties of an existing one; the
// properties mode shows the row and column counts disabled.
enum class TableDialogMode { NewTable, Properties };

// The table dialog: counts, width, border, spacing, padding and horizontal alignment. Each number
// sits in a spin box whose range bounds it.
class TQuizaIETableForm : public QDialog {
  Q_OBJECT

 public:
  explicit TQuizaIETableForm(TableDialogMode mode);

  QSpinBox* RowCountUpDown = nullptr;
  QSpinBox* ColumnCountUpDown = nullptr;
  QSpinBox* TableWidthUpDown = nullptr;
  QSpinBox* BorderUpDown = nullptr;
  QSpinBox* CellSpasingUpDown = nullptr;
  QSpinBox* CellPaddingUpDown = nullptr;
  QComboBox* AlignComboBox = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// Shows the table dialog modally; on OK replaces every value by the dialog's and returns true,
// on Cancel changes nothing and returns false. The alignment is the index into the alignment box
// (-1 for a typed text that is none of its items); the width comes back as a whole number's text.
bool ShowTableDialog(TableDialogMode mode, int& rows, int& columns, int& border, std::string& width,
                     int& alignment, int& cellSpacing, int& cellPadding);

// The align word of an alignment index: "", "right", "center", "left"; "" for any other index.
std::string TableAlignToText(int index);
// The alignment index of an align word (trimmed, any case); 0 for every other text.
int TableAlignFromText(const std::string& text);

// The editor's "Таблица" button: asks for a new table and pastes it at the selection.
void InsertTable(IEHTMLEditDocument& editor);
// Edits the table remembered by the editor's document handler; failures end it silently.
void EditTableProperties(IEHTMLEditDocument& editor);
