#include "lib/htmleditor/IEHTMLEditFormUnit.h"

#include <QAction>
#include <QColorDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <stdexcept>

#include "lib/NovixWebFolders.h"
#include "lib/htmleditor/IEHTMLEditImageUnit.h"
#include "lib/htmleditor/IEHTMLEditScript.h"
#include "lib/htmleditor/IEHTMLEditSymbolFormUnit.h"
#include "lib/htmleditor/IEHTMLEditTableUnit.h"
#include "lib/htmleditor/IEHTMLEditText.h"
#include "lib/ui/IEFrameProfile.h"
#include "platform/base/Messages.h"

namespace {

// Writes the initial text into the document, makes relative image sources absolute under the
// document root, and rewrites the document with its own body. Answers the design mode the
// document had before.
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

// A document that was never clicked has no selection; the command then works at the body's end.
constexpr const char* kEnsureSelection = R"JS(
  const selection = window.getSelection();
  if (selection.rangeCount === 0 && document.body) {
    const range = document.createRange();
    range.selectNodeContents(document.body);
    range.collapse(false);
    selection.addRange(range);
  })JS";

QString CommandScript() {
  return QString("function (name, value) {") + kEnsureSelection +
         "\n  document.execCommand(name, false, value === null ? undefined : value);\n"
         "  return true;\n}";
}

constexpr const char* kFixedFontNames[] = {"Arial",  "Courier New",     "Helvetica", "sans-serif",
                                           "Tahoma", "Times New Roman", "Verdana"};

constexpr const char* kFontSizeNames[] = {"xx-small", "x-small", "small",   "medium",
                                          "large",    "x-large", "xx-large"};

// The character set under which the fonts of a writing system are grouped; -1 for none.
int CharsetOfWritingSystem(QFontDatabase::WritingSystem system) {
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

// The document root as the editor's document reaches it.
QString DocumentRootBase() {
  return QString::fromStdString(IEFrameProfile::DocumentRootFrameURL());
}

}  // namespace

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

