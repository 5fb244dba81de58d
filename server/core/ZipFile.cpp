/*
 * Wraps one minizip handle for reading whole entries, one at a time, from several threads. The
 * entry list comes from a directory share that copies of the same archive file can pass along. It
 * is checked against this copy's entry count before use, then cached in Listed_ behind an atomic
 * flag. OpenItem holds Lock_ from a successful open until CloseItem, so the calls from OpenItem to
 * CloseItem must come from one thread. Every failure in OpenItem resets the entry state and
 * releases the lock before rethrowing.
 */
#include "server/core/ZipFile.h"

#include <unzip.h>

#include <new>

namespace {

// Passed to unzLocateFile as its case-sensitivity flag.
constexpr int kCaseSensitive = 1;

}  // namespace

ZipFileClass::ZipFileClass(const std::string& ArchivePath, bool AsTemporary,
                           std::shared_ptr<ZipDirectoryShareClass> Directory)
    : Path(ArchivePath), Temporary(AsTemporary), ItemInfo(std::make_unique<unz_file_info>()) {
  // unzOpen returns null both for a missing file and for one that is not a zip archive, so both
  // give the same exception.
  Handle_ = unzOpen(Path.c_str());
  if (Handle_ == nullptr) {
    throw ZipFileIOFileNotFoundException(Path);
  }
  // A shared directory that was read from other bytes (the file was replaced in between) would
  // send this copy to records that are not there.
  if (Directory != nullptr) {
    const std::shared_ptr<const ZipDirectoryClass> Read = Directory->Peek();
    unz_global_info64 Global{};
    // Only an already-read shared directory is checked, and only by entry count. A share that has
    // not been read yet is kept as is; the name check in OpenItem guards that case.
    if (Read != nullptr && (unzGetGlobalInfo64(static_cast<unzFile>(Handle_), &Global) != UNZ_OK ||
                            Global.number_entry != Read->GetItems().size())) {
      Directory.reset();
    }
  }
  // Without a usable share, this copy starts a fresh one of its own, which others can take through
  // GetDirectoryShare.
  Directory_ =
      Directory != nullptr ? std::move(Directory) : std::make_shared<ZipDirectoryShareClass>();
}

ZipFileClass::~ZipFileClass() {
  if (ItemOpen) {
    unzCloseCurrentFile(static_cast<unzFile>(Handle_));
  }
  unzClose(static_cast<unzFile>(Handle_));
}

std::shared_ptr<const ZipDirectoryClass> ZipFileClass::GetDirectory() {
  // The acquire pairs with the release store below, so a thread that sees true also sees Listed_
  // assigned.
  if (Listed.load(std::memory_order_acquire)) {
    return Listed_;
  }
  std::lock_guard<std::recursive_mutex> Guard(Lock_);
  if (Listed.load(std::memory_order_relaxed)) {
    return Listed_;  // another thread read it while this one waited
  }
  // The share's own mutex makes copies of the same archive wait for a single read.
  std::shared_ptr<const ZipDirectoryClass> Directory = Directory_->Get(Handle_);
  if (Directory != nullptr) {
    Listed_ = Directory;
    Listed.store(true, std::memory_order_release);
  }
  // A null result leaves Listed false, so later calls try the read again.
  return Directory;
}

const ZipFileItemListType& ZipFileClass::GetItemList() {
  // Until the list is complete, callers get an empty one that no other thread writes.
  static const ZipFileItemListType Empty;
  const std::shared_ptr<const ZipDirectoryClass> Directory = GetDirectory();
  // Once read, the directory lives as long as this object.
  return Directory != nullptr ? Listed_->GetItems() : Empty;
}

bool ZipFileClass::HasItem(const std::string& Name) {
  const std::shared_ptr<const ZipDirectoryClass> Directory = GetDirectory();
  ZipDirectoryClass::PositionType Position;
  return Directory != nullptr && Directory->Find(Name, Position);
}

void ZipFileClass::OpenItem(const std::string& Name) {
  // On success the lock stays held after return, and CloseItem releases it. Because the mutex is
  // recursive, a second OpenItem on the same thread reaches the ItemOpen check and throws instead
  // of blocking.
  Lock_.lock();
  if (ItemOpen) {
    Lock_.unlock();  // the entry that is open stays open
    throw ZipFileBaseMessException("One of zipped files already opened");
  }
  try {
    auto* Handle = static_cast<unzFile>(Handle_);
    // The directory tells where the entry's record lies; without it the directory is walked.
    const std::shared_ptr<const ZipDirectoryClass> Directory =
        Listed.load(std::memory_order_acquire) ? Listed_ : nullptr;
    ZipDirectoryClass::PositionType Position;
    if (Directory != nullptr) {
      if (!Directory->Find(Name, Position)) {
        throw ZipFileIOFileNotFoundException(Name);
      }
      const unz64_file_pos Found{Position.InDirectory, Position.Number};
      if (unzGoToFilePos64(Handle, &Found) != UNZ_OK) {
        throw ZipFileIOException("Can not open file in ZIP archive");
      }
    } else if (unzLocateFile(Handle, Name.c_str(), kCaseSensitive) != UNZ_OK) {
      throw ZipFileIOFileNotFoundException(Name);
    }
    unz_file_info& Info = *ItemInfo;
    if (unzGetCurrentFileInfo(Handle, &Info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      throw ZipFileIOException("Can not open file in ZIP archive");
    }
    try {
      // Each buffer gets one byte more than the sizes reported in the record.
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
    // The position may come from a shared directory, so the record's actual name must equal the
    // requested one. A mismatch means the bytes differ from those the directory was read from.
    if (Name.compare(0, std::string::npos, ItemName_.data(), Info.size_filename) != 0) {
      unzCloseCurrentFile(Handle);  // a record of other bytes than the directory was read from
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
  // Compares the bytes counted by ReadItem with the size declared in the record; a read returning
  // 0 earlier leaves this false.
  return ItemRead >= ItemInfo->uncompressed_size;
}

std::uint32_t ZipFileClass::ReadItem(void* Buffer, std::uint32_t Count) {
  CheckOpen();
  // unzReadCurrentFile returns a byte count, 0 at the end of the data, or a negative minizip or
  // zlib error code.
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
  // The close result is kept before ResetItem and the unlock, which run on every close path.
  const int Result = unzCloseCurrentFile(static_cast<unzFile>(Handle_));
  ResetItem();
  Lock_.unlock();
  // Only a CRC mismatch is reported; other close results count as success.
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
