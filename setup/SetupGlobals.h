#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/SetupLink.h"

// The setup program's paths, names and shortcuts, built once at start (InitSetupGlobals) from
// the install folder, and its start-up checks.

inline constexpr const char* SetupApplicationTitle = "ZolvTest - Setup";
inline constexpr const char* SetupDataSourceName = "QUIZA";
// The shipped empty database in BaseSourceFolder and the working one in BaseFolder.
inline constexpr const char* SetupBaseFileName = "base.db";
// Free space the programs need, in megabytes.
inline constexpr std::uint64_t SetupRequiredFreeMegabytes = 50;

extern std::string InstallFolder;
extern const std::string ProgramGroupName;
extern const std::string BackOfficeExeName;
extern SetupMenuGroupClass ProgramsGroup;
extern SetupMenuItemClass BackOfficeMenuItem;
extern SetupLinkDesktopClass DesktopLink;
extern SetupMenuItemClass UserManualMenuItem;
extern SetupMenuItemClass AdminManualMenuItem;
extern SetupMenuItemClass ServerMenuItem;
extern SetupLinkAutoRunClass ServerAutoRunLink;
extern const std::string ServerExeName;
extern const std::string OdbcDriverName;
extern std::string BaseSourceFolder;
extern std::string BaseFolder;
extern std::string DriverInstallerPath;
extern std::string SetupLogPath;
extern std::string DbIniPath;
// The file that holds the database password of the network mode for the server's start-up
// shortcut (-DBpassfile): in the user's configuration folder, readable by its owner only.
extern std::string ServerPasswordFilePath;

// The install folder: the folder above ExeFolder (its last element removed); the first
// argument replaces it when given, "." meaning CurrentFolder. A relative argument is taken
// from CurrentFolder, so that the shortcuts carry full paths.
std::string MakeInstallFolder(const std::string& ExeFolder,
                              const std::vector<std::string>& Arguments,
                              const std::string& CurrentFolder);

// Builds every path and shortcut from the install folder (the shell folders are looked up now).
void InitSetupGlobals(const std::string& Folder);

// Whether FreeBytes (the free space of the current folder's file system when not given) is at
// least 50 MB; otherwise shows the error box and fails.
bool CheckDiskSpace(std::optional<std::uint64_t> FreeBytes = std::nullopt);
// Both programs lie in the install folder; the first missing one is reported.
bool CheckExecutables();
bool CheckStartup();
