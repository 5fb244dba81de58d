/*
 * Shows a frame's page in the browser and keeps its navigations in the frame's hands. The scheme
 * handler serves the frame's text at the root and files under DocumentRoot elsewhere. Two scripts
 * are injected into every document. The main-world one turns form.submit() into an event and
 * disables window.open. The isolated-world hook stops each form submission and sends it over the
 * web channel to IEFrameSubmitBridge, which hands it to TIEFrame::BeforeNavigate.
 * acceptNavigationRequest refuses link navigations and replays them to the same method from the
 * event loop.
 */
#include "lib/ui/IEFramePage.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>

#include <algorithm>
#include <filesystem>

#include "lib/NovixWebFolders.h"
#include "lib/ui/IEFrameProfile.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Assert.h"
#include "platform/base/Messages.h"

// This script runs in the page's own world, so the page's scripts see the replaced functions. The
// properties are neither configurable nor writable, so a page cannot put the originals back. The
// event it fires does not bubble, and the hook catches it with a capture listener on window.
const char* const IEFrameMainWorldScript = R"JS(
(function () {
  'use strict';
  // submit() fires no submit event; let the hook see it as well.
  Object.defineProperty(HTMLFormElement.prototype, 'submit', {
    configurable: false, writable: false,
    value: function submit() { this.dispatchEvent(new Event('quiza-form-submit')); }
  });
  // No second window: nobody would see it.
  Object.defineProperty(window, 'open', {
    configurable: false, writable: false, value: function open() { return null; }
  });
})();
)JS";

// Submissions are queued until QWebChannel connects. Connecting is tried at once and again at
// DOMContentLoaded, because the transport may not exist yet at document creation. For GET, the
// body replaces the action's query and the fragment is kept: action "/r?x=1#top" with field a=1
// becomes "/r?a=1#top" on the base. File fields send only their names.
const char* const IEFrameSubmitHookScript = R"JS(
(function () {
  'use strict';
  var bridge = null, queue = [];
  function send(s) {
    if (bridge) bridge.submitForm(s.method, s.url, s.target, s.body); else queue.push(s);
  }
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.quizaFrame;
      var waiting = queue; queue = [];
      waiting.forEach(send);
    });
    return true;
  }
  if (!connect()) document.addEventListener('DOMContentLoaded', connect);

  function has(el, name) { return !!el && el.hasAttribute(name); }
  function method(form, submitter) {
    return (has(submitter, 'formmethod') ? submitter.formMethod : form.method).toLowerCase();
  }
  function describe(form, submitter) {
    var m = method(form, submitter);
    var action = has(submitter, 'formaction') ? submitter.formAction : form.action;
    var target = has(submitter, 'formtarget') ? submitter.formTarget : form.target;
    var pairs = [];
    new FormData(form).forEach(function (value, name) {
      pairs.push([name, typeof value === 'string' ? value : value.name]);
    });
    if (submitter && submitter.name && submitter.type !== 'image')
      pairs.push([submitter.name, submitter.value]);
    var body = new URLSearchParams(pairs).toString();
    if (m === 'get') {
      var u = new URL(action, document.baseURI);
      u.search = '';
      var hash = u.hash, href = u.href;
      action = href.slice(0, href.length - hash.length) + '?' + body + hash;
      body = '';
    }
    return { method: m.toUpperCase(), url: action, target: target, body: body };
  }
  function take(e, form, submitter) {
    if (!(form instanceof HTMLFormElement) || method(form, submitter) === 'dialog') return;
    e.preventDefault();
    send(describe(form, submitter));
  }
  // Last in the bubbling order, so that the page's own handlers may prevent the submission.
  window.addEventListener('submit', function (e) {
    if (!e.defaultPrevented) take(e, e.target, e.submitter);
  }, false);
  window.addEventListener('quiza-form-submit', function (e) { take(e, e.target, null); }, true);
})();
)JS";

namespace {

// Returns an empty text when the resource cannot be opened. The constructor asserts against that
// case.
QString ReadResource(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll());
}

// Injection at document creation, in sub-frames too, puts the script in place before any of the
// page's own scripts run in every frame.
QWebEngineScript MakeScript(const QString& name, const QString& source, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(true);
  return script;
}

}  // namespace

