#pragma once

// Helpers shared by the files of this folder only.

#include <libxml/parser.h>
#include <libxslt/security.h>

#include <string>

namespace platform::xmlinternal {

// Collects libxml2's error messages on this thread into a text instead of standard error, for
// the lifetime of the object; restores the previous handlers afterwards.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  const std::string& Text() const { return Messages; }
  void Append(const std::string& message);

 private:
  std::string Messages;
  ErrorCapture* Previous;
  xmlGenericErrorFunc OldGeneric;
  void* OldGenericContext;
  xmlStructuredErrorFunc OldStructured;
  void* OldStructuredContext;
};

// The options every parse of this process uses, with or without blank text nodes.
int SafeParseOptions(bool keepBlanks);

// Replaces references to internal entities by their content (as text, merged with neighbouring
// text), as a DOM that always expands entities would give them. References to external entities
// stay unexpanded: their content is never loaded. False when the expansion grows too large.
bool ExpandInternalEntities(xmlDocPtr doc);

std::string ToString(const xmlChar* text);

// The rules of a running transform: no file read or written, no folder made, no network.
xsltSecurityPrefsPtr TransformSecurityPrefs();

}  // namespace platform::xmlinternal
