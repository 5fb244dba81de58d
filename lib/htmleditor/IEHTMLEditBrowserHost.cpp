/*
 * Replaces the browser's context menu with the editor's popup menu. The page script records the
 * right-clicked table or image, and ShowContextMenu asks for that record asynchronously. A request
 * counter and a weak handle make answers that arrive late, or after the handler is gone, do
 * nothing.
 */
#include "lib/htmleditor/IEHTMLEditBrowserHost.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>

// The listener is registered for the capture phase, so it runs before the page's own handlers on
// the target.
const char* const TDocHandler::ContextMenuListenerScript = R"JS(
  document.addEventListener('contextmenu', function (e) {
    window.__quizaEditorTable = e.target instanceof HTMLTableElement ? e.target : null;
    window.__quizaEditorImage = e.target instanceof HTMLImageElement ? e.target : null;
  }, true);)JS";

namespace {

// Evaluates to false for a slot that was never set, so the answer is always two booleans.
constexpr const char* kRememberedScript =
    "[window.__quizaEditorTable instanceof HTMLTableElement,"
    " window.__quizaEditorImage instanceof HTMLImageElement]";

}  // namespace

void TDocHandler::ShowContextMenu(const QPoint& screenPoint) {
  Table = false;
  Image = false;
  if (!Browser || !Browser->page())
    return;
  // Each right-click bumps the counter, so the answer to an older click no longer matches and is
  // dropped.
  const unsigned request = ++Request;
  const std::weak_ptr<TDocHandler*> self = Self;
  const QPointer<QMenu> menu = PopupMenu;
  Browser->page()->runJavaScript(kRememberedScript, QWebEngineScript::ApplicationWorld,
                                 [self, request, menu, screenPoint](const QVariant& answer) {
                                   // Self dies with the handler, so the lock fails after
                                   // destruction.
                                   const auto alive = self.lock();
                                   if (!alive || (*alive)->Request != request)
                                     return;
                                   TDocHandler& handler = **alive;
                                   const QVariantList flags = answer.toList();
                                   // Any other answer, such as an invalid variant from a failed
                                   // script, leaves both flags false and no menu appears.
                                   if (flags.size() == 2) {
                                     handler.Table = flags[0].toBool();
                                     handler.Image = flags[1].toBool();
                                   }
                                   if ((handler.Table || handler.Image) && menu)
                                     menu->popup(screenPoint);
                                 });
}

void TIEHTMLEditBrowser::contextMenuEvent(QContextMenuEvent* event) {
  if (DocHandler)
    DocHandler->ShowContextMenu(event->globalPos());
  // Accepted even without a handler, so the browser never shows its default menu.
  event->accept();
}
