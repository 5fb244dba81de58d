/*
 * Implements the node handle over a raw libxml2 node: reading type, names, text, attributes and
 * children, editing, and XPath selection. Text and attribute values pass through MakeValidUtf8
 * before they reach libxml2. AppendChild and AppendText link through LinkLast, so appended texts
 * stay separate nodes. SetAttribute and SelectNodes hold an ErrorCapture, and SelectNodes puts its
 * text in the exception it throws.
 */
#include "platform/xml/XmlNode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>

#include "platform/text/TextConvert.h"
#include "platform/xml/XmlInternal.h"
#include "platform/xml/XmlLibrary.h"

namespace platform {

using xmlinternal::ToString;

namespace {

const xmlChar* X(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// The name as written: "prefix:local" for a name in a namespace with a prefix.
std::string QualifiedName(const xmlNode* node) {
  std::string name = ToString(node->name);
  if (node->ns && node->ns->prefix)
    name = ToString(node->ns->prefix) + ":" + name;
  return name;
}

// Takes ownership of a string allocated by libxml2 and frees it; null gives an empty string.
std::string TakeString(xmlChar* text) {
  std::string result = ToString(text);
  xmlFree(text);
  return result;
}

// Links child as the last child of parent. Unlike xmlAddChild it never merges a text node into
// its neighbour, so every appended text stays a node of its own.
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
  // The child must be unlinked; parent->last keeps the tail, so appending takes constant time.
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last)
    parent->last->next = child;
  else
    parent->children = child;
  parent->last = child;
}

bool HasElementChild(xmlNodePtr parent) {
  for (xmlNodePtr c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE)
      return true;
  return false;
}

}  // namespace

// HTML documents map to Document too; DTD, namespace and any other kinds become Other.
XmlNodeType XmlNode::Type() const {
  if (!Node)
    return XmlNodeType::None;
  switch (Node->type) {
    case XML_ELEMENT_NODE:
      return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
      return XmlNodeType::Attribute;
    case XML_TEXT_NODE:
      return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
      return XmlNodeType::CData;
    case XML_ENTITY_REF_NODE:
      return XmlNodeType::EntityReference;
    case XML_PI_NODE:
      return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
      return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return XmlNodeType::Document;
    default:
      return XmlNodeType::Other;
  }
}

std::string XmlNode::Name() const {
  if (!Node)
    return {};
  switch (Node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(Node);
    case XML_PI_NODE:
      return ToString(Node->name);
    default:
      return {};
  }
}

// The joined text is allocated by libxml2, and TakeString frees it.
std::string XmlNode::Text() const {
  if (!Node)
    return {};
  return TakeString(xmlNodeGetContent(Node));
}

XmlNode XmlNode::Parent() const {
  return XmlNode(Node ? Node->parent : nullptr);
}

XmlNode XmlNode::FirstChild() const {
  if (!Node || Node->type == XML_ENTITY_REF_NODE)  // its "children" is the entity declaration
    return {};
  return XmlNode(Node->children);
}

XmlNode XmlNode::NextSibling() const {
  return XmlNode(Node ? Node->next : nullptr);
}

bool XmlNode::HasChildNodes() const {
  return !FirstChild().IsNull();
}

// Compares the qualified name, so a prefixed element is found only as "p:name".
XmlNode XmlNode::FirstChildElement(std::string_view name) const {
  for (XmlNode child = FirstChild(); child; child = child.NextSibling())
    if (child.IsElement() && child.Name() == name)
      return child;
  return {};
}

std::optional<std::string> XmlNode::Attribute(std::string_view name) const {
  if (!Node || Node->type != XML_ELEMENT_NODE)
    return std::nullopt;
  // Only the attributes written on the element; no defaults from a document type declaration.
  for (xmlAttrPtr attr = Node->properties; attr; attr = attr->next)
    if (QualifiedName(reinterpret_cast<const xmlNode*>(attr)) == name)
      return TakeString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
  return std::nullopt;
}

bool XmlNode::SetAttribute(std::string_view name, std::string_view value) {
  if (!Node || Node->type != XML_ELEMENT_NODE)
    return false;
  const std::string nameText(name);
  // The second argument 0 refuses leading and trailing spaces, so " id" is rejected.
  if (xmlValidateName(X(nameText), 0) != 0)
    return false;
  const std::string valueText = MakeValidUtf8(value);
  // Routes any libxml2 message of this call into the capture instead of standard error.
  xmlinternal::ErrorCapture errors;
  return xmlSetProp(Node, X(nameText), X(valueText)) != nullptr;
}

