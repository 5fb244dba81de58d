#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The files one connection thread served last, kept open. A request for one of them costs one
// look at the name instead of an open, a status and a close. The name must still lead to the
// very file kept open (same device and inode: while it is open no other file can take its
// inode) with its status unchanged since (same change time), or the file is opened anew; the
// size is always the name's status of now. So a file rewritten, replaced or removed takes effect
// with the next request. Each connection thread has a cache of its own: no lock is taken.
class HTTPWebServOpenFileCacheClass {
 public:
  static constexpr std::size_t Capacity = 4;

  HTTPWebServOpenFileCacheClass() = default;
  HTTPWebServOpenFileCacheClass(const HTTPWebServOpenFileCacheClass&) = delete;
  HTTPWebServOpenFileCacheClass& operator=(const HTTPWebServOpenFileCacheClass&) = delete;
  ~HTTPWebServOpenFileCacheClass();  // closes every file kept

  // The file Name leads to now, open for reading, with its status: the cache keeps it open,
  // and the descriptor is valid until the next call on this cache. -1 when there is none or it
  // cannot be opened; also for a folder, whose status then says so (an empty status otherwise).
  int Open(const std::string& Name, struct stat& Status);
  // Closes every file kept.
  void Clear();

 private:
  struct EntryType {
    std::string Name;
    int File = -1;
    struct stat Status {};
    std::uint64_t Used = 0;
  };

  void Forget(const std::string& Name);

  std::array<EntryType, Capacity> Entries_;
  std::uint64_t Clock_ = 0;
};

// The calling thread's cache.
HTTPWebServOpenFileCacheClass& HTTPWebServThreadFileCache();
