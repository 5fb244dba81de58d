#include "platform/ui/QtStartup.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <cstring>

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
  const char* Value = std::getenv("QT_QPA_PLATFORM");
  const std::string Platform = Value == nullptr ? "" : Value;
  if (IsHeadlessPlatform(Platform)) {
    return DisplayKind::Headless;
  }
  // A display counts only when it opens. Without a platform named, Qt takes X (this Qt has no
  // Wayland plugin of its own choosing), so WAYLAND_DISPLAY alone is no display.
  if (Platform.rfind("wayland", 0) == 0) {
    return WaylandDisplayOpens() ? DisplayKind::Desktop : DisplayKind::None;
  }
  if (Platform.empty() || Platform.rfind("xcb", 0) == 0) {
    return XDisplayOpens() ? DisplayKind::Desktop : DisplayKind::None;
  }
  // Another plugin the user chose for the session (eglfs, vnc, ...): Qt judges it.
  return DisplayKind::Desktop;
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