XmlNode XmlNode::AppendCopy(const XmlNode& source) {
  if (!Node || Node->type != XML_ELEMENT_NODE || !source.Node)
    throw XmlError("no element to append to or no node to copy");
  // The recursive copy is made for this node's document, so once attached it is freed with that
  // document.
  xmlNodePtr copy = xmlDocCopyNode(source.Node, Node->doc, 1);
  if (!copy)
    throw std::bad_alloc();
  // An unlinked copy belongs to no tree, so it is freed here before throwing.
  if (!xmlAddChild(Node, copy)) {
    xmlFreeNode(copy);
    throw XmlError("cannot append the copied node");
  }
  return XmlNode(copy);
}

bool XmlNode::AppendChild(XmlNode child) {
  xmlNodePtr c = child.Node;
  // Only a node of the same document that is still unlinked, one made by Create... and never
  // attached, may be appended.
  if (!Node || !c || c == Node || c->doc != Node->doc || c->parent || c->prev || c->next)
    return false;
  const bool toDocument = Node->type == XML_DOCUMENT_NODE;
  if (Node->type != XML_ELEMENT_NODE && !toDocument)
    return false;
  switch (c->type) {
    case XML_ELEMENT_NODE:
      // An element goes under the document only when there is no root element yet; otherwise use
      // SetDocumentElement.
      if (toDocument && HasElementChild(Node))
        return false;  // a document has one root element
      break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
      if (toDocument)
        return false;
      break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      break;
    default:
      return false;
  }
  // A created element can hold children before it is attached. Appending it to one of its own
  // descendants is caught here: for example, give a the child b, then try to give b the child a.
  for (xmlNodePtr a = Node; a; a = a->parent)
    if (a == c)
      return false;  // would make the node its own ancestor
  LinkLast(Node, c);
  return true;
}

XmlNode XmlNode::AppendText(std::string_view text) {
  if (!Node || Node->type != XML_ELEMENT_NODE)
    return {};
  const std::string valid = MakeValidUtf8(text);
  // Passing the length copies exactly the bytes of valid.
  xmlNodePtr textNode = xmlNewDocTextLen(Node->doc, X(valid), static_cast<int>(valid.size()));
  if (!textNode)
    throw std::bad_alloc();
  LinkLast(Node, textNode);
  return XmlNode(textNode);
}

bool XmlNode::SetText(std::string_view text) {
  if (!Node || Node->type != XML_TEXT_NODE)
    return false;
  const std::string valid = MakeValidUtf8(text);
  xmlNodeSetContentLen(Node, X(valid), static_cast<int>(valid.size()));
  return true;
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  if (!Node)
    throw XmlError("XPath selection from an empty node");
  xmlinternal::ErrorCapture errors;
  const std::string expr(xpath);
  // An XPath context needs the document; a document handle is its own document.
  xmlDocPtr doc = Node->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(Node) : Node->doc;
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc),
                                                                       xmlXPathFreeContext);
  if (!ctx)
    throw std::bad_alloc();
  // Sets the context node, so relative paths such as "Test/Header" start from this node.
  ctx->node = Node;
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(X(expr), ctx.get()), xmlXPathFreeObject);
  // A null result means the expression failed to compile or evaluate; the captured messages say
  // why.
  if (!result)
    throw XmlError("invalid XPath expression \"" + expr + "\": " + errors.Text());
  // An expression such as "count(x)" gives a number, not a node set, and is refused.
  if (result->type != XPATH_NODESET)
    throw XmlError("XPath expression \"" + expr + "\" does not select nodes");
  std::vector<XmlNode> nodes;
  // nodesetval may be null for an empty selection, which gives an empty vector.
  if (result->nodesetval) {
    nodes.reserve(static_cast<std::size_t>(result->nodesetval->nodeNr));
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      // Namespace entries of a node set are xmlNs records, not tree nodes, so no handle is made
      // for them.
      if (n->type != XML_NAMESPACE_DECL)  // not a tree node
        nodes.emplace_back(n);
    }
  }
  return nodes;
}

}  // namespace platform
