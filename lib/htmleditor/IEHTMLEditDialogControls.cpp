/*
 * Helpers the editor's dialogs share: they set and read spin boxes and combo boxes, map alignment
 * words to combo items and back, and build a dialog's Ok/Cancel foot. Alignment items are numbered
 * from 1, with item 0 meaning no alignment, so AlignWordAt and AlignIndexOfWord shift by one
 * against the three-word array.
 */
#include "lib/htmleditor/IEHTMLEditDialogControls.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <cstdint>

#include "platform/text/TextCase.h"

void SetUpDownPosition(QSpinBox* upDown, int value) {
  // The cast keeps the low 16 bits. For example, 70000 becomes 4464 and 40000 becomes -25536; the
  // spin box's range then bounds the result.
  upDown->setValue(static_cast<std::int16_t>(value));
}

void SetComboIndex(QComboBox* box, int index) {
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

int ComboIndexOfText(const QComboBox* box) {
  return box->findText(box->currentText(), Qt::MatchExactly);
}

std::string NormalizedWord(const std::string& text) {
  return platform::ToLowerText(QString::fromStdString(text).trimmed().toStdString());
}

std::string AlignWordAt(const AlignWords& words, int index) {
  // Example: index 2 gives words[1], while 0, a negative index or 4 gives an empty string.
  return index >= 1 && index <= static_cast<int>(words.size()) ? words[index - 1] : "";
}

int AlignIndexOfWord(const AlignWords& words, const std::string& text) {
  // The word is trimmed and lower-cased before the comparison, so " Center " gives 3 against
  // {"right", "left", "center"}.
  const std::string word = NormalizedWord(text);
  for (int index = 1; index <= static_cast<int>(words.size()); ++index)
    if (word == words[index - 1])
      return index;
  return 0;
}

QComboBox* NewAlignComboBox(QWidget* owner, const std::array<const char*, 4>& items) {
  auto* box = new QComboBox(owner);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  for (const char* item : items)
    box->addItem(item);
  return box;
}

OkCancelPanel NewOkCancelPanel(QDialog* dialog) {
  auto* panel = new QWidget(dialog);
  auto* layout = new QHBoxLayout(panel);
  auto* ok = new QPushButton("Ok", panel);
  auto* cancel = new QPushButton("Отмена", panel);
  // As the default button, Ok is the one Enter presses in the dialog.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  layout->addStretch();
  layout->addWidget(ok);
  layout->addWidget(cancel);
  return {panel, ok, cancel};
}
