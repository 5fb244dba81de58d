#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/ZipDirectory.h"
#include "server/core/ZipFileException.h"

struct unz_file_info_s;  // minizip's unz_file_info

// One opened zip archive, read through minizip. Several threads may share an object: the entry
// list is read once, and one entry at a time is open. OpenItem takes the archive's lock and
// CloseItem gives it back, so one entry is read from OpenItem to CloseItem on one thread.
// Entry names match exactly, with case, both in the list and when an entry is opened.
class ZipFileClass {
 public:
  // Opens the archive; ZipFileIOFileNotFoundException (with the path) when it is missing or
  // is no zip archive. Directory: the directory another copy of the same archive file shares
  // (none: this copy reads its own); one that does not match this copy's file is not taken.
  ZipFileClass(const std::string& ArchivePath, bool AsTemporary,
               std::shared_ptr<ZipDirectoryShareClass> Directory = nullptr);
  ZipFileClass(const ZipFileClass&) = delete;
  ZipFileClass& operator=(const ZipFileClass&) = delete;
  virtual ~ZipFileClass();

  const std::string& GetPath() const { return Path; }
  bool IsTemporary() const { return Temporary; }
  // The directory as copies of this archive file share it.
  const std::shared_ptr<ZipDirectoryShareClass>& GetDirectoryShare() const { return Directory_; }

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
  // The shared directory, read through this copy when no copy has read it; none when it cannot
  // be read.
  std::shared_ptr<const ZipDirectoryClass> GetDirectory();

  void* Handle_ = nullptr;  // minizip's unzFile
  std::string Path;
  bool Temporary;
  std::shared_ptr<ZipDirectoryShareClass> Directory_;
  // Once read, kept here too: later calls need no lock.
  std::shared_ptr<const ZipDirectoryClass> Listed_;
  std::atomic<bool> Listed{false};
  // Recursive: a second OpenItem on the owning thread is an error, not a hang.
  std::recursive_mutex Lock_;
  bool ItemOpen = false;
  std::unique_ptr<unz_file_info_s> ItemInfo;  // the open entry's record
  std::vector<char> ItemName_;
  std::vector<char> ItemExtra_;
  std::vector<char> ItemComment_;
  std::uint64_t ItemRead = 0;
};
