#include "backoffice/mainwindow/QuizaBackOfficeMain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mainwindow/BackOfficeNoDisplay.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/shell/MouseWheelFixUnit.h"
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "core/QuizaCommandLine.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/ui/QuizaCommandLineCheck.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "engine/QuizaReportWorkFolder.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "lib/NovixWebFolders.h"
#include "lib/ui/IEFrameRendering.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Messages.h"
#include "platform/ui/DisplayStartWatch.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/QtStartup.h"
#include "platform/ui/TerminationSignals.h"

namespace {

bool FileExists(const char* Path) {
  struct stat Info {};
  return ::stat(Path, &Info) == 0;
}

// Set for a run without a display: nobody can answer the settings dialog there, so it counts
// as cancelled instead of waiting for ever.
bool HeadlessRun = false;

void ShowStartupError() {
  platform::ShowMessage(ApplicationTitle(), "Ошибка запуска приложения",
                        platform::MessageKind::Error, platform::MessageButtons::Cancel);
}

// Preparing the core data and the table list reads the version table; a database without it
// makes the probe throw. The database's own error is shown, then the start-up error, as for a
// step that returned false.
bool PrepareCoreStep(bool (*Step)()) {
  try {
    if (Step()) {
      return true;
    }
  } catch (NovixDataSetPostCancelExpection&) {
    throw;
  } catch (const std::exception&) {
    ShowApplicationException(std::current_exception());
  }
  ShowStartupError();
  return false;
}

// What the start-up creates, freed in reverse order when the run ends.
struct StartupObjects {
  std::unique_ptr<TQuizaSetupForm> SetupForm;
  ~StartupObjects() {
    delete QuizaMainForm;
    // The data modules the commands made on demand hold queries of the main connection: they go
    // before it, not with the application object.
    delete QuizaActResultDataModule;
    delete QuizaPlanDataModule;
    delete QuizaPersonDataModule;
    delete NovixDataSetPostCancelDataModule;
    delete MouseWheelFixDataModule;
    delete QuizaMailDataModule;
    SetupForm.reset();
    FreeBaseAdminDataModule();
    FreeBaseVersInfoDataModule();
    FreeQuizaCoreDataModule();
    FreeQuizaMainDataModule();
  }
};

int StartupSteps(int argc, char** argv, StartupObjects& Objects) {
  SetApplicationTitle(QuizaApplicationTitle);
  SetQuizaMainDataModuleTitle(QuizaApplicationTitle);

  int PromptMode = DBPromptAuto;
  std::string DataSourceName;
  std::string DbUser;
  std::string DbPassword;
  if (ParseCommandLine(argc, argv, BackOfficeKindText, PromptMode, DataSourceName, DbUser,
                       DbPassword) == 1) {
    return 1;
  }

  if (FileExists(SetupFileName) && !SetupHeader.LoadFromFile(SetupFileName)) {
    platform::ShowMessage(ApplicationTitle(), ApplicationTitle() +
                                                  "\nОшибка загрузки файла настроек\n" +
                                                  SetupFileName +
                                                  "\n\nДля продолжения работы откорректируйте "
                                                  "настройки\n");
    Objects.SetupForm = std::make_unique<TQuizaSetupForm>();
    Objects.SetupForm->SetupToForm(SetupHeader);
    if (HeadlessRun || Objects.SetupForm->exec() != QDialog::Accepted) {
      return 1;
    }
    Objects.SetupForm->FormToSetup(SetupHeader);
    if (!SetupHeader.SaveToFile(SetupFileName)) {
      platform::ShowMessage(ApplicationTitle(),
                            std::string("Ошибка сохранения файла ") + SetupFileName,
                            platform::MessageKind::Error, platform::MessageButtons::Ok);
    }
  }

  PrepareDBEnvironment();
  if (!ConnectDatabase(PromptMode, DataSourceName, DbUser, DbPassword)) {
    return 1;
  }
  if (!PrepareCoreStep(CheckCoreData) || !PrepareCoreStep(BuildTableList)) {
    return 1;
  }

  QObject* Application = QCoreApplication::instance();
  QuizaMailDataModule = new TQuizaMailDataModule(Application);
  MouseWheelFixDataModule = new TMouseWheelFixDataModule(Application);
  NovixDataSetPostCancelDataModule = new TNovixDataSetPostCancelDataModule(Application);
  QuizaMainForm = new TQuizaMainForm();
  QuizaWorkWindowHost = QuizaMainForm;

  SetTestBasePath(SetupHeader.TestBasePath);
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
      ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } Restore;
    ScanTestBase();
  }

  DocumentRootFolder = "DocumentRoot/";
  ImageFolder = "TestData/images/";

  // Ended from outside (logout, a closed terminal), the program ends as its window's close ends it.
  platform::CloseOnTerminationSignals(QuizaMainForm);
  // The main window appears as the message loop starts.
  QuizaMainForm->show();
  QApplication::exec();
  return 0;
}

}  // namespace

