#include "setup/QuizaSetupMain.h"

#include <QApplication>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Messages.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/QtStartup.h"
#include "setup/QuizaSetupMainForm.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupShell.h"

namespace {

// Exit code -1 as the system reports it.
constexpr int StartupFailedExitCode = 255;

// Off screen nobody could answer a modal box: messages go to standard error instead.
bool IsHeadless() {
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  const std::string Name = Platform == nullptr ? "" : Platform;
  return Name.rfind("offscreen", 0) == 0 || Name.rfind("minimal", 0) == 0;
}

std::string CurrentFolder() {
  std::error_code Error;
  return std::filesystem::current_path(Error).string();
}

}  // namespace

int QuizaSetupMain(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName(SetupApplicationTitle);
  QApplication::setApplicationDisplayName(SetupApplicationTitle);
  platform::InstallQtTranslations();
  std::shared_ptr<platform::MessageInterface> Previous;
  if (!IsHeadless()) {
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
