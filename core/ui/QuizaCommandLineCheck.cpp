#include "core/ui/QuizaCommandLineCheck.h"

#include <QApplication>
#include <memory>

#include "core/QuizaCommandLine.h"
#include "core/QuizaMainDataModule.h"
#include "platform/base/Messages.h"
#include "platform/ui/DisplayStartWatch.h"
#include "platform/ui/QtMessages.h"

namespace {

// Keeps the usage text instead of showing it: where it goes is decided afterwards.
class UsageRecorder : public platform::StdErrMessages {
 public:
  platform::MessageResult ShowMessage(const std::string& Caption, const std::string& Text,
                                      platform::MessageKind Kind,
                                      platform::MessageButtons Buttons) override {
    Shown = true;
    KeptCaption = Caption;
    KeptText = Text;
    KeptKind = Kind;
    KeptButtons = Buttons;
    return platform::MessageResult::Ok;
  }

  bool Shown = false;
  std::string KeptCaption;
  std::string KeptText;
  platform::MessageKind KeptKind = platform::MessageKind::Information;
  platform::MessageButtons KeptButtons = platform::MessageButtons::Ok;
};

}  // namespace

bool AcceptCommandLine(int argc, char** argv, const std::string& KindText, const std::string& Title,
                       platform::DisplayKind Display) {
  SetQuizaMainDataModuleTitle(Title);
  auto Recorder = std::make_shared<UsageRecorder>();
  auto Previous = platform::SetMessages(Recorder);
  int PromptMode = DBPromptAuto;
  std::string DataSourceName;
  std::string DbUser;
  std::string DbPassword;
  const int Result =
      ParseCommandLine(argc, argv, KindText, PromptMode, DataSourceName, DbUser, DbPassword);
  platform::SetMessages(Previous);
  if (Result == 0) {
    return true;
  }
  if (!Recorder->Shown) {
    return false;
  }
  if (Display == platform::DisplayKind::Desktop) {
    // An application of its own that sees none of the user's arguments, only for the box. It
    // starts under the watch as the programs' own does: a display lost since the check leaves
    // Qt off screen, where the box would wait for a click for ever.
    platform::QtProgramArguments Arguments(argc > 0 ? argv[0] : "");
    platform::DisplayStartWatch Watch(Title);
    QApplication Application(Arguments.Count(), Arguments.Vector());
    Watch.Finished();
    if (platform::DisplayAfterStart(Display) == platform::DisplayKind::Desktop) {
      QApplication::setApplicationName(QString::fromStdString(Title));
      platform::InstallQtTranslations();
      platform::QtMessages().ShowMessage(Recorder->KeptCaption, Recorder->KeptText,
                                         Recorder->KeptKind, Recorder->KeptButtons);
      return false;
    }
  }
  platform::StdErrMessages().ShowMessage(Recorder->KeptCaption, Recorder->KeptText,
                                         Recorder->KeptKind, Recorder->KeptButtons);
  return false;
}
