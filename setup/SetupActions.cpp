/*
 * Carries out and reports the install steps the wizard runs: shortcuts, menu groups and autostart
 * entries, the copy of the initial database, the network data source with its password file, and
 * appends to the setup log. Each step returns its outcome as log text, or as a SetupStepLog of
 * typed lines. Steps that can fail also fill an optional Reason. New files are first written under
 * a mkstemp name and then linked or renamed to their final name. An existing shortcut is never
 * overwritten, and one whose target resolves elsewhere counts as another install's.
 */
#include "setup/SetupActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/QuizaSetupHeader.h"
#include "lib/NovixFileUtils.h"
#include "platform/text/TextConvert.h"
#include "setup/ODBCCatalogue.h"
#include "setup/SetupShell.h"

namespace fs = std::filesystem;

namespace {

// A server and a database name, and a port number the server can listen on, by the rule of
// every other port field (leading zeros add nothing: "018312" is 18312, written as such).
bool ValidServerSettings(const std::string& Server, const std::string& Port,
                         const std::string& Database) {
  // Empty server or database fails before the port is parsed. Number only serves ParsePortNumber's
  // check and is then dropped.
  int Number = 0;
  return !Server.empty() && !Database.empty() && ParsePortNumber(Port, Number) &&
         OdbcIniValueSafe(Server) && OdbcIniValueSafe(Database) &&
         OdbcIniLineFits("Servername", Server) && OdbcIniLineFits("Database", Database);
}

std::string Joined(const std::vector<std::string>& Words) {
  std::string Text;
  for (const std::string& Word : Words) {
    // Words are joined by single spaces: {"-DBuser", "quiz"} gives "-DBuser quiz". An empty first
    // word leaves Text empty, so the next word still gets no leading space.
    Text += (Text.empty() ? "" : " ") + Word;
  }
  return Text;
}

}  // namespace

std::string SetupTimeStamp() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Buffer[128] = {};
  // "%x %X" is the locale's date and time. strftime returns 0 when the text does not fit the 128
  // bytes, and the stamp is then empty.
  std::size_t Length = std::strftime(Buffer, sizeof Buffer, "%x %X", &Local);
  return std::string(Buffer, Length);
}

std::string SetupStampedLine(const std::string& Text) {
  return SetupTimeStamp() + Text;
}

std::optional<std::string> ForeignLinkTarget(const SetupLinkClass& Link) {
  if (!Link.Exists()) {
    return std::nullopt;
  }
  std::string Target = ReadShellLinkTarget(Link.LinkPath);
  // A link whose target resolves to this install's target, even when spelled differently, counts
  // as ours. Any other target, an empty one included, is returned as foreign.
  if (SameResolvedPath(Target, Link.Target)) {
    return std::nullopt;
  }
  return Target;
}

std::string LinkCreateStatus(const SetupLinkClass& Link, const std::string& Name) {
  // An existing shortcut is kept whether it is ours or another's; only the status text differs.
  if (Link.Exists()) {
    if (auto Other = ForeignLinkTarget(Link)) {
      return Name + ": Сохранен без изменений, указывает на " + *Other;
    }
    return Name + ": Сохранен без изменений";
  }
  return Name + (Link.Create() ? ": Создан" : ": Неуспешное создание");
}

std::string LinkRemoveStatus(const SetupLinkClass& Link, const std::string& Name) {
  if (!Link.Exists()) {
    return Name + ": Отсутствует";
  }
  // Another install's shortcut is not ours to take away.
  if (auto Other = ForeignLinkTarget(Link)) {
    return Name + ": Сохранен, принадлежит другой установке: " + *Other;
  }
  return Name + (Link.Remove() ? ": Удален" : ": Неуспешное удаление");
}

std::string MenuGroupCreateStatus(const SetupMenuGroupClass& Group, const std::string& Name) {
  if (Group.Exists()) {
    return Name + ": Сохранена";
  }
  return Name + (Group.Create() ? ": Создана" : ": Ошибка создания");
}

