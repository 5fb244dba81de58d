#pragma once

#include <string>

class QComboBox;
class QSpinBox;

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
