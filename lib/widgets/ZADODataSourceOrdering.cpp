/*
 * Builds the sort text for the dataset. Each item that has a direction and names no calculated
 * field becomes its real sort name plus " ASC" or " DESC", and the items are joined by commas. The
 * whole text replaces the query's sort, which is empty when the ordering is inactive or no item
 * qualifies.
 */
#include "lib/widgets/ZADODataSourceOrdering.h"

#include <stdexcept>

using platform::db::FieldKind;

std::string TZADODataSourceOrdering::GetVeritableFieldName(const std::string& FieldName) const {
  if (Query)
    for (const auto& field : Query->fields())
      if (field.name == FieldName) {
        if (!field.keyFields.empty())
          return field.keyFields;
        break;
      }
  return FieldName;
}

void TZADODataSourceOrdering::UpdateQuery() {
  if (!Query)
    throw std::runtime_error("Ошибка сортировки (TADOQuery is nul)");
  std::string sort;
  if (GetActive())
    for (const auto& item : Items()) {
      if (item.FieldOrder == FieldOrderNone ||
          Query->Field(item.FieldName).kind == FieldKind::Calculated)
        continue;
      std::string name = GetVeritableFieldName(item.FieldName);
      const std::string direction = item.FieldOrder == FieldOrderAscending ? " ASC" : " DESC";
      // A name of several key fields, "A;B", gets the direction after each part. It first becomes
      // "A ASC,B", and the next line adds the last direction. The search goes on past the inserted
      // text.
      for (std::size_t at = name.find(';'); at != std::string::npos;
           at = name.find(';', at + direction.size() + 1))
        name.replace(at, 1, direction + ",");
      if (!sort.empty())
        sort += ",";
      sort += name + direction;
    }
  Query->SetSort(sort);
}