std::optional<std::string> CopyInitialDatabase(const std::string& SourceFile,
                                               const std::string& TargetFile, std::string* Reason) {
  std::error_code Error;
  // Returns nothing, and so logs nothing, when the source is missing or something already sits at
  // the target. symlink_status does not follow links, so even a dangling symlink there counts.
  if (!fs::exists(SourceFile, Error) || fs::exists(fs::symlink_status(TargetFile, Error))) {
    return std::nullopt;
  }
  const std::string Failed = "Копирование начальной базы данных: Ошибка копирования";
  auto Fail = [&](const std::string& Path, int Code) {
    if (Reason != nullptr) {
      *Reason = Path + ": " + std::error_code(Code, std::generic_category()).message();
    }
    return Failed;
  };
  const std::string Folder = fs::path(TargetFile).parent_path().string();
  // mkdir creates only the last folder level, so a missing grandparent fails with ENOENT. EEXIST
  // is accepted for a folder that appeared since the check.
  if (!Folder.empty() && !fs::is_directory(Folder, Error) && ::mkdir(Folder.c_str(), 0700) != 0 &&
      errno != EEXIST) {
    return Fail(Folder, errno);
  }
  // Copy under a temporary name (mkstemp makes it 0600), then link it to the target name: link()
  // refuses an existing target, and an interrupted copy never looks like a working database.
  std::string Temporary = TargetFile + ".XXXXXX";
  int Handle = ::mkstemp(Temporary.data());
  if (Handle < 0) {
    return Fail(Folder, errno);
  }
  ::close(Handle);
  // overwrite_existing is needed because mkstemp has already created the temporary file, empty.
  if (!fs::copy_file(SourceFile, Temporary, fs::copy_options::overwrite_existing, Error)) {
    ::unlink(Temporary.c_str());
    return Fail(SourceFile, Error.value());
  }
  int Code = 0;
  // Mode 0600 is set again before the file gets its final name. link() fails with EEXIST if a
  // target appeared since the check at the start, and the existing file is then left untouched.
  if (::chmod(Temporary.c_str(), 0600) != 0 || ::link(Temporary.c_str(), TargetFile.c_str()) != 0) {
    Code = errno;
  }
  ::unlink(Temporary.c_str());
  if (Code != 0) {
    return Fail(TargetFile, Code);
  }
  return "Копирование начальной базы данных: Успешно";
}

bool SameResolvedPath(const std::string& A, const std::string& B) {
  if (A == B) {
    return true;
  }
  // Two empty paths matched above; only one empty never matches.
  if (A.empty() || B.empty()) {
    return false;
  }
  std::error_code ErrorA;
  std::error_code ErrorB;
  // weakly_canonical resolves symlinks and "..", so "/opt/q/../q/bin" matches "/opt/q/bin". A
  // resolution error on either side counts as different.
  const fs::path ResolvedA = fs::weakly_canonical(A, ErrorA);
  const fs::path ResolvedB = fs::weakly_canonical(B, ErrorB);
  return !ErrorA && !ErrorB && ResolvedA == ResolvedB;
}

