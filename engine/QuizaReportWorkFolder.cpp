#include "engine/QuizaReportWorkFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

constexpr const char* LockName = "lock";

std::mutex& FolderMutex() {
  static std::mutex Mutex;
  return Mutex;
}

// This run's folder and the lock it holds on it, once made.
std::string& RunFolder() {
  static std::string Folder;
  return Folder;
}
int& RunLock() {
  static int Handle = -1;
  return Handle;
}

// The user's folder, made when missing; "" unless it is a folder (not a link) of this user with
// no access for others.
std::string UserFolder() {
  const std::string Folder =
      QDir::tempPath().toStdString() + "/quiza-" + std::to_string(::geteuid());
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "";
  struct stat Info {};
  if (::lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid() ||
      (Info.st_mode & 077) != 0)
    return "";
  return Folder;
}

// Whether a run's folder belongs to a run that has ended: nobody holds its lock, or (a run
// killed between making the folder and its lock) it has no lock and its process is gone.
bool RunHasEnded(const std::filesystem::path& Folder) {
  const int Handle = ::open((Folder / LockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Handle < 0) {
    const std::string Name = Folder.filename().string();
    char* End = nullptr;
    const long Process = std::strtol(Name.c_str(), &End, 10);
    return End != Name.c_str() && *End == '\0' && Process > 0 &&
           ::kill(static_cast<pid_t>(Process), 0) != 0 && errno == ESRCH;
  }
  const bool Free = ::flock(Handle, LOCK_EX | LOCK_NB) == 0;
  ::close(Handle);
  return Free;
}

}  // namespace

std::string ReportWorkFolder() {
  const std::lock_guard<std::mutex> Lock(FolderMutex());
  std::string& Folder = RunFolder();
  const std::string User = UserFolder();
  if (User.empty())
    return "";
  const std::string Own = User + "/" + std::to_string(::getpid());
  std::error_code Ignored;
  if (Folder == Own && std::filesystem::is_directory(Own, Ignored))
    return Folder;
  // The temporary folder changed, or the run's folder went: it is made anew.
  if (!Folder.empty()) {
    std::filesystem::remove_all(Folder, Ignored);
    ::close(RunLock());
    RunLock() = -1;
    Folder.clear();
  }
  // A folder of this number left by an ended run of long ago goes first.
  if (std::filesystem::exists(Own, Ignored) && RunHasEnded(Own))
    std::filesystem::remove_all(Own, Ignored);
  if (::mkdir(Own.c_str(), 0700) != 0)
    return "";
  const int Handle = ::open((Own + "/" + LockName).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Handle < 0 || ::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
    if (Handle >= 0)
      ::close(Handle);
    std::filesystem::remove_all(Own, Ignored);
    return "";
  }
  RunLock() = Handle;
  Folder = Own;
  return Folder;
}

void RemoveReportWorkFolder() {
  const std::lock_guard<std::mutex> Lock(FolderMutex());
  std::string& Folder = RunFolder();
  if (Folder.empty())
    return;
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
  ::close(RunLock());
  RunLock() = -1;
  Folder.clear();
}

void RemoveLeftReportWorkFolders() {
  const std::string User = UserFolder();
  if (User.empty())
    return;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(User, Error)) {
    std::error_code Ignored;
    if (Entry.is_directory(Ignored) && !Entry.is_symlink(Ignored) && RunHasEnded(Entry.path()))
      std::filesystem::remove_all(Entry.path(), Ignored);
  }
}
