/*
 * Fills the combo from the list dataset and keeps KeyValue_ and DataField_ in step with the chosen
 * row. Row 0 is always the empty row, so combo row n shows dataset record n-1. Refresh and
 * SetKeyFieldValue find a row through LocateKey. A user's pick is read back in DataChange by
 * parsing the key out of the row's "[key] name" text.
 */
#include "lib/widgets/ZDBLookupComboBox.h"

#include <QKeyEvent>

#include "platform/db/DatasetFilter.h"
#include "platform/db/DbError.h"

ZDBLookupComboBox::ZDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // The user's pick, not programmatic selection, is a change of the choice.
  connect(this, &QComboBox::activated, this, [this](int) { DataChange(); });
}

void ZDBLookupComboBox::SetListSource(platform::db::Dataset* ListSource) {
  // Changing the dataset does not reload the rows; Refresh does that.
  if (ListSource != ListSource_)
    ListSource_ = ListSource;
}

int ZDBLookupComboBox::LocateKey(const std::string& Value) const {
  try {
    const std::size_t field = ListSource_->FieldIndex(KeyField_);
    const std::u16string folded = platform::db::FoldTextCase(Value);
    for (std::size_t row = 0; row < ListSource_->RecordCount(); ++row) {
      const std::string key = ListSource_->ValueAt(row, field).AsString();
      if (LocateCaseInsensitive ? platform::db::FoldTextCase(key) == folded : key == Value)
        return static_cast<int>(row) + 1;
    }
  } catch (const platform::db::DbError&) {
    // A failed search leaves the first row chosen.
  }
  return 0;
}

void ZDBLookupComboBox::Refresh() {
  const std::string remembered = KeyValue_;
  clear();
  addItem(QString::fromUtf8(kEmptyRowText));
  setCurrentIndex(0);
  DataField_.clear();
  KeyValue_.clear();
  if (!ListSource_ || ListSource_->IsEmpty() || ListField_.empty())
    return;
  // This flag is set only once rows are loaded, so an empty or missing dataset is tried again on
  // the next show.
  RowsLoaded_ = true;
  platform::db::Dataset& ds = *ListSource_;
  // This walks the dataset's own cursor and leaves it at the end.
  for (ds.First(); !ds.Eof(); ds.Next())
    addItem(QString::fromStdString("[" + ds.AsString(KeyField_) + "] " + ds.AsString(ListField_)));
  if (!KeyField_.empty() && !remembered.empty())
    if (const int row = LocateKey(remembered); row > 0 && row < count()) {
      setCurrentIndex(row);
      KeyValue_ = remembered;
    }
  DataField_ = currentIndex() > 0 ? currentText().toStdString() : std::string();
  update();
}

void ZDBLookupComboBox::SetEmptyKeyValue() {
  if (count() > 0)
    setCurrentIndex(0);
  DataField_.clear();
  KeyValue_.clear();
}

void ZDBLookupComboBox::SetKeyFieldValue(const std::string& Value) {
  KeyValue_.clear();
  if (!ListSource_ || ListSource_->IsEmpty())
    return;
  if (!KeyField_.empty() && !Value.empty()) {
    if (count() > 0)
      setCurrentIndex(0);
    if (const int row = LocateKey(Value); row > 0 && row < count()) {
      setCurrentIndex(row);
      KeyValue_ = Value;
    }
    DataField_ = currentIndex() > 0 ? currentText().toStdString() : std::string();
  }
  update();
}

void ZDBLookupComboBox::DataChange() {
  if (currentIndex() <= 0) {
    DataField_.clear();
    KeyValue_.clear();
  } else if (ListSource_ && !ListSource_->IsEmpty()) {
    DataField_ = currentText().toStdString();
    // For "[12] Bolts" the "] " is found at 3, so the key is "12". A text without "] ", or with an
    // empty key as in "[] x", clears the choice.
    const std::size_t close = DataField_.find("] ");
    if (close == std::string::npos || close < 2)
      SetEmptyKeyValue();
    else
      KeyValue_ = DataField_.substr(1, close - 1);
  }
  if (OnDataChange)
    OnDataChange(this);
}

void ZDBLookupComboBox::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (!RowsLoaded_)
    Refresh();
}

void ZDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    SetEmptyKeyValue();
    if (OnDataChange)
      OnDataChange(this);
  }
  QComboBox::keyPressEvent(event);
}
