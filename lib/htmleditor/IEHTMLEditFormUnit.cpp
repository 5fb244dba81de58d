/*
 * Runs the HTML fragment editor: a tool bar of formatting commands, a browser view on its own
 * locked profile, and a save/cancel foot. FormCreate writes the initial text into the document and
 * switches design mode on. Every command goes to the document as a script through RunScript, which
 * answers nothing once the renderer is gone. DocumentReady, set by FormCreate, guards the close
 * path: done compares the body with OpenedBody to decide whether it was edited, then the close
 * script makes image sources relative again. EditHTMLText shows the dialog modally and reads the
 * body only after it closed, so the text it returns has relative sources.
 */
#include "lib/htmleditor/IEHTMLEditFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <stdexcept>

#include "lib/NovixWebFolders.h"
#include "lib/htmleditor/IEHTMLEditImageUnit.h"
#include "lib/htmleditor/IEHTMLEditScript.h"
#include "lib/htmleditor/IEHTMLEditSymbolFormUnit.h"
#include "lib/htmleditor/IEHTMLEditTableUnit.h"
#include "lib/htmleditor/IEHTMLEditText.h"
#include "lib/ui/IEFrameProfile.h"
#include "lib/ui/IEFrameRendering.h"
#include "platform/base/Messages.h"

namespace {

// Writes the initial text into the document, makes relative image sources absolute under the
// document root, rewrites the document with its own body and installs the right-click listener
// (%1). Answers the design mode the document had before. Sources that start with "/" already
// name a file under the document root, where the editor's page lives.
constexpr const char* kCreateScript = R"JS(function (html, root) {
  const designMode = document.designMode;
  document.open();
  document.write(html);
  document.close();
  try {
    for (const image of Array.from(document.images)) {
      const source = image.getAttribute('src');
      if (source === null || source.startsWith('/') || /^[A-Za-z][A-Za-z0-9+.-]*:/.test(source))
        continue;
      image.setAttribute('src', (root + source).replace(/\\/g, '/'));
    }
  } catch (e) {}
  const body = document.body ? document.body.innerHTML : '';
  document.open();
  document.write(body);
  document.close();
  %1
  return designMode;
})JS";

// Makes image sources under the document root relative to it again and rewrites the document
// with its own body.
constexpr const char* kCloseScript = R"JS(function (root) {
  try {
    for (const image of Array.from(document.images)) {
      const source = image.getAttribute('src');
      if (source === null)
        continue;
      const at = source.indexOf(root);
      if (at >= 0)
        image.setAttribute('src', source.substring(at + root.length));
    }
  } catch (e) {}
  const body = document.body ? document.body.innerHTML : '';
  document.open();
  document.write(body);
  document.close();
  return true;
})JS";

// Answers an empty string when there is no body, unlike the script in GetEditorBodyHTML, which
// answers null. done compares this script's answer with OpenedBody.
constexpr const char* kBodyScript = "document.body ? document.body.innerHTML : ''";

// A document that was never clicked has no selection; the command then works at the body's end.
constexpr const char* kEnsureSelection = R"JS(
  const selection = window.getSelection();
  if (selection.rangeCount === 0 && document.body) {
    const range = document.createRange();
    range.selectNodeContents(document.body);
    range.collapse(false);
    selection.addRange(range);
  })JS";

// A null value reaches execCommand as undefined, so commands such as bold run with their default.
// The selection is ensured first so the command always has somewhere to act.
QString CommandScript() {
  return QString("function (name, value) {") + kEnsureSelection +
         "\n  document.execCommand(name, false, value === null ? undefined : value);\n"
         "  return true;\n}";
}

// These are listed first in the font menu, outside any character-set group, whatever fonts are
// installed.
constexpr const char* kFixedFontNames[] = {"Arial",  "Courier New",     "Helvetica", "sans-serif",
                                           "Tahoma", "Times New Roman", "Verdana"};

// A name's position in this list plus one is the size passed to the fontsize command: "small" is
// 3.
constexpr const char* kFontSizeNames[] = {"xx-small", "x-small", "small",   "medium",
                                          "large",    "x-large", "xx-large"};

