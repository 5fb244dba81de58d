/*
 * Owns the single database module and the values that outlive it (connection values, session
 * limits, message-box title), each held in a function-local static built on first use.
 * ConnectDatabase stores the values, creates the module, applies the limits and opens the
 * connection; on failure it shows the errors and destroys the module. MainConnectionBeforeConnect
 * copies the stored values in before each opening, and ReadConnection adds a second PostgreSQL
 * session for large reads.
 */
#include "core/QuizaMainDataModule.h"

#include <memory>

#include "core/QuizaSetupHeader.h"
#include "platform/base/Messages.h"
#include "platform/db/DbError.h"

// Plain pointer to the object Owner() holds; the two are set and cleared together.
TQuizaMainDataModule* QuizaMainDataModule = nullptr;

const char* const QuizaDbOpenFileErrorText = "connect failed";

namespace {

// The values kept for the whole run.
struct KeptConnectionValues {
  std::string dataSource;
  std::string user;
  std::string password;
  bool loginPrompt = false;
};

KeptConnectionValues& Kept() {
  static KeptConnectionValues kept;
  return kept;
}

platform::db::SessionLimits& Limits() {
  static platform::db::SessionLimits limits = [] {
    platform::db::SessionLimits backOffice;
    backOffice.statementMs = 5 * 60 * 1000;
    return backOffice;
  }();
  return limits;
}

std::unique_ptr<TQuizaMainDataModule>& Owner() {
  static std::unique_ptr<TQuizaMainDataModule> owner;
  return owner;
}

std::string& Title() {
  static std::string title = QuizaApplicationTitle;
  return title;
}

const char* const kConnectError = "Ошибка подключения к БД";

void ShowConnectError(const std::string& text) {
  platform::ShowMessage(Title(), text, platform::MessageKind::Error,
                        platform::MessageButtons::Cancel);
}

// The application's standard box for an exception that reached it.
void ShowException(const std::exception& e) {
  platform::ShowMessage(Title(), e.what(), platform::MessageKind::Error,
                        platform::MessageButtons::Ok);
}

}  // namespace

const std::string& GetQuizaMainDataModuleTitle() {
  return Title();
}

void SetQuizaMainDataModuleTitle(const std::string& T) {
  Title() = T;
}

void SetQuizaMainConnectionLimits(const platform::db::SessionLimits& L) {
  Limits() = L;
  // An open module takes the new limits at once; the read session catches up on its next
  // ReadConnection call, which compares its lock wait and statement limits with the main
  // session's.
  if (QuizaMainDataModule != nullptr) {
    QuizaMainDataModule->MainConnection.SetLimits(L);
  }
}

const platform::db::SessionLimits& GetQuizaMainConnectionLimits() {
  return Limits();
}

platform::db::ConnectionParams MakeMainConnectionParams() {
  const auto& k = Kept();
  return {k.dataSource.empty() ? std::string("QUIZA") : k.dataSource, k.user, k.password};
}

void TQuizaMainDataModule::MainConnectionBeforeConnect() {
  params_ = MakeMainConnectionParams();
  loginPrompt_ = Kept().loginPrompt;
}

bool TQuizaMainDataModule::OpenMainConnection() {
  MainConnectionBeforeConnect();
  // A copy: what the login prompt fills in is used for this opening only, and params_ and the kept
  // values stay as they were.
  platform::db::ConnectionParams params = params_;
  if (loginPrompt_ &&
      !platform::Messages().PromptLogin(params.dataSource, params.user, params.password)) {
    return false;
  }
  MainConnection.Open(params);
  return true;
}

platform::db::Connection& TQuizaMainDataModule::ReadConnection() {
  // Any engine other than PostgreSQL, or a closed main session, reads on the main session.
  if (!MainConnection.IsOpen() || MainConnection.engine() != platform::db::Engine::PostgreSQL)
    return MainConnection;
  if (read_ && read_->IsOpen()) {
    if (read_->limits().lockWaitMs != MainConnection.limits().lockWaitMs ||
        read_->limits().statementMs != MainConnection.limits().statementMs)
      read_->SetLimits(MainConnection.limits());
    return *read_;
  }
  try {
    auto opened = std::make_unique<platform::db::Connection>();
    opened->SetLimits(MainConnection.limits());
    opened->SetDriverOptions("UseDeclareFetch=1;Fetch=" + std::to_string(kReadPieceRows) + ";");
    opened->Open(MainConnection.params());
    // read_ is replaced only after a successful opening, so after a failure the next call tries
    // again.
    read_ = std::move(opened);
    return *read_;
  } catch (const std::exception&) {
    // A server that takes no second session (its connections all in use): the reads go as
    // before, whole, on the main session.
    return MainConnection;
  }
}

