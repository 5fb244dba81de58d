#include "lib/htmleditor/IEHTMLEditBrowserHost.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "lib/htmleditor/IEHTMLEditScript.h"

namespace {

constexpr const char* kRememberScript = R"JS(function (x, y) {
  window.__quizaEditorTable = null;
  window.__quizaEditorImage = null;
  const element = document.elementFromPoint(x, y);
  if (element instanceof HTMLTableElement) window.__quizaEditorTable = element;
  if (element instanceof HTMLImageElement) window.__quizaEditorImage = element;
  return [window.__quizaEditorTable !== null, window.__quizaEditorImage !== null];
})JS";

}  // namespace

void TDocHandler::ShowContextMenu(const QPoint& viewPoint, const QPoint& screenPoint) {
  Table = false;
  Image = false;
  if (!Browser)
    return;
  const double zoom = Browser->zoomFactor() > 0 ? Browser->zoomFactor() : 1.0;
  const auto found = RunEditorScript(
      Browser->page(),
      EditorScriptCall(kRememberScript, {viewPoint.x() / zoom, viewPoint.y() / zoom}));
  if (!found)
    return;
  const QVariantList flags = found->toList();
  if (flags.size() == 2) {
    Table = flags[0].toBool();
    Image = flags[1].toBool();
  }
  if ((Table || Image) && PopupMenu)
    PopupMenu->popup(screenPoint);
}

void TIEHTMLEditBrowser::contextMenuEvent(QContextMenuEvent* event) {
  if (DocHandler)
    DocHandler->ShowContextMenu(event->pos(), event->globalPos());
  event->accept();
}
