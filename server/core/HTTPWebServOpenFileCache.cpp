#include "server/core/HTTPWebServOpenFileCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool SameFileUnchanged(const struct stat& Kept, const struct stat& Now) {
  return Kept.st_dev == Now.st_dev && Kept.st_ino == Now.st_ino &&
         Kept.st_ctim.tv_sec == Now.st_ctim.tv_sec && Kept.st_ctim.tv_nsec == Now.st_ctim.tv_nsec;
}

int OpenForReading(const std::string& Name) {
  int File;
  do {
    File = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (File < 0 && errno == EINTR);
  return File;
}

}  // namespace

HTTPWebServOpenFileCacheClass::~HTTPWebServOpenFileCacheClass() {
  Clear();
}

void HTTPWebServOpenFileCacheClass::Clear() {
  for (EntryType& Entry : Entries_) {
    if (Entry.File >= 0) {
      ::close(Entry.File);
    }
    Entry = EntryType();
  }
}

void HTTPWebServOpenFileCacheClass::Forget(const std::string& Name) {
  for (EntryType& Entry : Entries_) {
    if (Entry.File >= 0 && Entry.Name == Name) {
      ::close(Entry.File);
      Entry = EntryType();
    }
  }
}

int HTTPWebServOpenFileCacheClass::Open(const std::string& Name, struct stat& Status) {
  Status = {};
  if (::stat(Name.c_str(), &Status) != 0) {
    Status = {};
    Forget(Name);  // a removed file is not kept on the disk by this cache
    return -1;
  }
  if (S_ISDIR(Status.st_mode)) {
    Forget(Name);
    return -1;
  }
  ++Clock_;
  EntryType* Slot = nullptr;
  for (EntryType& Entry : Entries_) {
    if (Entry.File >= 0 && Entry.Name == Name) {
      if (SameFileUnchanged(Entry.Status, Status)) {
        Entry.Used = Clock_;
        return Entry.File;
      }
      Slot = &Entry;  // another file now, or changed: opened anew in this place
      break;
    }
  }
  if (Slot == nullptr) {
    Slot = &Entries_[0];
    for (EntryType& Entry : Entries_) {
      if (Entry.File < 0) {
        Slot = &Entry;
        break;
      }
      if (Entry.Used < Slot->Used) {
        Slot = &Entry;
      }
    }
  }
  if (Slot->File >= 0) {
    ::close(Slot->File);
  }
  *Slot = EntryType();
  int File = OpenForReading(Name);
  if (File < 0 && (errno == EMFILE || errno == ENFILE)) {
    Clear();  // the files kept here give way to the one asked for
    File = OpenForReading(Name);
  }
  if (File < 0) {
    Status = {};
    return -1;
  }
  // The status of what was opened: the name may have been given to another file meanwhile.
  if (::fstat(File, &Status) != 0 || S_ISDIR(Status.st_mode)) {
    ::close(File);
    const bool Folder = S_ISDIR(Status.st_mode);
    Status = {};
    if (Folder) {
      Status.st_mode = S_IFDIR;
    }
    return -1;
  }
  Slot->Name = Name;
  Slot->File = File;
  Slot->Status = Status;
  Slot->Used = Clock_;
  return File;
}

HTTPWebServOpenFileCacheClass& HTTPWebServThreadFileCache() {
  thread_local HTTPWebServOpenFileCacheClass Cache;
  return Cache;
}
