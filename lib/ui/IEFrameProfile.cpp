#include "lib/ui/IEFrameProfile.h"

#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "lib/NovixWebFolders.h"
#include "lib/ui/IEFramePage.h"
#include "lib/ui/IEFrameUnit.h"

void IEFrameRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!IEFrameProfile::IsAllowedURL(info.requestUrl()))
    info.block(true);
}

IEFrameProfile::IEFrameProfile(const std::string& html, QObject* parent)
    : QWebEngineProfile(parent) {  // no storage name: off the record
  installUrlSchemeHandler(QByteArray(TIEFrame::FrameSchemeName),
                          new IEFrameSchemeHandler(html, this));
  Restrict();
}

IEFrameProfile::IEFrameProfile(QObject* parent) : IEFrameProfile(NoText, parent) {}

IEFrameProfile::~IEFrameProfile() = default;

bool IEFrameProfile::IsFrameURL(const QUrl& url) {
  const QUrl base(QString::fromLatin1(TIEFrame::FrameBaseURL));
  return url.isValid() && url.scheme() == base.scheme() && url.host() == base.host() &&
         url.port() == -1 && url.userInfo().isEmpty();
}

bool IEFrameProfile::IsAllowedURL(const QUrl& url) {
  if (IsFrameURL(url))
    return true;
  const QString scheme = url.scheme();
  if (scheme == "data")
    return true;
  // A blob belongs to the page that made it; only the frame's own pages make any.
  if (scheme == "blob")
    return IsFrameURL(QUrl(url.path()));
  return false;
}

std::string IEFrameProfile::DocumentRootFrameURL() {
  return std::string(TIEFrame::FrameBaseURL) + "/";
}

std::string IEFrameProfile::ImageFolderFrameURL() {
  // Percent-encoded as the browser reports the sources of pictures.
  return DocumentRootFrameURL() +
         QUrl::toPercentEncoding(QString::fromStdString(ImageFolder), "/").toStdString();
}

void IEFrameProfile::Restrict() {
  setUrlRequestInterceptor(new IEFrameRequestGuard(this));
  setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  s->setAttribute(QWebEngineSettings::XSSAuditingEnabled, true);
}

bool IEFrameLockedPage::acceptNavigationRequest(const QUrl&, NavigationType type,
                                                bool isMainFrame) {
  return isMainFrame && type == NavigationTypeTyped;
}