// The character set under which the fonts of a writing system are grouped; -1 for none.
int CharsetOfWritingSystem(QFontDatabase::WritingSystem system) {
  // Only these five writing systems get a group; FillFontNameMenu skips a family's other writing
  // systems.
  switch (system) {
    case QFontDatabase::Latin:
      return 0;
    case QFontDatabase::Symbol:
      return 2;
    case QFontDatabase::SimplifiedChinese:
      return 134;
    case QFontDatabase::Greek:
      return 161;
    case QFontDatabase::Cyrillic:
      return 204;
    default:
      return -1;
  }
}

// The tool bar's pictures, drawn here so that every command fits at the editor's size; each
// button keeps its caption as its hint.
enum class ToolPicture {
  Bold,
  Italic,
  Underline,
  SuperScript,
  SubScript,
  Clear,
  FontName,
  FontColor,
  FontSize,
  Table,
  Image,
  Symbol
};

// Draws on a 20x20 transparent pixmap to match the tool bar's icon size. Text is centred in the
// given rectangle, so superscript and subscript put a small 2 in the upper or lower right beside a
// larger x.
QIcon ToolIcon(ToolPicture picture) {
  constexpr int kSide = 20;
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect box(0, 0, kSide, kSide);
  const auto letters = [&](const QString& text, int size, bool bold, bool italic, bool underline,
                           const QRect& where) {
    QFont font("DejaVu Serif");
    font.setPixelSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(where, Qt::AlignCenter, text);
  };
  switch (picture) {
    case ToolPicture::Bold:
      letters("Ж", 15, true, false, false, box);
      break;
    case ToolPicture::Italic:
      letters("К", 15, false, true, false, box);
      break;
    case ToolPicture::Underline:
      letters("Ч", 15, false, false, true, box);
      break;
    case ToolPicture::SuperScript:
      letters("x", 14, false, false, false, QRect(0, 4, 13, 16));
      letters("2", 9, false, false, false, QRect(11, 0, 9, 10));
      break;
    case ToolPicture::SubScript:
      letters("x", 14, false, false, false, QRect(0, 0, 13, 16));
      letters("2", 9, false, false, false, QRect(11, 10, 9, 10));
      break;
    case ToolPicture::Clear:
      letters("A", 14, false, false, false, box);
      painter.setPen(QPen(Qt::red, 2));
      painter.drawLine(3, 17, 17, 3);
      break;
    case ToolPicture::FontName:
      letters("Aa", 13, false, false, false, box);
      break;
    case ToolPicture::FontColor:
      letters("A", 14, true, false, false, QRect(0, 0, kSide, 16));
      // The red bar under the letter marks the colour command.
      painter.fillRect(QRect(3, 16, 14, 3), Qt::red);
      break;
    case ToolPicture::FontSize:
      letters("A", 15, false, false, false, QRect(0, 1, 12, 19));
      letters("A", 9, false, false, false, QRect(11, 7, 9, 12));
      break;
    case ToolPicture::Table:
      painter.setPen(QPen(Qt::black, 1));
      painter.drawRect(2, 3, 15, 13);
      painter.drawLine(2, 8, 17, 8);
      painter.drawLine(2, 12, 17, 12);
      painter.drawLine(7, 3, 7, 16);
      painter.drawLine(12, 3, 12, 16);
      break;
    case ToolPicture::Image:
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(QColor(200, 225, 255));
      painter.drawRect(2, 3, 15, 13);
      painter.setBrush(QColor(60, 140, 60));
      painter.drawPolygon(
          QPolygon({QPoint(3, 16), QPoint(8, 9), QPoint(12, 13), QPoint(14, 11), QPoint(17, 16)}));
      painter.setBrush(QColor(240, 190, 0));
      painter.drawEllipse(QPoint(13, 7), 2, 2);
      break;
    case ToolPicture::Symbol:
      letters("Ω", 15, false, false, false, box);
      break;
  }
  // Painting ends before the pixmap becomes the icon.
  painter.end();
  return QIcon(pixmap);
}

// The document root as the editor's document reaches it.
QString DocumentRootBase() {
  // The page URL and the prefix the create and close scripts add and strip both come from here, so
  // they always agree.
  return QString::fromStdString(IEFrameProfile::DocumentRootFrameURL());
}

}  // namespace