std::string MakeConnectErrorText(const std::string& T,
                                 const std::vector<platform::db::DiagRecord>& Errors) {
  if (Errors.empty())
    return {};
  std::string list;
  for (const auto& e : Errors) {
    if (!list.empty())
      list += "\n";
    // Example: two errors give "text1 (101)" and "text2 (7)" on separate lines.
    list += e.text + " (" + std::to_string(e.nativeCode) + ")";
  }
  // The check runs on the joined list, so the warning is added once however many lines carry the
  // message.
  if (list.find(QuizaDbOpenFileErrorText) != std::string::npos) {
    list +=
        "\n"
        "\n"
        "ВОЗМОЖНО, ИСПОЛЬЗУЕТСЯ ОДНОПОЛЬЗОВАТЕЛЬСКИЙ РЕЖИМ ODBC ИСТОЧНИКА ДАННЫХ \n"
        "И БАЗА ДАННЫХ ЗАНЯТА (УЖЕ ИСПОЛЬЗУЕТСЯ) ДРУГОЙ ПРОГРАММОЙ. \n"
        "Для одновременной работы нескольких задач необходимо использовать сервер БД \n"
        "и соответственно настроить ODBC источник данных.";
  }
  return T + "\n" + kConnectError + ":\n" + list;
}

bool ConnectDatabase(int PromptMode, const std::string& DataSourceName, const std::string& UserName,
                     const std::string& Password) {
  // This return comes before the kept values are stored, so a second call with other values
  // changes nothing.
  if (QuizaMainDataModule != nullptr && QuizaMainDataModule->MainConnection.IsOpen())
    return true;

  auto& kept = Kept();
  kept.dataSource = DataSourceName;
  kept.user = UserName;
  kept.password = Password;
  kept.loginPrompt = PromptMode == 1;

  // Every failure path ends here, so on return the global pointer is empty and no module is left
  // behind.
  const auto fail = [] {
    Owner().reset();
    QuizaMainDataModule = nullptr;
    return false;
  };

  try {
    Owner() = std::make_unique<TQuizaMainDataModule>();
    QuizaMainDataModule = Owner().get();
  } catch (const std::exception& e) {
    ShowException(e);
    return fail();
  } catch (...) {
    ShowConnectError(kConnectError);
    return fail();
  }
  auto& connection = QuizaMainDataModule->MainConnection;
  connection.SetLimits(Limits());

  // The module connects while it is created; a failure there is reported like any exception
  // and leaves the connection closed.
  try {
    // A cancelled login returns false without an exception; the connection then stays closed and
    // the code below treats it as a failure.
    QuizaMainDataModule->OpenMainConnection();
  } catch (const std::exception& e) {
    ShowException(e);
  }

  // Only mode 1 sets the kept flag, so in mode 9 it is already off; this second attempt uses the
  // same kept values.
  if (!connection.IsOpen() && PromptMode == 9) {
    kept.loginPrompt = false;
    try {
      QuizaMainDataModule->OpenMainConnection();
    } catch (...) {
      // The error list below reports this attempt.
    }
  }
  if (connection.IsOpen())
    return true;

  const std::string text = MakeConnectErrorText(Title(), connection.LastErrors());
  // No driver errors (a cancelled login, for one) give an empty text and no box, but the result is
  // still false.
  if (!text.empty())
    ShowConnectError(text);
  return fail();
}

void FreeQuizaMainDataModule() {
  // The global is emptied before destruction, so code run while the module is destroyed does not
  // reach it through QuizaMainDataModule.
  QuizaMainDataModule = nullptr;
  Owner().reset();
}
