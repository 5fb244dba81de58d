#pragma once

// The pages of the in-browser test host: the test page, the review of a stored act and the
// fix-ups both need before the browser shows them (the charset tag, the page scripts put in).

#include <cstdint>
#include <string>

#include "platform/xml/XmlDocument.h"

// Stylesheets, looked up by name in the working directory.
inline constexpr const char* QuizaTestPageXSL = "quiza2html.xsl";
inline constexpr const char* QuizaTestActPageXSL = "qzact2html.xsl";
inline constexpr const char* QuizaTestActReviewPageXSL = "qzrsl2html.xsl";
// The folder, relative to the working directory, whose "*.js" files are put into the pages.
inline constexpr const char* QuizaPageScriptFolder = "DocumentRoot";

// The charset tag the stylesheet processor writes, and the one the pages declare instead.
inline constexpr const char* QuizaTransformCharsetMeta =
    R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">)";
inline constexpr const char* QuizaPageCharsetMeta =
    R"(<META http-equiv="Content-Type" content="text/html; charset=windows-1251">)";

// True when text begins with prefix, compared with case.
bool TextStartsWith(const std::string& text, const std::string& prefix);

// Replaces the first charset tag of the stylesheet processor (compared with case) by the
// windows-1251 one; nothing else changes.
void FixHtmlCharsetMeta(std::string& html);

// Replaces the first tag that refers to the script file by name, character for character, with
// the script's text in a script element of its own.
void InlineScript(std::string& html, const std::string& name, const std::string& text);

// Puts every "*.js" file of the page script folder (not hidden, in name order, converted from
// windows-1251) into the page through InlineScript, under its name in lower case. A file that
// cannot be read is skipped; without the folder nothing changes.
void InlineDocumentRootScripts(std::string& html);

// The stylesheet's output made ready for the browser: the charset tag, then the scripts.
void PreparePageHTML(std::string& html);

// The test page of a test file, and the file's document (white space not kept, made safe to show
// as on the web server: core/QuizaTestDocClean). False with an empty page when the path is
// empty, the file cannot be loaded or the transform fails.
bool RenderTestPage(const std::string& path, std::string& html, platform::XmlDocument& testDoc);

// The review page of a stored act and the act's test version; false with an empty page when the
// act, its test version file or the transform is missing or fails.
bool RenderActReviewPage(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                         std::string& html, std::string& TestContentVer);
