#pragma once

// A compiled XSL stylesheet (libxslt, with the EXSLT extensions).
//
// The result of a transform is UTF-8 text: whatever encoding the stylesheet's xsl:output names, the
// output is written in UTF-8, and for HTML output libxslt puts
// <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"> inside <head>.
// Compiling a stylesheet reads the local files it imports or includes, and nothing else. A running
// transform reads no file (document()), writes none (exsl:document), creates no folder and uses no
// network: such a transform fails.
// One stylesheet may transform from several threads at once; a source document is used by one
// thread at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/XmlDocument.h"

struct _xsltStylesheet;
struct _xmlDoc;

namespace platform {

class XslTransformStop;

// Values of the stylesheet's top-level parameters (xsl:param), by name, passed as strings.
using XslParams = std::vector<std::pair<std::string, std::string>>;

// How a transform written to a file ended.
enum class TransformFileResult { Written, Failed, TooLarge };

class XslStylesheet {
 public:
  XslStylesheet();  // empty
  ~XslStylesheet();
  XslStylesheet(XslStylesheet&& other) noexcept;
  XslStylesheet& operator=(XslStylesheet&& other) noexcept;
  XslStylesheet(const XslStylesheet&) = delete;
  XslStylesheet& operator=(const XslStylesheet&) = delete;

  // Compiles a copy of a stylesheet document (relative imports resolve against its file's URL);
  // an empty stylesheet when it is not valid XSLT (reason in *error).
  static XslStylesheet FromDocument(const XmlDocument& doc, std::string* error = nullptr);
  // Parses (white space not kept) and compiles a stylesheet file.
  static XslStylesheet LoadFile(const std::string& path, std::string* error = nullptr);

  bool IsNull() const { return Style == nullptr; }
  // True when the stylesheet imports or includes other stylesheets.
  bool HasImports() const;
  explicit operator bool() const { return Style != nullptr; }

  // Transforms the whole document into text; nullopt when the stylesheet is empty, the document
  // is empty, or the transform reports an error (including a refused write or network access).
  // A transform given a Stop ends early, with no result, when it is stopped. Params set the
  // stylesheet's parameters of those names (a value holding both kinds of quote is refused).
  std::optional<std::string> TransformToText(const XmlDocument& doc, std::string* error = nullptr,
                                             XslTransformStop* stop = nullptr,
                                             const XslParams* params = nullptr) const;

  // The same text written to the open file as it is serialised; TooLarge (the file then holds
  // its first bytes) when it would pass maxBytes.
  TransformFileResult TransformToFile(const XmlDocument& doc, int handle, std::size_t maxBytes,
                                      std::string* error = nullptr,
                                      XslTransformStop* stop = nullptr) const;

 private:
  using Output = std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)>;
  // The result tree, or null with the reason in *error.
  Output Apply(const XmlDocument& doc, std::string* error, XslTransformStop* stop,
               const XslParams* params = nullptr) const;

  _xsltStylesheet* Style = nullptr;
};

}  // namespace platform
