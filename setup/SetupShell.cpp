#include "setup/SetupShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "QuizaVersion.h"
#include "lib/NovixFileUtils.h"

namespace fs = std::filesystem;

namespace {

std::string EnvText(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

std::string HomeFolder() {
  return EnvText("HOME");
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgBaseFolder(const char* Variable, const char* HomeRelative) {
  std::string Value = EnvText(Variable);
  if (!Value.empty() && Value.front() == '/') {
    return Value;
  }
  std::string Home = HomeFolder();
  if (Home.empty()) {
    return {};
  }
  return SetupJoinPath(Home, HomeRelative);
}

// XDG_DESKTOP_DIR from user-dirs.dirs: a quoted value that is "$HOME/..." or absolute.
std::string UserDirsDesktop() {
  std::string ConfigHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (ConfigHome.empty()) {
    return {};
  }
  std::ifstream File(SetupJoinPath(ConfigHome, "user-dirs.dirs"));
  std::string Line;
  std::string Result;
  const std::string Key = "XDG_DESKTOP_DIR=";
  while (std::getline(File, Line)) {
    std::size_t Start = Line.find_first_not_of(" \t");
    if (Start == std::string::npos || Line.compare(Start, Key.size(), Key) != 0) {
      continue;
    }
    std::string Value = Line.substr(Start + Key.size());
    while (!Value.empty() &&
           (Value.back() == ' ' || Value.back() == '\t' || Value.back() == '\r')) {
      Value.pop_back();
    }
    if (Value.size() < 2 || Value.front() != '"' || Value.back() != '"') {
      continue;
    }
    Value = Value.substr(1, Value.size() - 2);
    if (Value.rfind("$HOME", 0) == 0) {
      std::string Home = HomeFolder();
      if (Home.empty()) {
        continue;
      }
      Value = Home + Value.substr(5);
    } else if (Value.empty() || Value.front() != '/') {
      continue;
    }
    Result = Value;
  }
  return Result;
}

bool HasControlCharacter(const std::string& Text) {
  for (unsigned char C : Text) {
    if (C < 0x20 || C == 0x7F) {
      return true;
    }
  }
  return false;
}

// A string value of a desktop entry: backslash and line breaks escaped.
std::string EscapeEntryValue(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    switch (C) {
      case '\\':
        Result += "\\\\";
        break;
      case '\n':
        Result += "\\n";
        break;
      case '\t':
        Result += "\\t";
        break;
      case '\r':
        Result += "\\r";
        break;
      default:
        Result += C;
    }
  }
  // A leading blank would be dropped by readers.
  if (!Result.empty() && Result.front() == ' ') {
    Result.replace(0, 1, "\\s");
  }
  return Result;
}

// The program as the one word of an Exec value: quoted, the characters that are special inside
// quotes escaped, "%" doubled (field codes). The value escaping is applied afterwards.
std::string QuoteExecWord(const std::string& Program) {
  std::string Result = "\"";
  for (char C : Program) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') {
      Result += '\\';
    }
    if (C == '%') {
      Result += '%';
    }
    Result += C;
  }
  Result += '"';
  return Result;
}

std::string FileUri(const std::string& Path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Result = "file://";
  for (unsigned char C : Path) {
    bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                 C == '/' || C == '-' || C == '_' || C == '.' || C == '~';
    if (Plain) {
      Result += static_cast<char>(C);
    } else {
      Result += '%';
      Result += Hex[C >> 4];
      Result += Hex[C & 15];
    }
  }
  return Result;
}

bool IsDocumentTarget(const std::string& Target) {
  std::string Name = fs::path(Target).filename().string();
  std::size_t Dot = Name.rfind('.');
  return Dot != std::string::npos && Dot > 0;
}

