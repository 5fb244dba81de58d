/*
 * Implements the shortcut and program-group objects on top of desktop entry files. Each Set only
 * works out the file path from a shell folder and stores the values. Create and Remove act on the
 * file system later: they hand the entry writing to ShellLinkCreated and the group's submenu files
 * to CreateMenuFiles. Shortcuts are never overwritten; an existing file at the path counts as
 * success, whatever it holds.
 */
#include "setup/SetupLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "setup/SetupShell.h"

namespace fs = std::filesystem;

namespace {

std::string LinkFilePath(const std::string& Folder, const std::string& Name) {
  return SetupJoinPath(Folder, Name + SetupLinkExtension);
}

// lstat does not follow symbolic links, so a dangling link at the path still counts as existing; a
// directory does not.
bool FileExists(const std::string& Path) {
  struct stat Status {};
  return !Path.empty() && ::lstat(Path.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode);
}

}  // namespace

void SetupLinkClass::Clear() {
  Target.clear();
  LinkPath.clear();
  Description.clear();
  WorkingFolder.clear();
  Minimized = false;
  Categories.clear();
  Arguments.clear();
}

void SetupLinkClass::Set(const std::string& Target_, const std::string& LinkPath_,
                         const std::string& Description_, const std::string& WorkingFolder_,
                         bool Minimized_) {
  Target = Target_;
  LinkPath = LinkPath_;
  Description = Description_;
  WorkingFolder = WorkingFolder_;
  Minimized = Minimized_;
}

bool SetupLinkClass::Exists() const {
  return FileExists(LinkPath);
}

bool SetupLinkClass::Create() const {
  // A shortcut that was never Set (empty path or target) fails at once.
  if (LinkPath.empty() || Target.empty()) {
    return false;
  }
  if (Exists()) {
    return true;
  }
  return ShellLinkCreated(Target, LinkPath, Description, WorkingFolder, Minimized, Categories,
                          Arguments);
}

bool SetupLinkClass::Remove() const {
  if (!Exists()) {
    return true;
  }
  // unlink removes the link file itself, never the file it points to; a failure such as missing
  // permission returns false.
  return ::unlink(LinkPath.c_str()) == 0;
}

void SetupLinkDesktopClass::Set(const std::string& Target_, const std::string& Name,
                                const std::string& Description_, const std::string& WorkingFolder_,
                                bool Minimized_) {
  SetupLinkClass::Set(Target_, LinkFilePath(GetDesktopFolder(), Name), Description_, WorkingFolder_,
                      Minimized_);
}

void SetupLinkAutoRunClass::Set(const std::string& Target_, const std::string& Name,
                                const std::string& Description_, const std::string& WorkingFolder_,
                                bool Minimized_) {
  SetupLinkClass::Set(Target_, LinkFilePath(GetShellFolder("Startup"), Name), Description_,
                      WorkingFolder_, Minimized_);
}

void SetupMenuGroupClass::SetName(const std::string& Name_) {
  Name = Name_;
}

bool SetupMenuGroupClass::IsEmpty() const {
  return Name.empty();
}

std::string SetupMenuGroupClass::GetPath() const {
  if (Name.empty()) {
    return GetProgramsFolder();
  }
  return SetupJoinPath(GetProgramsFolder(), Name);
}

bool SetupMenuGroupClass::Exists() const {
  std::error_code Error;
  // Both parts are needed: a folder whose menu files were deleted counts as missing, so Create
  // writes those files again.
  return Name.empty() || (fs::is_directory(GetPath(), Error) && MenuFilesExist());
}

bool SetupMenuGroupClass::Create() const {
  if (Exists()) {
    return true;
  }
  std::string Programs = GetProgramsFolder();
  if (Programs.empty()) {
    return false;
  }
  std::error_code Error;
  // The folder exists but the submenu files do not, so only the files are written.
  if (fs::is_directory(GetPath(), Error)) {
    return CreateMenuFiles(Name);
  }
  if (!fs::is_directory(Programs, Error)) {
    // The XDG base folders are made with mode 0700 when missing.
    fs::path Path(Programs);
    fs::path Built;
    // Walks from the root down and makes each missing component with mode 0700; EEXIST from
    // another process making the same folder meanwhile is accepted.
    for (const auto& Part : Path) {
      Built /= Part;
      if (!fs::is_directory(Built, Error) && ::mkdir(Built.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  // The group folder itself is made with mode 0755; unlike the loop above, an EEXIST here fails
  // the call.
  return ::mkdir(GetPath().c_str(), 0755) == 0 && CreateMenuFiles(Name);
}

void SetupMenuItemClass::Set(const std::string& Target_, const std::string& GroupName,
                             const std::string& Name, const std::string& Description_,
                             const std::string& WorkingFolder_, bool Minimized_) {
  Group.SetName(GroupName);
  SetupLinkClass::Set(Target_, LinkFilePath(Group.GetPath(), Name), Description_, WorkingFolder_,
                      Minimized_);
  // The category is stored with its ending semicolon, the form a desktop entry's Categories key
  // takes; the merged menu file pulls the entries of this category into the submenu.
  Categories = std::string(SetupMenuCategory) + ";";
}
