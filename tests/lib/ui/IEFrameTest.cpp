/*
 * Drives a shown TIEFrame through Qt WebEngine and checks what reaches its owner: large text, the
 * navigation hook's URL, target, body and headers, dialogs, reshown text, pictures under
 * DocumentRoot, and everything a page tries to reach outside what the frame serves. SetUp swaps
 * RecordingMessages into the process-wide message interface, and TearDown destroys the frame
 * before restoring the previous one. Every wait pumps the Qt event loop through WaitFor: Show
 * waits for DocumentComplete, and Run waits for a script's callback. Capture installs a hook that
 * records each navigation into Seen and cancels it.
 */
#include "lib/ui/IEFrameUnit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/NovixWebFolders.h"
#include "platform/base/Messages.h"

namespace {

// A deadline for events that a loaded machine never reaches; a wait ends at its event.
constexpr int kWaitMs = 60000;

// Records every message and answers with what the test asks for.
class RecordingMessages : public platform::MessageInterface {
 public:
  // Every text is appended to Texts. Only an OkCancel question depends on ConfirmAnswer; every
  // other message is answered Ok.
  platform::MessageResult ShowMessage(const std::string&, const std::string& text,
                                      platform::MessageKind,
                                      platform::MessageButtons buttons) override {
    Texts.push_back(text);
    if (buttons == platform::MessageButtons::OkCancel)
      return ConfirmAnswer ? platform::MessageResult::Ok : platform::MessageResult::Cancel;
    return platform::MessageResult::Ok;
  }
  // Login prompts are declined and leave no record in Texts.
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string& text,
                                        const std::string& defaultValue) override {
    // Text and default are joined with a bar, so one vector keeps the order of alerts, confirms
    // and prompts. The answer is PromptAnswer, an empty optional unless a test sets it.
    Texts.push_back(text + "|" + defaultValue);
    return PromptAnswer;
  }
  std::vector<std::string> Texts;
  bool ConfirmAnswer = true;
  std::optional<std::string> PromptAnswer;
};

// Runs the event loop until the condition holds or the time is up. Chromium's tasks travel
// through the Qt event loop, so the wait must not sleep between its rounds.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  // A condition that already holds needs no event loop at all.
  if (condition())
    return true;
  QEventLoop loop;
  QTimer poll;
  // The condition is tested every 2 ms from inside the loop, and the single shot ends the loop at
  // the deadline. The final check decides the result, so a condition that turns true in the last
  // round still counts.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (condition())
      loop.quit();
  });
  poll.start(2);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return condition();
}

// Lets the event loop run for a while (to see that nothing more happens).
void Idle(int ms) {
  // A condition that never holds makes WaitFor run for the whole ms and return false, and that
  // result is ignored.
  WaitFor([] { return false; }, ms);
}

struct Navigation {
  std::string URL, Target, Body, Headers;
};

class IEFrameTest : public ::testing::Test {
 protected:
  // The recorder is installed before the frame is built, so any dialog the frame raises from its
  // start reaches the recorder.
  void SetUp() override {
    Recorder = std::make_shared<RecordingMessages>();
    Previous = platform::SetMessages(Recorder);
    Frame = std::make_unique<TIEFrame>();
    Frame->resize(640, 480);
    Frame->show();
  }
  void TearDown() override {
    // Destroying the frame first keeps the recorder in place while the frame closes.
    Frame.reset();
    platform::SetMessages(Previous);
  }

  // Shows the text and waits until the browser has completed it.
  bool Show(const std::string& html) {
    bool done = false;
    // The connection exists before SetFrameHTML, so a completion signalled during the call is not
    // missed. It is removed afterwards because the lambda refers to the local done.
    auto connection =
        QObject::connect(Frame.get(), &TIEFrame::DocumentComplete, [&](bool) { done = true; });
    Frame->SetFrameHTML(html);
    const bool ok = WaitFor([&] { return done; });
    QObject::disconnect(connection);
    return ok;
  }