bool WritePasswordFile(const std::string& Path, const std::string& Password, std::string* Reason) {
  auto Fail = [&](const std::string& Text) {
    if (Reason != nullptr) {
      *Reason = Text;
    }
    return false;
  };
  auto FailCode = [&](const std::string& Where, int Code) {
    return Fail(Where + ": " + std::error_code(Code, std::generic_category()).message());
  };
  if (Path.empty()) {
    return Fail("не найдена папка настроек пользователя");
  }
  // A newline or other control byte would break the single-line file written below. Bytes from
  // 0x80 up, as in UTF-8 text, pass.
  for (unsigned char C : Password) {
    if (C < 0x20 || C == 0x7F) {
      return Fail("пароль содержит управляющий символ");
    }
  }
  const std::string Folder = fs::path(Path).parent_path().string();
  std::error_code Error;
  if (!Folder.empty() && !fs::is_directory(Folder, Error)) {
    // The folders above are made as the XDG rules ask (0700), the last one too.
    fs::path Built;
    // Prefixes are tried in turn: for "/home/u/.config/x" that is "/", "/home", "/home/u" and so
    // on. Only missing levels are created; existing ones keep their mode.
    for (const auto& Part : fs::path(Folder)) {
      Built /= Part;
      if (!fs::is_directory(Built, Error) && ::mkdir(Built.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailCode(Built.string(), errno);
      }
    }
  }
  std::string Temporary = Path + ".XXXXXX";
  int Handle = ::mkstemp(Temporary.data());  // 0600
  if (Handle < 0) {
    return FailCode(Folder, errno);
  }
  const std::string Text = Password + "\n";
  const bool Written =
      FileHandleWriteChunked(Handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  const bool Closed = FileHandleClose(Handle);
  // rename replaces an existing password file in one step. errno is saved before unlink, which
  // could change it.
  if (!Written || !Closed || ::rename(Temporary.c_str(), Path.c_str()) != 0) {
    const int Code = errno;
    ::unlink(Temporary.c_str());
    return FailCode(Path, Code);
  }
  return true;
}

bool AppendSetupLog(const std::string& LogPath, const std::vector<std::string>& Lines) {
  std::string Text;
  for (const auto& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  // Lines end in CRLF and are converted to CP1251, with '?' for characters it lacks, so the whole
  // log stays in that encoding.
  Text = platform::Utf8ToCp1251(Text, platform::Unmappable::Question);
  // Without O_TRUNC an existing log is kept; the seek to its end makes this write an append.
  int Handle = ::open(LogPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (Handle < 0) {
    return false;
  }
  bool Result =
      ::lseek(Handle, 0, SEEK_END) >= 0 &&
      FileHandleWriteChunked(Handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  // The handle is closed even after a failed seek or write, and a failed close also fails the
  // result.
  Result = FileHandleClose(Handle) && Result;
  return Result;
}

SetupStepLog CreateNetworkDataSourceStep(const std::string& DataSourceName,
                                         const NetworkServerChoice& Choice,
                                         NetworkLoginClass& Login,
                                         std::optional<std::string>& ConnectionError) {
  using Line = SetupLogLine;
  SetupStepLog Log;
  // Cleared first, so the caller sees only an error from this call's connection attempt.
  ConnectionError.reset();
  if (!Choice.Confirmed) {
    Log.push_back({" * Ошибка создания источника данных: параметры источника не подтверждены",
                   Line::Failure});
    return Log;
  }
  if (!ValidServerSettings(Choice.Server, Choice.Port, Choice.Database)) {
    Log.push_back(
        {" * Создание невозможно: Неверно указаны сервер, порт или база данных", Line::Failure});
    return Log;
  }
  if (Choice.User.empty() || !OdbcIniValueSafe(Choice.User)) {
    Log.push_back({" * Создание невозможно: Не указано имя пользователя БД", Line::Failure});
    return Log;
  }
  // The number, not the text as typed: the driver keeps only the first characters of a port
  // ("0000054321" would reach the server on 5432).
  const std::string Port = CanonicalPortText(Choice.Port);
  std::string Error;
  if (!CheckNetworkConnection(Choice.Server, Port, Choice.Database, Choice.User, Choice.Password,
                              Error)) {
    Log.push_back({" * Ошибка подключения к серверу PostgreSQL: " + Error, Line::Failure});
    ConnectionError = Error;
    return Log;
  }
  Log.push_back({"Подключение к серверу PostgreSQL: Успешно"});
  // The login is kept as soon as the server accepts it, before the data source is written, so the
  // autorun entry can use it even if that step fails.
  Login = {true, Choice.User, Choice.Password};
  if (!CreateNetworkDataSource(DataSourceName, Choice.Server, Port, Choice.Database)) {
    Log.push_back({" * Ошибка создания источника данных", Line::Failure});
  } else if (!DataSourceExists(DataSourceName)) {
    Log.push_back({" * Ошибка проверки источника данных", Line::Failure});
  } else {
    Log.push_back({"Источник данных создан успешно"});
  }
  return Log;
}

std::vector<std::string> NetworkAutoRunArguments(const NetworkLoginClass& Login,
                                                 const std::string& PasswordFile) {
  std::vector<std::string> Arguments = {"-DBuser", Login.User};
  if (!Login.Password.empty()) {
    Arguments.insert(Arguments.end(), {"-DBpassfile", PasswordFile});
  }
  return Arguments;
}

SetupStepLog CreateNetworkAutoRunLink(const SetupLinkAutoRunClass& Link, const std::string& Name,
                                      const NetworkLoginClass& Login,
                                      const std::string& PasswordFile) {
  using Line = SetupLogLine;
  SetupStepLog Log;
  // An existing entry is reported and left as is; its arguments are not updated to this login.
  if (Link.Exists()) {
    Log.push_back({LinkCreateStatus(Link, Name), Line::Status});
    return Log;
  }
  if (!Login.Checked) {
    // Without a login the server took, the entry would start a server that cannot connect.
    Log.push_back({Name + ": Неуспешное создание", Line::Status});
    Log.push_back(
        {"   Нет имени пользователя и пароля, с которыми сервер базы данных принял подключение"});
    return Log;
  }
  std::string Reason;
  // The password file is written before the entry, so a failed write leaves no entry naming a
  // missing file.
  if (!Login.Password.empty() && !WritePasswordFile(PasswordFile, Login.Password, &Reason)) {
    Log.push_back({Name + ": Неуспешное создание", Line::Status});
    Log.push_back({"   Файл пароля " + PasswordFile + ": " + Reason});
    return Log;
  }
  // A copy receives the arguments; the caller's Link is unchanged.
  SetupLinkAutoRunClass Entry = Link;
  Entry.Arguments = NetworkAutoRunArguments(Login, PasswordFile);
  Log.push_back({LinkCreateStatus(Entry, Name), Line::Status});
  // The arguments line is logged only when the entry now exists.
  if (Entry.Exists()) {
    Log.push_back({"   Сервер запускается с параметрами " + Joined(Entry.Arguments) +
                   (Login.Password.empty() ? std::string(" (пароль не требуется)")
                                           : std::string(" (файл доступен только владельцу)"))});
  }
  return Log;
}
