#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"

// The one database connection of a program. ConnectDatabase keeps the data source, user,
// password and prompt mode of the command line for the whole run; every (re)connect of
// MainConnection is made with them.
class TQuizaMainDataModule {
 public:
  TQuizaMainDataModule() = default;
  TQuizaMainDataModule(const TQuizaMainDataModule&) = delete;
  TQuizaMainDataModule& operator=(const TQuizaMainDataModule&) = delete;

  platform::db::Connection MainConnection;

  // Runs before every opening of MainConnection: takes the kept values as the connection's
  // values ("QUIZA" for an empty data source) and the kept login-prompt flag.
  void MainConnectionBeforeConnect();

  // Opens MainConnection after MainConnectionBeforeConnect; with the login prompt on, asks for
  // user and password first (platform::Messages().PromptLogin). False when that is cancelled;
  // a refused connection throws platform::db::DbError with the driver's errors.
  bool OpenMainConnection();

  // The session that the large reads of results (the results window's lists, the analysis) run
  // on. On PostgreSQL a second session of MainConnection's login and limits, opened at its first
  // use, whose driver reads a result through a cursor in pieces of kReadPieceRows rows: the main
  // session's driver copies a whole result, one allocation a value, before it hands over the
  // first row, and the other readers of MainConnection (the employee page, small look-ups) stay
  // one round trip a read. Elsewhere (SQLite's driver steps its statements already), and while
  // the second session cannot be opened, MainConnection.
  platform::db::Connection& ReadConnection();
  static constexpr int kReadPieceRows = 10000;

  // The values of the last MainConnectionBeforeConnect.
  const platform::db::ConnectionParams& ConnectionParams() const { return params_; }
  bool LoginPrompt() const { return loginPrompt_; }

 private:
  std::unique_ptr<platform::db::Connection> read_;
  platform::db::ConnectionParams params_;
  bool loginPrompt_ = false;
};

// The one instance; empty until ConnectDatabase succeeds and after a failure.
extern TQuizaMainDataModule* QuizaMainDataModule;

// Connects the program's database. PromptMode: 0 no login dialog, 1 login dialog, 9 no dialog
// and, after a failure, one more attempt whose errors are not shown separately. Failures are
// shown (the error as it was raised, then the driver's error list) and give false. When the
// connection is already open, true at once and nothing changes.
bool ConnectDatabase(int PromptMode, const std::string& DataSourceName, const std::string& UserName,
                     const std::string& Password);

// The limits of MainConnection's session (platform::db::SessionLimits), the one setting of its
// waits: ConnectDatabase sets them on the connection before it opens, so that they hold from the
// first statement, and setting them while it is open applies them at once. By default the back
// office's: no statement runs longer than five minutes, many times the largest read of a
// company-sized database (the results window's few seconds, a backup's table), so that no window
// waits without limit on a database server that stopped answering. The web server sets its own
// before it connects; tests shorten them.
void SetQuizaMainConnectionLimits(const platform::db::SessionLimits& Limits);
const platform::db::SessionLimits& GetQuizaMainConnectionLimits();

// The connection values that the kept data source, user and password give.
platform::db::ConnectionParams MakeMainConnectionParams();

// The text of the error-list box for a failed connection: the title, "Ошибка подключения к
// БД:", then one line "text (native code)" per error, and the single-user warning when a line
// carries the SQLite driver's message for a database file it cannot open. Empty for no errors.
std::string MakeConnectErrorText(const std::string& Title,
                                 const std::vector<platform::db::DiagRecord>& Errors);

// The SQLite driver's message for a database file that it cannot open (case-sensitive).
extern const char* const QuizaDbOpenFileErrorText;

// The running program's title, shown in the connection's message boxes; the back office's title
// until a program sets its own.
const std::string& GetQuizaMainDataModuleTitle();
void SetQuizaMainDataModuleTitle(const std::string& Title);

// Destroys the module (end of program, tests).
void FreeQuizaMainDataModule();
