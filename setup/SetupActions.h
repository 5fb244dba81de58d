#pragma once

#include <optional>
#include <string>
#include <vector>

#include "setup/SetupLink.h"

// The install steps that change the machine, as plain functions: each returns its log line.

// The current local date and time in the system's short date and long time form.
std::string SetupTimeStamp();
// The time stamp followed by Text (which begins with " : ").
std::string SetupStampedLine(const std::string& Text);

// The program an existing shortcut opens when it is not the link's own target: the shortcut
// belongs to another install. Nothing when the shortcut is missing or opens the link's target;
// paths are compared resolved, so that one install reached through a symbolic link is the same.
std::optional<std::string> ForeignLinkTarget(const SetupLinkClass& Link);

// Creates the shortcut: Name + ": Сохранен без изменений" / ": Создан" / ": Неуспешное создание".
// An existing one that opens another install's program is kept too, and the line says where it
// points: ": Сохранен без изменений, указывает на " + that program.
std::string LinkCreateStatus(const SetupLinkClass& Link, const std::string& Name);
// Removes the shortcut: Name + ": Отсутствует" / ": Удален" / ": Неуспешное удаление". One that
// opens another install's program is that install's, and is kept: ": Сохранен, принадлежит
// другой установке: " + that program.
std::string LinkRemoveStatus(const SetupLinkClass& Link, const std::string& Name);
// Creates the program group: Name + ": Сохранена" / ": Создана" / ": Ошибка создания".
std::string MenuGroupCreateStatus(const SetupMenuGroupClass& Group, const std::string& Name);

// Puts the shipped empty database in place when it exists and the working one does not; never
// overwrites (a half-written copy never takes the working file's name either). The copy is
// readable by its owner only: it will hold the employees' access codes. A missing target folder
// is created (owner only), since the install folder as the build ships it has none. The log
// line, or nothing when nothing was to be copied; on failure Reason (when given) says why.
std::optional<std::string> CopyInitialDatabase(const std::string& SourceFile,
                                               const std::string& TargetFile,
                                               std::string* Reason = nullptr);

// Whether two paths name the same file or folder once symbolic links, "." and ".." are resolved
// (a missing tail is compared as written).
bool SameResolvedPath(const std::string& A, const std::string& B);

// Writes Password as the first line of the file at Path, readable and writable by its owner
// only (0600), in a folder made for its owner only when missing; an existing file is replaced
// whole (a new file renamed over it, never widened meanwhile). False, with Reason, when a password
// with a control character (it must be one line) or the file cannot be written.
bool WritePasswordFile(const std::string& Path, const std::string& Password,
                       std::string* Reason = nullptr);

// Appends the lines, each ended by CR LF, in windows-1251 at the end of the log file (created
// when missing). False when the file cannot be opened or not all bytes were written.
bool AppendSetupLog(const std::string& LogPath, const std::vector<std::string>& Lines);

// One line of a step's log, and what it tells the run's summary.
struct SetupLogLine {
  enum KindType {
    Plain,    // only logged
    Failure,  // a failed step: named again in the summary and on the Done page
    Status    // a shortcut's status line: a failure or a kept foreign shortcut by its ending
  };
  std::string Text;
  KindType Kind = Plain;
};
using SetupStepLog = std::vector<SetupLogLine>;

// The database login of the network mode, once the server took it in this run.
struct NetworkLoginClass {
  bool Checked = false;
  std::string User;
  std::string Password;
};

// The PostgreSQL server, database and login as the administrator confirmed them (or not).
struct NetworkServerChoice {
  bool Confirmed = false;
  std::string Server;
  std::string Port;
  std::string Database;
  std::string User;
  std::string Password;
};

// The network mode's data source: the confirmed values are checked, the login is tried on the
// server, and only then the data source DataSourceName is written. Login gets the login the
// server took; ConnectionError the server's or driver's answer when it refused (for the box).
SetupStepLog CreateNetworkDataSourceStep(const std::string& DataSourceName,
                                         const NetworkServerChoice& Choice,
                                         NetworkLoginClass& Login,
                                         std::optional<std::string>& ConnectionError);

// The arguments the server's start-up entry runs it with for that login: the user, and the
// password file only when there is a password to read (the server refuses an empty one; a login
// the server takes without a password needs none).
std::vector<std::string> NetworkAutoRunArguments(const NetworkLoginClass& Login,
                                                 const std::string& PasswordFile);

// The network mode's start-up entry: an existing one is kept; otherwise the password (when there
// is one) goes into PasswordFile and the entry runs the server with NetworkAutoRunArguments.
// Without a login the server took, nothing is written and the step fails.
SetupStepLog CreateNetworkAutoRunLink(const SetupLinkAutoRunClass& Link, const std::string& Name,
                                      const NetworkLoginClass& Login,
                                      const std::string& PasswordFile);
