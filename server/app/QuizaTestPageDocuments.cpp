/*
 * Keeps one copy per test path of the cached parse, with PersonId and PersonAuthCode added as XSL
 * parameters, so each request only rewrites those two texts. A copy is remade when the cache
 * returns a different parse, and PagesLock guards the map; any failure or exception gives null.
 */
#include "server/app/QuizaTestPageDocuments.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/QuizaTestDocCache.h"
#include "server/app/QuizaWebServApp.h"

namespace {

// A few dozen tests are in use at a time; past this many, the kept copies start over.
constexpr std::size_t MaxKeptPages = 64;

struct PageDocument {
  std::shared_ptr<const platform::XmlDocument> Source;  // the parse the copy was made of
  platform::XmlDocument Document;
  platform::XmlNode PersonId;  // the parameters' text nodes
  platform::XmlNode PersonAuthCode;
};

std::mutex PagesLock;
std::map<std::string, PageDocument>& Pages() {
  static std::map<std::string, PageDocument> Entries;
  return Entries;
}

}  // namespace

platform::XmlDocument* GetTestPageDocument(const std::string& Path, const std::string& PersonId,
                                           const std::string& PersonAuthCode) {
  try {
    const auto Source = GetParsedTestDocument(Path);
    if (!Source) {
      return nullptr;
    }
    const std::lock_guard<std::mutex> Guard(PagesLock);
    auto Found = Pages().find(Path);
    // A different shared pointer means the cache holds a new parse, so the kept copy is out of
    // date.
    if (Found == Pages().end() || Found->second.Source != Source) {
      if (Found != Pages().end()) {
        Pages().erase(Found);
      } else if (Pages().size() >= MaxKeptPages) {
        // Only a new path grows the map, so only then is it emptied: the 65th path drops all 64.
        Pages().clear();
      }
      PageDocument Made;
      Made.Source = Source;
      Made.Document = Source->Copy();
      if (Made.Document.IsNull()) {
        return nullptr;
      }
      Made.PersonId = AddXslParam(Made.Document, "PersonId", PersonId);
      Made.PersonAuthCode = AddXslParam(Made.Document, "PersonAuthCode", PersonAuthCode);
      Found = Pages().emplace(Path, std::move(Made)).first;
    }
    PageDocument& Page = Found->second;
    // After a failed set the parameters' text is unknown, so the entry goes and the next call
    // copies again.
    if (!Page.PersonId.SetText(PersonId) || !Page.PersonAuthCode.SetText(PersonAuthCode)) {
      Pages().erase(Found);
      return nullptr;
    }
    return &Page.Document;
  } catch (...) {
    return nullptr;
  }
}

void ClearTestPageDocuments() {
  const std::lock_guard<std::mutex> Guard(PagesLock);
  Pages().clear();
}
