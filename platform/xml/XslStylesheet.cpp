#include "platform/xml/XslStylesheet.h"

#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/xml/XmlInternal.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XslTransformStop.h"

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

void TransformErrorToCapture(void* context, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  static_cast<xmlinternal::ErrorCapture*>(context)->Append(buffer);
}

// The compiled stylesheet writes UTF-8 whatever its xsl:output names, so that every transform
// result is UTF-8 text and the META tag of HTML output says so.
void ForceUtf8Output(xsltStylesheetPtr style) {
  if (style->encoding)
    xmlFree(style->encoding);
  style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
}

}  // namespace

XslStylesheet::XslStylesheet() {
  InitXmlLibraries();
}

XslStylesheet::~XslStylesheet() {
  if (Style)
    xsltFreeStylesheet(Style);
}

XslStylesheet::XslStylesheet(XslStylesheet&& other) noexcept
    : Style(std::exchange(other.Style, nullptr)) {}

XslStylesheet& XslStylesheet::operator=(XslStylesheet&& other) noexcept {
  if (this != &other) {
    if (Style)
      xsltFreeStylesheet(Style);
    Style = std::exchange(other.Style, nullptr);
  }
  return *this;
}

bool XslStylesheet::HasImports() const {
  return Style != nullptr && (Style->imports != nullptr || Style->includes != nullptr);
}

XslStylesheet XslStylesheet::FromDocument(const XmlDocument& doc, std::string* error) {
  XslStylesheet result;
  if (doc.IsNull()) {
    SetError(error, "no stylesheet document");
    return result;
  }
  xmlinternal::ErrorCapture errors;
  xmlDocPtr copy = xmlCopyDoc(doc.Raw(), 1);  // the compiled stylesheet owns and changes it
  if (!copy)
    throw std::bad_alloc();
  xsltStylesheetPtr style = xsltParseStylesheetDoc(copy);
  if (!style || style->errors != 0) {
    if (style)
      xsltFreeStylesheet(style);  // frees the copy too
    else
      xmlFreeDoc(copy);
    SetError(error, errors.Text().empty() ? std::string("not a valid stylesheet") : errors.Text());
    return result;
  }
  ForceUtf8Output(style);
  result.Style = style;
  return result;
}

XslStylesheet XslStylesheet::LoadFile(const std::string& path, std::string* error) {
  XmlDocument doc = XmlDocument::ParseFile(path, XmlParseOptions{false}, error);
  if (doc.IsNull())
    return XslStylesheet();
  return FromDocument(doc, error);
}

std::optional<std::string> XslStylesheet::TransformToText(const XmlDocument& doc,
                                                          std::string* error,
                                                          XslTransformStop* stop) const {
  if (!Style || doc.IsNull()) {
    SetError(error, "no stylesheet or no document");
    return std::nullopt;
  }
  xmlinternal::ErrorCapture errors;
  std::unique_ptr<xsltTransformContext, decltype(&xsltFreeTransformContext)> ctxt(
      xsltNewTransformContext(Style, doc.Raw()), xsltFreeTransformContext);
  if (!ctxt)
    throw std::bad_alloc();
  xsltSetCtxtSecurityPrefs(xmlinternal::TransformSecurityPrefs(), ctxt.get());
  xsltSetTransformErrorFunc(ctxt.get(), &errors, TransformErrorToCapture);
  if (stop != nullptr && !stop->Begin(ctxt.get())) {
    SetError(error, "transform stopped");
    return std::nullopt;
  }
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> output(
      xsltApplyStylesheetUser(Style, doc.Raw(), nullptr, nullptr, nullptr, ctxt.get()), xmlFreeDoc);
  if (stop != nullptr) {
    stop->End();
  }
  if (!output || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
    SetError(error, errors.Text().empty() ? std::string("transform failed") : errors.Text());
    return std::nullopt;
  }
  xmlChar* mem = nullptr;
  int size = 0;
  if (xsltSaveResultToString(&mem, &size, output.get(), Style) != 0) {
    SetError(error, "cannot write the transform result");
    return std::nullopt;
  }
  std::string text =
      mem ? std::string(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size)) : "";
  xmlFree(mem);
  return text;
}

}  // namespace platform
