#include "platform/ui/QtStartup.h"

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

// Whether the platform's display answers and Qt starts on it here.
bool PlatformUsable(const std::string& Entry, const std::string& Name, const char* ProgramPath) {
  if (Name.rfind("wayland", 0) == 0 && !WaylandCompositorAnswers()) {
    return false;
  }
  if (Name == "xcb" && !XServerAnswers()) {
    return false;
  }
  return PlatformStarts(Entry, ProgramPath);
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
        IsHeadlessPlatform(PlatformName(argv[I + 1]))) {
      return DisplayKind::Headless;
    }
  }
  // Qt tries the platforms in turn and takes the first whose plugin is there; when that one
  // cannot start, or none is there, it ends the program, and a display that never answers holds
  // it for ever. The same turn is taken here, each platform tried before Qt meets it, and Qt is
  // then held to the one that passed.
  const std::set<std::string> Plugins = PlatformPluginKeys();
  for (const std::string& Entry : PlatformCandidates()) {
    const std::string Name = PlatformName(Entry);
    if (Plugins.count(Name) == 0) {
      continue;
    }
    const bool Headless = IsHeadlessPlatform(Name);
    if (Headless || PlatformUsable(Entry, Name, argc > 0 ? argv[0] : nullptr)) {
      ::setenv("QT_QPA_PLATFORM", Entry.c_str(), 1);
      return Headless ? DisplayKind::Headless : DisplayKind::Desktop;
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
