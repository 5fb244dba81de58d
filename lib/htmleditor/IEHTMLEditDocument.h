#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// What the editor's table and image commands need of the editor: its document's scripts and the
// paste at the selection. The editor window provides it, so the commands do not know the window.
class IEHTMLEditDocument {
 public:
  virtual ~IEHTMLEditDocument() = default;

  // Runs a script in the editor's document and waits for its answer.
  virtual std::optional<QVariant> RunScript(const QString& script) = 0;
  // Pastes HTML at the current selection.
  virtual void PasteHTML(const QString& html) = 0;

  // Runs a script that builds an element's markup and pastes what it answers; a script that gave
  // no answer or failed pastes nothing.
  void PasteBuiltHTML(const QString& script);
  // Runs a script that reads the selected element's properties; nothing when it gave no answer,
  // failed or found no such element.
  std::optional<QVariantMap> ReadElement(const QString& script);
};
