/*
 * Owns one libxml2 document, parses it from UTF-8 text or a file with the wrapper's safe parser
 * options, makes and detaches nodes, and writes it back out. Every node it creates or unlinks is
 * recorded in Created, because xmlFreeDoc frees only nodes still in the tree; Reset frees those
 * left without a parent and then the document. Moves hand over both the pointer and the list. The
 * constructors and the static makers call InitXmlLibraries before touching the library.
 */
#include "platform/xml/XmlDocument.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <new>
#include <utility>

#include "platform/text/TextConvert.h"
#include "platform/xml/XmlInternal.h"
#include "platform/xml/XmlLibrary.h"

namespace platform {

namespace {

enum class ReadResult { Read, CannotOpen, CannotRead };

// The whole file in one read where it can: a library scan reads thousands of files.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
  // O_CLOEXEC keeps the descriptor out of any program started meanwhile.
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return ReadResult::CannotOpen;
  struct stat status {};
  std::size_t expected = 0;
  // The size is only a starting guess: when fstat fails or reports zero, reading starts with a
  // one-byte buffer.
  if (::fstat(file, &status) == 0 && status.st_size > 0)
    expected = static_cast<std::size_t>(status.st_size);
  bytes.resize(expected + 1);  // one more byte tells a file that grew since
  std::size_t got = 0;
  // The loop reads until read returns 0, growing the buffer when full; from a one-byte start it
  // grows to 1*2+4096 = 4098 bytes.
  for (;;) {
    if (got == bytes.size())
      bytes.resize(bytes.size() * 2 + 4096);
    const ssize_t n = ::read(file, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is retried, not reported as a failure.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(file);
      return ReadResult::CannotRead;
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  ::close(file);
  // Drops the spare byte and any unused growth, leaving exactly the bytes read.
  bytes.resize(got);
  return ReadResult::Read;
}

// The pointer lives only as long as text, so callers keep the string in a named local.
const xmlChar* X(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

void SetError(std::string* error, const std::string& text) {
  if (error)
    *error = text;
}

// Parses a buffer with the safe options; encoding nullptr lets the declaration decide.
xmlDocPtr ParseBuffer(std::string_view bytes, const char* url, const char* encoding,
                      int extraOptions, XmlParseOptions options, std::string* error) {
  // xmlReadMemory takes its length as an int, so anything larger is refused before the cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    SetError(error, "document too large");
    return nullptr;
  }
  xmlinternal::ErrorCapture errors;
  // Callers' extra flags are added on top of the safe set; ParseText adds XML_PARSE_IGNORE_ENC.
  const int flags = xmlinternal::SafeParseOptions(options.KeepBlanks) | extraOptions;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), url, encoding, flags);
  if (doc && !xmlinternal::ExpandInternalEntities(doc)) {
    xmlFreeDoc(doc);
    doc = nullptr;
    errors.Append("entity expansion too large");
  }
  // A document without a root element counts as a parse failure, so a parse either yields a root
  // or an empty XmlDocument.
  if (doc && !xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    doc = nullptr;
    errors.Append("no root element");
  }
  // When the parser reported nothing, a generic message still fills error.
  if (!doc)
    SetError(error, errors.Text().empty() ? std::string("not well-formed XML") : errors.Text());
  return doc;
}

}  // namespace

XmlDocument::XmlDocument() {
  InitXmlLibraries();
}

XmlDocument::XmlDocument(_xmlDoc* doc) : Doc(doc) {
  InitXmlLibraries();
}

XmlDocument::~XmlDocument() {
  Reset();
}

// other is left with a null document and an empty list, so its destructor frees nothing now owned
// here.
XmlDocument::XmlDocument(XmlDocument&& other) noexcept
    : Doc(std::exchange(other.Doc, nullptr)), Created(std::move(other.Created)) {
  other.Created.clear();
}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  // Self-assignment is skipped; otherwise Reset frees this document and its loose nodes before
  // taking over.
  if (this != &other) {
    Reset();
    Doc = std::exchange(other.Doc, nullptr);
    Created = std::move(other.Created);
    other.Created.clear();
  }
  return *this;
}

void XmlDocument::FreeUnattached() {
  // Decide first, free afterwards: freeing a node frees its descendants, which may be listed too.
  std::vector<xmlNodePtr> loose;
  for (xmlNodePtr node : Created)
    if (!node->parent)
      loose.push_back(node);
  for (xmlNodePtr node : loose)
    xmlFreeNode(node);
  Created.clear();
}

void XmlDocument::Reset() {
  if (!Doc)
    return;
  FreeUnattached();
  xmlFreeDoc(Doc);
  Doc = nullptr;
}

XmlDocument XmlDocument::Create() {
  InitXmlLibraries();
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!doc)
    throw std::bad_alloc();
  return XmlDocument(doc);
}

XmlDocument XmlDocument::ParseText(std::string_view utf8Text, XmlParseOptions options,
                                   std::string* error) {
  InitXmlLibraries();
  // The text is decoded already: read it as UTF-8 whatever its declaration says.
  return XmlDocument(ParseBuffer(utf8Text, nullptr, "UTF-8", XML_PARSE_IGNORE_ENC, options, error));
}

