/*
 * Reads an archive's central directory once into three parallel tables: entry names, record
 * positions and a name-sorted index over both. Find answers a name lookup by binary search, and
 * the position it returns lets the caller jump straight to the entry's record.
 * ZipDirectoryShareClass reads the directory lazily under a mutex, so concurrent copies of one
 * archive read it only once.
 */
#include "server/core/ZipDirectory.h"

#include <unzip.h>

#include <algorithm>
#include <utility>

namespace {

// A process-wide count behind ReadCount; relaxed order suffices because only the number itself is
// read.
std::atomic<std::uint64_t> DirectoriesRead{0};

}  // namespace

std::shared_ptr<const ZipDirectoryClass> ZipDirectoryClass::Read(void* Handle) {
  auto* Archive = static_cast<unzFile>(Handle);
  auto Directory = std::make_shared<ZipDirectoryClass>();
  unz_global_info64 Global{};
  if (unzGetGlobalInfo64(Archive, &Global) == UNZ_OK) {
    // The reserve is only a size hint; if the global info cannot be read, the walk below still
    // decides the contents.
    Directory->Items_.reserve(static_cast<std::size_t>(Global.number_entry));
    Directory->Positions_.reserve(static_cast<std::size_t>(Global.number_entry));
  }
  if (unzGoToFirstFile(Archive) != UNZ_OK) {
    return nullptr;
  }
  int Result = UNZ_OK;
  do {
    unz_file_info64 Info{};
    // The first call passes no buffers and only learns the name length, so the second call can
    // fill a string of exactly that size.
    if (unzGetCurrentFileInfo64(Archive, &Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return nullptr;
    }
    // Names are read at their full length, however long.
    std::string Name(Info.size_filename, '\0');
    unz64_file_pos Position{};
    if (unzGetCurrentFileInfo64(Archive, &Info, Name.data(), Name.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzGetFilePos64(Archive, &Position) != UNZ_OK) {
      return nullptr;
    }
    Directory->Items_.push_back(std::move(Name));
    // Pushed together with the name, so Positions_[i] always belongs to Items_[i].
    Directory->Positions_.push_back({Position.pos_in_zip_directory, Position.num_of_file});
    Result = unzGoToNextFile(Archive);
  } while (Result == UNZ_OK);
  // Any result other than end-of-list means the walk broke off; a partial directory is never
  // returned.
  if (Result != UNZ_END_OF_LIST_OF_FILE) {
    return nullptr;
  }
  const ZipFileItemListType& Items = Directory->Items_;
  Directory->ByName_.resize(Items.size());
  // ByName_ starts as 0..n-1. For example, names ["b","a","b"] sort stably to [1,0,2], so
  // Find("b") lands on place 0.
  for (std::uint32_t Place = 0; Place < Items.size(); ++Place) {
    Directory->ByName_[Place] = Place;
  }
  // Of two entries with one name, the first in the directory is found, as a walk would find it.
  std::stable_sort(Directory->ByName_.begin(), Directory->ByName_.end(),
                   [&Items](std::uint32_t A, std::uint32_t B) { return Items[A] < Items[B]; });
  DirectoriesRead.fetch_add(1, std::memory_order_relaxed);
  return Directory;
}

std::uint64_t ZipDirectoryClass::ReadCount() {
  return DirectoriesRead.load(std::memory_order_relaxed);
}

bool ZipDirectoryClass::Find(const std::string& Name, PositionType& Position) const {
  const auto It = std::lower_bound(
      ByName_.begin(), ByName_.end(), Name,
      [this](std::uint32_t Place, const std::string& Key) { return Items_[Place] < Key; });
  if (It == ByName_.end() || Items_[*It] != Name) {
    return false;
  }
  Position = Positions_[*It];
  return true;
}

std::shared_ptr<const ZipDirectoryClass> ZipDirectoryShareClass::Get(void* Handle) {
  std::lock_guard<std::mutex> Guard(Lock_);
  // A failed read leaves Directory_ null, so the next caller retries; other callers wait on Lock_
  // meanwhile.
  if (Directory_ == nullptr) {
    Directory_ = ZipDirectoryClass::Read(Handle);
  }
  return Directory_;
}

std::shared_ptr<const ZipDirectoryClass> ZipDirectoryShareClass::Peek() {
  std::lock_guard<std::mutex> Guard(Lock_);
  return Directory_;
}
