#pragma once

#include <QDialog>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "lib/htmleditor/IEHTMLEditBrowserHost.h"
#include "lib/htmleditor/IEHTMLEditDocument.h"

class QAction;
class QMenu;
class QWebEngineProfile;

// The editor's own failure messages.
inline constexpr const char* EditorDocumentNotLoadedText =
    "Не удалось загрузить документ редактора";
inline constexpr const char* EditorDocumentNoAnswerText = "Документ редактора не отвечает";
inline constexpr const char* EditorDocumentLostText =
    "Документ редактора утрачен, изменения не могут быть сохранены";
class QPushButton;
class QToolBar;
class QToolButton;

// A small WYSIWYG editor for fragments of HTML (test headers, questions, answers, rating steps).
// The fragment is written into an editable document at the document root's URL (the frames' own
// scheme); while the editor is open image sources are absolute URLs under the document root, and
// they are made relative to the document root again when the window closes.
class TIEHTMLEditForm : public QDialog, public IEHTMLEditDocument {
  Q_OBJECT

 public:
  TIEHTMLEditForm(QWidget* owner, const std::string& initialHTML);
  ~TIEHTMLEditForm() override;

  TIEHTMLEditForm(const TIEHTMLEditForm&) = delete;
  TIEHTMLEditForm& operator=(const TIEHTMLEditForm&) = delete;

  // The inner HTML of the document's body under the result text rule; empty when the document has
  // no body. Throws std::runtime_error when the document was not loaded or gives no answer.
  std::string GetEditorBodyHTML();
  // Whether the document differs from the one the text made when the window opened; read before
  // the window's close handler rewrites it.
  bool Edited() const { return WasEdited; }
  // Runs one editing command on the current selection; an absent value is the command's default.
  // The command's result is not examined.
  void ExecSelectionCommand(const QString& command,
                            const QJsonValue& value = QJsonValue(QJsonValue::Undefined));
  // Pastes HTML at the current selection.
  void PasteHTML(const QString& html) override;
  // Runs a script in the editor's document and waits for its answer.
  std::optional<QVariant> RunScript(const QString& script) override;

  QToolBar* ToolBar = nullptr;
  QAction* OnOffToolButton = nullptr;
  QAction* BoldToolButton = nullptr;
  QAction* ItalicToolButton = nullptr;
  QAction* UnderlineToolButton = nullptr;
  QAction* SuperScriptToolButton = nullptr;
  QAction* SubScriptToolButton = nullptr;
  QAction* ClearToolButton = nullptr;
  QToolButton* FontNameToolButton = nullptr;
  QAction* FontColorToolButton = nullptr;
  QToolButton* FontSizeToolButton = nullptr;
  QAction* TableToolButton = nullptr;
  QAction* ImageToolButton = nullptr;
  QAction* SymbolToolButton = nullptr;
  TIEHTMLEditBrowser* CppWebBrowser1 = nullptr;
  QWidget* BottomPanel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QMenu* FontNamePopupMenu = nullptr;
  QMenu* FontSizePopupMenu = nullptr;
  QMenu* TablePopupMenu = nullptr;
  QAction* PropertiesMenuItem = nullptr;
  std::unique_ptr<TDocHandler> DocHandler;

 public slots:
  // Runs the close handler, which never refuses closing, then closes.
  void done(int result) override;

  void OnOffToolButtonClick();
  void BoldToolButtonClick();
  void ItalicToolButtonClick();
  void UnderlineToolButtonClick();
  void SuperScriptToolButtonClick();
  void SubScriptToolButtonClick();
  void ClearToolButtonClick();
  void FontNameMenuItemClick(QAction* item);
  void FontSizeMenuItemClick(QAction* item);
  void FontColorToolButtonClick();
  void TableToolButtonClick();
  void ImageToolButtonClick();
  void SymbolToolButtonClick();
  void PropertiesMenuItemClick();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FormCreate();
  void FormCloseQuery();
  void FillFontNameMenu();
  void FillFontSizeMenu();
  void EnableFormatButtons();

  std::string InitialHTML;
  // The body as the text made it, and whether it differed from that when the window closed.
  QString OpenedBody;
  bool WasEdited = false;
  // The document served at the root of the editor's page: empty, the text is written into it.
  const std::string EditorPageHTML;
  QWebEngineProfile* Profile = nullptr;
  // Set once the initial text has been written into the document; cleared when its renderer dies.
  bool DocumentReady = false;
  bool RendererGone = false;
  // The group item of each character set met by the font enumeration; null for unnamed sets.
  std::map<int, QMenu*> FontCharsetGroups;
};

// Shows the editor modally for the text; on "Сохранить" replaces the text by the edited one and
// returns true, otherwise leaves it and returns false.
bool EditHTMLText(std::string& text);
// As above, and tells whether the document was edited: a save without an edit leaves the text as
// it was, byte for byte, and returns true with edited false.
bool EditHTMLText(std::string& text, bool& edited);

// The group name of a font character set; empty for the sets that get no group.
std::string CharsetName(int charset);