int HandleStartupExceptions(const std::function<int()>& Steps) {
  try {
    return Steps();
  } catch (NovixDataSetPostCancelExpection& PostCancel) {
    PostCancel.CancelDataSetPost();
    return 0;
  } catch (const std::exception&) {
    ShowApplicationException(std::current_exception());
    return 1;
  } catch (...) {
    platform::ShowMessage(ApplicationTitle(), "Внутрення ошибка приложения");
    return 1;
  }
}

int RunBackOfficeStartup(int argc, char** argv) {
  // A killed run's report work files go at the next start; this run's at its end.
  RemoveLeftReportWorkFolders();
  struct RemoveWorkFolder {
    ~RemoveWorkFolder() { RemoveReportWorkFolder(); }
  } RemoveAtEnd;
  StartupObjects Objects;
  return HandleStartupExceptions([&] { return StartupSteps(argc, argv, Objects); });
}

namespace {

int ReportNoDisplay(const std::string& Text) {
  platform::ShowMessage(QuizaApplicationTitle, Text, platform::MessageKind::Error,
                        platform::MessageButtons::Cancel);
  return 1;
}

}  // namespace

int QuizaBackOfficeMain(int argc, char** argv) {
  std::vector<platform::DisplayRefusal> Refusals;
  const platform::DisplayKind Display = platform::DetectDisplay(argc, argv, nullptr, &Refusals);
  if (!AcceptCommandLine(argc, argv, BackOfficeKindText, QuizaApplicationTitle, Display)) {
    return 1;
  }
  if (Display == platform::DisplayKind::None) {
    return ReportNoDisplay(BackOfficeNoDisplayText(Refusals));
  }
  // The browser frame of the in-browser test run needs its scheme before the application;
  // Chromium's sandbox refuses to run as root.
  if (::geteuid() == 0) {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  }
  TIEFrame::RegisterFrameScheme();
  platform::QtProgramArguments QtArguments(argv[0]);
  platform::DisplayStartWatch Watch(QuizaApplicationTitle);
  TQuizaApplication Application(QtArguments.Count(), QtArguments.Vector());
  Watch.Finished();
  // A display lost since the check leaves Qt off screen, where nobody would see the windows.
  if (platform::DisplayAfterStart(Display) == platform::DisplayKind::None) {
    return ReportNoDisplay(BackOfficeDisplayLostText(Watch.CutOff()));
  }
  ChooseBrowserRendering();
  platform::InstallQtTranslations();
  HeadlessRun = Display == platform::DisplayKind::Headless;
  if (!HeadlessRun) {
    platform::SetMessages(std::make_shared<platform::QtMessages>());
  }
  const int ExitCode = RunBackOfficeStartup(argc, argv);
  platform::SetMessages(nullptr);
  return ExitCode;
}