// Creates the missing folders above Path with mode 0700.
bool MakeParentFolders(const std::string& Path) {
  fs::path Parent = fs::path(Path).parent_path();
  if (Parent.empty()) {
    return true;
  }
  std::error_code Error;
  if (fs::is_directory(Parent, Error)) {
    return true;
  }
  if (!MakeParentFolders(Parent.string())) {
    return false;
  }
  return ::mkdir(Parent.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SetupJoinPath(const std::string& Folder, const std::string& Name) {
  if (!Folder.empty() && Folder.back() == '/') {
    return Folder + Name;
  }
  return Folder + "/" + Name;
}

std::string GetShellFolder(const std::string& ValueName) {
  if (ValueName == "Programs") {
    std::string DataHome = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    return DataHome.empty() ? std::string() : SetupJoinPath(DataHome, "applications");
  }
  if (ValueName == "Startup") {
    std::string ConfigHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    return ConfigHome.empty() ? std::string() : SetupJoinPath(ConfigHome, "autostart");
  }
  if (ValueName == "Desktop") {
    std::string Desktop = UserDirsDesktop();
    if (!Desktop.empty()) {
      return Desktop;
    }
    std::string Home = HomeFolder();
    return Home.empty() ? std::string() : SetupJoinPath(Home, "Desktop");
  }
  return {};
}

std::string GetProgramsFolder() {
  return GetShellFolder("Programs");
}

std::string GetDesktopFolder() {
  return GetShellFolder("Desktop");
}

int CreateShellLink(const std::string& Target, const std::string& LinkPath,
                    const std::string& Description, const std::string& WorkingFolder,
                    bool /*Minimized*/) {
  std::string Name = fs::path(LinkPath).stem().string();
  if (Target.empty() || LinkPath.empty() || Name.empty() || HasControlCharacter(Target) ||
      HasControlCharacter(LinkPath) || HasControlCharacter(WorkingFolder)) {
    return -1;
  }
  std::string Description1 = Description;
  std::erase(Description1, '\r');
  for (char C : Description1) {
    if (C != '\n' && (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)) {
      return -1;
    }
  }
  std::string Text = "[Desktop Entry]\n";
  if (IsDocumentTarget(Target)) {
    Text += "Type=Link\n";
  } else {
    Text += "Type=Application\n";
  }
  Text += "Version=1.0\n";
  Text += "Name=" + EscapeEntryValue(Name) + "\n";
  if (!Description1.empty() && Description1 != Name) {
    Text += "Comment=" + EscapeEntryValue(Description1) + "\n";
  }
  if (IsDocumentTarget(Target)) {
    Text += "URL=" + FileUri(Target) + "\n";
  } else {
    Text += "Exec=" + EscapeEntryValue(QuoteExecWord(Target)) + "\n";
    if (!WorkingFolder.empty()) {
      Text += "Path=" + EscapeEntryValue(WorkingFolder) + "\n";
    }
    Text += "Terminal=false\n";
  }
  if (!MakeParentFolders(LinkPath)) {
    return -1;
  }
  // Launchers on a desktop must be executable to be trusted; O_EXCL keeps an existing file.
  int Handle = ::open(LinkPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (Handle < 0) {
    return -1;
  }
  bool Written =
      FileHandleWriteChunked(Handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  bool Closed = FileHandleClose(Handle);
  if (!Written || !Closed) {
    ::unlink(LinkPath.c_str());
    return -1;
  }
  return 0;
}

bool ShellLinkCreated(const std::string& Target, const std::string& LinkPath,
                      const std::string& Description, const std::string& WorkingFolder,
                      bool Minimized) {
  return CreateShellLink(Target, LinkPath, Description, WorkingFolder, Minimized) >= 0;
}

std::string GetExeFolder() {
  std::string Folder = ProgramFolderPath();
  while (Folder.size() > 1 && Folder.back() == '/') {
    Folder.pop_back();
  }
  return Folder;
}

bool ReadExeFileVersion(const std::string& FileName, unsigned& Major, unsigned& Minor,
                        unsigned& Release, unsigned& Build) {
  std::error_code Error;
  if (FileName.empty() || !fs::is_regular_file(FileName, Error)) {
    return false;
  }
  unsigned Parts[3] = {0, 0, 0};
  int Index = 0;
  bool HasDigit = false;
  for (const char* P = QUIZA_VERSION; *P != '\0'; ++P) {
    if (*P >= '0' && *P <= '9') {
      if (Index < 3) {
        Parts[Index] = Parts[Index] * 10 + static_cast<unsigned>(*P - '0');
      }
      HasDigit = true;
    } else if (*P == '.') {
      ++Index;
    } else {
      break;
    }
  }
  if (!HasDigit) {
    return false;
  }
  Major = Parts[0];
  Minor = Parts[1];
  Release = Parts[2];
  Build = 0;
  return true;
}