XmlDocument XmlDocument::ParseFile(const std::string& path, XmlParseOptions options,
                                   std::string* error) {
  InitXmlLibraries();
  std::string bytes;
  switch (ReadWholeFile(path, bytes)) {
    case ReadResult::CannotOpen:
      SetError(error, "cannot open " + path);
      // A failed read returns a document without an xmlDoc; callers tell failure by that and by
      // error.
      return XmlDocument();
    case ReadResult::CannotRead:
      SetError(error, "cannot read " + path);
      return XmlDocument();
    case ReadResult::Read:
      break;
  }
  return XmlDocument(ParseBuffer(bytes, path.c_str(), nullptr, 0, options, error));
}

XmlDocument XmlDocument::Copy() const {
  if (!Doc)
    return XmlDocument();
  // A deep copy; Created is not carried over, since the copy's nodes are all in its tree.
  xmlDocPtr copy = xmlCopyDoc(Doc, 1);
  if (!copy)
    throw std::bad_alloc();
  return XmlDocument(copy);
}

XmlNode XmlDocument::DocumentNode() const {
  // libxml's document structure starts like a node, so the document itself serves as a node; with
  // no document the handle is null.
  return XmlNode(reinterpret_cast<xmlNodePtr>(Doc));
}

XmlNode XmlDocument::DocumentElement() const {
  return XmlNode(Doc ? xmlDocGetRootElement(Doc) : nullptr);
}

bool XmlDocument::SetDocumentElement(XmlNode element) {
  xmlNodePtr node = element.Raw();
  // Only an element of this document that is not yet in a tree may become the root.
  if (!Doc || !node || node->type != XML_ELEMENT_NODE || node->doc != Doc || node->parent)
    return false;
  // The old root comes back unlinked; listing it lets Reset free it unless it is attached again.
  xmlNodePtr old = xmlDocSetRootElement(Doc, node);
  if (old) {
    // Freed with the document: handles to it may still be held.
    if (std::find(Created.begin(), Created.end(), old) == Created.end())
      Created.push_back(old);
  }
  return true;
}

bool XmlDocument::RemoveNode(XmlNode node) {
  xmlNodePtr raw = node.Raw();
  // Attributes, detached nodes and the root itself are refused; the root is replaced through
  // SetDocumentElement.
  if (!Doc || !raw || raw->doc != Doc || raw->type == XML_ATTRIBUTE_NODE || !raw->parent ||
      raw->parent->type == XML_DOCUMENT_NODE)
    return false;
  // Unlinked, not freed, so existing handles stay valid until Reset; a node attached again has a
  // parent and is left to the tree.
  xmlUnlinkNode(raw);
  if (std::find(Created.begin(), Created.end(), raw) == Created.end())
    Created.push_back(raw);
  return true;
}

XmlNode XmlDocument::CreateElement(std::string_view name) {
  if (!Doc)
    throw XmlError("no document");
  const std::string nameText(name);
  // xmlValidateName returns 0 for a valid XML name; "1a" fails because a name cannot start with a
  // digit.
  if (xmlValidateName(X(nameText), 0) != 0)
    throw XmlError("invalid element name \"" + nameText + "\"");
  xmlNodePtr node = xmlNewDocNode(Doc, nullptr, X(nameText), nullptr);
  if (!node)
    throw std::bad_alloc();
  Created.push_back(node);
  return XmlNode(node);
}

XmlNode XmlDocument::CreateTextNode(std::string_view text) {
  if (!Doc)
    throw XmlError("no document");
  // The length handed to libxml is that of the converted text, not of the input.
  const std::string valid = MakeValidUtf8(text);
  xmlNodePtr node = xmlNewDocTextLen(Doc, X(valid), static_cast<int>(valid.size()));
  if (!node)
    throw std::bad_alloc();
  Created.push_back(node);
  return XmlNode(node);
}

XmlNode XmlDocument::CreateComment(std::string_view text) {
  if (!Doc)
    throw XmlError("no document");
  const std::string valid = MakeValidUtf8(text);
  xmlNodePtr node = xmlNewDocComment(Doc, X(valid));
  if (!node)
    throw std::bad_alloc();
  Created.push_back(node);
  return XmlNode(node);
}

std::optional<std::string> XmlDocument::SaveToText(const std::string& encoding) const {
  if (!Doc)
    return std::nullopt;
  xmlinternal::ErrorCapture errors;
  xmlChar* mem = nullptr;
  int size = 0;
  // On failure, such as an unknown encoding name, mem stays null and nothing is returned.
  xmlDocDumpMemoryEnc(Doc, &mem, &size, encoding.c_str());
  if (!mem)
    return std::nullopt;
  std::string text(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
  xmlFree(mem);
  return text;
}

bool XmlDocument::SaveToFile(const std::string& path, const std::string& encoding) const {
  const auto text = SaveToText(encoding);
  if (!text)
    return false;
  // An existing file is truncated and written in place.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    return false;
  out.write(text->data(), static_cast<std::streamsize>(text->size()));
  out.close();
  // Closing flushes, so a write error seen only at the flush still makes the result false.
  return !out.fail();
}

}  // namespace platform
