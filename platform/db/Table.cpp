#include "platform/db/Table.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace platform::db {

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
  Query q(connection_, "select * from " + tableName_);
  data_ = q.Open();
}

Dataset& Table::Data() {
  if (!data_)
    throw DbError("The table " + tableName_ + " is not open");
  return *data_;
}

}  // namespace platform::db
