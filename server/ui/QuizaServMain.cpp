#include "server/ui/QuizaServMain.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/QuizaCommandLine.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "core/ui/QuizaCommandLineCheck.h"
#include "platform/base/Messages.h"
#include "platform/ui/DisplayStartWatch.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/QtStartup.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaServSchemaUpgrade.h"
#include "server/app/QuizaWebServApp.h"
#include "server/core/HTTPWebServTimeouts.h"
#include "server/core/QuizaWebServProc.h"
#include "server/ui/HTTPServMainForm.h"

namespace {

// A termination signal is turned into a byte on this pair, read on the window's thread.
int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char Byte = 1;
  [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

bool InstallSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) {
    return false;
  }
  struct sigaction Action {};
  Action.sa_handler = OnTerminationSignal;
  sigemptyset(&Action.sa_mask);
  // The first signal closes the server; a second one ends the process at once, however the
  // closing goes.
  Action.sa_flags = SA_RESTART | SA_RESETHAND;
  return ::sigaction(SIGTERM, &Action, nullptr) == 0 && ::sigaction(SIGINT, &Action, nullptr) == 0;
}

bool FileExists(const char* Path) {
  struct stat Info {};
  return ::stat(Path, &Info) == 0;
}

std::string Trim(const std::string& Text) {
  const std::size_t First = Text.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) {
    return {};
  }
  const std::size_t Last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(First, Last - First + 1);
}

// An empty text (port 80) or a port number as the settings file holds one: the same rule as the
// settings reader's, so that every port it refuses gets the port's own message.
bool PortIsValid(const std::string& Text) {
  const std::string Trimmed = Trim(Text);
  int Port = 0;
  return Trimmed.empty() || ParsePortNumber(Trimmed, Port);
}

// A count as the settings write numbers: decimal digits only (no sign, no hexadecimal, no blanks
// inside), from 1 to Max. False for anything else.
bool ReadDigitsCount(const std::string& Text, std::int32_t Max, std::int32_t& Count) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  std::int64_t Value = 0;
  for (const char Digit : Text) {
    Value = Value * 10 + (Digit - '0');
    if (Value > Max) {
      return false;
    }
  }
  if (Value < 1) {
    return false;
  }
  Count = static_cast<std::int32_t>(Value);
  return true;
}

// The environment variable that sets how many connections one peer address may hold.
constexpr const char* ConnectionsPerAddressVariable = "QUIZA_CONNECTIONS_PER_ADDRESS";

// The connections one address may hold: the variable's whole number from 1 to the server's cap,
// or the default when it is not set. False when it is set to anything else.
bool ReadConnectionsPerAddress(HTTPWebServServerSocketClass::OptionsType& Options,
                               std::string& Text) {
  const char* Value = std::getenv(ConnectionsPerAddressVariable);
  if (Value == nullptr) {
    return true;
  }
  Text = Trim(Value);
  std::int32_t Count = 0;
  const auto Cap = static_cast<std::int32_t>(
      std::min<std::uint32_t>(Options.MaxConnections, std::numeric_limits<std::int32_t>::max()));
  if (!ReadDigitsCount(Text, Cap, Count)) {
    return false;
  }
  Options.MaxConnectionsPerAddress = static_cast<std::uint32_t>(Count);
  return true;
}

// The environment variable that names the trusted load balancers.
constexpr const char* TrustedProxiesVariable = "QUIZA_TRUSTED_PROXIES";

// The balancers: the variable's addresses and ranges, or none when it is not set. False, with
// Text the piece that is no address or range, when it holds one.
bool ReadTrustedProxies(HTTPWebServServerSocketClass::OptionsType& Options, std::string& Text) {
  const char* Value = std::getenv(TrustedProxiesVariable);
  return Value == nullptr || Options.TrustedProxies.Parse(Value, Text);
}

// The environment variable that sets the memory of the log's rows, in whole megabytes.
constexpr const char* LogMemoryVariable = "QUIZA_LOG_MEMORY_MB";
constexpr std::int32_t MaxLogMemoryMB = 4096;

// The log's budget: the variable's whole number of megabytes from 1 to MaxLogMemoryMB, or the
// default when it is not set. False when it is set to anything else.
bool ReadLogMemory(std::size_t& Bytes, std::string& Text) {
  const char* Value = std::getenv(LogMemoryVariable);
  if (Value == nullptr) {
    return true;
  }
  Text = Trim(Value);
  std::int32_t MB = 0;
  if (!ReadDigitsCount(Text, MaxLogMemoryMB, MB)) {
    return false;
  }
  Bytes = static_cast<std::size_t>(MB) << 20;
  return true;
}

