/*
 * Carries out one title click on a grid. The constructor keeps the grid, the status bar, the panel
 * index and the prefix. SortByColumn finds the dataset field behind the clicked column, asks the
 * virtual GetSortFieldName for its key and toggles the dataset's sort, then writes the result into
 * one status panel. A subclass can override GetSortFieldName to pick another key or refuse a
 * field.
 */
#include "lib/widgets/NovixDBGridADODataSetSorter.h"

#include <QLabel>

using platform::db::FieldKind;

NovixDBGridADODataSetSorterEventProcClass::NovixDBGridADODataSetSorterEventProcClass(
    TDBGrid* DBGrid, QStatusBar* StatusBar, int StatusPanelIndex, const char* StatusPrefix)
    : DBGrid(DBGrid),
      StatusBar(StatusBar),
      StatusPanelIndex(StatusPanelIndex),
      StatusPrefix(StatusPrefix ? StatusPrefix : "") {}

std::string NovixDBGridADODataSetSorterEventProcClass::GetSortFieldName(
    const platform::db::FieldDef* Field) {
  // A calculated field has nothing stored to sort on. A look-up field sorts by its key fields
  // rather than by the value it shows.
  if (!Field || Field->kind == FieldKind::Calculated)
    return {};
  if (Field->kind == FieldKind::Lookup)
    return Field->keyFields;
  return Field->name;
}

bool NovixDBGridADODataSetSorterEventProcClass::SortByColumn(int Column) {
  std::string status;
  bool result = false;
  platform::db::Dataset* ds = DBGrid ? DBGrid->DataSet() : nullptr;
  if (ds && Column >= 0 && static_cast<std::size_t>(Column) < DBGrid->Columns().size()) {
    if (const auto field =
            ds->FindField(DBGrid->Columns()[static_cast<std::size_t>(Column)].FieldName)) {
      std::string key = GetSortFieldName(&ds->fields()[*field]);
      // Clicking the column that already sorts clears the key, so the same click switches the sort
      // off: a sort of "Name" with key "Name" ends as SetSort("").
      if (ds->sort() == key)
        key.clear();
      ds->SetSort(key);
      result = true;
      // The text stays empty when the sort was removed or no field was found, so the panel is
      // cleared then.
      if (!key.empty())
        status = StatusPrefix + DBGrid->DataSource()->ColumnTitle(Column);
    }
  }
  if (StatusBar) {
    const QString text = QString::fromStdString(status);
    const auto panels = StatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Without QLabel panels, only index 0 means the status bar's own message; any other index
    // changes nothing.
    if (panels.isEmpty()) {
      if (StatusPanelIndex == 0)
        StatusBar->showMessage(text);
    } else if (StatusPanelIndex >= 0 && StatusPanelIndex < panels.size()) {
      panels[StatusPanelIndex]->setText(text);
    }
  }
  return result;
}
