#pragma once

#include <QFrame>
#include <functional>
#include <string>

class QWebEngineView;
class IEFramePage;
class IEFrameProfile;
class IEFrameSubmitBridge;

// A frame that shows an HTML text held in memory, with no file or server behind it.
// The text is served to the browser through the frame's own URL scheme under FrameBaseURL, so
// that its size is not limited and relative links in it resolve against that base. Every frame
// has an off-the-record profile of its own: nothing a page does is stored, and a page reaches
// nothing but what the frame serves (its text and the files under "DocumentRoot").
class TIEFrame : public QFrame {
  Q_OBJECT

 public:
  // The navigation hook: URL, target frame, POST body (url-encoded) and request headers of a
  // navigation that the page asked for; returns true to cancel it. It is called from the event
  // loop after the browser's own navigation has been stopped; when it returns false the frame
  // performs the navigation itself, if it leads to an address the frame serves. Navigations to
  // anywhere else are refused without reaching the hook.
  using BeforeNavigateHandler =
      std::function<bool(const std::string& url, const std::string& targetFrame,
                         const std::string& postData, const std::string& headers)>;

  // The base of the shown text; a navigation's URL starts with it when the page links to a
  // path of its own ("/Person_TestResult" arrives as FrameBaseURL + "/Person_TestResult").
  static constexpr const char* FrameBaseURL = "quiza://frame";
  static constexpr const char* FrameSchemeName = "quiza";

  // Registers the frame's URL scheme; must run before the application object is created.
  static void RegisterFrameScheme();

  explicit TIEFrame(QWidget* owner = nullptr);
  ~TIEFrame() override;

  TIEFrame(const TIEFrame&) = delete;
  TIEFrame& operator=(const TIEFrame&) = delete;

  // Stores the text, clears HTMLLoaded and shows it.
  void SetFrameHTML(const std::string& html);
  // The text last given to SetFrameHTML, not what the page shows now.
  const std::string& GetFrameHTML() const { return FrameHTML; }
  // Loads the stored text unless it is loaded already.
  void LoadFrameHTML();
  bool HTMLLoaded() const { return FHTMLLoaded; }

  // Set by the host window; empty lets every navigation through.
  BeforeNavigateHandler OnBeforeNavigate;

  QWebEngineView* WebBrowser = nullptr;

 signals:
  // The browser completed a page (ok is false when loading failed).
  void DocumentComplete(bool ok);

 private slots:
  void WebBrowserDocumentComplete(bool ok);

 private:
  friend class IEFramePage;
  friend class IEFrameSubmitBridge;

  // A navigation the page asked for; the browser's own has been stopped already.
  void BeforeNavigate(const std::string& method, const std::string& url,
                      const std::string& targetFrame, const std::string& postData);

  std::string FrameHTML;
  bool FHTMLLoaded = false;
  IEFrameProfile* Profile = nullptr;
  IEFramePage* Page = nullptr;
};
