#include "setup/QuizaSetupMain.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Messages.h"
#include "platform/ui/DisplayStartWatch.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/QtStartup.h"
#include "setup/QuizaSetupMainForm.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupShell.h"

namespace {

// Exit code -1 as the system reports it.
constexpr int StartupFailedExitCode = 255;

// The wizard needs somebody at a screen to answer it.
constexpr const char* NoDisplayText =
    "ZolvTest - Setup: программе установки нужен графический дисплей.\n"
    "Запустите её в графическом сеансе (на рабочем столе или через ssh -X); переменная DISPLAY "
    "должна называть дисплей, к которому можно подключиться.\n";

int ReportNoDisplay() {
  std::fputs(NoDisplayText, stderr);
  return StartupFailedExitCode;
}

std::string CurrentFolder() {
  std::error_code Error;
  return std::filesystem::current_path(Error).string();
}

}  // namespace

int QuizaSetupMain(int argc, char** argv) {
  // Qt would abort the program when its window system cannot be reached: judged before the
  // application object exists, which sees none of the user's arguments.
  const platform::DisplayKind Display = platform::DetectDisplay(argc, argv);
  if (Display == platform::DisplayKind::None) {
    return ReportNoDisplay();
  }
  platform::QtProgramArguments QtArguments(argv[0]);
  platform::DisplayStartWatch Watch(SetupApplicationTitle);
  QApplication Application(QtArguments.Count(), QtArguments.Vector());
  Watch.Finished();
  // A display lost since the check leaves Qt off screen, where the wizard would wait for ever.
  if (platform::DisplayAfterStart(Display) == platform::DisplayKind::None) {
    return ReportNoDisplay();
  }
  // Only the name: a display name would be appended to every window's caption.
  QApplication::setApplicationName(SetupApplicationTitle);
  platform::InstallQtTranslations();
  std::shared_ptr<platform::MessageInterface> Previous;
  if (Display != platform::DisplayKind::Headless) {
    Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  }
  int ExitCode = 0;
  try {
    std::vector<std::string> Arguments;
    for (int I = 1; I < argc; ++I) {
      Arguments.emplace_back(argv[I]);
    }
    InitSetupGlobals(MakeInstallFolder(GetExeFolder(), Arguments, CurrentFolder()));
    TQuizaSetupMainForm Form;
    QuizaSetupMainForm = &Form;
    if (!CheckStartup()) {
      ExitCode = StartupFailedExitCode;
    } else if (Display == platform::DisplayKind::Headless) {
      // Off screen the wizard would wait for ever for a click.
      ExitCode = ReportNoDisplay();
    } else {
      Form.showMaximized();
      QApplication::exec();
    }
    QuizaSetupMainForm = nullptr;
  } catch (const std::exception& Error) {
    platform::ShowMessage(SetupApplicationTitle, Error.what(), platform::MessageKind::Error);
  }
  if (Previous) {
    platform::SetMessages(Previous);
  }
  return ExitCode;
}
