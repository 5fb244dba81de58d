/*
 * Hands out compiled XSL stylesheets from one cache shared by the whole process. An entry is found
 * by the key and file signature that QuizaFileCache::Identify gives for a path. On a miss the file
 * is loaded, compiled and kept unless it imports others.
 */
#include "core/QuizaXslCache.h"

#include "core/QuizaFileCache.h"
#include "core/QuizaXMLFunctions.h"

namespace {

QuizaFileCache<platform::XslStylesheet>& Cache() {
  // This is a function-local static, so it is built on first use and no order of static
  // initialisation across files matters; 64 is the capacity handed to the cache.
  static QuizaFileCache<platform::XslStylesheet> Kept(64);
  return Kept;
}

}  // namespace

std::shared_ptr<const platform::XslStylesheet> GetCompiledStylesheet(const std::string& Path) {
  std::string Key;
  QuizaFileSignature Before;
  if (!QuizaFileCache<platform::XslStylesheet>::Identify(Path, Key, Before)) {
    return nullptr;
  }
  if (auto Found = Cache().Find(Key, Before)) {
    return Found;
  }
  platform::XmlDocument Document;
  // Key, not Path, is loaded, so the compiled file and the cache entry name the same file.
  if (!LoadXMLDocumentFromFile(Document, Key, false, false)) {
    return nullptr;
  }
  auto Compiled =
      std::make_shared<platform::XslStylesheet>(platform::XslStylesheet::FromDocument(Document));
  if (Compiled->IsNull()) {
    return nullptr;
  }
  // A stylesheet that imports others is not kept: their changes could not be seen.
  if (!Compiled->HasImports()) {
    Cache().Keep(Key, Before, Compiled);
  }
  return Compiled;
}

void ClearCompiledStylesheets() {
  Cache().Clear();
}
