#include "lib/ui/IEFrameUnit.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include "lib/ui/IEFramePage.h"
#include "lib/ui/IEFrameProfile.h"
#include "lib/ui/IEFrameRendering.h"
#include "platform/base/Assert.h"

namespace {

constexpr const char* kSchemeName = TIEFrame::FrameSchemeName;

QUrl FrameRootURL() {
  return QUrl(QString::fromLatin1(TIEFrame::FrameBaseURL) + "/");
}

}  // namespace

void TIEFrame::RegisterFrameScheme() {
  if (!QWebEngineUrlScheme::schemeByName(kSchemeName).name().isEmpty())
    return;
  QWebEngineUrlScheme scheme(kSchemeName);
  // A host part makes the URLs hierarchical: relative links resolve against the base.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Not a local scheme: local content may read file URLs.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

TIEFrame::TIEFrame(QWidget* owner) : QFrame(owner) {
  ChooseBrowserRendering();
  // Without the scheme the frame could show nothing; the program registers it at start-up.
  QUIZA_ASSERT(!QWebEngineUrlScheme::schemeByName(kSchemeName).name().isEmpty());
  resize(198, 163);
  Profile = new IEFrameProfile(FrameHTML, this);
  Page = new IEFramePage(Profile, this);
  WebBrowser = new QWebEngineView(this);
  WebBrowser->setPage(Page);
  WebBrowser->setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WebBrowser);
  connect(Page, &QWebEnginePage::loadFinished, this, &TIEFrame::WebBrowserDocumentComplete);
}

TIEFrame::~TIEFrame() {
  // The page must go before its profile.
  delete WebBrowser;
  WebBrowser = nullptr;
  delete Page;
  Page = nullptr;
  delete Profile;
  Profile = nullptr;
}

void TIEFrame::SetFrameHTML(const std::string& html) {
  FrameHTML = html;
  FHTMLLoaded = false;
  LoadFrameHTML();
}

void TIEFrame::LoadFrameHTML() {
  if (FHTMLLoaded)
    return;
  // The scheme handler serves FrameHTML at the root of the base.
  Page->load(FrameRootURL());
  FHTMLLoaded = true;
}

void TIEFrame::WebBrowserDocumentComplete(bool ok) {
  if (!FHTMLLoaded)
    LoadFrameHTML();
  emit DocumentComplete(ok);
}

void TIEFrame::BeforeNavigate(const std::string& method, const std::string& url,
                              const std::string& targetFrame, const std::string& postData) {
  const bool post = method == "POST";
  const std::string headers =
      post ? std::string("Content-Type: application/x-www-form-urlencoded\r\n") : std::string();
  // A page goes nowhere the frame does not serve, not even to the hook.
  const QUrl address(QString::fromStdString(url));
  if (!IEFrameProfile::IsFrameURL(address))
    return;
  if (OnBeforeNavigate && OnBeforeNavigate(url, targetFrame, postData, headers))
    return;
  // Not cancelled: the frame makes the navigation the page asked for.
  QWebEngineHttpRequest request(address,
                                post ? QWebEngineHttpRequest::Post : QWebEngineHttpRequest::Get);
  if (post) {
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(QByteArray::fromStdString(postData));
  }
  Page->load(request);
}
