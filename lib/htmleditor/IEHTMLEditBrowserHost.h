#pragma once

#include <QPoint>
#include <QWebEngineView>
#include <memory>

class QMenu;

// The document's user-interface handler: replaces the browser's own context menu by the editor's
// popup menu, offered only over a table or an image, and remembers which table or image was
// right-clicked so that the properties command knows what to edit. The remembered elements live
// in the document's script world under TableExpression and ImageExpression; the document's own
// contextmenu listener (ContextMenuListenerScript) sets them as the right-click reaches it.
class TDocHandler {
 public:
  static constexpr const char* TableExpression = "window.__quizaEditorTable";
  static constexpr const char* ImageExpression = "window.__quizaEditorImage";
  // Installed into the document once its text is written: remembers the element under the
  // pointer at every right-click, a table or an image itself and nothing else.
  static const char* const ContextMenuListenerScript;

  TDocHandler(QWebEngineView* browser, QMenu* popupMenu) : Browser(browser), PopupMenu(popupMenu) {}

  // A right-click at a point of the screen: forgets what the last one found and asks the
  // document what this one remembered; the menu pops up there when the answer names a table or
  // an image. The browser calls this from inside its own event handling, so nothing here waits.
  void ShowContextMenu(const QPoint& screenPoint);

  bool HasTable() const { return Table; }
  bool HasImage() const { return Image; }
  // How many right-clicks reached the handler.
  unsigned Requests() const { return Request; }

 private:
  QWebEngineView* Browser;
  QMenu* PopupMenu;
  bool Table = false;
  bool Image = false;
  // Answers of earlier right-clicks that arrive late are dropped; so is every answer once the
  // handler is gone.
  unsigned Request = 0;
  std::shared_ptr<TDocHandler*> Self = std::make_shared<TDocHandler*>(this);
};

// The editor's browser control: hands every context-menu request to the document handler, so
// that the browser never shows a menu of its own.
class TIEHTMLEditBrowser : public QWebEngineView {
  Q_OBJECT

 public:
  explicit TIEHTMLEditBrowser(QWidget* parent) : QWebEngineView(parent) {}

  TDocHandler* DocHandler = nullptr;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};
