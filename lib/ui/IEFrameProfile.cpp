/*
 * Builds the off-the-record profile of a browser frame and decides which URLs its pages may reach.
 * The constructor installs the frame's scheme handler, then Restrict adds a request interceptor
 * that blocks every URL IsAllowedURL rejects. Restrict also adds the peer-connection guard script,
 * keeps the cache and cookies in memory, and turns off file, remote and plugin access.
 */
#include "lib/ui/IEFrameProfile.h"

#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "lib/NovixWebFolders.h"
#include "lib/ui/IEFramePage.h"
#include "lib/ui/IEFrameUnit.h"

// Redefining a property that is already non-configurable throws, for example when the same window
// is disarmed twice, and the try swallows that. DOMNodeInserted fires at insertion time, while the
// MutationObserver also catches nodes that the parser adds.
const char* const IEFramePeerConnectionGuardScript = R"JS(
(function () {
  'use strict';
  // Peer connections open sockets past the request guard: none in this window, nor in the
  // empty window of an inner frame, which gets no script of ours. Such a
  // window is disarmed when its frame is inserted (by a script at once, by the parser before its
  // next script runs) and whenever a script reaches it through its element.
  function disarm(w) {
    ['RTCPeerConnection', 'webkitRTCPeerConnection'].forEach(function (name) {
      try {
        Object.defineProperty(w, name, { configurable: false, writable: false, value: undefined });
      } catch (e) {}
    });
  }
  function disarmFrames(root) {
    if (!root || !root.querySelectorAll) return;
    if (root.contentWindow) disarm(root.contentWindow);
    root.querySelectorAll('iframe, frame, object').forEach(function (f) {
      if (f.contentWindow) disarm(f.contentWindow);
    });
  }
  disarm(window);
  [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement].forEach(function (type) {
    ['contentWindow', 'contentDocument'].forEach(function (name) {
      var get = Object.getOwnPropertyDescriptor(type.prototype, name).get;
      Object.defineProperty(type.prototype, name, {
        configurable: false, enumerable: true,
        get: function () {
          var w = get.call(this);
          if (w) disarm(name === 'contentWindow' ? w : w.defaultView);
          return w;
        }
      });
    });
  });
  window.addEventListener('DOMNodeInserted', function (e) { disarmFrames(e.target); }, true);
  new MutationObserver(function (records) {
    records.forEach(function (r) { r.addedNodes.forEach(disarmFrames); });
  }).observe(document, { childList: true, subtree: true });
  // Inner frames of a shadow tree would escape the two watches above; no page here needs one.
  Object.defineProperty(Element.prototype, 'attachShadow', {
    configurable: false, writable: false, value: undefined
  });
})();
)JS";

void IEFrameRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  // Every request the browser makes passes through here, so a blocked URL loads in no form: page,
  // picture, script fetch or socket.
  if (!IEFrameProfile::IsAllowedURL(info.requestUrl()))
    info.block(true);
}

IEFrameProfile::IEFrameProfile(const std::string& html, QObject* parent)
    : QWebEngineProfile(parent) {  // no storage name: off the record
  // The handler holds a reference to html and does not copy it.
  installUrlSchemeHandler(QByteArray(TIEFrame::FrameSchemeName),
                          new IEFrameSchemeHandler(html, this));
  Restrict();
}

// The handler refers to the empty member NoText, which lives as long as the profile.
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
  QWebEngineScript guard;
  guard.setName(QStringLiteral("quiza-peer-guard"));
  guard.setSourceCode(QString::fromUtf8(IEFramePeerConnectionGuardScript));
  guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The guard must change the objects the page's scripts use, so it runs in the main world.
  guard.setWorldId(QWebEngineScript::MainWorld);
  guard.setRunsOnSubFrames(true);
  scripts()->insert(guard);
  // A memory cache and no persistent cookies keep anything the pages set from reaching the disk.
  setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* s = settings();
  // These settings turn off file and remote access from local content, insecure content, DNS
  // prefetch, hyperlink auditing, plugins and script-opened windows. WebRTC is limited to public
  // interfaces.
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
  // Only the program's own loads into the main frame pass. Every navigation in a sub-frame is
  // refused, about:blank included.
  return isMainFrame && type == NavigationTypeTyped;
}
