#include "platform/xml/XmlLibrary.h"

#include <libexslt/exslt.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/xml/XmlInternal.h"

namespace platform {

namespace {

thread_local xmlinternal::ErrorCapture* CurrentCapture = nullptr;

std::string FormatMessage(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

void GenericToCapture(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = FormatMessage(format, args);
  va_end(args);
  if (CurrentCapture)
    CurrentCapture->Append(message);
}

void StructuredToCapture(void*, xmlErrorPtr error) {
  if (CurrentCapture && error && error->message)
    CurrentCapture->Append(error->message);
}

bool HasNonFileScheme(const char* url) {
  if (!url)
    return false;
  xmlURIPtr uri = xmlParseURI(url);
  if (!uri)
    return false;  // not a URI: a plain path
  const bool remote = uri->scheme && xmlStrcasecmp(reinterpret_cast<const xmlChar*>(uri->scheme),
                                                   reinterpret_cast<const xmlChar*>("file")) != 0;
  xmlFreeURI(uri);
  return remote;
}

// Opens only the top-level file a caller asked to parse. Anything requested while a document is
// being parsed (an external DTD, an external entity) is refused, and so is every non-file URL.
xmlParserInputPtr SafeEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if ((ctxt && ctxt->inputNr > 0) || HasNonFileScheme(url)) {
    if (CurrentCapture)
      CurrentCapture->Append(std::string("refused to load ") + (url ? url : "(none)"));
    return nullptr;
  }
  return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

xsltDocLoaderFunc LibxsltLoader = nullptr;

// The stylesheet processor parses imports and document() sources with entity substitution and
// DTD loading on; here they get the same safe options as everything else.
xmlDocPtr SafeXsltLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt,
                         xsltLoadType type) {
  options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID |
               XML_PARSE_XINCLUDE);
  options |= XML_PARSE_NONET;
  xmlDocPtr doc = LibxsltLoader(uri, dict, options, ctxt, type);
  if (doc && !xmlinternal::ExpandInternalEntities(doc)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

xsltSecurityPrefsPtr TransformPrefs = nullptr;  // kept for the life of the process

// Refuses the access and stops the transform, so that a refused write fails the whole transform.
int RefuseAccess(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* value) {
  if (ctxt) {
    xsltTransformError(ctxt, nullptr, nullptr, "access to %s refused\n", value ? value : "(none)");
    ctxt->state = XSLT_STATE_STOPPED;
  }
  return 0;
}

void XsltGenericToCapture(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = FormatMessage(format, args);
  va_end(args);
  if (CurrentCapture)
    CurrentCapture->Append(message);
}

void InitOnce() {
  xmlInitParser();
  xmlSetExternalEntityLoader(SafeEntityLoader);
  xsltInit();
  exsltRegisterAll();
  LibxsltLoader = xsltDocDefaultLoader;
  xsltSetLoaderFunc(SafeXsltLoader);
  xsltSetGenericErrorFunc(nullptr, XsltGenericToCapture);
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  if (!prefs)
    throw std::bad_alloc();
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, RefuseAccess);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, RefuseAccess);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, RefuseAccess);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, RefuseAccess);
  xsltSetDefaultSecurityPrefs(prefs);  // kept for the life of the process

  // A running transform reads no file either: stylesheets and report templates come from
  // outside, and what document() read would end up in a page or a report.
  TransformPrefs = xsltNewSecurityPrefs();
  if (!TransformPrefs)
    throw std::bad_alloc();
  xsltSetSecurityPrefs(TransformPrefs, XSLT_SECPREF_READ_FILE, RefuseAccess);
  xsltSetSecurityPrefs(TransformPrefs, XSLT_SECPREF_WRITE_FILE, RefuseAccess);
  xsltSetSecurityPrefs(TransformPrefs, XSLT_SECPREF_CREATE_DIRECTORY, RefuseAccess);
  xsltSetSecurityPrefs(TransformPrefs, XSLT_SECPREF_READ_NETWORK, RefuseAccess);
  xsltSetSecurityPrefs(TransformPrefs, XSLT_SECPREF_WRITE_NETWORK, RefuseAccess);
}

}  // namespace

xsltSecurityPrefsPtr xmlinternal::TransformSecurityPrefs() {
  InitXmlLibraries();
  return TransformPrefs;
}

void InitXmlLibraries() {
  static std::once_flag once;
  std::call_once(once, InitOnce);
}

namespace xmlinternal {

ErrorCapture::ErrorCapture()
    : OldGeneric(xmlGenericError),
      OldGenericContext(xmlGenericErrorContext),
      OldStructured(xmlStructuredError),
      OldStructuredContext(xmlStructuredErrorContext) {
  InitXmlLibraries();
  Previous = CurrentCapture;
  CurrentCapture = this;
  xmlSetGenericErrorFunc(nullptr, GenericToCapture);
  xmlSetStructuredErrorFunc(nullptr, StructuredToCapture);
}

ErrorCapture::~ErrorCapture() {
  CurrentCapture = Previous;
  xmlSetGenericErrorFunc(OldGenericContext, OldGeneric);
  xmlSetStructuredErrorFunc(OldStructuredContext, OldStructured);
}

void ErrorCapture::Append(const std::string& message) {
  if (Messages.size() > 4096)
    return;
  if (!Messages.empty() && Messages.back() != '\n')
    Messages += '\n';
  Messages += message;
}

int SafeParseOptions(bool keepBlanks) {
  return XML_PARSE_NONET | (keepBlanks ? 0 : XML_PARSE_NOBLANKS);
}

std::string ToString(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace xmlinternal

}  // namespace platform
