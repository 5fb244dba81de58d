#include "core/QuizaTestDocCache.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/QuizaFileSignature.h"
#include "core/QuizaXMLFunctions.h"

namespace {

constexpr std::size_t MaxKeptDocuments = 256;

struct CachedDocument {
  QuizaFileSignature Signature;
  std::shared_ptr<const platform::XmlDocument> Document;
  std::uint64_t LastUse = 0;
};

std::mutex CacheLock;
std::uint64_t UseCounter = 0;
std::map<std::string, CachedDocument>& Cache() {
  static std::map<std::string, CachedDocument> Entries;
  return Entries;
}

// Called with the lock held.
void ForgetLeastRecentlyUsed() {
  auto Oldest = Cache().begin();
  for (auto It = Cache().begin(); It != Cache().end(); ++It) {
    if (It->second.LastUse < Oldest->second.LastUse) {
      Oldest = It;
    }
  }
  if (Oldest != Cache().end()) {
    Cache().erase(Oldest);
  }
}

}  // namespace

std::shared_ptr<const platform::XmlDocument> GetParsedTestDocument(const std::string& Path) {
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
      Found->second.LastUse = ++UseCounter;
      return Found->second.Document;
    }
  }
  auto Parsed = std::make_shared<platform::XmlDocument>();
  if (!LoadXMLDocumentFromFile(*Parsed, Key, false, false)) {
    return nullptr;
  }
  // Kept only when the file did not change while it was read.
  QuizaFileSignature After;
  if (GetFileSignature(Key, After) && After == Before) {
    const std::lock_guard<std::mutex> Guard(CacheLock);
    if (Cache().find(Key) == Cache().end() && Cache().size() >= MaxKeptDocuments) {
      ForgetLeastRecentlyUsed();
    }
    Cache()[Key] = {Before, Parsed, ++UseCounter};
  }
  return Parsed;
}

bool LoadTestDocumentCopy(platform::XmlDocument& Doc, const std::string& Path) {
  Doc.Reset();
  try {
    const auto Kept = GetParsedTestDocument(Path);
    if (!Kept) {
      return false;
    }
    Doc = Kept->Copy();
    return !Doc.IsNull();
  } catch (...) {
    Doc.Reset();
    return false;
  }
}

void ClearParsedTestDocuments() {
  const std::lock_guard<std::mutex> Guard(CacheLock);
  Cache().clear();
}
