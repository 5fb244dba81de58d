/*
 * Holds the setup program's shared paths, names and shortcut objects, fills them from one install
 * folder, and runs the start-up checks. MakeInstallFolder picks the folder from the arguments or
 * from the executable's location. InitSetupGlobals must run before any other code reads these
 * globals, since until then the paths and shortcuts are empty. It also clears the cached
 * database-model answer, so that the next query reads the new folder's file. CheckStartup runs the
 * disk check before the executables check and stops at the first failure, and each check shows its
 * own error box.
 */
#include "setup/SetupGlobals.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

#include "platform/base/Messages.h"
#include "setup/SetupMachineInfo.h"
#include "setup/SetupShell.h"

namespace fs = std::filesystem;

// Empty until InitSetupGlobals; every path and shortcut below is built from it.
std::string InstallFolder;
const std::string ProgramGroupName = "ZolvTest система тестирования";
const std::string BackOfficeExeName = "Quiza";
SetupMenuGroupClass ProgramsGroup;
SetupMenuItemClass BackOfficeMenuItem;
SetupLinkDesktopClass DesktopLink;
SetupMenuItemClass UserManualMenuItem;
SetupMenuItemClass AdminManualMenuItem;
SetupMenuItemClass ServerMenuItem;
SetupLinkAutoRunClass ServerAutoRunLink;
const std::string ServerExeName = "QuizaServ";
const std::string OdbcDriverName = "SQLite3";
std::string BaseSourceFolder;
std::string BaseFolder;
std::string DriverInstallerPath;
std::string SetupLogPath;
std::string DbIniPath;
std::string ServerPasswordFilePath;

namespace {

const char* const BackOfficeDescription =
    "ZolvTest\nАРМ анализа и управления\nсистемы корпоративного тестирования персонала";
const char* const ServerDescription =
    "ZolvTest\nWeb сервер\nсистемы корпоративного тестирования персонала";

// Any file system error, such as a folder that cannot be searched, counts as missing; it is
// reported through the error code rather than an exception.
bool FileExists(const std::string& Path) {
  std::error_code Error;
  return fs::exists(Path, Error);
}

}  // namespace

std::string MakeInstallFolder(const std::string& ExeFolder,
                              const std::vector<std::string>& Arguments,
                              const std::string& CurrentFolder) {
  // Only the first argument is looked at; later ones are ignored.
  if (!Arguments.empty()) {
    const std::string& Argument = Arguments.front();
    if (Argument == ".") {
      return CurrentFolder;
    }
    // Example: the argument "inst" with CurrentFolder "/home/u" gives "/home/u/inst"; "/opt/x" is
    // kept as written, and an empty argument is returned empty.
    if (!Argument.empty() && Argument.front() != '/') {
      return SetupJoinPath(CurrentFolder, Argument);
    }
    return Argument;
  }
  // Trailing slashes are dropped first so that rfind finds the parent's separator: "/opt/app/bin/"
  // becomes "/opt/app/bin" and yields "/opt/app".
  std::string Folder = ExeFolder;
  while (Folder.size() > 1 && Folder.back() == '/') {
    Folder.pop_back();
  }
  std::size_t Slash = Folder.rfind('/');
  // A relative name with no slash has no parent to give, so the result is empty.
  if (Slash == std::string::npos) {
    return {};
  }
  // A folder directly under the root, such as "/bin", yields "/" rather than an empty string.
  return Slash == 0 ? std::string("/") : Folder.substr(0, Slash);
}

void InitSetupGlobals(const std::string& Folder) {
  InstallFolder = Folder;
  // Joining with an empty name leaves exactly one trailing slash, so the names below can be
  // appended to it directly.
  const std::string Install = SetupJoinPath(InstallFolder, "");
  ProgramsGroup.SetName(ProgramGroupName);
  BackOfficeMenuItem.Set(Install + BackOfficeExeName, ProgramGroupName,
                         "ZolvTest АРМ анализа и управления", BackOfficeDescription, InstallFolder,
                         false);
  DesktopLink.Set(Install + BackOfficeExeName, "ZolvTest", BackOfficeDescription, InstallFolder,
                  false);
  UserManualMenuItem.Set(Install + "doc/manual/ZolvTest_UserManual.pdf", ProgramGroupName,
                         "ZolvTest Руководство пользователя",
                         "Содержит руководство по использованию системы ZolvTest", InstallFolder,
                         false);
  AdminManualMenuItem.Set(Install + "doc/manual/ZolvTest_AdminManual.pdf", ProgramGroupName,
                          "ZolvTest Руководство администратора",
                          "Содержит руководство по установке и настройке системы ZolvTest",
                          InstallFolder, false);
  ServerMenuItem.Set(Install + ServerExeName, ProgramGroupName, "ZolvTest Server",
                     ServerDescription, InstallFolder, false);
  ServerAutoRunLink.Set(Install + ServerExeName, "ZolvTest Server", ServerDescription,
                        InstallFolder, true);
  BaseSourceFolder = Install + "update/base";
  BaseFolder = Install + "base";
  DriverInstallerPath = Install + "update/odbc/install-odbc-driver";
  SetupLogPath = Install + "setup.log";
  DbIniPath = Install + "Quiza_db.ini";
  // Without a configuration folder (no HOME and no absolute XDG_CONFIG_HOME), the password file
  // path stays empty.
  const std::string Config = GetConfigFolder();
  ServerPasswordFilePath =
      Config.empty()
          ? std::string()
          : SetupJoinPath(Config, "zolvtest/" + std::string(SetupDataSourceName) + ".password");
  // This runs after DbIniPath is set, so the next IsSetupOracleModel reads the ini file of this
  // folder.
  ResetSetupOracleModel();
}

bool CheckDiskSpace(std::optional<std::uint64_t> FreeBytes) {
  if (!FreeBytes) {
    // When statvfs fails, the free space counts as zero, so the check fails and the box is shown.
    struct statvfs Status {};
    FreeBytes = ::statvfs(".", &Status) == 0
                    ? static_cast<std::uint64_t>(Status.f_bavail) * Status.f_frsize
                    : 0;
  }
  // Whole megabytes, rounded down: 52428799 bytes give 49 and fail, while 52428800 give 50 and
  // pass.
  const std::uint64_t FreeMegabytes = *FreeBytes / 1024 / 1024;
  if (FreeMegabytes >= SetupRequiredFreeMegabytes) {
    return true;
  }
  platform::ShowMessage(SetupApplicationTitle,
                        "Для корректной работы программы необходимо " +
                            std::to_string(SetupRequiredFreeMegabytes) + "МБайт\n" +
                            "Обнаружено свободного дискового пространства на диске " +
                            std::to_string(FreeMegabytes) + "МБайт",
                        platform::MessageKind::Error, platform::MessageButtons::Ok);
  return false;
}

bool CheckExecutables() {
  // Checked in this order; the box names only the first missing file, and then the loop stops.
  for (const std::string& Name : {BackOfficeExeName, ServerExeName}) {
    std::string Path = SetupJoinPath(InstallFolder, Name);
    if (!FileExists(Path)) {
      platform::ShowMessage(
          SetupApplicationTitle,
          "Исполняемый файл " + Path + " не найден\n" + "Возможно, инсталляция системы повреждена",
          platform::MessageKind::Error, platform::MessageButtons::Ok);
      return false;
    }
  }
  return true;
}

bool CheckStartup() {
  // Short-circuits: when the space check fails, the executables are not checked and no second box
  // is shown.
  return CheckDiskSpace() && CheckExecutables();
}
