#include "server/core/ZipFile.h"

#include <unzip.h>

#include <new>

namespace {

constexpr int kCaseSensitive = 1;

}  // namespace

ZipFileClass::ZipFileClass(const std::string& ArchivePath, bool AsTemporary)
    : Path(ArchivePath), Temporary(AsTemporary), ItemInfo(std::make_unique<unz_file_info>()) {
  Handle_ = unzOpen(Path.c_str());
  if (Handle_ == nullptr) {
    throw ZipFileIOFileNotFoundException(Path);
  }
}

ZipFileClass::~ZipFileClass() {
  if (ItemOpen) {
    unzCloseCurrentFile(static_cast<unzFile>(Handle_));
  }
  unzClose(static_cast<unzFile>(Handle_));
}

const ZipFileItemListType& ZipFileClass::GetItemList() {
  if (Listed.load(std::memory_order_acquire)) {
    return Items_;
  }
  std::lock_guard<std::recursive_mutex> Guard(Lock_);
  if (Listed.load(std::memory_order_relaxed)) {
    return Items_;  // another thread read it while this one waited
  }
  // Until the list is complete, callers get an empty one that no other thread writes.
  static const ZipFileItemListType Empty;
  auto* Handle = static_cast<unzFile>(Handle_);
  if (unzGoToFirstFile(Handle) != UNZ_OK) {
    return Empty;
  }
  ZipFileItemListType Items;
  int Result = UNZ_OK;
  do {
    unz_file_info Info{};
    if (unzGetCurrentFileInfo(Handle, &Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return Empty;
    }
    // Names are read at their full length, however long.
    std::string Name(Info.size_filename, '\0');
    if (unzGetCurrentFileInfo(Handle, &Info, Name.data(), Name.size(), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return Empty;
    }
    Items.push_back(std::move(Name));
    Result = unzGoToNextFile(Handle);
  } while (Result == UNZ_OK);
  if (Result != UNZ_END_OF_LIST_OF_FILE) {
    return Empty;
  }
  Items_ = std::move(Items);
  Listed.store(true, std::memory_order_release);
  return Items_;
}

bool ZipFileClass::HasItem(const std::string& Name) {
  for (const std::string& Item : GetItemList()) {
    if (Item == Name) {
      return true;
    }
  }
  return false;
}

void ZipFileClass::OpenItem(const std::string& Name) {
  Lock_.lock();
  if (ItemOpen) {
    Lock_.unlock();  // the entry that is open stays open
    throw ZipFileBaseMessException("One of zipped files already opened");
  }
  try {
    auto* Handle = static_cast<unzFile>(Handle_);
    if (unzLocateFile(Handle, Name.c_str(), kCaseSensitive) != UNZ_OK) {
      throw ZipFileIOFileNotFoundException(Name);
    }
    unz_file_info& Info = *ItemInfo;
    if (unzGetCurrentFileInfo(Handle, &Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      throw ZipFileIOException("Can not open file in ZIP archive");
    }
    try {
      ItemName_.assign(Info.size_filename + 1, '\0');
      ItemExtra_.assign(Info.size_file_extra + 1, '\0');
      ItemComment_.assign(Info.size_file_comment + 1, '\0');
    } catch (const std::bad_alloc&) {
      throw ZipFileOutOfMemoryException();
    }
    if (unzGetCurrentFileInfo(Handle, &Info, ItemName_.data(), ItemName_.size(), ItemExtra_.data(),
                              Info.size_file_extra, ItemComment_.data(),
                              ItemComment_.size()) != UNZ_OK ||
        unzOpenCurrentFile(Handle) != UNZ_OK) {
      throw ZipFileIOException("Can not open file in ZIP archive");
    }
    ItemRead = 0;
    ItemOpen = true;
  } catch (...) {
    ResetItem();
    Lock_.unlock();
    throw;
  }
}

void ZipFileClass::CheckOpen() const {
  if (!ItemOpen) {
    throw ZipFileBaseMessException("Zipped file operation error. Not opened.");
  }
}

std::uint64_t ZipFileClass::GetItemSize() const {
  CheckOpen();
  return ItemInfo->uncompressed_size;
}

bool ZipFileClass::IsItemEnd() const {
  CheckOpen();
  return ItemRead >= ItemInfo->uncompressed_size;
}

std::uint32_t ZipFileClass::ReadItem(void* Buffer, std::uint32_t Count) {
  CheckOpen();
  const int Result = unzReadCurrentFile(static_cast<unzFile>(Handle_), Buffer, Count);
  if (Result == UNZ_ERRNO) {
    throw ZipFileIOException("I/O exception");
  }
  if (Result < 0) {
    throw ZipFileMessCodeException("ZLib uncompress error", Result);
  }
  ItemRead += static_cast<std::uint64_t>(Result);
  return static_cast<std::uint32_t>(Result);
}

bool ZipFileClass::CloseItem() {
  if (!ItemOpen) {
    return true;
  }
  const int Result = unzCloseCurrentFile(static_cast<unzFile>(Handle_));
  ResetItem();
  Lock_.unlock();
  return Result != UNZ_CRCERROR;
}

void ZipFileClass::ResetItem() {
  ItemName_.clear();
  ItemExtra_.clear();
  ItemComment_.clear();
  *ItemInfo = unz_file_info{};
  ItemRead = 0;
  ItemOpen = false;
}