// Names the font menu's groups. A number without a name answers empty, and FillFontNameMenu then
// makes no submenu for it.
std::string CharsetName(int charset) {
  switch (charset) {
    case 0:
      return "Ansi";
    case 2:
      return "Символьная";
    case 77:
      return "MAC";
    case 134:
      return "GB2312";
    case 161:
      return "Греческая";
    case 186:
      return "Балтийская";
    case 204:
      return "Кириллица";
    case 238:
      return "Восточно-европейская";
    case 255:
      return "OEM";
    default:
      return "";
  }
}

// Builds the menus, the tool bar, the browser and the foot before FormCreate runs, because
// FormCreate checks the On button and enables the format buttons, so these must already exist.
TIEHTMLEditForm::TIEHTMLEditForm(QWidget* owner, const std::string& initialHTML)
    : QDialog(owner), InitialHTML(initialHTML) {
  setWindowTitle("HTML редактор");
  resize(526, 340);

  FontNamePopupMenu = new QMenu(this);
  FontSizePopupMenu = new QMenu(this);
  TablePopupMenu = new QMenu(this);
  // This is the table menu's only item; when triggered it decides between the table and the image
  // properties.
  PropertiesMenuItem = TablePopupMenu->addAction("Свойства");
  connect(PropertiesMenuItem, &QAction::triggered, this, &TIEHTMLEditForm::PropertiesMenuItemClick);

  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar->setIconSize(QSize(20, 20));
  const auto addButton = [this](const QString& caption, void (TIEHTMLEditForm::*handler)(),
                                ToolPicture picture) {
    QAction* action = ToolBar->addAction(ToolIcon(picture), caption);
    action->setToolTip(caption);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // The On and Clear buttons are hidden but exist: FormCreate checks On, and EnableFormatButtons
  // reads its checked state.
  OnOffToolButton = addButton("On", &TIEHTMLEditForm::OnOffToolButtonClick, ToolPicture::Clear);
  OnOffToolButton->setCheckable(true);
  OnOffToolButton->setVisible(false);
  BoldToolButton = addButton("Жирный", &TIEHTMLEditForm::BoldToolButtonClick, ToolPicture::Bold);
  ItalicToolButton =
      addButton("Курсив", &TIEHTMLEditForm::ItalicToolButtonClick, ToolPicture::Italic);
  UnderlineToolButton =
      addButton("Подчеркнуть", &TIEHTMLEditForm::UnderlineToolButtonClick, ToolPicture::Underline);
  SuperScriptToolButton = addButton("Верх.индекс", &TIEHTMLEditForm::SuperScriptToolButtonClick,
                                    ToolPicture::SuperScript);
  SubScriptToolButton =
      addButton("Нижн.индекс", &TIEHTMLEditForm::SubScriptToolButtonClick, ToolPicture::SubScript);
  ClearToolButton = addButton("Clear", &TIEHTMLEditForm::ClearToolButtonClick, ToolPicture::Clear);
  ClearToolButton->setVisible(false);
  ToolBar->addSeparator();
  const auto addDropDown = [this](const QString& caption, QMenu* menu, ToolPicture picture) {
    auto* button = new QToolButton(ToolBar);
    button->setText(caption);
    button->setIcon(ToolIcon(picture));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(caption);
    button->setMenu(menu);
    // A click on the face drops the menu down as the arrow does.
    button->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addWidget(button);
    return button;
  };
  FontNameToolButton = addDropDown("Шрифт", FontNamePopupMenu, ToolPicture::FontName);
  FontColorToolButton =
      addButton("Цвет", &TIEHTMLEditForm::FontColorToolButtonClick, ToolPicture::FontColor);
  FontSizeToolButton = addDropDown("Размер", FontSizePopupMenu, ToolPicture::FontSize);
  ToolBar->addSeparator();
  TableToolButton =
      addButton("Таблица", &TIEHTMLEditForm::TableToolButtonClick, ToolPicture::Table);
  ImageToolButton =
      addButton("Изображение", &TIEHTMLEditForm::ImageToolButtonClick, ToolPicture::Image);
  SymbolToolButton =
      addButton("Символ", &TIEHTMLEditForm::SymbolToolButtonClick, ToolPicture::Symbol);

  ChooseBrowserRendering();
  CppWebBrowser1 = new TIEHTMLEditBrowser(this);
  // Off the record, and the document reaches nothing but the files under the document root:
  // the text being edited may come from a test written elsewhere. The editor's own page is
  // served at the root of the frames' scheme.
  Profile = new IEFrameProfile(EditorPageHTML, this);
  auto* page = new IEFrameLockedPage(Profile, CppWebBrowser1);
  CppWebBrowser1->setPage(page);
  // The text is the author's own markup, perhaps from a test written elsewhere: none of its
  // scripts or event handlers runs. The editor's own scripts run in a world of their own, which
  // this setting leaves alone.
  page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  // A document whose renderer died is gone: nothing it would answer may stand for the text.
  connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
    // After this, RunScript answers nothing without touching the page, and done and
    // GetEditorBodyHTML treat the document as lost.
    RendererGone = true;
    DocumentReady = false;
  });

  BottomPanel = new QWidget(this);
  BottomPanel->setFixedHeight(41);
  OkButton = new QPushButton("Сохранить", BottomPanel);
  CancelButton = new QPushButton("Отмена", BottomPanel);
  // Enter belongs to the document being edited, not to the buttons.
  OkButton->setAutoDefault(false);
  CancelButton->setAutoDefault(false);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout(BottomPanel);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);

  // Esc cancels wherever the caret is: the document would keep the key to itself.
  qApp->installEventFilter(this);

  // The browser gets the stretch, so it takes whatever height the tool bar and the foot leave.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(CppWebBrowser1, 1);
  layout->addWidget(BottomPanel);

  // The menus are filled before FormCreate, whose exception is caught below, so they are ready
  // even when the document fails to load.
  FillFontNameMenu();
  FillFontSizeMenu();
  try {
    FormCreate();
  } catch (const std::exception& error) {
    // The window opens all the same.
    platform::ShowMessage(windowTitle().toStdString(), error.what(), platform::MessageKind::Error);
  }
}

