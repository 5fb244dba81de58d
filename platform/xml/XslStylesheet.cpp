/*
 * Wraps a libxslt compiled stylesheet. FromDocument compiles a copy of a parsed document and
 * forces its output encoding to UTF-8. Apply runs one transform on a fresh transform context; the
 * context carries the security preferences and an error sink, and it is registered with an
 * optional stop while it runs. TransformToText turns Apply's result tree into a string, and
 * TransformToFile streams the same tree through a bounded write callback into a file handle.
 * Failure reasons go back through the optional error string, and allocation failures are thrown as
 * std::bad_alloc.
 */
#include "platform/xml/XslStylesheet.h"

#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/XmlInternal.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XslTransformStop.h"

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

// Formats into a fixed 1024-byte buffer, so a longer message is cut short, still ending in a null,
// before it is appended to the ErrorCapture passed as the context.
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
  // The name the stylesheet gave is freed before it is replaced, so it does not leak.
  if (style->encoding)
    xmlFree(style->encoding);
  style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
}

}  // namespace

// Every stylesheet, even an empty one, calls InitXmlLibraries before any libxml or libxslt call is
// made through it.
XslStylesheet::XslStylesheet() {
  InitXmlLibraries();
}

XslStylesheet::~XslStylesheet() {
  if (Style)
    xsltFreeStylesheet(Style);
}

// The moved-from object is left empty, so its destructor frees nothing and the compiled stylesheet
// has one owner.
XslStylesheet::XslStylesheet(XslStylesheet&& other) noexcept
    : Style(std::exchange(other.Style, nullptr)) {}

XslStylesheet& XslStylesheet::operator=(XslStylesheet&& other) noexcept {
  // Self-assignment would otherwise free Style and then take the freed pointer back.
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
  // A stylesheet can come back with its error count set; it is refused just like a failed parse.
  if (!style || style->errors != 0) {
    // Once xsltParseStylesheetDoc returns a stylesheet, that stylesheet owns the copy. Only the
    // null case frees the copy directly; freeing both would free it twice.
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
  // A parse failure has already set *error, so an empty stylesheet is returned without overwriting
  // the reason.
  if (doc.IsNull())
    return XslStylesheet();
  return FromDocument(doc, error);
}

XslStylesheet::Output XslStylesheet::Apply(const XmlDocument& doc, std::string* error,
                                           XslTransformStop* stop, const XslParams* params) const {
  // Output starts null with xmlFreeDoc as its deleter, so every early return gives a null result
  // and any result tree is freed when dropped.
  Output output(nullptr, xmlFreeDoc);
  if (!Style || doc.IsNull()) {
    SetError(error, "no stylesheet or no document");
    return output;
  }
  // libxslt takes parameters as XPath expressions: each value becomes a string literal.
  std::vector<std::string> texts;
  std::vector<const char*> list;
  if (params != nullptr) {
    // Example: the value it's contains an apostrophe, so it is wrapped in double quotes as "it's";
    // a value with no apostrophe is wrapped in apostrophes.
    texts.reserve(params->size() * 2);
    for (const auto& [name, value] : *params) {
      const char quote = value.find('\'') == std::string::npos ? '\'' : '"';
      if (value.find(quote) != std::string::npos) {
        SetError(error, "a parameter value holds both kinds of quote");
        return output;
      }
      texts.push_back(name);
      texts.push_back(quote + value + quote);
    }
    // Pointers are taken only after texts is complete, because growing the vector could move short
    // strings and change their c_str.
    for (const std::string& text : texts)
      list.push_back(text.c_str());
    // libxslt reads the name/value array up to a null entry.
    list.push_back(nullptr);
  }
  xmlinternal::ErrorCapture errors;
  std::unique_ptr<xsltTransformContext, decltype(&xsltFreeTransformContext)> ctxt(
      xsltNewTransformContext(Style, doc.Raw()), xsltFreeTransformContext);
  if (!ctxt)
    throw std::bad_alloc();
  xsltSetCtxtSecurityPrefs(xmlinternal::TransformSecurityPrefs(), ctxt.get());
  xsltSetTransformErrorFunc(ctxt.get(), &errors, TransformErrorToCapture);
  // Begin registers the context so that Stop, called from another thread, can mark it stopped. A
  // stop made earlier refuses the transform before it starts.
  if (stop != nullptr && !stop->Begin(ctxt.get())) {
    SetError(error, "transform stopped");
    return output;
  }
  output.reset(xsltApplyStylesheetUser(Style, doc.Raw(), list.empty() ? nullptr : list.data(),
                                       nullptr, nullptr, ctxt.get()));
  // End clears the registration before ctxt frees the context on return, so a later Stop never
  // writes into a freed context.
  if (stop != nullptr) {
    stop->End();
  }
  // A result tree can come back even after an error or a stop, so the context state is checked as
  // well and such a partial result is dropped.
  if (!output || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
    SetError(error, errors.Text().empty() ? std::string("transform failed") : errors.Text());
    output.reset();
  }
  return output;
}

std::optional<std::string> XslStylesheet::TransformToText(const XmlDocument& doc,
                                                          std::string* error,
                                                          XslTransformStop* stop,
                                                          const XslParams* params) const {
  const Output output = Apply(doc, error, stop, params);
  if (!output)
    return std::nullopt;
  xmlChar* mem = nullptr;
  int size = 0;
  // Serialised with the stylesheet's output settings, including the UTF-8 encoding set at compile
  // time.
  if (xsltSaveResultToString(&mem, &size, output.get(), Style) != 0) {
    SetError(error, "cannot write the transform result");
    return std::nullopt;
  }
  // An empty result can leave mem null, which gives an empty string; otherwise exactly size bytes
  // are copied.
  std::string text =
      mem ? std::string(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size)) : "";
  xmlFree(mem);
  return text;
}

