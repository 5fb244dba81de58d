#pragma once

// A non-owning handle to a node of an XmlDocument. It stays valid while its document lives and the
// node stays in it. Copy freely; an empty handle (IsNull) stands for "no node".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace platform {

enum class XmlNodeType {
  None,  // the empty handle
  Element,
  Attribute,
  Text,
  CData,
  EntityReference,
  ProcessingInstruction,
  Comment,
  Document,
  Other,
};

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(_xmlNode* node) : Node(node) {}

  bool IsNull() const { return Node == nullptr; }
  explicit operator bool() const { return Node != nullptr; }
  _xmlNode* Raw() const { return Node; }
  bool operator==(const XmlNode& other) const = default;

  XmlNodeType Type() const;
  bool IsElement() const { return Type() == XmlNodeType::Element; }
  // Tag name of an element (with its prefix, as written), target of a processing instruction,
  // name of an attribute; "" for other nodes.
  std::string Name() const;
  // The text of the node and all its descendants (text, CDATA and entity contents joined);
  // for an attribute its value.
  std::string Text() const;

  XmlNode Parent() const;
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  bool HasChildNodes() const;
  // First child element with exactly this tag name; empty handle when none.
  XmlNode FirstChildElement(std::string_view name) const;

  // Attributes of an element. nullopt when the attribute is absent; an attribute present with an
  // empty value gives "".
  std::optional<std::string> Attribute(std::string_view name) const;
  // Creates or replaces the attribute; false when the node is not an element or the name is not
  // a valid XML name.
  bool SetAttribute(std::string_view name, std::string_view value);

  // Appends a node created by the same document (XmlDocument::Create...) as the last child;
  // false when the library refuses (wrong document, a node already in the tree, not a container).
  bool AppendChild(XmlNode child);
  // Appends a deep copy of a node of any document as the last child (an element only);
  // returns the copy. Throws XmlError when this node is not an element or the source is null.
  XmlNode AppendCopy(const XmlNode& source);
  // Appends a new text node after the existing children (adjacent texts are kept separate nodes).
  // Returns the new node, or an empty handle when this is not an element.
  XmlNode AppendText(std::string_view text);
  // Replaces the text of a text node; false for any other node.
  bool SetText(std::string_view text);

  // XPath 1.0 selection evaluated with this node as context, nodes in document order.
  // Throws XmlError for an expression that does not compile or does not give a node set.
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;

 private:
  _xmlNode* Node = nullptr;
};

}  // namespace platform
