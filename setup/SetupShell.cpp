/*
 * Maps the setup program's shell needs onto the XDG desktop conventions. Base folders come from
 * environment variables, shortcuts are desktop entry files, and the program group is a merged menu
 * file plus a directory entry. CreateShellLink writes shortcuts, and ReadShellLinkTarget and
 * ReadShellLinkArguments read them back, undoing the two layers of escaping the writer applies:
 * Exec word quoting, then value escaping. New files are opened with O_EXCL and deleted again when
 * writing or closing fails, so an existing file is never replaced and a half-written one does not
 * stay behind.
 */
#include "setup/SetupShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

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
  // A relative value is ignored and the home fallback is used instead.
  if (!Value.empty() && Value.front() == '/') {
    return Value;
  }
  std::string Home = HomeFolder();
  // Without HOME no folder can be built; callers treat the empty result as unavailable.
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
  // Every line is read and the last valid one wins, since Result is overwritten each time.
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
    // Unquoted values are skipped; trailing blanks were cut first, so a quoted value followed by
    // spaces is still accepted.
    if (Value.size() < 2 || Value.front() != '"' || Value.back() != '"') {
      continue;
    }
    Value = Value.substr(1, Value.size() - 2);
    // Example: "$HOME/Desktop" with HOME "/home/u" gives "/home/u/Desktop"; substr(5) removes just
    // "$HOME".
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
    // Tab and line feed count as control characters here, so any multi-line value is rejected.
    if (C < 0x20 || C == 0x7F) {
      return true;
    }
  }
  return false;
}

// A string value of a desktop entry: backslash and line breaks escaped.
std::string EscapeEntryValue(const std::string& Text) {
  std::string Result;
  // Example: a value with a line break between A and B is written as A\nB, so each key keeps to
  // one line of the file.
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
    // Only the first blank is escaped; later ones are kept as they are.
    Result.replace(0, 1, "\\s");
  }
  return Result;
}

