#pragma once

#include <optional>
#include <string>

#include "platform/db/Dataset.h"

namespace platform::db {

class Connection;

// A whole table read into memory ("select * from <name>"), the way a table component of a form
// is used: bound to a connection and a name, opened and closed. The name must be a plain
// identifier (IsPlainIdentifier); anything else is refused when opening.
class Table {
 public:
  Connection* connection() const { return connection_; }
  void SetConnection(Connection* connection);
  const std::string& tableName() const { return tableName_; }
  void SetTableName(std::string name);

  // Reads the table; throws DbError (also for a missing table or a refused name).
  void Open();
  void Close() { data_.reset(); }
  bool Active() const { return data_.has_value(); }
  // The rows and fields while open; throws DbError when closed.
  Dataset& Data();

 private:
  Connection* connection_ = nullptr;
  std::string tableName_;
  std::optional<Dataset> data_;
};

}  // namespace platform::db