void ShowError(const std::string& Text,
               platform::MessageButtons Buttons = platform::MessageButtons::Ok) {
  platform::ShowMessage(QuizaServApplicationTitle, Text, platform::MessageKind::Error, Buttons);
}

int Start(int argc, char** argv, QuizaWebServProcClass& Chain, const std::string& OffScreen) {
  int PromptMode = DBPromptAuto;
  std::string DataSourceName;
  std::string DbUser;
  std::string DbPassword;
  if (ParseCommandLine(argc, argv, WebServerKindText, PromptMode, DataSourceName, DbUser,
                       DbPassword) != 0) {
    return 1;
  }

  // The settings reader refuses a file whose port is no port number; that case gets the port's
  // own message below, which names the faulty text.
  if (FileExists(SetupFileName) && !SetupHeader.LoadFromFile(SetupFileName) &&
      PortIsValid(SetupHeader.WebServerPort)) {
    ShowError(std::string(QuizaServApplicationTitle) + "\nОшибка загрузки файла настроек\n" +
              SetupFileName + "\n\nЗапуск сервера невозможен\n" +
              "Выполните настройку средствами АРМ анализа и управления\n");
    return 1;
  }

  PrepareDBEnvironment();
  // A page holds the application lock while it waits for the database: every wait is bounded,
  // from the connection's first statement on.
  SetQuizaMainConnectionLimits(QuizaServSessionLimits());
  if (!ConnectDatabase(PromptMode, DataSourceName, DbUser, DbPassword)) {
    return 1;
  }
  if (!CheckCoreData()) {
    ShowError("Ошибка запуска приложения", platform::MessageButtons::Cancel);
    return 1;
  }

  auto Form = std::make_unique<THTTPServMainForm>();
  if (!OffScreen.empty()) {
    AppendLogMessage(OffScreen);
  }
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
      ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } Restore;
    // The test lists are the application pages' and are touched only under their lock.
    const std::lock_guard<std::timed_mutex> Lock(QuizaWebServProcLock);
    SetTestBasePath(SetupHeader.TestBasePath);
    ScanTestBase();
  }

  Form->SetProcessor(&Chain);
  Form->BaseCaption = QuizaServApplicationTitle;
  Form->SetsApplicationTitle = true;

  const std::string PortText = Trim(SetupHeader.WebServerPort);
  if (!PortIsValid(PortText)) {
    ShowError(std::string(QuizaServApplicationTitle) + "\nОшибка обработки файла настроек\n" +
              SetupFileName + "\n\nНеверный параметр номера порта сервера:\n[" + PortText + "]\n");
    return 1;
  }
  int Port = 80;
  if (!PortText.empty()) {
    ParsePortNumber(PortText, Port);
  }
  Form->SetPort(static_cast<std::uint16_t>(Port));
  HTTPWebServServerSocketClass::OptionsType Options;
  std::string CountText;
  if (!ReadConnectionsPerAddress(Options, CountText)) {
    ShowError(std::string(QuizaServApplicationTitle) +
              "\nНеверное число соединений с одного адреса " + ConnectionsPerAddressVariable +
              ":\n[" + CountText + "]\nДопустимо от 1 до " +
              std::to_string(Options.MaxConnections) + "\n\nЗапуск сервера невозможен\n");
    return 1;
  }
  std::string ProxyText;
  if (!ReadTrustedProxies(Options, ProxyText)) {
    ShowError(std::string(QuizaServApplicationTitle) +
              "\nНеверный адрес доверенного балансировщика " + TrustedProxiesVariable + ":\n[" +
              ProxyText + "]\nДопустимы адреса и диапазоны (10.0.0.5, 10.0.0.0/8) через запятую" +
              "\n\nЗапуск сервера невозможен\n");
    return 1;
  }
  Form->GetServerSocket().SetOptions(Options);
  std::size_t LogBudget = HTTPServLogDefaultBudget;
  std::string LogMemoryText;
  if (!ReadLogMemory(LogBudget, LogMemoryText)) {
    ShowError(std::string(QuizaServApplicationTitle) + "\nНеверный объём памяти журнала " +
              LogMemoryVariable + ":\n[" + LogMemoryText + "]\nДопустимо от 1 до " +
              std::to_string(MaxLogMemoryMB) + " МБ\n\nЗапуск сервера невозможен\n");
    return 1;
  }
  Form->SetLogBudget(LogBudget);
  {
    // The device cookies' key is read before the first request, so that the administration,
    // which needs no database, knows its cookie from the start; the window's log is there now.
    const std::lock_guard<std::timed_mutex> Lock(QuizaWebServProcLock);
    QuizaServLoadDeviceCookieKey();
    // A database of an earlier version gets what the pages now read by, before they are served.
    std::string Failure;
    if (!QuizaServUpgradeSchema(QuizaMainDataModule->MainConnection, &Failure)) {
      AppendLogMessage("Index of the acts not made: " + Failure);
    }
  }

  // Handlers go in before the port opens: whoever sees the port answer may send the signal at
  // once, and it must close the server rather than kill it.
  QSocketNotifier* Notifier = nullptr;
  if (InstallSignalHandlers()) {
    Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Form.get());
    QObject::connect(Notifier, &QSocketNotifier::activated, Form.get(), [&Form] {
      char Byte = 0;
      [[maybe_unused]] const ssize_t Read = ::read(SignalPipe[0], &Byte, 1);
      Form->CloseWithoutQuestion();
    });
  }

  Form->StartActionExecute();
  if (!Form->GetServerSocket().IsActive()) {
    return 1;
  }

  Form->ShowTrayIcon();
  Form->show();
  QApplication::exec();
  // From here the program only ends. A connection thread held up inside a database that does
  // not answer must not keep it alive: after the stop time-out and a little more, it ends as is.
  const std::uint32_t GraceMs = HTTPWebServGetTimeouts().StopMs + 2000;
  std::thread([GraceMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(GraceMs));
    ::_exit(0);
  }).detach();
  Form.reset();
  FreePersonInfoModule();
  return 0;
}