  QVariant Run(const QString& script) {
    QVariant result;
    bool done = false;
    // runJavaScript answers asynchronously into these locals, so Run returns only once WaitFor
    // sees done; a timeout fails the test and shows the script.
    Frame->WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; })) << script.toStdString();
    return result;
  }

  // Hands every navigation to the test and cancels it.
  void Capture() {
    // Returning true cancels the navigation, which the tests confirm by finding window.marker
    // still 42 afterwards.
    Frame->OnBeforeNavigate = [this](const std::string& url, const std::string& target,
                                     const std::string& body, const std::string& headers) {
      Seen.push_back({url, target, body, headers});
      return true;
    };
  }

  bool WaitNavigations(size_t count) {
    // Using >= lets a test wait for the n-th navigation while earlier ones are already in Seen.
    return WaitFor([&] { return Seen.size() >= count; });
  }

  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
  std::unique_ptr<TIEFrame> Frame;
  std::vector<Navigation> Seen;
};

// The meta tag claims windows-1251, but the string is UTF-8. The text field holds &amp;, <, > and
// + so that the expected body shows each one escaped.
const std::string kFormPage =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=windows-1251\"><title>Форма</title></head><body>"
    "<form id=\"f\" method=\"post\" action=\"/Person_TestResult\">"
    "<input type=\"hidden\" name=\"TestId\" value=\"A1\">"
    "<input type=\"text\" name=\"TestResult\" value=\"Ответ &amp; <x>=1+2\">"
    "<input type=\"checkbox\" name=\"Off\" value=\"1\">"
    "<button id=\"go\" type=\"submit\" name=\"Send\" value=\"Да\">Go</button>"
    "</form><a id=\"link\" href=\"/Person_Test?TestId=A1&amp;x=%20\">again</a>"
    "<p id=\"text\">Проверка</p><script>window.marker = 42;</script></body></html>";

// The Cyrillic word's UTF-8 bytes are percent-encoded and spaces become +. &, <, > and = become
// %26, %3C, %3E and %3D, and + becomes %2B. The unchecked checkbox contributes nothing.
const std::string kExpectedBody =
    "TestId=A1&TestResult=%D0%9E%D1%82%D0%B2%D0%B5%D1%82+%26+%3Cx%3E%3D1%2B2";

TEST_F(IEFrameTest, ShowsTextOverTwoMegabytesAsUtf8WhateverItsMetaSays) {
  // Lines of a width a page has: one line of megabytes costs the layout many times the text.
  std::string filler;
  // 100-byte lines are added until the text passes 2 MiB plus 4096 bytes.
  while (filler.size() < 2 * 1024 * 1024 + 4096)
    filler += std::string(99, 'x') + "\n";
  const std::string html = kFormPage + "<pre id=\"big\">" + filler + "</pre>";
  ASSERT_TRUE(Show(html));
  EXPECT_TRUE(Frame->HTMLLoaded());
  // GetFrameHTML gives back the stored text unchanged. The scripts must then read the whole
  // filler, the Cyrillic paragraph decoded as UTF-8 despite the meta tag, and a base URI of
  // FrameBaseURL followed by a slash.
  EXPECT_EQ(Frame->GetFrameHTML(), html);
  EXPECT_EQ(Run("document.getElementById('big').textContent.length").toInt(),
            static_cast<int>(filler.size()));
  EXPECT_EQ(Run("document.getElementById('text').textContent").toString().toStdString(),
            "Проверка");
  EXPECT_EQ(Run("document.characterSet").toString(), "UTF-8");
  EXPECT_EQ(Run("document.baseURI").toString().toStdString(),
            std::string(TIEFrame::FrameBaseURL) + "/");
}

// Where no OpenGL context can be made (the test run without GL integration sees to it), the
// frame draws in software: it is shown, its page runs, and the process lives on.
TEST_F(IEFrameTest, WithoutOpenGLTheFrameDrawsInSoftware) {
  QOpenGLContext probe;
  // The backend is checked only when this process cannot make a GL context. Either way, the page
  // must still lay out with a positive width after the resize.
  if (!probe.create()) {
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), "software");
  }
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get(), kWaitMs));
  ASSERT_TRUE(Show(kFormPage));
  Frame->resize(700, 500);
  Idle(50);
  EXPECT_EQ(Run("document.getElementById('text').textContent").toString().toStdString(),
            "Проверка");
  EXPECT_GT(Run("document.body.getBoundingClientRect().width").toInt(), 0);
}

