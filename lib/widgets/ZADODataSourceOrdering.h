#pragma once

#include <string>

#include "lib/widgets/ZCustomDataSourceOrdering.h"
#include "platform/db/Dataset.h"

// The ordering applied to a query's dataset through its sort text ("Name ASC,Other DESC").
class TZADODataSourceOrdering : public TZCustomDataSourceOrdering {
 public:
  // The dataset sorted; not owned.
  platform::db::Dataset* Query = nullptr;

  // The name to sort by: a look-up field's key field names, else the name itself.
  std::string GetVeritableFieldName(const std::string& FieldName) const;
  // Builds the sort text from the items (none while inactive) and gives it to Query. Without a
  // Query it throws std::runtime_error "Ошибка сортировки (TADOQuery is nul)"; an item naming a
  // field the query lacks throws the dataset's error.
  void UpdateQuery() override;
};
