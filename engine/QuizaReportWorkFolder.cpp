#include "engine/QuizaReportWorkFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

std::string CannotUse(const std::string& Folder, const std::string& Why) {
  return "Нельзя использовать папку рабочих файлов отчета " + Folder + ": " + Why;
}

// An absolute path from the variable, "" when it is unset, empty or relative (the base directory
// rules take a relative one for unset).
std::string AbsoluteVariable(const char* Name) {
  const char* Value = std::getenv(Name);
  if (Value == nullptr || Value[0] != '/')
    return "";
  return Value;
}

std::string HomeFolder() {
  std::string Home = AbsoluteVariable("HOME");
  if (Home.empty())
    if (const passwd* Entry = ::getpwuid(::geteuid()); Entry != nullptr && Entry->pw_dir != nullptr)
      Home = Entry->pw_dir;
  return Home;
}

// Why the folder that holds the user's folder cannot be used ("" when it can): it must be a folder
// (a link to one is taken) of this user that no one else may write into, or another user could put
// something at the user's folder's name.
std::string BaseProblem(const std::string& Base) {
  struct stat Info {};
  if (::stat(Base.c_str(), &Info) != 0)
    return CannotUse(Base, std::string("папка недоступна (") + std::strerror(errno) + ")");
  if (!S_ISDIR(Info.st_mode))
    return CannotUse(Base, "это не папка");
  if (Info.st_uid != ::geteuid())
    return CannotUse(Base, "папка принадлежит другому пользователю");
  if ((Info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return CannotUse(Base, "в папку могут писать другие пользователи");
  return "";
}

// The folder the user's folder lies in: the runtime folder of the session, else the user's cache
// folder (made when missing, as the base directory rules have it).
std::string BaseFolder(std::string& Problem) {
  if (std::string Runtime = AbsoluteVariable("XDG_RUNTIME_DIR"); !Runtime.empty()) {
    Problem = BaseProblem(Runtime);
    return Problem.empty() ? Runtime : "";
  }
  std::string Cache = AbsoluteVariable("XDG_CACHE_HOME");
  if (Cache.empty()) {
    const std::string Home = HomeFolder();
    if (Home.empty()) {
      Problem = CannotUse("~/.cache", "у пользователя нет домашней папки");
      return "";
    }
    Cache = Home + "/.cache";
  }
  if (::mkdir(Cache.c_str(), 0700) != 0 && errno != EEXIST) {
    Problem =
        CannotUse(Cache, std::string("папку не удалось создать (") + std::strerror(errno) + ")");
    return "";
  }
  Problem = BaseProblem(Cache);
  return Problem.empty() ? Cache : "";
}

// The user's folder, made when missing; "" unless it is a folder (not a link) of this user with
// no access for others, with Problem saying why.
std::string UserFolder(std::string& Problem) {
  const std::string Base = BaseFolder(Problem);
  if (Base.empty())
    return "";
  const std::string Folder = Base + "/" + ReportUserWorkFolderName;
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Problem =
        CannotUse(Folder, std::string("папку не удалось создать (") + std::strerror(errno) + ")");
    return "";
  }
  struct stat Info {};
  if (::lstat(Folder.c_str(), &Info) != 0) {
    Problem = CannotUse(Folder, std::string("папка недоступна (") + std::strerror(errno) + ")");
    return "";
  }
  if (!S_ISDIR(Info.st_mode))
    Problem = CannotUse(Folder, "это не папка");
  else if (Info.st_uid != ::geteuid())
    Problem = CannotUse(Folder, "папка принадлежит другому пользователю");
  else if ((Info.st_mode & 077) != 0)
    Problem = CannotUse(Folder, "папка открыта другим пользователям");
  return Problem.empty() ? Folder : "";
}

// Whether a run's folder belongs to a run that has ended: nobody holds its lock, or (a run
// killed between making the folder and its lock) it has no lock and its process is gone. A lock
// that is no regular file counts as none and is never opened: a FIFO would wait for a writer,
// a device could do anything.
bool RunHasEnded(const std::filesystem::path& Folder) {
  const std::string Lock = (Folder / LockName).string();
  struct stat Info {};
  if (::lstat(Lock.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) {
    const int Handle =
        ::open(Lock.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (Handle >= 0) {
      // Looked at again through the handle: the name may have been replaced meanwhile.
      const bool Regular = ::fstat(Handle, &Info) == 0 && S_ISREG(Info.st_mode);
      const bool Free = Regular && ::flock(Handle, LOCK_EX | LOCK_NB) == 0;
      ::close(Handle);
      if (Regular)
        return Free;
    }
  }
  const std::string Name = Folder.filename().string();
  char* End = nullptr;
  const long Process = std::strtol(Name.c_str(), &End, 10);
  return End != Name.c_str() && *End == '\0' && Process > 0 &&
         ::kill(static_cast<pid_t>(Process), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string ReportWorkFolder(std::string* Problem) {
  const std::lock_guard<std::mutex> Lock(FolderMutex());
  std::string& Folder = RunFolder();
  std::string Why;
  const std::string User = UserFolder(Why);
  if (Problem != nullptr)
    *Problem = Why;
  if (User.empty())
    return "";
  const std::string Own = User + "/" + std::to_string(::getpid());
  struct stat Info {};
  if (Folder == Own && ::lstat(Own.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode))
    return Folder;
  std::error_code Ignored;
  // The base folder changed, or the run's folder went: it is made anew.
  if (!Folder.empty()) {
    std::filesystem::remove_all(Folder, Ignored);
    ::close(RunLock());
    RunLock() = -1;
    Folder.clear();
  }
  // Whatever stands at this run's name was left by an ended run of long ago that had this
  // process number (no living run has it): it goes, unopened.
  std::filesystem::remove_all(Own, Ignored);
  if (::mkdir(Own.c_str(), 0700) != 0) {
    if (Problem != nullptr)
      *Problem =
          CannotUse(Own, std::string("папку не удалось создать (") + std::strerror(errno) + ")");
    return "";
  }
  const int Handle = ::open((Own + "/" + LockName).c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Handle < 0 || ::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
    if (Problem != nullptr)
      *Problem =
          CannotUse(Own, std::string("не удалось занять папку (") + std::strerror(errno) + ")");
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
  std::string Ignored;
  const std::string User = UserFolder(Ignored);
  if (User.empty())
    return;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(User, Error)) {
    std::error_code Unused;
    // symlink_status: a link is never followed, and nothing is opened to tell what an entry is.
    if (Entry.symlink_status(Unused).type() == std::filesystem::file_type::directory &&
        RunHasEnded(Entry.path()))
      std::filesystem::remove_all(Entry.path(), Unused);
  }
}
