#pragma once

#include <array>
#include <string>

class QComboBox;
class QDialog;
class QPushButton;
class QSpinBox;
class QWidget;

// Shared control helpers of the editor's dialogs.

// Sets a spin box standing for an up-down control: such a control holds a 16-bit position, so
// only the low 16 bits of the value are taken, then the spin box's range bounds it.
void SetUpDownPosition(QSpinBox* upDown, int value);
// Selects an item of a combo box by index; an index outside the items selects item 0.
void SetComboIndex(QComboBox* box, int index);
// The index of the item whose text the box shows; -1 when the shown text is none of its items.
int ComboIndexOfText(const QComboBox* box);
// Trimmed and lower-cased.
std::string NormalizedWord(const std::string& text);

// The words of an alignment box's items 1 to 3, in the box's order; item 0 sets no alignment.
using AlignWords = std::array<const char*, 3>;
// The word of an alignment item; empty for item 0 and for an index outside the items.
std::string AlignWordAt(const AlignWords& words, int index);
// The item of an alignment word, whatever its case and surrounding blanks; 0 for another word.
int AlignIndexOfWord(const AlignWords& words, const std::string& text);

// An editable alignment box with the items, which keeps a typed text out of its items.
QComboBox* NewAlignComboBox(QWidget* owner, const std::array<const char*, 4>& items);

// The foot of a dialog: "Ok", its default button, accepts it; "Отмена" rejects it; both on the
// right of the panel.
struct OkCancelPanel {
  QWidget* Panel;
  QPushButton* Ok;
  QPushButton* Cancel;
};
OkCancelPanel NewOkCancelPanel(QDialog* dialog);
