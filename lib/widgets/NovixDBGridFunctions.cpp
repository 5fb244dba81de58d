/*
 * Changes the grid columns bound to a named field and clears look-up keys on Backspace. The column
 * setters check their arguments first. ForEachFieldColumn then edits each matching column in place
 * and calls ApplyColumns once if any matched. The two Backspace handlers find the look-up field
 * behind the grid cell or the combo box and pass it to ClearLookupKey, which writes NULL into its
 * key field.
 */
#include "lib/widgets/NovixDBGridFunctions.h"

#include <stdexcept>
#include <string>

using platform::db::DatasetState;
using platform::db::FieldKind;

namespace {

void RequireGridAndName(const TDBGrid* DBGrid, const char* FieldName, const char* Function) {
  if (!DBGrid || !FieldName)
    throw std::runtime_error(std::string("DBGrid/FieldName not found in ") + Function);
}

[[noreturn]] void ColumnNotFound(const TDBGrid* DBGrid, const char* FieldName,
                                 const char* Function) {
  throw std::runtime_error(std::string(Function) + ":" + "Column for Field " + FieldName +
                           " not found in DBGrid " + DBGrid->objectName().toStdString());
}

// Applies the change to every column showing the field; the number of matching columns.
template <class Change>
int ForEachFieldColumn(TDBGrid* DBGrid, const char* FieldName, Change change) {
  int matched = 0;
  for (DBGridColumn& column : DBGrid->Columns())
    if (column.FieldName == FieldName) {
      // The column is a reference into the grid's own list, so the change lands there directly.
      change(column);
      ++matched;
    }
  // ApplyColumns runs once, after all the edits, and is skipped when no column shows the field.
  if (matched > 0)
    DBGrid->ApplyColumns();
  return matched;
}

}  // namespace

void NovixDBGridSetFieldColumnReadyOnlyFlag(TDBGrid* DBGrid, const char* FieldName, bool Flag) {
  const char* function = "NovixDBGridSetFieldColumnReadyOnlyFlag";
  RequireGridAndName(DBGrid, FieldName, function);
  if (ForEachFieldColumn(DBGrid, FieldName, [Flag](DBGridColumn& c) { c.ReadOnly = Flag; }) == 0)
    ColumnNotFound(DBGrid, FieldName, function);
}

void NovixDBGridSetFieldColumnVisibleFlag(TDBGrid* DBGrid, const char* FieldName, bool Flag) {
  const char* function = "NovixDBGridSetFieldColumnVisibleFlag";
  RequireGridAndName(DBGrid, FieldName, function);
  if (ForEachFieldColumn(DBGrid, FieldName, [Flag](DBGridColumn& c) { c.Visible = Flag; }) == 0)
    ColumnNotFound(DBGrid, FieldName, function);
}

void NovixDBGridSetFieldColumnFont(TDBGrid* DBGrid, const char* FieldName, const char* FontName) {
  RequireGridAndName(DBGrid, FieldName, "NovixDBGridSetFieldColumnFont");
  // Unlike the flag setters, the font and width setters treat a field with no matching column as
  // no change, not as an error.
  if (!FontName || !*FontName)
    return;
  ForEachFieldColumn(DBGrid, FieldName, [FontName](DBGridColumn& c) {
    if (c.FontName != FontName)
      c.FontName = FontName;
  });
}

void NovixDBGridSetFieldColumnWidth(TDBGrid* DBGrid, const char* FieldName, int Width) {
  RequireGridAndName(DBGrid, FieldName, "NovixDBGridSetFieldColumnWidth");
  if (Width <= 0)
    return;
  ForEachFieldColumn(DBGrid, FieldName, [Width](DBGridColumn& c) {
    if (c.Width != Width)
      c.Width = Width;
  });
}

namespace {

// Clears the single key field of the look-up field, putting the dataset into edit state first
// when the data source allows automatic editing.
void ClearLookupKey(DataSetTableModel* Source, std::size_t LookupField) {
  platform::db::Dataset* ds = Source->DataSet();
  const std::string keyFields = ds->fields()[LookupField].keyFields;
  // Only a single key field can be cleared. An empty key list, or one with ";" naming several
  // keys, is left alone.
  if (keyFields.empty() || keyFields.find(';') != std::string::npos)
    return;
  const auto key = ds->FindField(keyFields);
  if (!key || ds->fields()[*key].readOnly)
    return;
  // In Browse state no record is being edited yet. An empty dataset gets a new record through
  // Append, because Edit has no current record to work on.
  if (ds->state() == DatasetState::Browse) {
    if (!Source->AutoEdit())
      return;
    if (ds->IsEmpty())
      ds->Append();
    else
      ds->Edit();
  }
  // A default-constructed Value writes NULL into the key field.
  ds->Set(*key, platform::db::Value());
}

}  // namespace

void ClearDBGridLookupKeyOnBackspace(QObject* Sender, int& Key, Qt::KeyboardModifiers) {
  auto* grid = dynamic_cast<TDBGrid*>(Sender);
  if (!grid || Key != Qt::Key_Backspace)
    return;
  DataSetTableModel* source = grid->DataSource();
  // A data source that is disabled or has no dataset takes no key edits.
  if (!source->DataSet() || !source->Enabled())
    return;
  // Nothing happens when no field cell is selected.
  const auto selected = grid->SelectedFieldIndex();
  if (selected && source->DataSet()->fields()[*selected].kind == FieldKind::Lookup)
    ClearLookupKey(source, *selected);
}

void ClearDBLookupComboKeyOnBackspace(QObject* Sender, int& Key) {
  auto* combo = dynamic_cast<TDBLookupComboBoxExt*>(Sender);
  if (!combo || Key != Qt::Key_Backspace)
    return;
  DataSetTableModel* source = combo->DataSource();
  if (!source || !source->DataSet() || !source->Enabled())
    return;
  const auto field = source->DataSet()->FindField(combo->DataField);
  if (field && source->DataSet()->fields()[*field].kind == FieldKind::Lookup)
    ClearLookupKey(source, *field);
}
