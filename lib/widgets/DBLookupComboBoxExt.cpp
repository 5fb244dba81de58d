/*
 * A combo box that shows and edits one field of a data source's current record, using a list of
 * key and text pairs read from a second dataset. Refresh fills the items with ListField texts as
 * the display and KeyField values as the item data. ShowCurrentValue selects the item whose data
 * matches the record's target field, and it runs again whenever the source model resets or its
 * data changes. Picking an item writes that item's key, and for a look-up field also its text,
 * into the record, entering edit state first when AutoEdit allows it.
 */
#include "lib/widgets/DBLookupComboBoxExt.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/base/Messages.h"
#include "platform/db/DbError.h"

using platform::db::DatasetState;
using platform::db::FieldKind;

TDBLookupComboBoxExt::TDBLookupComboBoxExt(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  connect(this, &QComboBox::activated, this, [this](int row) { Pick(row); });
}

// The old links are dropped first, so that a source replaced later no longer refreshes this
// control; with a null source the control shows no row.
void TDBLookupComboBoxExt::SetDataSource(DataSetTableModel* DataSource) {
  disconnect(ResetLink_);
  disconnect(ChangeLink_);
  DataSource_ = DataSource;
  if (DataSource_) {
    ResetLink_ =
        connect(DataSource_, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentValue(); });
    ChangeLink_ = connect(DataSource_, &QAbstractItemModel::dataChanged, this,
                          [this] { ShowCurrentValue(); });
  }
  ShowCurrentValue();
}

std::string TDBLookupComboBoxExt::TargetFieldName() const {
  const platform::db::Dataset* ds = DataSource_ ? DataSource_->DataSet() : nullptr;
  // For a look-up field with key fields, the key field names are returned, so the value is written
  // and matched there rather than in the look-up field itself.
  if (ds)
    if (const auto field = ds->FindField(DataField))
      if (ds->fields()[*field].kind == FieldKind::Lookup && !ds->fields()[*field].keyFields.empty())
        return ds->fields()[*field].keyFields;
  return DataField;
}

void TDBLookupComboBoxExt::Refresh() {
  clear();
  if (ListSource && !KeyField.empty() && !ListField.empty()) {
    // Each field index is looked up once, outside the row loop; every item keeps the key text as
    // its user data, which findData later matches.
    const std::size_t key = ListSource->FieldIndex(KeyField);
    const std::size_t name = ListSource->FieldIndex(ListField);
    for (std::size_t row = 0; row < ListSource->RecordCount(); ++row)
      addItem(QString::fromStdString(ListSource->ValueAt(row, name).AsString()),
              QString::fromStdString(ListSource->ValueAt(row, key).AsString()));
  }
  ShowCurrentValue();
}

void TDBLookupComboBoxExt::ShowCurrentValue() {
  const platform::db::Dataset* ds = DataSource_ ? DataSource_->DataSet() : nullptr;
  int row = -1;
  try {
    // A disabled source, an empty dataset or a cursor past the end leaves row at -1, so no item is
    // shown.
    if (ds && !ds->IsEmpty() && !ds->Eof() && DataSource_->Enabled()) {
      const platform::db::Value& value = ds->Get(TargetFieldName());
      // A NULL value keeps row at -1; findData also gives -1 for a key that is not in the list.
      if (!value.IsNull())
        row = findData(QString::fromStdString(value.AsString()));
    }
  } catch (const platform::db::DbError&) {
    // An unbound or unknown field shows no value.
  }
  setCurrentIndex(row);
}

void TDBLookupComboBoxExt::Pick(int row) {
  platform::db::Dataset* ds = DataSource_ ? DataSource_->DataSet() : nullptr;
  // activated can pass -1 when nothing is chosen; that, like a disabled source, writes nothing.
  if (!ds || row < 0 || !DataSource_->Enabled())
    return;
  try {
    if (ds->state() == DatasetState::Browse) {
      // Without AutoEdit, or with no record, the display is set back to the record's value,
      // undoing the user's pick on screen.
      if (!DataSource_->AutoEdit() || ds->IsEmpty()) {
        ShowCurrentValue();
        return;
      }
      ds->Edit();
    }
    const std::string target = TargetFieldName();
    // The item's data is written as text; any exception from the writes shows its message and
    // restores the display to the record's value.
    ds->Set(target, itemData(row).toString().toStdString());
    if (target != DataField && ds->FindField(DataField))
      ds->Set(DataField, itemText(row).toStdString());
  } catch (const std::exception& e) {
    platform::ShowMessage(QCoreApplication::applicationName().toStdString(), e.what(),
                          platform::MessageKind::Error);
    ShowCurrentValue();
  }
}

void TDBLookupComboBoxExt::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) {
    int key = event->key();
    OnKeyDown(this, key);
    // A handler that sets the key to 0 consumes the event, and both the Delete handling and the
    // combo box's own handling are skipped.
    if (key == 0) {
      event->accept();
      return;
    }
  }
  platform::db::Dataset* ds = DataSource_ ? DataSource_->DataSet() : nullptr;
  // Delete sets DataField itself, not the look-up's key field, to NULL; the key then still reaches
  // QComboBox.
  if (event->key() == Qt::Key_Delete && ds) {
    try {
      ds->Set(DataField, platform::db::Value());
    } catch (const std::exception& e) {
      // The dataset's own error (not being edited, no such field), shown as the application
      // shows errors.
      platform::ShowMessage(QCoreApplication::applicationName().toStdString(), e.what(),
                            platform::MessageKind::Error);
    }
  }
  QComboBox::keyPressEvent(event);
}