TIEHTMLEditForm::TIEHTMLEditForm(QWidget* owner, const std::string& initialHTML)
    : QDialog(owner), InitialHTML(initialHTML) {
  setWindowTitle("HTML редактор");
  resize(526, 340);

  FontNamePopupMenu = new QMenu(this);
  FontSizePopupMenu = new QMenu(this);
  TablePopupMenu = new QMenu(this);
  PropertiesMenuItem = TablePopupMenu->addAction("Свойства");
  connect(PropertiesMenuItem, &QAction::triggered, this, &TIEHTMLEditForm::PropertiesMenuItemClick);

  ToolBar = new QToolBar(this);
  const auto addButton = [this](const QString& caption, void (TIEHTMLEditForm::*handler)()) {
    QAction* action = ToolBar->addAction(caption);
    action->setToolTip(caption);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  OnOffToolButton = addButton("On", &TIEHTMLEditForm::OnOffToolButtonClick);
  OnOffToolButton->setCheckable(true);
  OnOffToolButton->setVisible(false);
  BoldToolButton = addButton("Жирный", &TIEHTMLEditForm::BoldToolButtonClick);
  ItalicToolButton = addButton("Курсив", &TIEHTMLEditForm::ItalicToolButtonClick);
  UnderlineToolButton = addButton("Подчеркнуть", &TIEHTMLEditForm::UnderlineToolButtonClick);
  SuperScriptToolButton = addButton("Верх.индекс", &TIEHTMLEditForm::SuperScriptToolButtonClick);
  SubScriptToolButton = addButton("Нижн.индекс", &TIEHTMLEditForm::SubScriptToolButtonClick);
  ClearToolButton = addButton("Clear", &TIEHTMLEditForm::ClearToolButtonClick);
  ClearToolButton->setVisible(false);
  ToolBar->addSeparator();
  const auto addDropDown = [this](const QString& caption, QMenu* menu) {
    auto* button = new QToolButton(ToolBar);
    button->setText(caption);
    button->setToolTip(caption);
    button->setMenu(menu);
    // A click on the face drops the menu down as the arrow does.
    button->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addWidget(button);
    return button;
  };
  FontNameToolButton = addDropDown("Шрифт", FontNamePopupMenu);
  FontColorToolButton = addButton("Цвет", &TIEHTMLEditForm::FontColorToolButtonClick);
  FontSizeToolButton = addDropDown("Размер", FontSizePopupMenu);
  ToolBar->addSeparator();
  TableToolButton = addButton("Таблица", &TIEHTMLEditForm::TableToolButtonClick);
  ImageToolButton = addButton("Изображение", &TIEHTMLEditForm::ImageToolButtonClick);
  SymbolToolButton = addButton("Символ", &TIEHTMLEditForm::SymbolToolButtonClick);

  CppWebBrowser1 = new TIEHTMLEditBrowser(this);
  // Off the record, and the document reaches nothing but the files under the document root:
  // the text being edited may come from a test written elsewhere.
  auto* profile = new IEFrameProfile(this);
  CppWebBrowser1->setPage(new IEFrameLockedPage(profile, CppWebBrowser1));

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

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(CppWebBrowser1, 1);
  layout->addWidget(BottomPanel);

  FillFontNameMenu();
  FillFontSizeMenu();
  try {
    FormCreate();
  } catch (const std::exception& error) {
    // The window opens all the same.
    platform::ShowMessage(windowTitle().toStdString(), error.what(), platform::MessageKind::Error);
  }
}

TIEHTMLEditForm::~TIEHTMLEditForm() {
  // The browser takes its page along; both must go before the profile, a child of the form.
  CppWebBrowser1->DocHandler = nullptr;
  delete CppWebBrowser1;
  CppWebBrowser1 = nullptr;
}

void TIEHTMLEditForm::FormCreate() {
  // A blank document under the document root, so that image files of the root load in it.
  if (!LoadEditorPage(CppWebBrowser1->page(), QString(), QUrl(DocumentRootBase())))
    throw std::runtime_error("The editor's document could not be loaded");
  DocHandler = std::make_unique<TDocHandler>(CppWebBrowser1, TablePopupMenu);
  CppWebBrowser1->DocHandler = DocHandler.get();
  const auto designMode = RunScript(
      EditorScriptCall(kCreateScript, {QString::fromStdString(InitialHTML), DocumentRootBase()}));
  if (!designMode)
    throw std::runtime_error("The editor's document did not answer");
  DocumentReady = true;
  if (designMode->toString() != "On") {
    RunScript("document.designMode = 'on'");
    OnOffToolButton->setText("On");
    OnOffToolButton->setChecked(true);
  }
  EnableFormatButtons();
}

void TIEHTMLEditForm::done(int result) {
  FormCloseQuery();
  QDialog::done(result);
}

void TIEHTMLEditForm::FormCloseQuery() {
  RunScript(EditorScriptCall(kCloseScript, {DocumentRootBase()}));
}

std::optional<QVariant> TIEHTMLEditForm::RunScript(const QString& script) {
  if (!CppWebBrowser1)
    return std::nullopt;
  return RunEditorScript(CppWebBrowser1->page(), script);
}

std::string TIEHTMLEditForm::GetEditorBodyHTML() {
  // A document that never received the text must not stand in for it.
  if (!DocumentReady)
    throw std::runtime_error("The editor's document was not loaded");
  const auto body = RunScript("document.body ? document.body.innerHTML : null");
  if (!body)
    throw std::runtime_error("The editor's document did not answer");
  if (!body->isValid() || body->isNull())
    return "";
  return EditorResultText(body->toString());
}

void TIEHTMLEditForm::ExecSelectionCommand(const QString& command, const QJsonValue& value) {
  RunScript(EditorScriptCall(CommandScript(), {command, value}));
}

void TIEHTMLEditForm::PasteHTML(const QString& html) {
  CppWebBrowser1->setFocus();
  ExecSelectionCommand("insertHTML", html);
}

void TIEHTMLEditForm::EnableFormatButtons() {
  const bool on = OnOffToolButton->isChecked();
  BoldToolButton->setEnabled(on);
  ItalicToolButton->setEnabled(on);
  UnderlineToolButton->setEnabled(on);
  ClearToolButton->setEnabled(on);
}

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

void TIEHTMLEditForm::FontNameMenuItemClick(QAction* item) {
  ExecSelectionCommand("fontname", item->data().toString());
}

void TIEHTMLEditForm::FontSizeMenuItemClick(QAction* item) {
  ExecSelectionCommand("fontsize", item->data().toInt());
}

void TIEHTMLEditForm::FontColorToolButtonClick() {
  const QColor color = QColorDialog::getColor(Qt::black, this);
  if (!color.isValid())
    return;
  ExecSelectionCommand("forecolor", color.name());
}

void TIEHTMLEditForm::TableToolButtonClick() {
  InsertTable(*this);
}

void TIEHTMLEditForm::ImageToolButtonClick() {
  InsertImage(*this);
}

void TIEHTMLEditForm::SymbolToolButtonClick() {
  std::string symbol;
  if (ShowSymbolDialog(symbol) && !symbol.empty())
    PasteHTML(QString::fromStdString(symbol));
}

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

void TIEHTMLEditForm::FillFontSizeMenu() {
  FontSizePopupMenu->clear();
  int tag = 1;
  for (const char* name : kFontSizeNames) {
    QAction* item = FontSizePopupMenu->addAction(name);
    item->setData(tag++);
    connect(item, &QAction::triggered, this, [this, item] { FontSizeMenuItemClick(item); });
  }
}

bool EditHTMLText(std::string& text) {
  TIEHTMLEditForm form(nullptr, text);
  if (form.exec() != QDialog::Accepted)
    return false;
  text = form.GetEditorBodyHTML();
  return true;
}
