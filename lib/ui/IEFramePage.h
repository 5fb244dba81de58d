#pragma once

#include <QObject>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>
#include <string>

class TIEFrame;
class QWebChannel;

// Serves the frame's text at the root of the frame's URL scheme; every other path is not found.
class IEFrameSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  IEFrameSchemeHandler(const std::string& html, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), HTML(html) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  static void ServeDocumentRootFile(QWebEngineUrlRequestJob* job, const QString& path);

  const std::string& HTML;
};

// The one object a page's injected script reaches over the web channel: a form submission with
// its method, URL, target frame and url-encoded body. It offers nothing else.
class IEFrameSubmitBridge : public QObject {
  Q_OBJECT

 public:
  explicit IEFrameSubmitBridge(TIEFrame* frame, QObject* parent) : QObject(parent), Frame(frame) {}

 public slots:
  void submitForm(const QString& method, const QString& url, const QString& target,
                  const QString& body);

 private:
  TIEFrame* Frame;
};

// The frame's page: hands navigations to the frame, sends alert, confirm and prompt through the
// message interface and refuses new windows, so that nothing waits for a window nobody sees.
class IEFramePage : public QWebEnginePage {
  Q_OBJECT

 public:
  IEFramePage(QWebEngineProfile* profile, TIEFrame* frame);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  std::string Caption() const;

  TIEFrame* Frame;
  QWebChannel* Channel;
};

// The scripts put into every document of the frame (exposed for their tests).
// The page's world: form.submit() raises an event that the hook below sees.
extern const char* const IEFrameMainWorldScript;
// The isolated world of the hook: every form submission that the page did not prevent is
// stopped and handed over the web channel as method, URL, target and url-encoded body.
extern const char* const IEFrameSubmitHookScript;