namespace {

// Where the serialiser's output goes: the file, up to a bound.
struct BoundedFile {
  int Handle = -1;
  std::size_t MaxBytes = 0;
  // Bytes already accepted; WriteBounded never lets this pass MaxBytes.
  std::size_t Written = 0;
  bool TooLarge = false;
};

int WriteBounded(void* Context, const char* Buffer, int Length) {
  auto* file = static_cast<BoundedFile*>(Context);
  const auto length = static_cast<std::size_t>(Length);
  // Because Written never passes MaxBytes, this subtraction cannot wrap. A piece that does not fit
  // whole is refused entirely: with MaxBytes 100 and Written 90, a 20-byte piece writes nothing,
  // so the file ends at 90 bytes.
  if (length > file->MaxBytes - file->Written) {
    file->TooLarge = true;
    return -1;
  }
  // write may take fewer bytes than asked, or be interrupted by a signal. EINTR is retried and
  // writing resumes at done; any other error or a zero write fails the callback.
  for (std::size_t done = 0; done < length;) {
    const ssize_t step = ::write(file->Handle, Buffer + done, length - done);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      return -1;
    done += static_cast<std::size_t>(step);
  }
  file->Written += length;
  return Length;
}

}  // namespace

TransformFileResult XslStylesheet::TransformToFile(const XmlDocument& doc, int handle,
                                                   std::size_t maxBytes, std::string* error,
                                                   XslTransformStop* stop) const {
  const Output output = Apply(doc, error, stop);
  if (!output)
    return TransformFileResult::Failed;
  BoundedFile file{handle, maxBytes};
  // Written as libxslt writes to a file (as xsltproc does), in the buffer's pieces: the page is
  // never held whole beside its tree.
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(WriteBounded, nullptr, &file, nullptr);
  if (buffer == nullptr)
    throw std::bad_alloc();
  const int written = xsltSaveResultTo(buffer, output.get(), Style);
  // The buffer is closed whatever the save returned, because closing flushes its last bytes
  // through WriteBounded and frees it.
  const int closed = xmlOutputBufferClose(buffer);
  // TooLarge is checked before the write results, since a refused piece also shows up as a
  // negative result from the save or the close.
  if (file.TooLarge)
    return TransformFileResult::TooLarge;
  if (written < 0 || closed < 0) {
    SetError(error, "cannot write the transform result");
    return TransformFileResult::Failed;
  }
  return TransformFileResult::Written;
}

}  // namespace platform