// The program as the one word of an Exec value: quoted, the characters that are special inside
// quotes escaped, "%" doubled (field codes). The value escaping is applied afterwards.
std::string QuoteExecWord(const std::string& Program) {
  std::string Result = "\"";
  for (char C : Program) {
    // Example: "50%" becomes "50%%" inside the quotes, and a$b becomes a\$b.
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

// The desktop's document opener (xdg-utils), run by the entries of documents.
constexpr const char* DocumentOpener = "xdg-open";

// The reverse of EscapeEntryValue.
std::string UnescapeEntryValue(const std::string& Text) {
  std::string Result;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // A lone backslash at the end is kept as it is.
    if (Text[I] != '\\' || I + 1 == Text.size()) {
      Result += Text[I];
      continue;
    }
    switch (Text[++I]) {
      case 's':
        Result += ' ';
        break;
      case 'n':
        Result += '\n';
        break;
      case 't':
        Result += '\t';
        break;
      case 'r':
        Result += '\r';
        break;
      default:
        // Any other escaped character is kept without its backslash, so a doubled backslash yields
        // one backslash.
        Result += Text[I];
    }
  }
  return Result;
}

// The words of an Exec value: quoted words lose their quotes and the escapes inside them;
// "%%" is one "%".
std::vector<std::string> SplitExecLine(const std::string& Line) {
  std::vector<std::string> Words;
  std::string Word;
  bool Quoted = false;
  bool InWord = false;
  for (std::size_t I = 0; I < Line.size(); ++I) {
    char C = Line[I];
    // Inside quotes, a backslash takes the next character literally, which undoes QuoteExecWord.
    if (Quoted) {
      if (C == '\\' && I + 1 < Line.size()) {
        Word += Line[++I];
      } else if (C == '"') {
        Quoted = false;
      } else {
        Word += C;
      }
    } else if (C == '"') {
      // An opening quote starts a word even when nothing follows, so a pair of empty quotes yields
      // an empty word.
      Quoted = InWord = true;
    } else if (C == ' ') {
      if (InWord) {
        Words.push_back(Word);
        Word.clear();
        InWord = false;
      }
    } else {
      Word += C;
      InWord = true;
    }
  }
  if (InWord) {
    Words.push_back(Word);
  }
  // This runs after splitting, so a doubled percent sign inside quotes is reduced too: "50%%"
  // gives "50%".
  for (std::string& W : Words) {
    std::string Plain;
    for (std::size_t I = 0; I < W.size(); ++I) {
      Plain += W[I];
      if (W[I] == '%' && I + 1 < W.size() && W[I + 1] == '%') {
        ++I;
      }
    }
    W = Plain;
  }
  return Words;
}

// A file URI's path with its %XX escapes decoded.
std::string DecodeFileUri(const std::string& Path) {
  std::string Result;
  for (std::size_t I = 0; I < Path.size(); ++I) {
    // Example: "/opt/my%20app" decodes to "/opt/my app"; a % not followed by two hex digits is
    // kept.
    if (Path[I] == '%' && I + 2 < Path.size() &&
        std::isxdigit(static_cast<unsigned char>(Path[I + 1])) &&
        std::isxdigit(static_cast<unsigned char>(Path[I + 2]))) {
      Result += static_cast<char>(std::stoi(Path.substr(I + 1, 2), nullptr, 16));
      I += 2;
    } else {
      Result += Path[I];
    }
  }
  return Result;
}

bool IsDocumentTarget(const std::string& Target) {
  // A name with a dot after its first character, such as "manual.pdf", is opened through the
  // document opener; a name without a dot, or whose only dot is the first character, is run
  // directly.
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
  // Recurses up to the first existing ancestor, then makes the folders downward on the way back.
  if (!MakeParentFolders(Parent.string())) {
    return false;
  }
  // EEXIST is accepted, so a folder made meanwhile by another process is not an error.
  return ::mkdir(Parent.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string SetupJoinPath(const std::string& Folder, const std::string& Name) {
  // Example: ("/opt/", "x") and ("/opt", "x") both give "/opt/x"; an empty folder gives "/x".
  if (!Folder.empty() && Folder.back() == '/') {
    return Folder + Name;
  }
  return Folder + "/" + Name;
}

// Only "Programs", "Startup" and "Desktop" are known; any other name gives an empty path.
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

std::string GetConfigFolder() {
  return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

int CreateShellLink(const std::string& Target, const std::string& LinkPath,
                    const std::string& Description, const std::string& WorkingFolder,
                    bool /*Minimized*/, const std::string& Categories,
                    const std::vector<std::string>& Arguments) {
  // The entry's visible name is the link file name without its extension: "/d/App.desktop" gives
  // "App".
  std::string Name = fs::path(LinkPath).stem().string();
  if (Target.empty() || LinkPath.empty() || Name.empty() || HasControlCharacter(Target) ||
      HasControlCharacter(LinkPath) || HasControlCharacter(WorkingFolder)) {
    return -1;
  }
  std::string ArgumentWords;
  for (const std::string& Argument : Arguments) {
    if (HasControlCharacter(Argument)) {
      return -1;
    }
    ArgumentWords += " " + QuoteExecWord(Argument);
  }
  // CR is dropped from the description and LF is kept for escaping; any other control character
  // fails the shortcut.
  std::string Description1 = Description;
  std::erase(Description1, '\r');
  for (char C : Description1) {
    if (C != '\n' && (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)) {
      return -1;
    }
  }
  // Categories is written unescaped, so characters that would break the key or look like a group
  // header are refused.
  if (HasControlCharacter(Categories) || Categories.find_first_of("=[]") != std::string::npos) {
    return -1;
  }
  std::string Text = "[Desktop Entry]\n";
  Text += "Type=Application\n";
  Text += "Version=1.0\n";
  Text += "Name=" + EscapeEntryValue(Name) + "\n";
  // No Comment key is written when it would only repeat the name.
  if (!Description1.empty() && Description1 != Name) {
    Text += "Comment=" + EscapeEntryValue(Description1) + "\n";
  }
  if (IsDocumentTarget(Target)) {
    Text += "Exec=" +
            EscapeEntryValue(std::string(DocumentOpener) + " " + QuoteExecWord(Target) +
                             ArgumentWords) +
            "\n";
  } else {
    // Two layers apply: the program is quoted as an Exec word, then the whole value is escaped, so
    // one backslash in a path is written as four.
    Text += "Exec=" + EscapeEntryValue(QuoteExecWord(Target) + ArgumentWords) + "\n";
  }
  if (!WorkingFolder.empty()) {
    Text += "Path=" + EscapeEntryValue(WorkingFolder) + "\n";
  }
  Text += "Terminal=false\n";
  if (!Categories.empty()) {
    Text += "Categories=" + Categories + "\n";
  }
  // Missing folders above the link are made with mode 0700.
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
  // A partly written or unclosed file is deleted, so a later Create does not take it for an
  // existing shortcut.
  if (!Written || !Closed) {
    ::unlink(LinkPath.c_str());
    return -1;
  }
  return 0;
}

bool ShellLinkCreated(const std::string& Target, const std::string& LinkPath,
                      const std::string& Description, const std::string& WorkingFolder,
                      bool Minimized, const std::string& Categories,
                      const std::vector<std::string>& Arguments) {
  // Only the sign matters; CreateShellLink returns 0 or -1.
  return CreateShellLink(Target, LinkPath, Description, WorkingFolder, Minimized, Categories,
                         Arguments) >= 0;
}

namespace {

// The words of the Exec line of an entry's "[Desktop Entry]" group; empty when there is none.
std::vector<std::string> ReadExecWords(const std::string& LinkPath) {
  std::ifstream File(LinkPath);
  std::string Line;
  bool InEntry = false;
  std::string Exec;
  // Group headers switch InEntry, so an Exec key in any other group is ignored; the last Exec in
  // the entry group wins.
  while (std::getline(File, Line)) {
    if (!Line.empty() && Line.front() == '[') {
      InEntry = Line == "[Desktop Entry]";
    } else if (InEntry && Line.rfind("Exec=", 0) == 0) {
      Exec = Line.substr(5);
    }
  }
  // An entry without Exec gives no words rather than one empty word.
  return Exec.empty() ? std::vector<std::string>() : SplitExecLine(UnescapeEntryValue(Exec));
}

}  // namespace

std::vector<std::string> ReadShellLinkArguments(const std::string& LinkPath) {
  std::vector<std::string> Words = ReadExecWords(LinkPath);
  std::size_t First = 1;
  // A document entry starts with the opener and the document, so its arguments begin at the third
  // word.
  if (Words.size() >= 2 && fs::path(Words[0]).filename() == DocumentOpener) {
    First = 2;
  }
  return Words.size() > First ? std::vector<std::string>(Words.begin() + First, Words.end())
                              : std::vector<std::string>();
}

std::string ReadShellLinkTarget(const std::string& LinkPath) {
  std::ifstream File(LinkPath);
  std::string Line;
  bool InEntry = false;
  std::string Exec;
  std::string Url;
  while (std::getline(File, Line)) {
    if (!Line.empty() && Line.front() == '[') {
      InEntry = Line == "[Desktop Entry]";
    } else if (InEntry && Line.rfind("Exec=", 0) == 0) {
      Exec = Line.substr(5);
    } else if (InEntry && Line.rfind("URL=", 0) == 0) {
      Url = Line.substr(4);
    }
  }
  if (!Exec.empty()) {
    std::vector<std::string> Words = SplitExecLine(UnescapeEntryValue(Exec));
    // For a document entry, the target is the word after the opener, which matches how
    // CreateShellLink writes it.
    if (Words.size() >= 2 && fs::path(Words[0]).filename() == DocumentOpener) {
      return Words[1];
    }
    return Words.empty() ? std::string() : Words[0];
  }
  if (Url.rfind("file://", 0) == 0) {
    return DecodeFileUri(Url.substr(7));
  }
  return {};
}

std::string GetMenuDirectoryFilePath() {
  // The directory entry goes under the data home and the merged menu under the config home, the
  // places menu readers search.
  std::string DataHome = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
  return DataHome.empty() ? std::string()
                          : SetupJoinPath(DataHome, "desktop-directories/zolvtest.directory");
}

std::string GetMenuMergeFilePath() {
  std::string ConfigHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return ConfigHome.empty() ? std::string()
                            : SetupJoinPath(ConfigHome, "menus/applications-merged/zolvtest.menu");
}

bool MenuFilesExist() {
  std::error_code Error;
  const std::string Directory = GetMenuDirectoryFilePath();
  const std::string Menu = GetMenuMergeFilePath();
  // Both must be regular files; a path that cannot be built fails the check.
  return !Directory.empty() && !Menu.empty() && fs::is_regular_file(Directory, Error) &&
         fs::is_regular_file(Menu, Error);
}

bool CreateMenuFiles(const std::string& GroupName) {
  const std::string Directory = GetMenuDirectoryFilePath();
  const std::string Menu = GetMenuMergeFilePath();
  if (Directory.empty() || Menu.empty() || HasControlCharacter(GroupName)) {
    return false;
  }
  const std::string DirectoryText =
      "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=" + EscapeEntryValue(GroupName) +
      "\nIcon=applications-office\n";
  // The submenu takes every entry of the system's category; the directory entry names it.
  const std::string MenuText =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      "    \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
      "<Menu>\n"
      "  <Name>Applications</Name>\n"
      "  <Menu>\n"
      "    <Name>zolvtest</Name>\n"
      "    <Directory>zolvtest.directory</Directory>\n"
      "    <Include>\n"
      "      <Category>" +
      std::string(SetupMenuCategory) +
      "</Category>\n"
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  // Each file is written only when nothing is at its path, so an existing directory entry or menu
  // file is left as it is, whatever it holds.
  for (const auto& [Path, Text] :
       {std::pair{Directory, DirectoryText}, std::pair{Menu, MenuText}}) {
    std::error_code Error;
    if (fs::exists(Path, Error)) {
      continue;
    }
    if (!MakeParentFolders(Path)) {
      return false;
    }
    // Mode 0644, not the 0755 of shortcuts.
    int Handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (Handle < 0) {
      return false;
    }
    bool Written =
        FileHandleWriteChunked(Handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
    if (!FileHandleClose(Handle) || !Written) {
      ::unlink(Path.c_str());
      return false;
    }
  }
  return true;
}

std::string GetExeFolder() {
  std::string Folder = ProgramFolderPath();
  // Trailing slashes are dropped, but a lone "/" is kept.
  while (Folder.size() > 1 && Folder.back() == '/') {
    Folder.pop_back();
  }
  return Folder;
}

bool ReadExeFileVersion(const std::string& FileName, unsigned& Major, unsigned& Minor,
                        unsigned& Release, unsigned& Build) {
  std::error_code Error;
  // FileName must name a regular file; the numbers themselves come from the version string built
  // into this program.
  if (FileName.empty() || !fs::is_regular_file(FileName, Error)) {
    return false;
  }
  unsigned Parts[3] = {0, 0, 0};
  int Index = 0;
  bool HasDigit = false;
  // Reads up to three dot-separated numbers, and the first other character ends the scan:
  // "2.5.13-beta" gives 2, 5 and 13, while "2.5" gives 2, 5 and 0.
  for (const char* P = QUIZA_VERSION; *P != '\0'; ++P) {
    if (*P >= '0' && *P <= '9') {
      if (Index < 3) {
        Parts[Index] = Parts[Index] * 10 + static_cast<unsigned>(*P - '0');
      }
      HasDigit = true;
    } else if (*P == '.') {
      // Digits of a fourth or later part are skipped, since Index then passes 2.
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
  // Build is always 0.
  Build = 0;
  return true;
}
