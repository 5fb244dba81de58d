/*
 * Builds the test host window and opens it in two ways. The constructor lays out the buttons, a
 * read-only description field, the browser frame and a status bar, and hooks the frame's
 * before-navigate callback to the form. That callback passes each navigation through
 * QuizaPassWebFormNavigate to the owned EventHandler and shows any replacement page.
 * PassTestInBrowser renders the test page, gives the form a test handler holding the page and its
 * document, and shows the form modeless: as an MDI child, or as a top-level window that deletes
 * itself on close. CreateActReviewForm builds a caller-owned review form whose handler cancels
 * everything, and ShowActInBrowser runs it modally.
 */
#include "engine/ui/QuizaPassWebFormUnit.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/ui/QuizaPassWebPages.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Messages.h"

namespace {

void ShowError(const char* text) {
  platform::ShowMessage(QCoreApplication::applicationName().toStdString(), text,
                        platform::MessageKind::Error);
}

// The application's MDI area: the main window's, or any top-level one.
QMdiArea* FindApplicationMdiArea() {
  // The first top-level widget that is an area or contains one wins; findChild searches the whole
  // child tree, so an area nested inside a main window's central widget is found.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* area = qobject_cast<QMdiArea*>(widget))
      return area;
    if (auto* area = widget->findChild<QMdiArea*>())
      return area;
  }
  return nullptr;
}

}  // namespace

TQuizaPassWebForm::TQuizaPassWebForm(QWidget* owner) : QDialog(owner) {
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);

  auto* top = new QHBoxLayout;
  ResetButton = new QPushButton(QString::fromUtf8("Сброс"), this);
  CloseButton = new QPushButton(QString::fromUtf8("Выход"), this);
  DescEdit = new QLineEdit(this);
  DescEdit->setReadOnly(true);
  top->addWidget(ResetButton);
  top->addWidget(CloseButton);
  // Stretch 1 gives the description field the spare width while the buttons keep their natural
  // size.
  top->addWidget(DescEdit, 1);
  layout->addLayout(top);

  BrowserBox = new QGroupBox(QString::fromUtf8(" Броузер "), this);
  auto* boxLayout = new QVBoxLayout(BrowserBox);
  IEFrame = new TIEFrame(BrowserBox);
  IEFrame->setMinimumSize(300, 200);
  boxLayout->addWidget(IEFrame);
  // Stretch 1 gives the browser box all the spare height.
  layout->addWidget(BrowserBox, 1);

  MainStatusBar = new QStatusBar(this);
  MainStatusBar->setSizeGripEnabled(false);
  layout->addWidget(MainStatusBar);

  connect(ResetButton, &QPushButton::clicked, this, &TQuizaPassWebForm::ResetButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TQuizaPassWebForm::CloseButtonClick);
  // The callback's result goes back to the frame as its cancel decision; the lambda captures this,
  // so it must not outlive the form.
  IEFrame->OnBeforeNavigate = [this](const std::string& url, const std::string& target,
                                     const std::string& body, const std::string& headers) {
    return IEFrameWebBrowserBeforeNavigate2(url, target, body, headers);
  };
}

TQuizaPassWebForm::~TQuizaPassWebForm() {
  // The frame may not call into a handler that is gone.
  IEFrame->OnBeforeNavigate = nullptr;
  EventHandler.reset();
}

void TQuizaPassWebForm::ShowHTML(const std::string& html) {
  IEFrame->SetFrameHTML(html);
}

bool TQuizaPassWebForm::IEFrameWebBrowserBeforeNavigate2(const std::string& URL,
                                                         const std::string& TargetFrame,
                                                         const std::string& PostData,
                                                         const std::string& Headers) {
  std::string html;
  // The frame's loaded state is passed through, so navigations before its text is loaded are not
  // cancelled; with no EventHandler every navigation proceeds.
  const bool cancel = QuizaPassWebFormNavigate(EventHandler.get(), IEFrame->HTMLLoaded(), URL,
                                               TargetFrame, PostData, Headers, html);
  // An empty html means the current page stays; otherwise the new text becomes the frame's current
  // page, the one Reset reloads.
  if (!html.empty())
    ShowHTML(html);
  return cancel;
}

