#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Entry names of an archive, in the order of its central directory.
using ZipFileItemListType = std::vector<std::string>;

// The central directory of one archive as it was read: the entry names in directory order and
// where each entry's record lies, so that an entry is reached without walking the directory.
// Never changed once read, so any number of opened copies of the same archive read it at once.
class ZipDirectoryClass {
 public:
  // Where an entry's record lies (minizip's unz64_file_pos).
  struct PositionType {
    std::uint64_t InDirectory = 0;
    std::uint64_t Number = 0;
  };

  // Reads the directory through an opened minizip handle (unzFile); none when the directory
  // cannot be read to its end.
  static std::shared_ptr<const ZipDirectoryClass> Read(void* Handle);
  // Directories read so far in this process.
  static std::uint64_t ReadCount();

  const ZipFileItemListType& GetItems() const { return Items_; }
  // False when no entry has exactly this name (letter case counts).
  bool Find(const std::string& Name, PositionType& Position) const;

 private:
  ZipFileItemListType Items_;
  std::vector<PositionType> Positions_;  // by the entry's place in Items_
  std::vector<std::uint32_t> ByName_;    // places in Items_, in byte order of the names
};

// The directory of one archive file as the opened copies of it share it: read by the first copy
// that needs it, while the others that need it wait, and then used by every copy. The archive
// cache hands the share of its cached copy to the copies it opens while that one is in use.
class ZipDirectoryShareClass {
 public:
  // The directory, read through Handle when no copy has read it yet; none when it cannot be
  // read (the next call tries again).
  std::shared_ptr<const ZipDirectoryClass> Get(void* Handle);
  // The directory when it was read; none otherwise. Does not wait.
  std::shared_ptr<const ZipDirectoryClass> Peek();

 private:
  std::mutex Lock_;
  std::shared_ptr<const ZipDirectoryClass> Directory_;
};
