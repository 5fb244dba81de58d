/*
 * Builds on the two script primitives: a script's answer becomes pasted markup or an element's
 * property map, and an absent or invalid answer gives nothing.
 */
#include "lib/htmleditor/IEHTMLEditDocument.h"

void IEHTMLEditDocument::PasteBuiltHTML(const QString& script) {
  const auto markup = RunScript(script);
  if (markup && markup->isValid())
    PasteHTML(markup->toString());
}

std::optional<QVariantMap> IEHTMLEditDocument::ReadElement(const QString& script) {
  const auto read = RunScript(script);
  if (!read || !read->isValid() || read->isNull())
    return std::nullopt;
  return read->toMap();
}