// The application-wide filter goes first, so no key reaches a form that is being destroyed.
TIEHTMLEditForm::~TIEHTMLEditForm() {
  qApp->removeEventFilter(this);
  // The browser takes its page along; both must go before the profile and its scheme handler.
  CppWebBrowser1->DocHandler = nullptr;
  delete CppWebBrowser1;
  CppWebBrowser1 = nullptr;
  delete Profile;
  Profile = nullptr;
}

// Turns Esc without modifiers, on any widget of this window while it is shown, into a Cancel
// click. Other keys, other windows and Esc with Shift or Ctrl pass on as usual.
bool TIEHTMLEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this && isVisible()) {
      // click emits clicked, so reject and then done run as they would for a mouse click.
      CancelButton->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Loads the blank page, hooks up the document handler, writes the text, records the body and
// switches design mode on. A failed load, or a create script with no answer, throws and leaves
// DocumentReady false, so the close path runs no script.
void TIEHTMLEditForm::FormCreate() {
  // A blank document at the document root, so that the pictures under the root load in it.
  if (!LoadEditorPage(CppWebBrowser1->page(), QUrl(DocumentRootBase())))
    throw std::runtime_error(EditorDocumentNotLoadedText);
  // The handler is made only once the page has loaded; the browser gets a plain pointer to it
  // while the form keeps ownership.
  DocHandler = std::make_unique<TDocHandler>(CppWebBrowser1, TablePopupMenu);
  CppWebBrowser1->DocHandler = DocHandler.get();
  // The context-menu listener is spliced in at %1 and installed after both rewrites, so it sits on
  // the final document.
  const auto designMode =
      RunScript(EditorScriptCall(QString(kCreateScript).arg(TDocHandler::ContextMenuListenerScript),
                                 {QString::fromStdString(InitialHTML), DocumentRootBase()}));
  // No answer means the script failed or the renderer is gone, so the text never reached the
  // document.
  if (!designMode)
    throw std::runtime_error(EditorDocumentNoAnswerText);
  DocumentReady = true;
  // The body is read after the rewrite, so it is the text as the document serialises it, not the
  // raw text, and done compares like with like.
  if (const auto body = RunScript(kBodyScript))
    OpenedBody = body->toString();
  // The design mode the document had before decides whether it is switched on here and the On
  // button checked; otherwise the button stays unchecked and the format buttons disabled.
  if (designMode->toString() != "On") {
    RunScript("document.designMode = 'on'");
    OnOffToolButton->setText("On");
    OnOffToolButton->setChecked(true);
  }
  EnableFormatButtons();
}

// WasEdited is decided before FormCloseQuery, because the close script rewrites the body and
// changes image sources. A failed body read counts as edited; if the document was never ready,
// WasEdited stays false.
void TIEHTMLEditForm::done(int result) {
  if (DocumentReady) {
    const auto body = RunScript(kBodyScript);
    WasEdited = !body || body->toString() != OpenedBody;
  }
  FormCloseQuery();
  QDialog::done(result);
}

// Runs on accept and on reject, so image sources are relative whenever GetEditorBodyHTML reads the
// document after exec.
void TIEHTMLEditForm::FormCloseQuery() {
  if (DocumentReady)
    RunScript(EditorScriptCall(kCloseScript, {DocumentRootBase()}));
}

// Answers nothing, without touching the page, once the browser is gone or the renderer died;
// otherwise RunEditorScript waits for the page's answer.
std::optional<QVariant> TIEHTMLEditForm::RunScript(const QString& script) {
  if (!CppWebBrowser1 || RendererGone)
    return std::nullopt;
  return RunEditorScript(CppWebBrowser1->page(), script);
}

// Example: after the renderer died, DocumentReady is false and this throws EditorDocumentLostText
// even when the user pressed Save.
std::string TIEHTMLEditForm::GetEditorBodyHTML() {
  // A document that never received the text must not stand in for it.
  if (!DocumentReady)
    throw std::runtime_error(EditorDocumentLostText);
  const auto body = RunScript("document.body ? document.body.innerHTML : null");
  if (!body)
    throw std::runtime_error(EditorDocumentNoAnswerText);
  // A missing body (null) and an undefined answer both give an empty text, not an error.
  if (!body->isValid() || body->isNull())
    return "";
  return EditorResultText(body->toString());
}

// Passes the command name and value to CommandScript's function. The answer is ignored, so a
// command the document refuses changes nothing without a message.
void TIEHTMLEditForm::ExecSelectionCommand(const QString& command, const QJsonValue& value) {
  RunScript(EditorScriptCall(CommandScript(), {command, value}));
}

// Focus goes to the view first. insertHTML then replaces the selection, or inserts at the body's
// end when nothing was ever selected.
void TIEHTMLEditForm::PasteHTML(const QString& html) {
  CppWebBrowser1->setFocus();
  ExecSelectionCommand("insertHTML", html);
}

// Only bold, italic, underline and clear follow the On button; the script, font, colour, table,
// image and symbol commands stay enabled.
void TIEHTMLEditForm::EnableFormatButtons() {
  const bool on = OnOffToolButton->isChecked();
  BoldToolButton->setEnabled(on);
  ItalicToolButton->setEnabled(on);
  UnderlineToolButton->setEnabled(on);
  ClearToolButton->setEnabled(on);
}

// Reads the document's current design mode rather than the button's label. No answer counts as off
// and switches it on; an answer of "on" turns it off and labels the button Off.
void TIEHTMLEditForm::OnOffToolButtonClick() {
  const auto mode = RunScript("document.designMode");
  if (!mode || mode->toString() != "on") {
    RunScript("document.designMode = 'on'");
    OnOffToolButton->setText("On");
  } else {
    RunScript("document.designMode = 'off'");
    OnOffToolButton->setText("Off");
  }
  EnableFormatButtons();
}

void TIEHTMLEditForm::BoldToolButtonClick() {
  ExecSelectionCommand("bold");
}

void TIEHTMLEditForm::ItalicToolButtonClick() {
  ExecSelectionCommand("italic");
}

void TIEHTMLEditForm::UnderlineToolButtonClick() {
  ExecSelectionCommand("underline");
}

void TIEHTMLEditForm::SuperScriptToolButtonClick() {
  ExecSelectionCommand("superscript");
}

void TIEHTMLEditForm::SubScriptToolButtonClick() {
  ExecSelectionCommand("subscript");
}

void TIEHTMLEditForm::ClearToolButtonClick() {
  ExecSelectionCommand("removeformat");
}

// The action's data holds the family name as it is, since the menu text doubles each "&".
void TIEHTMLEditForm::FontNameMenuItemClick(QAction* item) {
  ExecSelectionCommand("fontname", item->data().toString());
}

// The data is 1 to 7, the position in kFontSizeNames plus one.
void TIEHTMLEditForm::FontSizeMenuItemClick(QAction* item) {
  ExecSelectionCommand("fontsize", item->data().toInt());
}

// A cancelled colour dialog gives an invalid colour and changes nothing; otherwise the colour goes
// to the command as a "#rrggbb" name.
void TIEHTMLEditForm::FontColorToolButtonClick() {
  const QColor color = QColorDialog::getColor(Qt::black, this);
  if (!color.isValid())
    return;
  ExecSelectionCommand("forecolor", color.name());
}

// The table and image commands see the form only as an IEHTMLEditDocument.
void TIEHTMLEditForm::TableToolButtonClick() {
  InsertTable(*this);
}

void TIEHTMLEditForm::ImageToolButtonClick() {
  InsertImage(*this);
}

// A cancelled dialog or an empty symbol pastes nothing; otherwise the symbol text is pasted as
// HTML.
void TIEHTMLEditForm::SymbolToolButtonClick() {
  std::string symbol;
  if (ShowSymbolDialog(symbol) && !symbol.empty())
    PasteHTML(QString::fromStdString(symbol));
}

// The table wins when the handler reports both a table and an image; with no handler, or with
// neither element, only a plain message appears.
void TIEHTMLEditForm::PropertiesMenuItemClick() {
  try {
    if (DocHandler && DocHandler->HasTable())
      EditTableProperties(*this);
    else if (DocHandler && DocHandler->HasImage())
      EditImageProperties(*this);
    else
      platform::ShowMessage(windowTitle().toStdString(), "Undefined");
  } catch (...) {
    // The properties commands fail without a message.
  }
}

// Rebuilt from scratch, with the group map cleared along with the menu its submenus hang from. The
// fixed names come first. Then each non-private family is added once under each of its writing
// systems that has a group, so a family with both Latin and Cyrillic appears in two submenus.
void TIEHTMLEditForm::FillFontNameMenu() {
  FontCharsetGroups.clear();
  FontNamePopupMenu->clear();
  const auto addFont = [this](QMenu* menu, const QString& name) {
    // Names are shown as they are: an "&" is no accelerator mark.
    QAction* item = menu->addAction(QString(name).replace("&", "&&"));
    item->setData(name);
    connect(item, &QAction::triggered, this, [this, item] { FontNameMenuItemClick(item); });
  };
  for (const char* name : kFixedFontNames)
    addFont(FontNamePopupMenu, name);
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family))
      continue;
    for (const QFontDatabase::WritingSystem system : QFontDatabase::writingSystems(family)) {
      const int charset = CharsetOfWritingSystem(system);
      if (charset < 0)
        continue;
      // The first family met for a character set creates its group. A set without a name would be
      // stored with a null menu, so it is looked up only once and its fonts are skipped.
      auto group = FontCharsetGroups.find(charset);
      if (group == FontCharsetGroups.end()) {
        const std::string groupName = CharsetName(charset);
        QMenu* menu = groupName.empty()
                          ? nullptr
                          : FontNamePopupMenu->addMenu(QString::fromStdString(groupName));
        group = FontCharsetGroups.emplace(charset, menu).first;
      }
      if (group->second)
        addFont(group->second, family);
    }
  }
}

