#include "platform/ui/QtStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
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
#include <optional>
#include <set>
#include <utility>

#include "platform/ui/DisplayProbes.h"

namespace platform {

namespace {

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

// A platform's name without its ":options", as Qt compares it.
std::string PlatformName(const std::string& Entry) {
  return Lower(Entry.substr(0, Entry.find(':')));
}

// Only these two draw nowhere; "minimalegl" and the like need a device of their own.
bool IsHeadlessPlatform(const std::string& Name) {
  return Name == "offscreen" || Name == "minimal";
}

std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

// The platforms Qt tries, in its order, as QT_QPA_PLATFORM entries (a name and its ":options"):
// those it lists, or else Wayland first when the session names it, then X.
std::vector<std::string> PlatformCandidates() {
  std::vector<std::string> Entries;
  const std::string Listed = Variable("QT_QPA_PLATFORM");
  if (Listed.empty()) {
    if (std::getenv("WAYLAND_DISPLAY") != nullptr || Variable("XDG_SESSION_TYPE") == "wayland") {
      Entries.push_back("wayland");
    }
    Entries.push_back("xcb");
    return Entries;
  }
  std::size_t Start = 0;
  while (Start <= Listed.size()) {
    std::size_t End = Listed.find(';', Start);
    if (End == std::string::npos) {
      End = Listed.size();
    }
    Entries.push_back(Listed.substr(Start, End - Start));
    Start = End + 1;
  }
  return Entries;
}

// The platforms that show widgets: a window of raster pixels on a screen. Others draw only
// their own kind of surface ("vkkhrdisplay" Vulkan alone): a program started there would wait
// behind windows nobody sees.
bool PlatformShowsWidgets(const std::string& Name) {
  static const std::set<std::string> Showing = {"xcb",
                                                "wayland",
                                                "wayland-egl",
                                                "wayland-brcm",
                                                "wayland-xcomposite-egl",
                                                "wayland-xcomposite-glx",
                                                "eglfs",
                                                "linuxfb",
                                                "minimalegl",
                                                "vnc",
                                                "directfb",
                                                "bsdfb",
                                                "offscreen",
                                                "minimal"};
  return Showing.count(Name) != 0;
}

// Why the platform's display cannot be used, or nothing when its display answers and Qt starts
// on it here.
std::optional<DisplayRefusal> PlatformRefusal(const std::string& Entry, const std::string& Name,
                                              const char* ProgramPath) {
  using Kind = DisplayRefusal::Kind;
  if (Name.rfind("wayland", 0) == 0 && !WaylandCompositorAnswers()) {
    return DisplayRefusal{Entry, Kind::CompositorSilent, {}};
  }
  if (Name == "xcb" && !XServerAnswers()) {
    const std::string Display = Variable("DISPLAY");
    return Display.empty() ? DisplayRefusal{Entry, Kind::DisplayNotSet, {}}
                           : DisplayRefusal{Entry, Kind::XServerSilent, Display};
  }
  if (!PlatformStarts(Entry, ProgramPath)) {
    return DisplayRefusal{Entry, Kind::QtDoesNotStart, {}};
  }
  return std::nullopt;
}

// The entry Qt was held to by the last judgement that found a display; empty when none did.
std::string& JudgedEntry() {
  static std::string Entry;
  return Entry;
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

std::string DisplayRefusalText(const DisplayRefusal& Refusal) {
  using Kind = DisplayRefusal::Kind;
  std::string Why;
  switch (Refusal.Why) {
    case Kind::NoPlugin:
      Why = "no plugin";
      break;
    case Kind::ShowsNoWidgets:
      Why = "shows no widgets";
      break;
    case Kind::CompositorSilent:
      Why = "the Wayland compositor does not answer";
      break;
    case Kind::DisplayNotSet:
      Why = "DISPLAY is not set";
      break;
    case Kind::XServerSilent:
      Why = "the X server of DISPLAY " + Refusal.Display + " does not answer";
      break;
    case Kind::QtDoesNotStart:
      Why = "Qt does not start on it";
      break;
  }
  return Refusal.Entry + ": " + Why;
}

DisplayKind DetectDisplay(int argc, const char* const* argv, std::string* Reason,
                          std::vector<DisplayRefusal>* Refusals) {
  // A "-platform" among the arguments never reaches Qt (the programs refuse it as an option of
  // theirs), but one that names a platform without a display says the user has none: what the
  // program reports then goes to standard error instead of a box nobody can answer.
  for (int I = 1; I + 1 < argc; ++I) {
    if (argv[I] != nullptr && argv[I + 1] != nullptr &&
        (std::strcmp(argv[I], "-platform") == 0 || std::strcmp(argv[I], "--platform") == 0) &&
        IsHeadlessPlatform(PlatformName(argv[I + 1]))) {
      return DisplayKind::Headless;
    }
  }
  // Qt tries the platforms in turn and takes the first whose plugin is there; when that one
  // cannot start, or none is there, it ends the program, and a display that never answers holds
  // it for ever. The same turn is taken here, each platform tried before Qt meets it, and Qt is
  // then held to the one that passed.
  // A platform that passes is held with "offscreen" after it: a display lost between the check
  // and the start then costs the window, never the process (see DisplayAfterStart).
  const std::set<std::string> Plugins = PlatformPluginKeys();
  std::set<std::string> Tried;
  std::vector<DisplayRefusal> Passed;
  const auto Refused = [&Passed](DisplayRefusal Refusal) { Passed.push_back(std::move(Refusal)); };
  using Kind = DisplayRefusal::Kind;
  if (Refusals != nullptr) {
    Refusals->clear();
  }
  JudgedEntry().clear();
  for (const std::string& Entry : PlatformCandidates()) {
    const std::string Name = PlatformName(Entry);
    if (!Tried.insert(Entry).second) {
      continue;
    }
    if (Plugins.count(Name) == 0) {
      Refused({Entry, Kind::NoPlugin, {}});
      continue;
    }
    if (!PlatformShowsWidgets(Name)) {
      Refused({Entry, Kind::ShowsNoWidgets, {}});
      continue;
    }
    if (IsHeadlessPlatform(Name)) {
      ::setenv("QT_QPA_PLATFORM", Entry.c_str(), 1);
      return DisplayKind::Headless;
    }
    std::optional<DisplayRefusal> Why = PlatformRefusal(Entry, Name, argc > 0 ? argv[0] : nullptr);
    if (!Why) {
      JudgedEntry() = Entry;
      ::setenv("QT_QPA_PLATFORM", (HeldPlatformList(Entry) + ";offscreen").c_str(), 1);
      return DisplayKind::Desktop;
    }
    Refused(std::move(*Why));
  }
  if (Reason != nullptr) {
    Reason->clear();
    for (const DisplayRefusal& Refusal : Passed) {
      *Reason += (Reason->empty() ? "" : "; ") + DisplayRefusalText(Refusal);
    }
  }
  if (Refusals != nullptr) {
    *Refusals = std::move(Passed);
  }
  return DisplayKind::None;
}

DisplayKind DisplayAfterStart(DisplayKind Judged) {
  if (Judged != DisplayKind::Desktop || JudgedEntry().empty()) {
    return Judged;
  }
  // Later programs started from this one judge their own display: they get the platform this
  // one really has, never the list with its fallback.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return DisplayKind::None;
  }
  ::setenv("QT_QPA_PLATFORM", JudgedEntry().c_str(), 1);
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
