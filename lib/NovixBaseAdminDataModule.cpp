/*
 * Holds the single backup/restore data module in a function-local owner, with the global pointer
 * as the handle other code reads. BindBaseAdminSetup creates the module on first use.
 * IsBaseAdminSetupReady inspects it, and FreeBaseAdminDataModule clears the pointer before
 * destroying the module.
 */
#include "lib/NovixBaseAdminDataModule.h"

TNovixBaseAdminDataModule* NovixBaseAdminDataModule = nullptr;

namespace {

// Built on first call; FreeBaseAdminDataModule resets it.
std::unique_ptr<TNovixBaseAdminDataModule>& Owner() {
  static std::unique_ptr<TNovixBaseAdminDataModule> owner;
  return owner;
}

// Folder "archive" with "basesave  %s %s" gives "archive/basesave  %s %s". A later folder
// "/opt/x/" keeps only "basesave  %s %s" and gives "/opt/x/basesave  %s %s".
std::string WithFolder(const std::string& folder, const std::string& command) {
  const auto slash = command.rfind('/');
  const std::string file = slash == std::string::npos ? command : command.substr(slash + 1);
  std::string result = folder;
  if (result.empty() || result.back() != '/')
    result += '/';
  return result + file;
}

}  // namespace

NovixBaseAdminSetupClass::NovixBaseAdminSetupClass() = default;

NovixBaseAdminSetupClass::~NovixBaseAdminSetupClass() = default;

void NovixBaseAdminSetupClass::SetScriptFolder(const std::string& Folder) {
  SaveCommand = WithFolder(Folder, SaveCommand);
  LoadCommand = WithFolder(Folder, LoadCommand);
  CleanCommand = WithFolder(Folder, CleanCommand);
}

bool NovixBaseAdminSetupClass::AddTable(const std::string& TableName, bool External) {
  if (TableCount >= MaxTables)
    return false;
  Tables[static_cast<std::size_t>(TableCount)] = {TableName, External};
  ++TableCount;
  return true;
}

void TNovixBaseAdminDataModule::DataModuleDestroy() {
  BaseAdminSetup.reset();
}

bool BindBaseAdminSetup(platform::db::Connection* Connection,
                        std::unique_ptr<NovixBaseAdminSetupClass>&& Setup) {
  if (NovixBaseAdminDataModule == nullptr) {
    // If construction throws, both stay empty and the function returns false before Setup is
    // moved.
    try {
      Owner() = std::make_unique<TNovixBaseAdminDataModule>();
      NovixBaseAdminDataModule = Owner().get();
    } catch (...) {
      Owner().reset();
      NovixBaseAdminDataModule = nullptr;
    }
  }
  if (NovixBaseAdminDataModule == nullptr)
    return false;
  // Move-assigning destroys any set-up bound earlier.
  NovixBaseAdminDataModule->BaseAdminSetup = std::move(Setup);
  NovixBaseAdminDataModule->ActionSelectTable.SetConnection(Connection);
  NovixBaseAdminDataModule->ActionInsertQuery.SetConnection(Connection);
  NovixBaseAdminDataModule->ActionDeleteQuery.SetConnection(Connection);
  return true;
}

bool IsBaseAdminSetupReady() {
  const auto* m = NovixBaseAdminDataModule;
  return m != nullptr && m->BaseAdminSetup != nullptr &&
         m->ActionSelectTable.connection() != nullptr &&
         m->ActionInsertQuery.connection() != nullptr &&
         m->ActionDeleteQuery.connection() != nullptr;
}

void FreeBaseAdminDataModule() {
  // The pointer is cleared first, so it never points at a module that is being destroyed.
  NovixBaseAdminDataModule = nullptr;
  Owner().reset();
}