// Tags run from 1 to 7 in list order; "medium" gets 4.
void TIEHTMLEditForm::FillFontSizeMenu() {
  FontSizePopupMenu->clear();
  int tag = 1;
  for (const char* name : kFontSizeNames) {
    QAction* item = FontSizePopupMenu->addAction(name);
    item->setData(tag++);
    connect(item, &QAction::triggered, this, [this, item] { FontSizeMenuItemClick(item); });
  }
}

// The body is read after exec returned, so the close handler has already made image sources
// relative. A cancel returns false without reading, and a lost document throws here.
bool EditHTMLText(std::string& text) {
  TIEHTMLEditForm form(nullptr, text);
  if (form.exec() != QDialog::Accepted)
    return false;
  text = form.GetEditorBodyHTML();
  return true;
}

// edited is cleared first, so a cancel or a throw leaves it false. The text is replaced only when
// the body differs from the one the form opened with.
bool EditHTMLText(std::string& text, bool& edited) {
  edited = false;
  TIEHTMLEditForm form(nullptr, text);
  if (form.exec() != QDialog::Accepted)
    return false;
  // A document that was lost says so, edited or not.
  const std::string body = form.GetEditorBodyHTML();
  edited = form.Edited();
  if (edited)
    text = body;
  return true;
}
