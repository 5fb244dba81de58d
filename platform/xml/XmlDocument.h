#pragma once

// An owning, movable reference to one libxml2 document; empty (IsNull) or holding one document.
//
// Parsing never loads a DTD, expands an external entity or touches the network. Text given to the
// parser is UTF-8 whatever encoding its declaration names. Saving writes libxml2's own declaration
// (version and the chosen encoding); characters the encoding cannot hold become character
// references.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlNode.h"

struct _xmlDoc;

namespace platform {

struct XmlParseOptions {
  bool KeepBlanks = true;  // false: white-space-only text between elements is dropped (NOBLANKS)
};

class XmlDocument {
 public:
  XmlDocument();  // empty
  ~XmlDocument();
  XmlDocument(XmlDocument&& other) noexcept;
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // A new document with no children. Throws std::bad_alloc when the library cannot make one.
  static XmlDocument Create();
  // Parses UTF-8 text; an empty reference when the text is not well-formed (reason in *error).
  static XmlDocument ParseText(std::string_view utf8Text, XmlParseOptions options = {},
                               std::string* error = nullptr);
  // Parses a file (its encoding taken from its declaration, UTF-8 by default); an empty
  // reference when it cannot be read or is not well-formed.
  static XmlDocument ParseFile(const std::string& path, XmlParseOptions options = {},
                               std::string* error = nullptr);

  bool IsNull() const { return Doc == nullptr; }
  explicit operator bool() const { return Doc != nullptr; }
  void Reset();  // releases the document, leaving the reference empty
  _xmlDoc* Raw() const { return Doc; }
  // A deep copy (empty for an empty reference).
  XmlDocument Copy() const;

  // The document node (context for paths such as "Test/Header") and its root element.
  XmlNode DocumentNode() const;
  XmlNode DocumentElement() const;
  // Makes an element of this document the root, replacing (and freeing) an existing root.
  bool SetDocumentElement(XmlNode element);
  // Takes a node of this document (not the root element) out of the tree with everything under
  // it; it is freed with the document, so handles to it stay valid. False for an empty handle, a
  // node of another document, a node outside the tree, the document node or the root element.
  bool RemoveNode(XmlNode node);

  // New nodes of this document, not yet in the tree; attach them with AppendChild or
  // SetDocumentElement. Nodes never attached are freed with the document. Throws XmlError
  // for a name that is not a valid XML name.
  XmlNode CreateElement(std::string_view name);
  XmlNode CreateTextNode(std::string_view text);
  XmlNode CreateComment(std::string_view text);

  // The serialised document in the given encoding (e.g. "UTF-8", "windows-1251"), beginning with
  // the declaration; nullopt when the document is empty or the encoding is unknown.
  std::optional<std::string> SaveToText(const std::string& encoding = "UTF-8") const;
  // Writes the same bytes to a file, replacing it; false on any failure.
  bool SaveToFile(const std::string& path, const std::string& encoding = "UTF-8") const;

 private:
  explicit XmlDocument(_xmlDoc* doc);
  void FreeUnattached();

  _xmlDoc* Doc = nullptr;
  std::vector<_xmlNode*> Created;  // nodes made by Create..., freed at the end unless attached
};

}  // namespace platform
