/*
 * Parses each test file once per file signature, cleans it with CleanTestDocument and keeps the
 * result in one process-wide cache of up to 256 documents. GetParsedTestDocument serves the shared
 * read-only document. LoadTestDocumentCopy gives a page its own copy of it, and
 * ClearParsedTestDocuments empties the cache.
 */
#include "core/QuizaTestDocCache.h"

#include "core/QuizaFileCache.h"
#include "core/QuizaTestDocClean.h"
#include "core/QuizaXMLFunctions.h"

namespace {

QuizaFileCache<platform::XmlDocument>& Cache() {
  static QuizaFileCache<platform::XmlDocument> Kept(256);
  return Kept;
}

}  // namespace

std::shared_ptr<const platform::XmlDocument> GetParsedTestDocument(const std::string& Path) {
  std::string Key;
  QuizaFileSignature Before;
  if (!QuizaFileCache<platform::XmlDocument>::Identify(Path, Key, Before)) {
    return nullptr;
  }
  if (auto Found = Cache().Find(Key, Before)) {
    return Found;
  }
  auto Parsed = std::make_shared<platform::XmlDocument>();
  if (!LoadXMLDocumentFromFile(*Parsed, Key, false, false)) {
    return nullptr;
  }
  CleanTestDocument(*Parsed);  // once per version of the file, not once per page
  Cache().Keep(Key, Before, Parsed);
  return Parsed;
}

bool LoadTestDocumentCopy(platform::XmlDocument& Doc, const std::string& Path) {
  Doc.Reset();
  try {
    const auto Kept = GetParsedTestDocument(Path);
    if (!Kept) {
      return false;
    }
    // Copying the shared const document lets the page add to and transform Doc without changing
    // what other pages read.
    Doc = Kept->Copy();
    return !Doc.IsNull();
  } catch (...) {
    Doc.Reset();
    return false;
  }
}

void ClearParsedTestDocuments() {
  Cache().Clear();
}
