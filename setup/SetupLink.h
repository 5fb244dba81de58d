#pragma once

#include <string>
#include <vector>

// One shortcut (a desktop entry file) of the setup program. A plain value: the three kinds
// below differ only in the folder that holds the file.
class SetupLinkClass {
 public:
  std::string Target;         // the file the shortcut opens
  std::string LinkPath;       // the shortcut file
  std::string Description;    // may hold line feeds
  std::string WorkingFolder;  // the folder the program starts in
  bool Minimized = false;
  std::string Categories;  // the menu categories of the entry (";"-ended); empty outside menus
  std::vector<std::string> Arguments;  // the program's command line; empty for every shortcut but
                                       // the server's start-up one of the network mode

  void Clear();
  void Set(const std::string& Target, const std::string& LinkPath,
           const std::string& Description = {}, const std::string& WorkingFolder = {},
           bool Minimized = false);
  // The link path is set and a file exists there.
  bool Exists() const;
  // False without a link path or a target; true when the shortcut exists already (it is left
  // as it is, whatever it points to); otherwise whether the file was written.
  bool Create() const;
  // Deletes the file; true when there was nothing to delete.
  bool Remove() const;
};

// A shortcut on the user's desktop.
class SetupLinkDesktopClass : public SetupLinkClass {
 public:
  void Set(const std::string& Target, const std::string& Name, const std::string& Description,
           const std::string& WorkingFolder, bool Minimized);
};

// A shortcut started when the user logs in (the autostart folder).
class SetupLinkAutoRunClass : public SetupLinkClass {
 public:
  void Set(const std::string& Target, const std::string& Name, const std::string& Description,
           const std::string& WorkingFolder, bool Minimized);
};

// A program group: a folder directly under the applications folder, shown as a submenu of the
// applications menu through its directory entry and merged menu file; an empty name stands for
// the applications folder itself.
class SetupMenuGroupClass {
 public:
  std::string Name;

  void SetName(const std::string& Name);
  bool IsEmpty() const;
  std::string GetPath() const;
  // True for an empty name, or when the folder and the submenu's files exist (whatever the
  // folder holds).
  bool Exists() const;
  // True for an empty name or an existing group; otherwise creates what is missing: the group's
  // folder (the applications folder above it too, as the XDG rules ask) and the submenu's files.
  bool Create() const;
};

// A shortcut inside a program group: its entry carries the group's menu category.
class SetupMenuItemClass : public SetupLinkClass {
 public:
  SetupMenuGroupClass Group;

  void Set(const std::string& Target, const std::string& GroupName, const std::string& Name,
           const std::string& Description, const std::string& WorkingFolder, bool Minimized);
};
