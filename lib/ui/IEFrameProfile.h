#pragma once

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <string>

class QUrl;

// Refuses every request of a frame's pages that the frame does not serve itself: file URLs,
// other schemes and network hosts, for navigations, sub-resources, scripts' requests and web
// sockets alike. Data and blob URLs stay: they carry nothing out of the page.
class IEFrameRequestGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// Put into every document of such a profile, first: takes peer connections away, in the page's
// window and in the windows of its inner frames.
extern const char* const IEFramePeerConnectionGuardScript;

// The off-the-record profile of a browser frame. Its pages reach nothing but what the frame
// serves under TIEFrame::FrameBaseURL: the frame's text at the root and the files under
// "DocumentRoot" at every other path. Texts shown in a frame come from test files written
// elsewhere; their scripts must not read local files or send anything away.
class IEFrameProfile : public QWebEngineProfile {
  Q_OBJECT

 public:
  // html is served at the root of the base; it must outlive the profile.
  IEFrameProfile(const std::string& html, QObject* parent);
  // A profile that serves an empty text at the root (its pages are written by script).
  explicit IEFrameProfile(QObject* parent);
  ~IEFrameProfile() override;

  // True when the frame serves the URL itself.
  static bool IsFrameURL(const QUrl& url);
  // True for a URL a frame's page may request: the frame's own, a data or a blob URL.
  static bool IsAllowedURL(const QUrl& url);
  // Inside a frame, the document root and the image folder are these addresses, not the file
  // URLs of DocumentRootURL and ImageFolderURL. Both end with "/".
  static std::string DocumentRootFrameURL();
  static std::string ImageFolderFrameURL();

 private:
  void Restrict();

  std::string NoText;
};

// A page of such a profile that stays where the program put it: the navigations its content
// asks for (links, forms, scripts) are refused; loads by the program pass.
class IEFrameLockedPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
