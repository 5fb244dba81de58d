#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/core/ZipFile.h"

// Opened archives shared by all connection threads. Every archive obtained by Acquire is
// given back by Release once the reply is out.
class HTTPWebServZipCacheClass {
 public:
  virtual ~HTTPWebServZipCacheClass();
  // An opened archive for the path; none when the file is missing or is no zip archive.
  virtual ZipFileClass* Acquire(const std::string& Path) = 0;
  virtual void Release(ZipFileClass* Archive) = 0;
};

// What the cache knows of an archive file's current state on disk.
enum class HTTPWebServZipCacheState {
  Absent,      // not cached (or a stale idle entry was just dropped)
  Current,     // cached and the file is unchanged
  StaleInUse,  // cached, the file changed, and a request still uses the old copy
};

// The last-write time and size of an archive file when it entered the cache; a file that
// could not be read has both 0.
struct HTTPWebServZipFileDateType {
  std::int64_t ModifiedNs = 0;
  std::int64_t Size = 0;
  bool operator==(const HTTPWebServZipFileDateType&) const = default;
  static HTTPWebServZipFileDateType OfFile(const std::string& Path);
};

// A cache of at most Capacity archives under one lock. An archive serves one entry at a time, and
// its reader holds it while the entry goes out to the peer: a request that finds the cached
// archive in use, or the cache full of archives in use, gets the archive opened for itself alone,
// deleted on Release, so that no peer's reading speed delays another peer. The copies of one
// archive file share its directory: it is read once and held once, however many read at once.
class HTTPWebServZipCacheFixCountClass : public HTTPWebServZipCacheClass {
 public:
  explicit HTTPWebServZipCacheFixCountClass(std::uint32_t MaxCount);
  ZipFileClass* Acquire(const std::string& Path) override;
  void Release(ZipFileClass* Archive) override;

  // The operations below are called under the cache lock by Acquire and Release.
  virtual std::uint32_t Count() = 0;
  virtual void Insert(const std::string& Path, ZipFileClass* Archive) = 0;
  virtual bool ClearUnused() = 0;
  virtual ZipFileClass* Find(const std::string& Path) = 0;
  // True when the path is cached and a request is using it.
  virtual bool IsInUse(const std::string& Path) = 0;
  virtual bool Unuse(ZipFileClass* Archive) = 0;
  // Compares the cached archive with its file; drops the entry when the file changed and no
  // request uses it, since its directory no longer matches the file's bytes.
  virtual HTTPWebServZipCacheState Refresh(const std::string& Path) = 0;

  // Directories read in this process so far: concurrent readers of one archive read its
  // directory once.
  static std::uint64_t DirectoriesRead();

 protected:
  // The directory share of the archive file as it is now, for a copy about to be opened: the
  // one that copies of the same file still alive use, or a new one. Called under the lock.
  std::shared_ptr<ZipDirectoryShareClass> DirectoryShare(const std::string& Path);

  std::uint32_t Capacity;
  std::mutex Lock_;

 private:
  struct SharedDirectoryType {
    HTTPWebServZipFileDateType FileDate;
    std::weak_ptr<ZipDirectoryShareClass> Share;
  };
  // By file path; an entry lives while a copy that uses its directory lives.
  std::map<std::string, SharedDirectoryType> Shares_;
};

// One cached archive.
struct HTTPWebServZipFileHandleType {
  std::unique_ptr<ZipFileClass> Archive;
  HTTPWebServZipFileDateType FileDate;
  std::int32_t UseCount = 0;
};

// Cached archives by file path, in plain byte order of the paths.
using HTTPWebServSmartZipStorageType =
    std::map<std::string, std::unique_ptr<HTTPWebServZipFileHandleType>>;

// Drops the first idle archive in path order to make room.
class HTTPWebServZipCacheFixCountUnuseClearClass : public HTTPWebServZipCacheFixCountClass {
 public:
  explicit HTTPWebServZipCacheFixCountUnuseClearClass(std::uint32_t MaxCount);
  ~HTTPWebServZipCacheFixCountUnuseClearClass() override;

  std::uint32_t Count() override;
  // Throws std::runtime_error "Zip cache is full" when Count has reached the capacity.
  void Insert(const std::string& Path, ZipFileClass* Archive) override;
  bool ClearUnused() override;
  ZipFileClass* Find(const std::string& Path) override;
  bool IsInUse(const std::string& Path) override;
  bool Unuse(ZipFileClass* Archive) override;
  HTTPWebServZipCacheState Refresh(const std::string& Path) override;

  // For tests: the use count of a cached path, -1 when it is not cached. Takes the lock.
  std::int32_t UseCountOf(const std::string& Path);

 private:
  HTTPWebServSmartZipStorageType Storage;
};
