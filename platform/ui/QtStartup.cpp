#include "platform/ui/QtStartup.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QPluginLoader>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace platform {

namespace {

bool IsHeadlessPlatform(const std::string& Name) {
  return Name.rfind("offscreen", 0) == 0 || Name.rfind("minimal", 0) == 0;
}

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

// The X display that DISPLAY names, opened as Qt's own plugin opens it: a display that is named
// but gone (the stale DISPLAY of a closed session, sudo or ssh) would make Qt abort the program.
bool XDisplayOpens() {
  if (Variable("DISPLAY").empty()) {
    return false;
  }
  xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
  const bool Opened = xcb_connection_has_error(Connection) == 0;
  xcb_disconnect(Connection);
  return Opened;
}

// The Wayland compositor's socket: WAYLAND_DISPLAY (default "wayland-0") in XDG_RUNTIME_DIR, or
// an absolute path.
bool WaylandDisplayOpens() {
  std::string Name = Variable("WAYLAND_DISPLAY");
  if (Name.empty()) {
    Name = "wayland-0";
  }
  std::string Path = Name;
  if (Name.front() != '/') {
    const std::string Folder = Variable("XDG_RUNTIME_DIR");
    if (Folder.empty()) {
      return false;
    }
    Path = Folder + "/" + Name;
  }
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.size() >= sizeof(Address.sun_path)) {
    return false;
  }
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) {
    return false;
  }
  const bool Opened =
      ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
  ::close(Socket);
  return Opened;
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

// The platforms Qt tries, in its order: those QT_QPA_PLATFORM lists (each name without its
// ":options"), or else Wayland first when the session names it, then X.
std::vector<std::string> PlatformCandidates() {
  std::vector<std::string> Names;
  const std::string Listed = Variable("QT_QPA_PLATFORM");
  if (Listed.empty()) {
    if (std::getenv("WAYLAND_DISPLAY") != nullptr || Variable("XDG_SESSION_TYPE") == "wayland") {
      Names.push_back("wayland");
    }
    Names.push_back("xcb");
    return Names;
  }
  std::size_t Start = 0;
  while (Start <= Listed.size()) {
    std::size_t End = Listed.find(';', Start);
    if (End == std::string::npos) {
      End = Listed.size();
    }
    const std::string Entry = Listed.substr(Start, End - Start);
    Names.push_back(Lower(Entry.substr(0, Entry.find(':'))));
    Start = End + 1;
  }
  return Names;
}

// The platform names this Qt's plugins offer, read from the plugins' metadata without loading
// them, in the folders where Qt looks: QT_QPA_PLATFORM_PLUGIN_PATH, QT_PLUGIN_PATH and its own.
std::set<std::string> PlatformPluginKeys() {
  QStringList Folders;
  const QString Own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!Own.isEmpty()) {
    Folders << Own;
  }
  for (const QString& Path :
       qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    Folders << Path + "/platforms";
  }
  Folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
  std::set<std::string> Keys;
  for (const QString& Folder : Folders) {
    const QDir Directory(Folder);
    for (const QString& File : Directory.entryList(QDir::Files)) {
      QPluginLoader Loader(Directory.filePath(File));
      const QJsonArray Names =
          Loader.metaData().value("MetaData").toObject().value("Keys").toArray();
      for (const auto& Name : Names) {
        Keys.insert(Lower(Name.toString().toStdString()));
      }
    }
  }
  return Keys;
}

}  // namespace

DisplayKind DetectDisplay(int argc, const char* const* argv) {
  // A "-platform" among the arguments never reaches Qt (the programs refuse it as an option of
  // theirs), but one that names a platform without a display says the user has none: what the
  // program reports then goes to standard error instead of a box nobody can answer.
  for (int I = 1; I + 1 < argc; ++I) {
    if (argv[I] != nullptr && argv[I + 1] != nullptr &&
        (std::strcmp(argv[I], "-platform") == 0 || std::strcmp(argv[I], "--platform") == 0) &&
        IsHeadlessPlatform(argv[I + 1])) {
      return DisplayKind::Headless;
    }
  }
  // Qt tries the platforms in turn and takes the first whose plugin is there and starts; when
  // none does, it aborts the program. The same turn is taken here, with the plugins this Qt has
  // and the displays that open.
  const std::set<std::string> Plugins = PlatformPluginKeys();
  for (const std::string& Platform : PlatformCandidates()) {
    if (Plugins.count(Platform) == 0) {
      continue;
    }
    if (IsHeadlessPlatform(Platform)) {
      return DisplayKind::Headless;
    }
    if (Platform.rfind("wayland", 0) == 0) {
      if (WaylandDisplayOpens()) {
        return DisplayKind::Desktop;
      }
    } else if (Platform == "xcb") {
      if (XDisplayOpens()) {
        return DisplayKind::Desktop;
      }
    } else {
      // Another plugin the user chose for the session (eglfs, vnc, ...): Qt judges it.
      return DisplayKind::Desktop;
    }
  }
  return DisplayKind::None;
}

QtProgramArguments::QtProgramArguments(const char* ProgramPath)
    : Program(ProgramPath != nullptr ? ProgramPath : "") {
  Pointers = {Program.data(), nullptr};
}

bool InstallQtTranslations() {
  QCoreApplication* Application = QCoreApplication::instance();
  if (Application == nullptr) {
    return false;
  }
  const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale Russian(QLocale::Russian, QLocale::Russia);
  bool Loaded = false;
  // qtbase holds the standard dialogs and buttons; qtwebengine the browser's context menus.
  for (const char* Catalogue : {"qtbase", "qtwebengine"}) {
    auto* Translator = new QTranslator(Application);
    if (Translator->load(Russian, Catalogue, "_", Folder) &&
        QCoreApplication::installTranslator(Translator)) {
      Loaded = true;
    } else {
      delete Translator;
    }
  }
  return Loaded;
}

}  // namespace platform
