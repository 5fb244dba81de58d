#pragma once

#include <QPoint>
#include <QWebEngineView>

class QMenu;

// The document's user-interface handler: replaces the browser's own context menu by the editor's
// popup menu, offered only over a table or an image, and remembers which table or image was
// right-clicked so that the properties command knows what to edit. The remembered elements live
// in the document's script world under TableExpression and ImageExpression.
class TDocHandler {
 public:
  static constexpr const char* TableExpression = "window.__quizaEditorTable";
  static constexpr const char* ImageExpression = "window.__quizaEditorImage";

  TDocHandler(QWebEngineView* browser, QMenu* popupMenu) : Browser(browser), PopupMenu(popupMenu) {}

  // A right-click at a point of the view (view coordinates) and of the screen: forgets the
  // elements of the last one, remembers the table or image that is itself under the mouse, and
  // pops up the menu there when it found one.
  void ShowContextMenu(const QPoint& viewPoint, const QPoint& screenPoint);

  bool HasTable() const { return Table; }
  bool HasImage() const { return Image; }

 private:
  QWebEngineView* Browser;
  QMenu* PopupMenu;
  bool Table = false;
  bool Image = false;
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
