#pragma once

#include <QString>
#include <QVariant>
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
};
