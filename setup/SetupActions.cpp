#include "setup/SetupActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "lib/NovixFileUtils.h"
#include "platform/text/TextConvert.h"

namespace fs = std::filesystem;

std::string SetupTimeStamp() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Buffer[128] = {};
  std::size_t Length = std::strftime(Buffer, sizeof Buffer, "%x %X", &Local);
  return std::string(Buffer, Length);
}

std::string SetupStampedLine(const std::string& Text) {
  return SetupTimeStamp() + Text;
}

std::string LinkCreateStatus(const SetupLinkClass& Link, const std::string& Name) {
  if (Link.Exists()) {
    return Name + ": Сохранен без изменений";
  }
  return Name + (Link.Create() ? ": Создан" : ": Неуспешное создание");
}

std::string LinkRemoveStatus(const SetupLinkClass& Link, const std::string& Name) {
  if (!Link.Exists()) {
    return Name + ": Отсутствует";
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
                                               const std::string& TargetFile) {
  std::error_code Error;
  if (!fs::exists(SourceFile, Error) || fs::exists(fs::symlink_status(TargetFile, Error))) {
    return std::nullopt;
  }
  const std::string Failed = "Копирование начальной базы данных: Ошибка копирования";
  // Copy under a temporary name, then link it to the target name: link() refuses an existing
  // target, and an interrupted copy never looks like a working database.
  std::string Temporary = TargetFile + ".XXXXXX";
  int Handle = ::mkstemp(Temporary.data());
  if (Handle < 0) {
    return Failed;
  }
  ::close(Handle);
  bool Copied = fs::copy_file(SourceFile, Temporary, fs::copy_options::overwrite_existing, Error);
  if (Copied) {
    ::chmod(Temporary.c_str(), 0644);
  }
  bool Linked = Copied && ::link(Temporary.c_str(), TargetFile.c_str()) == 0;
  ::unlink(Temporary.c_str());
  return Linked ? "Копирование начальной базы данных: Успешно" : Failed;
}

bool AppendSetupLog(const std::string& LogPath, const std::vector<std::string>& Lines) {
  std::string Text;
  for (const auto& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  Text = platform::Utf8ToCp1251(Text, platform::Unmappable::Question);
  int Handle = ::open(LogPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (Handle < 0) {
    return false;
  }
  bool Result =
      ::lseek(Handle, 0, SEEK_END) >= 0 &&
      FileHandleWriteChunked(Handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  Result = FileHandleClose(Handle) && Result;
  return Result;
}
