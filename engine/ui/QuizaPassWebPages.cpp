/*
 * Produces the browser pages of the test host from stylesheet transforms and patches their text.
 * TransformToPage runs a stylesheet over a document, converts the result to a std::string and
 * passes it to PreparePageHTML. That swaps the processor's charset tag for the windows-1251 one,
 * then replaces each matching script reference with the script's own text, so those scripts come
 * from the page text rather than separate files. RenderTestPage and RenderActReviewPage load the
 * documents they transform and clear the page on any failure.
 */
#include "engine/ui/QuizaPassWebPages.h"

#include <algorithm>
#include <filesystem>

#include "core/QuizaTestDocCache.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestActView.h"
#include "lib/NovixFileUtils.h"
#include "platform/text/TextCase.h"
#include "platform/text/TextConvert.h"

namespace {

void ReplaceFirst(std::string& text, const std::string& what, const std::string& by) {
  // Only the first occurrence is replaced; a second identical tag stays as it is.
  const auto pos = text.find(what);
  if (pos != std::string::npos)
    text.replace(pos, what.size(), by);
}

// The stylesheet's output as the page text; false when the transform failed or gave nothing.
bool TransformToPage(const platform::XmlDocument& doc, const char* xsl, std::string& html) {
  TransformResult result;
  if (!TransformXMLDocumentByXSL(doc, xsl, result))
    return false;
  html = WideToStdString(result);
  FreeTransformResult(result);
  PreparePageHTML(html);
  return !html.empty();
}

}  // namespace

bool TextStartsWith(const std::string& text, const std::string& prefix) {
  // A text shorter than prefix compares unequal and gives false; an empty prefix gives true.
  return text.compare(0, prefix.size(), prefix) == 0;
}

void FixHtmlCharsetMeta(std::string& html) {
  ReplaceFirst(html, QuizaTransformCharsetMeta, QuizaPageCharsetMeta);
}

void InlineScript(std::string& html, const std::string& name, const std::string& text) {
  // The tag must match exactly, attribute order and quotes included: name "quiz.js" matches only
  // src="quiz.js" with these same attributes.
  const std::string tag = "<script language=\"JavaScript\" src=\"" + name +
                          "\" charset=\"windows-1251\" type=\"text/javascript\"></script>";
  ReplaceFirst(html, tag, "\r\n<script language=\"JavaScript\">\r\n" + text + "\r\n</script>\r\n");
}

void InlineDocumentRootScripts(std::string& html) {
  NovixFileNameListClass files;
  ListFolderFiles(files, QuizaPageScriptFolder, "*.js", true);
  // The system's listing order is arbitrary; the page gets its scripts in name order.
  std::vector<std::string> paths(files.begin(), files.end());
  // The full paths share one folder, so sorting them sorts by name; the compare is bytewise, so
  // upper-case names come before lower-case ones.
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::string text;
    if (!ReadWholeFileText(text, path))
      continue;
    const std::string name = std::filesystem::path(path).filename().string();
    // The file name is lowered, so a file "Quiz.JS" replaces a tag that refers to "quiz.js".
    InlineScript(html, platform::ToLowerText(name), platform::Cp1251ToUtf8(text));
  }
}

void PreparePageHTML(std::string& html) {
  // The charset tag is replaced before the scripts go in, so a script whose text contains the same
  // tag cannot be the one replaced.
  FixHtmlCharsetMeta(html);
  InlineDocumentRootScripts(html);
}

bool RenderTestPage(const std::string& path, std::string& html, platform::XmlDocument& testDoc) {
  html.clear();
  if (path.empty())
    return false;
  if (!LoadTestDocumentCopy(testDoc, path))  // the author's HTML cleaned, as the server shows it
    return false;
  if (!TransformToPage(testDoc, QuizaTestPageXSL, html)) {
    html.clear();
    return false;
  }
  return true;
}

bool RenderActReviewPage(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                         std::string& html, std::string& TestContentVer) {
  html.clear();
  std::string path;
  platform::XmlDocument testDoc;
  platform::XmlDocument actDoc;
  // Each step needs the one before: the act gives TestContentVer, which finds the version file,
  // whose document is loaded before the act view is built and transformed.
  if (!LoadTestActInfo(PersonId, TestId, ActId, TestContentVer) ||
      !GetTestVersionFilePath(path, TestId, TestContentVer) ||
      !LoadTestDocumentCopy(testDoc, path) || !CreateXMLDocument(actDoc) ||
      !BuildStoredActView(actDoc, testDoc, PersonId, TestId, ActId) ||
      !TransformToPage(actDoc, QuizaTestActReviewPageXSL, html)) {
    html.clear();
    return false;
  }
  return true;
}
