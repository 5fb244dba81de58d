#pragma once

#include <string>

#include "platform/db/Table.h"

// The database's version table. The presence of certain columns in it switches options on
// (their values are not read); this module answers whether a column exists.
class TNovixBaseVersInfoDataModule {
 public:
  // Bound to a connection and the table's name by BindBaseVersInfoTable; until then it carries
  // the placeholder name "NOVIX_A_VER" and no connection.
  platform::db::Table AVerTable;

  TNovixBaseVersInfoDataModule();
};

// The one instance; empty until the first bind. Owned by the module, alive until the program
// ends (or FreeBaseVersInfoDataModule).
extern TNovixBaseVersInfoDataModule* NovixBaseVersInfoDataModule;

// Creates the module on first use and points its table at the connection and the table name
// (a different name closes the table first). False only when the module cannot be created.
bool BindBaseVersInfoTable(platform::db::Connection* Connection, const std::string& TableName);

// True when the module exists and its table has a connection.
bool IsBaseVersInfoBound();

// True when the bound table has a column of that name, letter case ignored (Latin and Cyrillic).
// The table is read again every time. False without a module; a missing table or a broken
// connection throws platform::db::DbError (the table is left closed), never answers false.
bool HasBaseVersInfoColumn(const std::string& ColumnName);

// Destroys the module (end of program, tests).
void FreeBaseVersInfoDataModule();