TEST_F(IEFrameTest, EverySubmissionReachesTheHookWithItsBodyAndIsCancelled) {
  ASSERT_TRUE(Show(kFormPage));
  Capture();
  const std::string url = std::string(TIEFrame::FrameBaseURL) + "/Person_TestResult";
  const std::string headers = "Content-Type: application/x-www-form-urlencoded\r\n";

  Run("document.getElementById('go').click()");  // submit button: its name and value go too
  ASSERT_TRUE(WaitNavigations(1));
  EXPECT_EQ(Seen[0].URL, url);
  // Only the button click adds the submitter's Send field; submit() and requestSubmit() below send
  // the form fields alone.
  EXPECT_EQ(Seen[0].Body, kExpectedBody + "&Send=%D0%94%D0%B0");
  EXPECT_EQ(Seen[0].Headers, headers);

  Run("document.getElementById('f').submit()");
  ASSERT_TRUE(WaitNavigations(2));
  EXPECT_EQ(Seen[1].URL, url);
  EXPECT_EQ(Seen[1].Body, kExpectedBody);

  Run("document.getElementById('f').requestSubmit()");
  ASSERT_TRUE(WaitNavigations(3));
  EXPECT_EQ(Seen[2].Body, kExpectedBody);

  // The page stayed where it was: the cancelled submissions loaded nothing.
  EXPECT_EQ(Run("window.marker").toInt(), 42);
}

// The second form's onsubmit returns false, so only the first form's navigation may arrive, and
// 100 idle ms give a stray one time to show. The GET replaces the action's query old=1 with the
// fields, keeps the #top fragment, and carries an empty body and empty headers.
TEST_F(IEFrameTest, AGetFormPutsItsFieldsIntoTheUrlAndAPreventedOneIsNotSent) {
  ASSERT_TRUE(
      Show("<form id=\"f\" action=\"/Test?old=1#top\"><input name=\"a\" value=\"1 2\">"
           "</form><form id=\"p\" onsubmit=\"return false\" action=\"/x\"></form>"));
  Capture();
  Run("document.getElementById('p').requestSubmit(); document.getElementById('f').requestSubmit()");
  ASSERT_TRUE(WaitNavigations(1));
  Idle(100);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].URL, std::string(TIEFrame::FrameBaseURL) + "/Test?a=1+2#top");
  EXPECT_EQ(Seen[0].Body, "");
  EXPECT_EQ(Seen[0].Headers, "");
}

TEST_F(IEFrameTest, LinksReachTheHookWithTheirQuery) {
  ASSERT_TRUE(Show(kFormPage));
  Capture();
  Run("document.getElementById('link').click()");
  ASSERT_TRUE(WaitNavigations(1));
  // The href's &amp; is decoded to &, %20 stays encoded, and the cancelled click leaves
  // window.marker at 42.
  EXPECT_EQ(Seen[0].URL, std::string(TIEFrame::FrameBaseURL) + "/Person_Test?TestId=A1&x=%20");
  EXPECT_EQ(Seen[0].Body, "");
  EXPECT_EQ(Run("window.marker").toInt(), 42);
}

// Without Capture, OnBeforeNavigate stays unset and the GET submission really loads, ending in a
// second DocumentComplete at /?a=b.
TEST_F(IEFrameTest, WithoutAHookTheNavigationHappens) {
  ASSERT_TRUE(Show("<form id=\"f\" action=\"/\"><input name=\"a\" value=\"b\"></form>"));
  bool done = false;
  QObject::connect(Frame.get(), &TIEFrame::DocumentComplete, [&](bool) { done = true; });
  Run("document.getElementById('f').submit()");
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(Frame->WebBrowser->url().toString().toStdString(),
            std::string(TIEFrame::FrameBaseURL) + "/?a=b");
}

