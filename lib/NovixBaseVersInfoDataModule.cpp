#include "lib/NovixBaseVersInfoDataModule.h"

#include <memory>

#include "platform/db/DbText.h"

TNovixBaseVersInfoDataModule* NovixBaseVersInfoDataModule = nullptr;

namespace {

std::unique_ptr<TNovixBaseVersInfoDataModule>& Owner() {
  static std::unique_ptr<TNovixBaseVersInfoDataModule> owner;
  return owner;
}

}  // namespace

TNovixBaseVersInfoDataModule::TNovixBaseVersInfoDataModule() {
  AVerTable.SetTableName("NOVIX_A_VER");
}

bool BindBaseVersInfoTable(platform::db::Connection* Connection, const std::string& TableName) {
  if (NovixBaseVersInfoDataModule == nullptr) {
    try {
      Owner() = std::make_unique<TNovixBaseVersInfoDataModule>();
      NovixBaseVersInfoDataModule = Owner().get();
    } catch (...) {
      Owner().reset();
      NovixBaseVersInfoDataModule = nullptr;
    }
    if (NovixBaseVersInfoDataModule == nullptr)
      return false;
  }
  auto& table = NovixBaseVersInfoDataModule->AVerTable;
  if (table.connection() != Connection)
    table.SetConnection(Connection);
  if (table.tableName() != TableName) {
    table.Close();
    table.SetTableName(TableName);
  }
  return true;
}

bool IsBaseVersInfoBound() {
  return NovixBaseVersInfoDataModule != nullptr &&
         NovixBaseVersInfoDataModule->AVerTable.connection() != nullptr;
}

bool HasBaseVersInfoColumn(const std::string& ColumnName) {
  if (NovixBaseVersInfoDataModule == nullptr)
    return false;
  auto& table = NovixBaseVersInfoDataModule->AVerTable;
  try {
    // Read twice: a column another connection added since this one last ran a statement is not
    // in the first read's columns (SQLite prepares it from the schema it holds and learns of the
    // change only while running it); the second read is prepared from the current schema.
    table.Close();
    table.Open();
    table.Close();
    table.Open();
    for (const auto& field : table.Data().fields())
      if (platform::db::NamesEqualIgnoreCase(field.name, ColumnName))
        return true;
    return false;
  } catch (...) {
    table.Close();
    throw;
  }
}

void FreeBaseVersInfoDataModule() {
  NovixBaseVersInfoDataModule = nullptr;
  Owner().reset();
}
