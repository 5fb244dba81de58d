#pragma once

#include <string>
#include <vector>

namespace platform {

// Where a windowed program can show itself, judged before the application object exists: Qt
// ends the process when its platform cannot start, and by then nothing could be reported.
enum class DisplayKind {
  Desktop,   // windows and message boxes on a real display
  Headless,  // the offscreen or minimal platform: nobody answers a box, messages go to stderr
  None       // no display, or one that is named but does not answer or cannot start
};

// Why a platform was passed over by DetectDisplay.
struct DisplayRefusal {
  enum class Kind {
    NoPlugin,          // this Qt has no plugin for it
    ShowsNoWidgets,    // it draws no windows of widgets
    CompositorSilent,  // the Wayland compositor does not answer
    DisplayNotSet,     // X, and DISPLAY is not set
    XServerSilent,     // X, and the server DISPLAY names does not answer
    QtDoesNotStart     // its display answers, but Qt does not start on it
  };
  std::string Entry;  // the QT_QPA_PLATFORM entry, options included
  Kind Why;
  std::string Display;  // DISPLAY, for XServerSilent
};

// The refusal as the server's log says it: "xcb: DISPLAY is not set".
std::string DisplayRefusalText(const DisplayRefusal& Refusal);

// Judges from the environment, and from a "-platform" without a display among the arguments as
// the user typed them. The platforms are taken in Qt's own turn (QT_QPA_PLATFORM's list, or the
// session's); one counts when this Qt has its plugin, it shows widgets, its display (X,
// Wayland) answers within a time limit, and Qt starts on it in a child process. QT_QPA_PLATFORM
// is then set to that one (X twice, see HeldPlatformList) and "offscreen" after it, so that Qt
// starts there instead of trying the list again, and falls back off screen rather than ending
// the process when the display is lost before the start. When none counts, the program has no
// display, and Reason (when given) says why, platform by platform, as Refusals (when given)
// lists it.
DisplayKind DetectDisplay(int argc, const char* const* argv, std::string* Reason = nullptr,
                          std::vector<DisplayRefusal>* Refusals = nullptr);

// The display the application object really got, once it is made: None when a Desktop judged
// by DetectDisplay was lost before the start and Qt went off screen, otherwise Judged.
// QT_QPA_PLATFORM is left naming the platform taken.
DisplayKind DisplayAfterStart(DisplayKind Judged);

// The argument vector handed to the application object: the program path alone. The programs'
// options are judged by their own command line; Qt must not take "-platform", "-style" or
// "-reverse" out of it first.
class QtProgramArguments {
 public:
  explicit QtProgramArguments(const char* ProgramPath);
  int& Count() { return ArgumentCount; }
  char** Vector() { return Pointers.data(); }

 private:
  std::string Program;
  std::vector<char*> Pointers;
  int ArgumentCount = 1;
};

// Loads Qt's own Russian translations into the running application, so that the standard
// dialogs and buttons speak the language of the programs' own texts. False when none was found.
bool InstallQtTranslations();

}  // namespace platform