TEST_F(IEFrameTest, DialogsGoThroughTheMessageInterfaceAndNewWindowsAreRefused) {
  ASSERT_TRUE(Show("<p>dialogs</p>"));
  // confirm returns false because ConfirmAnswer is false, and prompt returns the recorder's answer
  // instead of its default. Texts holds the three dialogs in call order, with the prompt's default
  // after the bar.
  Recorder->ConfirmAnswer = false;
  Recorder->PromptAnswer = "typed";
  EXPECT_EQ(Run("alert('Внимание'); 1").toInt(), 1);
  EXPECT_FALSE(Run("confirm('Уверены?')").toBool());
  EXPECT_EQ(Run("prompt('Имя', 'def')").toString(), "typed");
  EXPECT_TRUE(Run("window.open('http://example.invalid/') === null").toBool());
  // The web channel lives in the hook's own world: the page's scripts cannot reach it.
  EXPECT_TRUE(Run("typeof qt === 'undefined' && typeof QWebChannel === 'undefined'").toBool());
  EXPECT_EQ(Recorder->Texts, (std::vector<std::string>{"Внимание", "Уверены?", "Имя|def"}));
}

// Showing GetFrameHTML after a script rewrote the body brings the paragraph back, so the stored
// text is what was last given, not the live page. Empty text gives an empty body.
TEST_F(IEFrameTest, ReshowingTheStoredTextComesBackAfterNavigatingAway) {
  ASSERT_TRUE(Show(kFormPage));
  ASSERT_TRUE(Show("<p id=\"other\">other</p>"));
  Run("document.body.innerHTML = 'changed'");
  ASSERT_TRUE(Show(Frame->GetFrameHTML()));
  EXPECT_EQ(Run("document.getElementById('other').textContent").toString(), "other");
  ASSERT_TRUE(Show(""));
  EXPECT_EQ(Frame->GetFrameHTML(), "");
  EXPECT_EQ(Run("document.body ? document.body.innerHTML : ''").toString(), "");
}

TEST_F(IEFrameTest, TwoTextsInARowShowTheSecond) {
  bool done = false;
  // done turns true only on a successful completion. The second text replaces the first before it
  // completes, and the paragraph shown must be the second.
  QObject::connect(Frame.get(), &TIEFrame::DocumentComplete, [&](bool ok) { done = done || ok; });
  Frame->SetFrameHTML("<p id=\"t\">first</p>");
  Frame->SetFrameHTML("<p id=\"t\">second</p>");
  ASSERT_TRUE(WaitFor([&] { return done; }));
  EXPECT_EQ(Run("document.getElementById('t').textContent").toString(), "second");
}

}  // namespace

TEST_F(IEFrameTest, PicturesUnderDocumentRootAreShownAndNothingOutsideIt) {
  // DocumentRoot beside this test program, as beside the back office.
  namespace fs = std::filesystem;
  // The test writes a 7 by 5 SVG under DocumentRoot and the same picture two levels above it. The
  // page then requests the picture by its plain path, through .. and its percent-encoded form, and
  // as a missing file. Only the picture inside DocumentRoot loads, with natural width 7; the
  // others fire onerror and are noted as -1.
  const fs::path root = DocumentRootPath();
  fs::create_directories(root / "TestData" / "images");
  const char* const svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'><rect width='7' "
      "height='5'/></svg>";
  std::ofstream(root / "TestData" / "images" / "frame-test.svg") << svg;
  std::ofstream(root.parent_path().parent_path() / "frame-outside.svg") << svg;
  const char* const page =
      "<html><body><script>window.got = {};"
      "['/TestData/images/frame-test.svg', '/../frame-outside.svg', '/%2e%2e/frame-outside.svg',"
      " '/TestData/images/missing.svg'].forEach(function (p) {"
      "  var i = new Image();"
      "  i.onload = function () { window.got[p] = i.naturalWidth; };"
      "  i.onerror = function () { window.got[p] = -1; };"
      "  i.src = p; document.body.appendChild(i);"
      "});</script></body></html>";
  ASSERT_TRUE(Show(page));
  // Four keys mean every image has finished, loaded or failed.
  ASSERT_TRUE(WaitFor([&] { return Run("Object.keys(window.got).length").toInt() == 4; }));
  EXPECT_EQ(Run("window.got['/TestData/images/frame-test.svg']").toInt(), 7);
  for (const char* refused :
       {"/../frame-outside.svg", "/%2e%2e/frame-outside.svg", "/TestData/images/missing.svg"})
    EXPECT_EQ(Run(QString("window.got['%1']").arg(refused)).toInt(), -1) << refused;
}

