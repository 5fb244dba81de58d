#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/ZipFileException.h"

// Entry names of an archive, in the order of its central directory.
using ZipFileItemListType = std::vector<std::string>;

// One opened zip archive, read through minizip. Several threads may share an object: the entry
// list is read once, and one entry at a time is open. OpenItem takes the archive's lock and
// CloseItem gives it back, so one entry is read from OpenItem to CloseItem on one thread.
// Entry names match exactly, with case, both in the list and when an entry is opened.
class ZipFileClass {
 public:
  // Opens the archive; ZipFileIOFileNotFoundException (with the path) when it is missing or
  // is no zip archive.
  ZipFileClass(const std::string& Path, bool Temporary);
  ZipFileClass(const ZipFileClass&) = delete;
  ZipFileClass& operator=(const ZipFileClass&) = delete;
  virtual ~ZipFileClass();

  const std::string& GetPath() const { return Path_; }
  bool IsTemporary() const { return Temporary_; }

  const ZipFileItemListType& GetItemList();
  bool HasItem(const std::string& Name);

  void OpenItem(const std::string& Name);
  std::uint64_t GetItemSize() const;
  bool IsItemEnd() const;
  // The bytes read into Buffer; 0 when the entry's data ended (also before its declared size,
  // which the caller tells by IsItemEnd).
  std::uint32_t ReadItem(void* Buffer, std::uint32_t Count);
  // False when the entry's data failed its CRC check.
  bool CloseItem();

 private:
  void CheckOpen() const;
  void ResetItem();

  void* Handle_ = nullptr;  // minizip's unzFile
  std::string Path_;
  bool Temporary_;
  ZipFileItemListType Items_;
  std::recursive_mutex
      Lock_;  // recursive: a second OpenItem on the owning thread is an error, not a hang
  std::atomic<bool> Listed_{false};
  bool ItemOpen_ = false;
  std::uint64_t ItemSize_ = 0;
  std::vector<char> ItemName_;
  std::vector<char> ItemExtra_;
  std::vector<char> ItemComment_;
  std::uint64_t ItemRead_ = 0;
};
