#include "core/QuizaXslCache.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "core/QuizaXMLFunctions.h"

namespace {

struct FileSignature {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};

  bool operator==(const FileSignature& Other) const {
    return Device == Other.Device && Inode == Other.Inode && Size == Other.Size &&
           Modified.tv_sec == Other.Modified.tv_sec && Modified.tv_nsec == Other.Modified.tv_nsec &&
           Changed.tv_sec == Other.Changed.tv_sec && Changed.tv_nsec == Other.Changed.tv_nsec;
  }
};

bool SignatureOf(const std::string& Path, FileSignature& Signature) {
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) != 0) {
    return false;
  }
  Signature = {Status.st_dev, Status.st_ino, Status.st_size, Status.st_mtim, Status.st_ctim};
  return true;
}

struct CachedStylesheet {
  FileSignature Signature;
  std::shared_ptr<const platform::XslStylesheet> Compiled;
};

std::mutex CacheLock;
std::map<std::string, CachedStylesheet>& Cache() {
  static std::map<std::string, CachedStylesheet> Entries;
  return Entries;
}

}  // namespace

std::shared_ptr<const platform::XslStylesheet> GetCompiledStylesheet(const std::string& Path) {
  std::error_code Error;
  const std::string Key = std::filesystem::absolute(Path, Error).lexically_normal().string();
  FileSignature Before;
  if (Error || !SignatureOf(Key, Before)) {
    return nullptr;
  }
  {
    const std::lock_guard<std::mutex> Guard(CacheLock);
    const auto Found = Cache().find(Key);
    if (Found != Cache().end() && Found->second.Signature == Before) {
      return Found->second.Compiled;
    }
  }
  platform::XmlDocument Document;
  if (!LoadXMLDocumentFromFile(Document, Key, false, false)) {
    return nullptr;
  }
  auto Compiled =
      std::make_shared<platform::XslStylesheet>(platform::XslStylesheet::FromDocument(Document));
  if (Compiled->IsNull()) {
    return nullptr;
  }
  // Kept only when the file did not change while it was read, and stands alone.
  FileSignature After;
  if (SignatureOf(Key, After) && After == Before && !Compiled->HasImports()) {
    const std::lock_guard<std::mutex> Guard(CacheLock);
    Cache()[Key] = {Before, Compiled};
  }
  return Compiled;
}

void ClearCompiledStylesheets() {
  const std::lock_guard<std::mutex> Guard(CacheLock);
  Cache().clear();
}