// Why the window runs off screen, as the log and standard error say it; empty when it is on a
// display or off screen by the user's choice.
std::string OffScreenReason(platform::DisplayKind Judged, platform::DisplayKind Got,
                            const std::string& Refusals, bool CutOff) {
  if (Judged == platform::DisplayKind::None) {
    return "Running off screen: no display for the window (" + Refusals + ")";
  }
  if (Judged == platform::DisplayKind::Desktop && Got == platform::DisplayKind::None) {
    return CutOff ? "Running off screen: the display stopped answering after the start-up check"
                  : "Running off screen: the display was lost after the start-up check";
  }
  return {};
}

// The application lives around the whole start-up, so that an error escaping it can still be
// shown in a box.
int Run(int argc, char** argv, QuizaWebServProcClass& Chain, platform::DisplayKind Display,
        const std::string& Refusals) {
  platform::QtProgramArguments QtArguments(argv[0]);
  platform::DisplayStartWatch Watch(QuizaServApplicationTitle);
  QApplication Application(QtArguments.Count(), QtArguments.Vector());
  Watch.Finished();
  const platform::DisplayKind Got = platform::DisplayAfterStart(Display);
  const bool Headless = Got != platform::DisplayKind::Desktop;
  const std::string OffScreen = OffScreenReason(Display, Got, Refusals, Watch.CutOff());
  if (!OffScreen.empty()) {
    std::fprintf(stderr, "%s: %s\n", QuizaServApplicationTitle, OffScreen.c_str());
  }
  QApplication::setApplicationName(QuizaServApplicationTitle);
  platform::InstallQtTranslations();
  SetQuizaMainDataModuleTitle(QuizaServApplicationTitle);
  std::shared_ptr<platform::MessageInterface> Previous;
  if (!Headless) {
    Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  }
  int ExitCode = 1;
  try {
    ExitCode = Start(argc, argv, Chain, OffScreen);
  } catch (const std::exception& Error) {
    ShowError(Error.what());
  } catch (...) {
    ShowError("Внутрення ошибка приложения");
  }
  if (Previous) {
    platform::SetMessages(Previous);
  }
  return ExitCode;
}

}  // namespace

int QuizaServMain(int argc, char** argv) {
  std::string Refusals;
  const platform::DisplayKind Display = platform::DetectDisplay(argc, argv, &Refusals);
  if (!AcceptCommandLine(argc, argv, WebServerKindText, QuizaServApplicationTitle, Display)) {
    return 1;
  }
  // Without a display the server runs with its window off screen.
  if (Display == platform::DisplayKind::None) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QuizaWebServProcClass Chain;
  Chain.SetDispatcher(QuizaWebServAppProcess);
  try {
    return Run(argc, argv, Chain, Display, Refusals);
  } catch (...) {
    ShowError("Внутрення ошибка приложения");
  }
  return 1;
}
