/*
 * Keeps opened zip archives for reuse by all connection threads, with Acquire and Release each
 * under Lock_. Acquire asks Refresh whether the cached entry still matches its file. It then
 * returns either the cached archive, counted by Find, or a copy opened for this caller alone.
 * Release has Unuse uncount a cached archive and deletes any other. DirectoryShare ties the copies
 * of one unchanged file to one directory. An Acquire left without its Release keeps the entry's
 * count up, so that entry is never dropped.
 */
#include "server/core/HTTPWebServZipCache.h"

#include <sys/stat.h>

#include <iterator>
#include <stdexcept>

HTTPWebServZipCacheClass::~HTTPWebServZipCacheClass() = default;

HTTPWebServZipCacheFixCountClass::HTTPWebServZipCacheFixCountClass(std::uint32_t MaxCount)
    : Capacity(MaxCount) {}

ZipFileClass* HTTPWebServZipCacheFixCountClass::Acquire(const std::string& Path) {
  std::lock_guard<std::mutex> Guard(Lock_);
  try {
    const HTTPWebServZipCacheState State = Refresh(Path);
    if (State == HTTPWebServZipCacheState::StaleInUse) {
      // The cached copy must not see the new bytes; this request reads the file afresh.
      return new ZipFileClass(Path, true, DirectoryShare(Path));
    }
    if (State == HTTPWebServZipCacheState::Current && IsInUse(Path)) {
      // A copy of its own to read from, but the directory the cached copy read: an archive of
      // many entries is not read again, nor held once more, for every concurrent reader.
      return new ZipFileClass(Path, true, DirectoryShare(Path));
    }
    // An idle current entry, or none: Find counts the use.
    ZipFileClass* Archive = Find(Path);
    if (Archive != nullptr) {
      return Archive;
    }
    // Full with nothing idle: this copy stays uncached and Release deletes it.
    if (Count() >= Capacity && !ClearUnused()) {
      return new ZipFileClass(Path, true, DirectoryShare(Path));
    }
    // Opened owns the archive until Insert takes it, so a throw from Insert deletes it; Find then
    // counts the first use.
    auto Opened = std::make_unique<ZipFileClass>(Path, false, DirectoryShare(Path));
    Insert(Path, Opened.get());
    Opened.release();
    return Find(Path);
  } catch (const ZipFileIOFileNotFoundException&) {
    return nullptr;
  }
}

std::shared_ptr<ZipDirectoryShareClass> HTTPWebServZipCacheFixCountClass::DirectoryShare(
    const std::string& Path) {
  for (auto It = Shares_.begin(); It != Shares_.end();) {
    It = It->second.Share.expired() ? Shares_.erase(It) : std::next(It);
  }
  const HTTPWebServZipFileDateType Date = HTTPWebServZipFileDateType::OfFile(Path);
  SharedDirectoryType& Slot = Shares_[Path];
  // A changed file gets a fresh share, so new copies never use the directory read from its old
  // bytes.
  std::shared_ptr<ZipDirectoryShareClass> Share =
      Slot.FileDate == Date ? Slot.Share.lock() : nullptr;
  if (Share == nullptr) {
    Share = std::make_shared<ZipDirectoryShareClass>();
    Slot.FileDate = Date;
    Slot.Share = Share;
  }
  return Share;
}

std::uint64_t HTTPWebServZipCacheFixCountClass::DirectoriesRead() {
  return ZipDirectoryClass::ReadCount();
}

void HTTPWebServZipCacheFixCountClass::Release(ZipFileClass* Archive) {
  if (Archive == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> Guard(Lock_);
  // False only for an archive opened for this caller alone, which is deleted here.
  if (!Unuse(Archive)) {
    delete Archive;
  }
}

HTTPWebServZipFileDateType HTTPWebServZipFileDateType::OfFile(const std::string& Path) {
  HTTPWebServZipFileDateType Date;
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) == 0) {
    // 1 s and 5 ns give 1000000005.
    Date.ModifiedNs =
        static_cast<std::int64_t>(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
    Date.Size = static_cast<std::int64_t>(Status.st_size);
  }
  return Date;
}

HTTPWebServZipCacheFixCountUnuseClearClass::HTTPWebServZipCacheFixCountUnuseClearClass(
    std::uint32_t MaxCount)
    : HTTPWebServZipCacheFixCountClass(MaxCount) {}

HTTPWebServZipCacheFixCountUnuseClearClass::~HTTPWebServZipCacheFixCountUnuseClearClass() = default;

std::uint32_t HTTPWebServZipCacheFixCountUnuseClearClass::Count() {
  return static_cast<std::uint32_t>(Storage.size());
}

void HTTPWebServZipCacheFixCountUnuseClearClass::Insert(const std::string& Path,
                                                        ZipFileClass* Archive) {
  // Acquire calls it only when Find found the path absent, so no cached archive is replaced.
  if (Count() >= Capacity) {
    throw std::runtime_error("Zip cache is full");
  }
  auto Handle = std::make_unique<HTTPWebServZipFileHandleType>();
  Handle->Archive.reset(Archive);
  Handle->FileDate = HTTPWebServZipFileDateType::OfFile(Path);
  Storage[Path] = std::move(Handle);
}

bool HTTPWebServZipCacheFixCountUnuseClearClass::ClearUnused() {
  // Drops at most one: the first idle entry in path order, whose archive the erase destroys.
  for (auto It = Storage.begin(); It != Storage.end(); ++It) {
    if (It->second->UseCount == 0) {
      Storage.erase(It);
      return true;
    }
  }
  return false;
}

ZipFileClass* HTTPWebServZipCacheFixCountUnuseClearClass::Find(const std::string& Path) {
  const auto It = Storage.find(Path);
  if (It == Storage.end()) {
    return nullptr;
  }
  ++It->second->UseCount;
  return It->second->Archive.get();
}

bool HTTPWebServZipCacheFixCountUnuseClearClass::IsInUse(const std::string& Path) {
  const auto It = Storage.find(Path);
  return It != Storage.end() && It->second->UseCount > 0;
}

bool HTTPWebServZipCacheFixCountUnuseClearClass::Unuse(ZipFileClass* Archive) {
  for (auto& Entry : Storage) {
    if (Entry.second->Archive.get() == Archive) {
      // Never below 0; a cached archive is never deleted by Release.
      if (Entry.second->UseCount > 0) {
        --Entry.second->UseCount;
      }
      return true;
    }
  }
  return false;
}

HTTPWebServZipCacheState HTTPWebServZipCacheFixCountUnuseClearClass::Refresh(
    const std::string& Path) {
  const auto It = Storage.find(Path);
  if (It == Storage.end()) {
    return HTTPWebServZipCacheState::Absent;
  }
  // An unreadable file reads as 0/0, which counts as a change unless the stored date was 0/0 too.
  if (HTTPWebServZipFileDateType::OfFile(Path) == It->second->FileDate) {
    return HTTPWebServZipCacheState::Current;
  }
  if (It->second->UseCount > 0) {
    return HTTPWebServZipCacheState::StaleInUse;
  }
  // Idle and stale: dropped, so Acquire opens the file anew.
  Storage.erase(It);
  return HTTPWebServZipCacheState::Absent;
}

std::int32_t HTTPWebServZipCacheFixCountUnuseClearClass::UseCountOf(const std::string& Path) {
  // Takes Lock_ itself; std::mutex is not recursive, so the operations run under it must not call
  // this.
  std::lock_guard<std::mutex> Guard(Lock_);
  const auto It = Storage.find(Path);
  return It == Storage.end() ? -1 : It->second->UseCount;
}
