#include "platform/ui/QtStartup.h"

#include <poll.h>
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
#include <cerrno>
#include <chrono>
#include <cstdint>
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

// How long a compositor may take to answer the first request before it counts as gone.
constexpr int CompositorAnswerMs = 3000;

// Whether the peer speaks Wayland: it answers wl_display.sync (object 1, request 0, new callback
// object 2) with that callback's done event (object 2, event 0). A socket that takes connections
// but never answers (a frozen compositor, or something else listening) would hold Qt for ever.
// Messages are 32-bit words in the host's order: object id, then size << 16 | opcode.
bool CompositorAnswers(int Socket) {
  const std::uint32_t Sync[3] = {1, (12u << 16) | 0u, 2};
  if (::send(Socket, Sync, sizeof Sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof Sync)) {
    return false;
  }
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(CompositorAnswerMs);
  std::vector<unsigned char> Received;
  for (;;) {
    // Whole messages first: the callback's done event ends the wait.
    while (Received.size() >= 8) {
      std::uint32_t Header[2];
      std::memcpy(Header, Received.data(), sizeof Header);
      if (Header[0] == 2 && (Header[1] & 0xFFFF) == 0) {
        return true;
      }
      const std::size_t Size = Header[1] >> 16;
      if (Size < 8 || Received.size() < Size) {
        break;
      }
      Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(Size));
    }
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd Poll{Socket, POLLIN, 0};
    const int Ready = Left.count() > 0 ? ::poll(&Poll, 1, static_cast<int>(Left.count())) : 0;
    if (Ready < 0 && errno == EINTR) {
      continue;
    }
    if (Ready <= 0) {
      return false;
    }
    unsigned char Buffer[256];
    const ssize_t Count = ::recv(Socket, Buffer, sizeof Buffer, 0);
    if (Count <= 0 || Received.size() > 4096) {
      return false;
    }
    Received.insert(Received.end(), Buffer, Buffer + Count);
  }
}

// The Wayland compositor's socket: WAYLAND_DISPLAY (default "wayland-0") in XDG_RUNTIME_DIR, or
// an absolute path; the compositor must answer on it.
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
      ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0 &&
      CompositorAnswers(Socket);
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
