#include "platform/ui/QtStartup.h"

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

bool IsSet(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != '\0';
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
  if (Platform.rfind("wayland", 0) == 0) {
    return IsSet("WAYLAND_DISPLAY") ? DisplayKind::Desktop : DisplayKind::None;
  }
  if (Platform.empty() || Platform.rfind("xcb", 0) == 0) {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") ? DisplayKind::Desktop : DisplayKind::None;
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
