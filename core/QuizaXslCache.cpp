#include "core/QuizaXslCache.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "core/QuizaFileSignature.h"
#include "core/QuizaXMLFunctions.h"

namespace {

struct CachedStylesheet {
  QuizaFileSignature Signature;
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
  QuizaFileSignature Before;
  if (Error || !GetFileSignature(Key, Before)) {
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
  QuizaFileSignature After;
  if (GetFileSignature(Key, After) && After == Before && !Compiled->HasImports()) {
    const std::lock_guard<std::mutex> Guard(CacheLock);
    Cache()[Key] = {Before, Compiled};
  }
  return Compiled;
}

void ClearCompiledStylesheets() {
  const std::lock_guard<std::mutex> Guard(CacheLock);
  Cache().clear();
}
