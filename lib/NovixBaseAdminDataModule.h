#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/db/Query.h"
#include "platform/db/Table.h"

// One table of the backup set-up: its SQL name (also the name of its work file) and whether it
// is an external table, which only a full backup includes and the restore touches only when
// RestoreExternalTables is set.
struct NovixBaseAdminTableItemType {
  std::string TableName;
  bool External = false;
};

// Everything the backup and restore windows need to know of the system's database.
class NovixBaseAdminSetupClass {
 public:
  static constexpr int MaxTables = 500;

  NovixBaseAdminSetupClass();
  // Makes each command template the folder, "/" (unless the folder ends in one) and the file
  // part of the template (after its last "/"), so a second call replaces the first folder.
  virtual void SetScriptFolder(const std::string& Folder);
  virtual ~NovixBaseAdminSetupClass();

  // Appends a table; false (and nothing changed) when all 500 entries are in use. Duplicates and
  // empty names are accepted.
  bool AddTable(const std::string& TableName, bool External);

  std::array<NovixBaseAdminTableItemType, MaxTables> Tables;
  int TableCount = 0;
  std::string VersionTableName;
  std::string DateFormat = "yyyymmddhhnnss";
  std::string ArchiveNameFormat = "base_%s";
  std::string ArchiveExtension = ".zip";
  std::string ArchiveFolder = "archive";
  std::string WorkFolder = "archive";
  std::string SaveCommand = "basesave  %s %s";
  std::string LoadCommand = "baseload  %s %s";
  std::string CleanCommand = "baseclean %s %s";
  bool FullBackupForced = false;
  bool RestoreExternalTables = false;
};

// The data module of the backup and restore: the set-up and the three datasets they run on.
class TNovixBaseAdminDataModule {
 public:
  TNovixBaseAdminDataModule() = default;
  ~TNovixBaseAdminDataModule() { DataModuleDestroy(); }
  TNovixBaseAdminDataModule(const TNovixBaseAdminDataModule&) = delete;
  TNovixBaseAdminDataModule& operator=(const TNovixBaseAdminDataModule&) = delete;

  // Destroys the set-up it owns.
  void DataModuleDestroy();

  platform::db::Table ActionSelectTable;  // read-only: the backup reads one table after another
  platform::db::Query ActionDeleteQuery;  // the restore's deletes
  platform::db::Query ActionInsertQuery;  // the restore's inserts, in its transaction
  std::unique_ptr<NovixBaseAdminSetupClass> BaseAdminSetup;
};

// The one module; empty until the first BindBaseAdminSetup, then alive until the program ends.
extern TNovixBaseAdminDataModule* NovixBaseAdminDataModule;

// Creates the module on first use, hands it the set-up (destroying the one it held) and points
// the three datasets at the connection. On success the module owns the set-up (Setup is left
// empty); when the module cannot be created, false and Setup stays with the caller.
bool BindBaseAdminSetup(platform::db::Connection* Connection,
                        std::unique_ptr<NovixBaseAdminSetupClass>&& Setup);

// True when the module exists, holds a set-up, and its three datasets have a connection.
bool IsBaseAdminSetupReady();

// Destroys the module (end of program, tests).
void FreeBaseAdminDataModule();