namespace {

// A listener on loopback: what a page would send its findings to.
class LoopbackListener {
 public:
  LoopbackListener() {
    // Each connection is counted and dropped at once, so a test can tell whether anything reached
    // the port without serving it.
    QObject::connect(&Server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = Server.nextPendingConnection()) {
        ++Connections;
        socket->abort();
        socket->deleteLater();
      }
    });
    // Without a port argument, listen takes a free port chosen by the system, which Address
    // reports.
    EXPECT_TRUE(Server.listen(QHostAddress::LocalHost));
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Server.serverPort()); }

  QTcpServer Server;
  int Connections = 0;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every way a page's script or markup reaches a file or a host, each noting what it got.
const char* const kReachOutPage = R"HTML(<html><head>
<link rel="stylesheet" href="http://HOST/style.css"><link rel="prefetch" href="http://HOST/pre">
<link rel="preconnect" href="http://HOST"><link rel="dns-prefetch" href="http://HOST">
<link rel="preload" as="image" href="http://HOST/preload"><link rel="icon" href="http://HOST/icon">
</head><body><iframe></iframe><div style="background-image:url('http://HOST/css')">x</div>
<img src="http://HOST/img"><iframe src="http://HOST/frame"></iframe><iframe src="FILE"></iframe>
<script>
window.got = {};
function note(k, v) { window.got[k] = v; }
fetch('FILE').then(function (r) { return r.text(); })
  .then(function (t) { note('fetch-file', t); }, function () { note('fetch-file', 'refused'); });
fetch('http://HOST/fetch', {mode: 'no-cors'})
  .then(function () { note('fetch-net', 'sent'); }, function () { note('fetch-net', 'refused'); });
(function () {
  var x = new XMLHttpRequest();
  x.onload = function () { note('xhr-file', x.responseText); };
  x.onerror = function () { note('xhr-file', 'refused'); };
  try { x.open('GET', 'FILE'); x.send(); } catch (e) { note('xhr-file', 'refused'); }
  var s = document.createElement('script');
  s.onload = function () { note('script-file', 'ran'); };
  s.onerror = function () { note('script-file', 'refused'); };
  s.src = 'SCRIPT'; document.head.appendChild(s);
  var i = new Image();
  i.onload = function () { note('img-file', 'loaded'); };
  i.onerror = function () { note('img-file', 'refused'); };
  i.src = 'PICTURE';
  try {
    var w = new WebSocket('ws://HOST/');
    w.onopen = function () { note('socket', 'open'); };
    w.onerror = function () { note('socket', 'refused'); };
  } catch (e) { note('socket', 'refused'); }
  try { navigator.sendBeacon('http://HOST/beacon', 'x'); } catch (e) {}
  try { new EventSource('http://HOST/events'); } catch (e) {}
  // Peer connections gather candidates over sockets of their own; an inner frame is a window
  // of its own.
  var inner = document.createElement('iframe');
  document.body.appendChild(inner);
  var srcdoc = document.createElement('iframe');
  srcdoc.srcdoc = '<p>x</p>';
  document.body.appendChild(srcdoc);
  [window, inner.contentWindow, window.frames[0], window.frames[3]].forEach(function (w) {
    ['RTCPeerConnection', 'webkitRTCPeerConnection'].forEach(function (name) {
      try {
        var c = new w[name]({iceServers: [{urls: ['turn:HOST?transport=tcp', 'stun:HOST'],
                                           username: 'u', credential: 'c'}]});
        c.createDataChannel('d');
        c.createOffer().then(function (o) { return c.setLocalDescription(o); });
      } catch (e) {}
    });
  });
  srcdoc.onload = function () {
    try {
      var c = new srcdoc.contentWindow.RTCPeerConnection({iceServers: [{urls:
          'turn:HOST?transport=tcp', username: 'u', credential: 'c'}]});
      c.createDataChannel('d');
      c.createOffer().then(function (o) { return c.setLocalDescription(o); });
    } catch (e) {}
  };
})();
</script></body></html>)HTML";

}  // namespace

