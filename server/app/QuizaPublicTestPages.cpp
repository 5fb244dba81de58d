#include "server/app/QuizaPublicTestPages.h"

#include <cstddef>
#include <iterator>
#include <list>
#include <mutex>
#include <utility>

#include "core/QuizaTestDocCache.h"
#include "core/QuizaXMLFunctions.h"
#include "core/QuizaXslCache.h"
#include "platform/xml/XmlDocument.h"
#include "server/app/QuizaWebServApp.h"

namespace {

constexpr const char* StyleSheet = "quiza2html.xsl";
constexpr std::size_t MostPages = 32;
constexpr std::size_t MostBytes = 64u << 20;

struct EntryType {
  std::string Path;
  // What the page was made of: while both are the kept ones, the page is theirs.
  std::shared_ptr<const platform::XmlDocument> Test;
  std::shared_ptr<const platform::XslStylesheet> Sheet;
  std::shared_ptr<const std::string> Page;
};

std::mutex Lock;
std::list<EntryType> Kept;  // the most recently used first
std::size_t KeptBytes = 0;

void Drop(std::list<EntryType>::iterator At) {
  KeptBytes -= At->Page->size();
  Kept.erase(At);
}

}  // namespace

std::shared_ptr<const std::string> GetPublicTestPage(const std::string& Path,
                                                     QuizaPublicTestPageFault& Fault) {
  Fault = QuizaPublicTestPageFault::None;
  std::shared_ptr<const platform::XmlDocument> Test = GetParsedTestDocument(Path);
  if (!Test) {
    Fault = QuizaPublicTestPageFault::NotLoaded;
    return nullptr;
  }
  std::shared_ptr<const platform::XslStylesheet> Sheet = GetCompiledStylesheet(StyleSheet);
  const std::lock_guard<std::mutex> Guard(Lock);
  for (auto At = Kept.begin(); At != Kept.end(); ++At) {
    if (At->Path != Path) {
      continue;
    }
    if (At->Test == Test && At->Sheet == Sheet && Sheet) {
      Kept.splice(Kept.begin(), Kept, At);
      return Kept.front().Page;
    }
    Drop(At);
    break;
  }
  // The transform adds to its input: it works on a copy of the kept parse.
  platform::XmlDocument Doc;
  if (!LoadTestDocumentCopy(Doc, Path)) {
    Fault = QuizaPublicTestPageFault::NotLoaded;
    return nullptr;
  }
  TransformResult Result;
  if (!TransformXMLDocumentByXSL(Doc, StyleSheet, Result) || !Result) {
    Fault = QuizaPublicTestPageFault::TransformFailed;
    return nullptr;
  }
  auto Page = std::make_shared<const std::string>(MakeXslHtmlPage(*Result));
  if (!Sheet || Page->size() > MostBytes / 4) {
    return Page;  // a stylesheet that is not kept may change unseen; a huge page costs its room
  }
  Kept.push_front({Path, std::move(Test), std::move(Sheet), Page});
  KeptBytes += Page->size();
  while (Kept.size() > MostPages || KeptBytes > MostBytes) {
    Drop(std::prev(Kept.end()));
  }
  return Page;
}

void ClearPublicTestPages() {
  const std::lock_guard<std::mutex> Guard(Lock);
  Kept.clear();
  KeptBytes = 0;
}