void TQuizaPassWebForm::ResetButtonClick() {
  // Reset sets the page text the frame holds once more, so the page starts again from that text;
  // an empty frame is left as it is.
  const std::string html = IEFrame->GetFrameHTML();
  if (!html.empty())
    IEFrame->SetFrameHTML(html);
}

void TQuizaPassWebForm::CloseButtonClick() {
  // As an MDI child the window is its sub-window; shown alone it is a dialog.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    reject();
}

TQuizaPassWebForm* PassTestInBrowser(const std::string& path) {
  auto handler = std::make_unique<QuizaPassTestEventHandlerClass>();
  // On failure the handler is freed with the unique_ptr and no form is made.
  if (!RenderTestPage(path, handler->TestPageHTML, handler->TestDocument)) {
    ShowError(QuizaPassTestPrepareErrorText);
    return nullptr;
  }
  auto* form = new TQuizaPassWebForm;
  form->setWindowTitle(
      QString::fromStdString(std::string(QuizaPassTestCaption) + ":" + path + "*"));
  form->MainStatusBar->showMessage(QString::fromStdString(path));
  // The page is read through handler here, before the move below leaves handler empty.
  form->ShowHTML(handler->TestPageHTML);
  form->EventHandler = std::move(handler);
  if (QMdiArea* area = FindApplicationMdiArea()) {
    QMdiSubWindow* sub = area->addSubWindow(form);
    // Deleting the sub-window on close also deletes the form inside it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Its size, as far as the work area has room: its title bar and buttons stay reachable.
    sub->resize(QSize(800, 600).boundedTo(area->viewport()->size()));
    // A rejected dialog only hides itself; its sub-window goes with it.
    QObject::connect(form, &QDialog::rejected, sub, &QMdiSubWindow::close);
    sub->show();
  } else {
    // The returned pointer is valid only until the window is closed, since the form then deletes
    // itself.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
  }
  return form;
}

std::unique_ptr<TQuizaPassWebForm> CreateActReviewForm(const std::string& PersonId,
                                                       const std::string& TestId,
                                                       std::int32_t ActId) {
  std::string html;
  std::string testContentVer;
  if (!RenderActReviewPage(PersonId, TestId, ActId, html, testContentVer)) {
    ShowError(QuizaActReviewPrepareErrorText);
    return nullptr;
  }
  // No delete-on-close here: the caller owns the form through the unique_ptr.
  auto form = std::make_unique<TQuizaPassWebForm>();
  // For example, TestId "T1", version "3", PersonId "P" and ActId 7 give "T1/3:P:7".
  form->MainStatusBar->showMessage(QString::fromStdString(TestId + "/" + testContentVer + ":" +
                                                          PersonId + ":" + UIntToStdString(ActId)));
  std::string caption = QuizaActReviewCaption;
  // The test's description is added only when the version is found in the library; otherwise the
  // caption is the plain one.
  if (const QuizaListEntryClass* entry = FindTestVersion(TestId, testContentVer))
    caption += ":" + entry->TestHeader.TestDesc;
  form->setWindowTitle(QString::fromStdString(caption));
  form->EventHandler = std::make_unique<QuizaPassReviewTestActViewEventHandlerClass>();
  form->ShowHTML(html);
  return form;
}

void ShowActInBrowser(const std::string& PersonId, const std::string& TestId, std::int32_t ActId) {
  // exec blocks until the window is closed, and the unique_ptr then destroys the form; on nullptr
  // the message has already been shown.
  if (auto form = CreateActReviewForm(PersonId, TestId, ActId))
    form->exec();
}