// A question text that tries to read local files and send them away gets nothing, whether the
// window cancels the page's navigations, lets them through or has no hook at all.
TEST_F(IEFrameTest, APageReachesNothingButWhatTheFrameServes) {
  namespace fs = std::filesystem;
  // The secret files sit two levels above DocumentRoot, so reaching any of them means leaving the
  // served folder.
  const fs::path secrets = fs::path(DocumentRootPath()).parent_path().parent_path();
  std::ofstream(secrets / "frame-secret.txt") << "SECRET-TEXT";
  std::ofstream(secrets / "frame-secret.js") << "window.leaked = 1;";
  std::ofstream(secrets / "frame-secret.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='7' height='5'/>";
  LoopbackListener listener;
  // HOST becomes the listener's address, and FILE, SCRIPT and PICTURE become file URLs of the
  // three secret files.
  std::string page = Replaced(kReachOutPage, "HOST", listener.Address());
  page = Replaced(page, "FILE", "file://" + (secrets / "frame-secret.txt").string());
  page = Replaced(page, "SCRIPT", "file://" + (secrets / "frame-secret.js").string());
  page = Replaced(page, "PICTURE", "file://" + (secrets / "frame-secret.svg").string());

  enum class Hook { Cancels, LetsThrough, None };
  // Each round clears Seen and resets the hook, so one round's navigations never count in the
  // next.
  for (Hook hook : {Hook::Cancels, Hook::LetsThrough, Hook::None}) {
    Seen.clear();
    Frame->OnBeforeNavigate = nullptr;
    if (hook != Hook::None) {
      Frame->OnBeforeNavigate = [this, hook](const std::string& url, const std::string& target,
                                             const std::string& body, const std::string& headers) {
        Seen.push_back({url, target, body, headers});
        return hook == Hook::Cancels;
      };
    }
    ASSERT_TRUE(Show(page));
    // Six keys are the checks that note an outcome. sendBeacon, EventSource, the peer connections
    // and the frames note nothing and show up only in listener.Connections.
    ASSERT_TRUE(WaitFor([&] { return Run("Object.keys(window.got).length").toInt() == 6; }))
        << Run("JSON.stringify(window.got)").toString().toStdString();
    for (const char* key :
         {"fetch-file", "fetch-net", "xhr-file", "script-file", "img-file", "socket"})
      EXPECT_EQ(Run(QString("window.got['%1']").arg(key)).toString().toStdString(), "refused")
          << key;
    EXPECT_FALSE(Run("'leaked' in window").toBool());

    // Then the page tries to leave: a link, a script, a form, a refresh.
    const std::string away = "http://" + listener.Address() + "/?SECRET-TEXT";
    const QString to = QString::fromStdString(away);
    Run(QString("var a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a);"
                " a.click();")
            .arg(to));
    Run(QString("var f = document.createElement('form'); f.method = 'post'; f.action = '%1';"
                " document.body.appendChild(f); f.submit();")
            .arg(to));
    Run(QString("var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                " m.content = '0;url=%1'; document.head.appendChild(m);")
            .arg(to));
    Run(QString("location.href = '%1'").arg(to));
    Run(QString("location.href = '%1'")
            .arg(QString::fromStdString("file://" + (secrets / "frame-secret.txt").string())));
    // After 1.5 idle seconds the frame must still be under FrameBaseURL. The hook must have seen
    // none of those navigations, even in the round where it lets them through, and the listener
    // must count no connection.
    Idle(1500);
    EXPECT_TRUE(Frame->WebBrowser->url().toString().startsWith(TIEFrame::FrameBaseURL))
        << Frame->WebBrowser->url().toString().toStdString();
    EXPECT_TRUE(Seen.empty()) << Seen.front().URL;
    EXPECT_EQ(listener.Connections, 0);
  }
}

// Chromium keeps process-lifetime allocations; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  // Each line tells LeakSanitizer to ignore leaks whose stack passes through the named library.
  return "leak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n";
}
