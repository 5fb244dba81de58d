#include "lib/htmleditor/IEHTMLEditDialogControls.h"

#include <QComboBox>
#include <QSpinBox>
#include <cstdint>

#include "platform/text/TextCase.h"

void SetUpDownPosition(QSpinBox* upDown, int value) {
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
