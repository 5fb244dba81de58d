/*
 * Replaces references to internal entities in a parsed tree, in place, by deep copies of the
 * entity content. ExpandChildren walks each child list from the document node down. It walks the
 * inserted copies again so nested references expand too, then merges adjacent text. One Budget is
 * shared by the whole walk, and passing any bound stops it midway with false.
 */
#include "platform/xml/XmlInternal.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

namespace platform::xmlinternal {

namespace {

// Bounds on what expansion may add; libxml2 already refuses entity loops and gross amplification
// while parsing, this keeps the tree itself bounded.
constexpr std::size_t MaxExpansions = 100000;
constexpr std::size_t MaxExpandedBytes = 16 * 1024 * 1024;
constexpr int MaxDepth = 1000;

// Running totals for one ExpandInternalEntities call; Bytes adds the declared length of each
// expanded entity, counted again for every reference to it.
struct Budget {
  std::size_t Expansions = 0;
  std::size_t Bytes = 0;
};

// For a reference node libxml2 keeps the entity declaration in children; an external entity gives
// null here, so its reference stays unexpanded.
xmlEntityPtr InternalEntityOf(xmlNodePtr ref) {
  auto* ent = reinterpret_cast<xmlEntityPtr>(ref->children);
  if (ent && ent->type == XML_ENTITY_DECL &&
      (ent->etype == XML_INTERNAL_GENERAL_ENTITY || ent->etype == XML_INTERNAL_PREDEFINED_ENTITY))
    return ent;
  return nullptr;
}

// Links added just before node without merging text; the parent's last stays correct because node
// remains after the inserted one.
void InsertBefore(xmlNodePtr node, xmlNodePtr added) {
  added->parent = node->parent;
  added->next = node;
  added->prev = node->prev;
  if (node->prev)
    node->prev->next = added;
  else
    node->parent->children = added;
  node->prev = added;
}

bool ExpandChildren(xmlDocPtr doc, xmlNodePtr parent, Budget& budget, int depth) {
  if (depth > MaxDepth)
    return false;
  bool expanded = false;
  xmlNodePtr node = parent->children;
  while (node) {
    xmlEntityPtr ent = node->type == XML_ENTITY_REF_NODE ? InternalEntityOf(node) : nullptr;
    if (ent) {
      budget.Bytes += static_cast<std::size_t>(ent->length > 0 ? ent->length : 0);
      if (++budget.Expansions > MaxExpansions || budget.Bytes > MaxExpandedBytes)
        return false;
      // Remembering the previous sibling lets the walk resume at the first inserted copy, or at
      // the old next sibling when the entity has no content.
      xmlNodePtr before = node->prev;
      xmlNodePtr copy = ent->children ? xmlDocCopyNodeList(doc, ent->children) : nullptr;
      while (copy) {
        xmlNodePtr next = copy->next;
        InsertBefore(node, copy);
        copy = next;
      }
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      expanded = true;
      // The inserted nodes are walked next, so nested references are expanded too.
      node = before ? before->next : parent->children;
      continue;
    }
    if (node->type == XML_ELEMENT_NODE && !ExpandChildren(doc, node, budget, depth + 1))
      return false;
    node = node->next;
  }
  if (expanded) {
    // After a merge n stays put, so a run of three texts collapses into one; comparing name
    // pointers merges only text nodes of the same kind.
    for (xmlNodePtr n = parent->children; n && n->next;) {
      if (n->type == XML_TEXT_NODE && n->next->type == XML_TEXT_NODE && n->name == n->next->name)
        xmlTextMerge(n, n->next);
      else
        n = n->next;
    }
  }
  return true;
}

}  // namespace

bool ExpandInternalEntities(xmlDocPtr doc) {
  Budget budget;
  return ExpandChildren(doc, reinterpret_cast<xmlNodePtr>(doc), budget, 0);
}

}  // namespace platform::xmlinternal
