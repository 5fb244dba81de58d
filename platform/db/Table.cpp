#include "platform/db/Table.h"

#include <charconv>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace platform::db {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::string FromHex(const std::string& Hex) {
  if (Hex.size() % 2 != 0)
    throw DbError("Invalid hexadecimal text from the database");
  std::string bytes(Hex.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(Hex[2 * i]);
    const int low = HexDigit(Hex[2 * i + 1]);
    if (high < 0 || low < 0)
      throw DbError("Invalid hexadecimal text from the database");
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A number as SQLite's quote() writes it: an integer, or a floating-point number with enough
// digits to come back exactly. One beyond the range of a double (SQLite's infinity) stays the
// literal, which SQLite reads back to the same value.
Value FromNumberLiteral(const std::string& Storage, const std::string& Literal) {
  const char* end = Literal.data() + Literal.size();
  if (Storage == "integer") {
    long long v = 0;
    const auto r = std::from_chars(Literal.data(), end, v);
    if (r.ec == std::errc() && r.ptr == end)
      return Value(v);
  } else {
    double v = 0;
    const auto r = std::from_chars(Literal.data(), end, v);
    if (r.ec == std::errc() && r.ptr == end)
      return Value(v);
  }
  return Value(Literal);
}

}  // namespace

void Table::SetConnection(Connection* connection) {
  if (connection != connection_)
    Close();
  connection_ = connection;
}

void Table::SetTableName(std::string name) {
  if (name != tableName_)
    Close();
  tableName_ = std::move(name);
}

void Table::Open() {
  Close();
  if (!IsPlainIdentifier(tableName_))
    throw DbError("Invalid table name '" + tableName_ + "'");
  binaryCells_.clear();
  if (!storedValues_ || connection_ == nullptr || connection_->engine() != Engine::SQLite) {
    Query q(connection_, "select * from " + tableName_);
    data_ = q.Open();
    return;
  }
  // Each value's storage class and, as plain ASCII that no conversion can change, its content:
  // texts and blobs as the hexadecimal digits of their bytes, numbers as quote() writes them.
  std::vector<FieldDef> fields =
      Query(connection_, "select * from " + tableName_ + " where 0 = 1").Open().fields();
  std::string columns;
  for (const FieldDef& field : fields) {
    if (!IsPlainIdentifier(field.name))
      throw DbError("Invalid column name '" + field.name + "'");
    columns += std::string(columns.empty() ? "" : ", ") + "typeof(" + field.name +
               "), case when typeof(" + field.name + ") in ('text', 'blob') then hex(" +
               field.name + ") else quote(" + field.name + ") end";
  }
  const Dataset stored = Query(connection_, "select " + columns + " from " + tableName_).Open();
  Dataset rows(fields);
  for (std::size_t r = 0; r < stored.RecordCount(); ++r) {
    std::vector<Value> row(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::string storage = stored.ValueAt(r, 2 * f).AsString();
      const std::string content = stored.ValueAt(r, 2 * f + 1).AsString();
      if (storage == "text" || storage == "blob") {
        row[f] = Value(FromHex(content));
        if (storage == "blob")
          binaryCells_.emplace_back(r, f);
      } else if (storage == "integer" || storage == "real") {
        row[f] = FromNumberLiteral(storage, content);
      }
    }
    rows.AppendRow(std::move(row));
  }
  rows.First();
  data_ = std::move(rows);
}

Dataset& Table::Data() {
  if (!data_)
    throw DbError("The table " + tableName_ + " is not open");
  return *data_;
}

}  // namespace platform::db
