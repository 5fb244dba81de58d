#pragma once

#include <string>
#include <vector>

// The desktop environment's side of the setup program: the folders that hold shortcuts, the
// shortcut files themselves and the version of an installed program.
//
// Shortcuts are freedesktop desktop entries. The shell folders are the XDG folders:
// "Programs" is the applications folder ($XDG_DATA_HOME/applications), "Desktop" the user's
// desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop) and "Startup" the
// autostart folder ($XDG_CONFIG_HOME/autostart).

// The extension of a shortcut file.
inline constexpr const char* SetupLinkExtension = ".desktop";

// Folder + "/" (unless it already ends with one) + name.
std::string SetupJoinPath(const std::string& Folder, const std::string& Name);

// The folder of a shell folder value name ("Programs", "Desktop", "Startup"); empty when the
// name is unknown or the user's home cannot be found.
std::string GetShellFolder(const std::string& ValueName);
std::string GetProgramsFolder();
std::string GetDesktopFolder();
// The user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config); empty without a home.
std::string GetConfigFolder();

// Writes a desktop entry at LinkPath that opens Target with Arguments (each one word of the Exec
// line, quoted): an application entry that runs a program, or for a document (a target whose name
// has an extension) one that opens it with the desktop's viewer (xdg-open), since menus list only
// applications. Categories (";"-ended) place the entry in a menu. The entry's name is the file
// name of LinkPath without its extension. Missing folders above the file are created (mode 0700,
// as the XDG rules ask). An existing file is never replaced. 0 on success, -1 on failure (a
// field or argument holding a control character is refused). Desktop entries have no key for a
// minimized start, so that flag changes nothing.
int CreateShellLink(const std::string& Target, const std::string& LinkPath,
                    const std::string& Description, const std::string& WorkingFolder,
                    bool Minimized, const std::string& Categories = {},
                    const std::vector<std::string>& Arguments = {});
bool ShellLinkCreated(const std::string& Target, const std::string& LinkPath,
                      const std::string& Description, const std::string& WorkingFolder,
                      bool Minimized, const std::string& Categories = {},
                      const std::vector<std::string>& Arguments = {});

// The words of an existing desktop entry's Exec line after the program (for a document entry,
// after the document); empty when the file cannot be read.
std::vector<std::string> ReadShellLinkArguments(const std::string& LinkPath);

// The file an existing desktop entry opens: the program of its Exec line (the document for one
// that opens a document with xdg-open), or the file of a link entry's URL. Empty when the file
// cannot be read or names no local target.
std::string ReadShellLinkTarget(const std::string& LinkPath);

// The program group as a submenu of the applications menu: the menu category of its items, the
// directory entry that names the submenu ($XDG_DATA_HOME/desktop-directories) and the menu file
// merged into the applications menu ($XDG_CONFIG_HOME/menus/applications-merged).
inline constexpr const char* SetupMenuCategory = "X-ZolvTest";
std::string GetMenuDirectoryFilePath();
std::string GetMenuMergeFilePath();
// Writes the directory entry (named GroupName) and the menu file that makes the submenu of the
// items of SetupMenuCategory; an existing file is left as it is. False when one cannot be written.
bool CreateMenuFiles(const std::string& GroupName);
// Both files exist.
bool MenuFilesExist();

// The folder of the running setup program, without a trailing "/".
std::string GetExeFolder();

// The version of an installed program of this system. Linux executables carry no version
// resource; the programs of one install are built together, so an existing file has the
// version compiled into the setup program (project version, build number 0).
bool ReadExeFileVersion(const std::string& FileName, unsigned& Major, unsigned& Minor,
                        unsigned& Release, unsigned& Build);
