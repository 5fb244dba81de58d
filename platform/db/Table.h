#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // Reads every value as the database holds it instead of as its column's declared type reads
  // it. SQLite keeps any value in any column (a text in an integer column, a number with a
  // fraction, a date with a fraction of a second or without its time, bytes that are no UTF-8),
  // and a typed read would change it: in this mode an integer comes as an integer, a
  // floating-point number exactly, a text as its stored bytes, and a blob as its bytes with its
  // cell listed in binaryCells(). Other engines hold their columns to their types and are read
  // as usual. Off by default.
  void SetStoredValues(bool stored) { storedValues_ = stored; }
  // The (row, field) cells that held binary data at the last Open in that mode.
  const std::vector<std::pair<std::size_t, std::size_t>>& binaryCells() const {
    return binaryCells_;
  }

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
  bool storedValues_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> binaryCells_;
};

}  // namespace platform::db