// Pictures and other files that pages refer to by absolute path ("/TestData/images/...") come
// from "DocumentRoot", as the web server would serve them; nothing outside it is reachable.
void IEFrameSchemeHandler::ServeDocumentRootFile(QWebEngineUrlRequestJob* job,
                                                 const QString& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The root is canonicalized in the same way as the file, so that their components can be
  // compared like for like.
  const fs::path root = fs::weakly_canonical(fs::path(DocumentRootPath()), error);
  if (error) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const fs::path file =
      fs::weakly_canonical(root / fs::path(path.toStdString()).relative_path(), error);
  // The file lies inside the root only when every component of the root matches. A path with ".."
  // that resolves above the root leaves rootEnd short of root.end().
  const auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // error also covers the second weakly_canonical call. is_regular_file turns away directories and
  // missing files.
  if (error || rootEnd != root.end() || !fs::is_regular_file(file, error)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The QFile is parented to the job, so it goes when the job does, even on the failure path
  // below.
  auto* device = new QFile(QString::fromStdString(file.string()), job);
  if (!device->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(device->fileName());
  job->reply(type.name().toUtf8(), device);
}

void IEFrameSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Only "/" or an empty path gets the frame's text; every other path is looked up under
  // DocumentRoot.
  if (url.path() != "/" && !url.path().isEmpty()) {
    ServeDocumentRootFile(job, url.path());
    return;
  }
  // The text is UTF-8 in memory; the transport's charset wins over any META tag in it.
  auto* buffer = new QBuffer(job);
  // This setData overload copies the bytes, so the reply keeps the text as it was at request time.
  buffer->setData(HTML.data(), static_cast<qsizetype>(HTML.size()));
  job->reply("text/html;charset=utf-8", buffer);
}

void IEFrameSubmitBridge::submitForm(const QString& method, const QString& url,
                                     const QString& target, const QString& body) {
  // BeforeNavigate itself drops URLs that the frame does not serve, so the script's values need no
  // check here.
  Frame->BeforeNavigate(method.toStdString(), url.toStdString(), target.toStdString(),
                        body.toStdString());
}

IEFramePage::IEFramePage(QWebEngineProfile* profile, TIEFrame* frame)
    : QWebEnginePage(profile, frame), Frame(frame), Channel(new QWebChannel(this)) {
  // The name must match channel.objects.quizaFrame in the hook script. The bridge is parented to
  // the page.
  Channel->registerObject(QStringLiteral("quizaFrame"), new IEFrameSubmitBridge(frame, this));
  // The channel lives in the application world, so only the hook script sees
  // qt.webChannelTransport; the page's own scripts cannot call the bridge.
  setWebChannel(Channel, QWebEngineScript::ApplicationWorld);
  const QString channelScript = ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QUIZA_ASSERT(!channelScript.isEmpty());
  scripts().insert(MakeScript(QStringLiteral("quiza-main"),
                              QString::fromUtf8(IEFrameMainWorldScript),
                              QWebEngineScript::MainWorld));
  // qwebchannel.js is prepended so that QWebChannel is defined when the hook runs.
  scripts().insert(MakeScript(QStringLiteral("quiza-hook"),
                              channelScript + QString::fromUtf8(IEFrameSubmitHookScript),
                              QWebEngineScript::ApplicationWorld));
}

bool IEFramePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // A page goes nowhere the frame does not serve; an empty inner frame may be made.
  if (!IEFrameProfile::IsFrameURL(url))
    return !isMainFrame && url.scheme() == "about";
  // Only the frame itself loads pages by address; those pass.
  if (type == NavigationTypeTyped && isMainFrame)
    return true;
  if (!Frame->OnBeforeNavigate)
    return true;
  // The hook may show a message or a new page: both wait until the browser has its answer.
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  // Frame as the context drops the call if the frame is gone first. Every navigation that comes
  // this way is replayed as a GET with no target, because form submissions arrive through the
  // bridge instead.
  QTimer::singleShot(0, Frame, [frame = Frame, address] {
    frame->BeforeNavigate("GET", address, std::string(), std::string());
  });
  return false;
}

// The page's title serves as the caption of the script dialogs below.
std::string IEFramePage::Caption() const {
  return title().toStdString();
}

void IEFramePage::javaScriptAlert(const QUrl&, const QString& msg) {
  platform::ShowMessage(Caption(), msg.toStdString(), platform::MessageKind::Information,
                        platform::MessageButtons::Ok);
}

bool IEFramePage::javaScriptConfirm(const QUrl&, const QString& msg) {
  return platform::ShowMessage(Caption(), msg.toStdString(), platform::MessageKind::Question,
                               platform::MessageButtons::OkCancel) == platform::MessageResult::Ok;
}

bool IEFramePage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue,
                                   QString* result) {
  auto text =
      platform::Messages().PromptText(Caption(), msg.toStdString(), defaultValue.toStdString());
  // A cancelled prompt returns false and leaves result unchanged.
  if (!text)
    return false;
  *result = QString::fromStdString(*text);
  return true;
}

QWebEnginePage* IEFramePage::createWindow(WebWindowType) {
  // Returning null refuses every new window, which matches window.open returning null in the main
  // world.
  return nullptr;
}
