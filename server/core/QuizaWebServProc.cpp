/*
 * Sets up the server's request handling and runs each request through it. Every reply first gets
 * the content and referrer policy headers. The optional dispatcher then runs, and only requests it
 * leaves unhandled, without failing, reach the archive and file processors added in the
 * constructor.
 */
#include "server/core/QuizaWebServProc.h"

#include <utility>

#include "http/HTTPField.h"
#include "http/HTTPURIPath.h"

QuizaWebServProcClass::QuizaWebServProcClass()
    : FileProcessor("DocumentRoot", "index.html"),
      ZipProcessor("DocumentRoot", "index.html", {".pif", ".zip"},
                   std::make_unique<HTTPWebServZipCacheFixCountUnuseClearClass>(
                       QuizaWebServZipCacheCapacity)) {
  Add(&ZipProcessor);
  Add(&FileProcessor);
  HTTPURIPathSpaceAllowed = true;
  HTTPURIPathNonAsciiAllowed = true;
}

QuizaWebServProcClass::~QuizaWebServProcClass() = default;

bool QuizaWebServProcClass::Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                    HTTPOutResponceClass* Responce, bool& Handled) {
  HTTPHeaderFieldListClass& Fields = Responce->GetHead().Fields;
  // The headers are set before anything answers, so dispatcher pages, archive entries and plain
  // files all carry them.
  HTTPHeaderFieldListSet(Fields, "Content-Security-Policy", QuizaWebServContentPolicy);
  HTTPHeaderFieldListSet(Fields, "Referrer-Policy", QuizaWebServReferrerPolicy);
  if (Dispatcher) {
    const bool Ok = Dispatcher(Log, Request, Responce, Handled);
    // A failing dispatcher ends the request with its result, and a handled request needs no
    // fallback; only the case Ok and not Handled continues down the chain.
    if (!Ok || Handled) {
      return Ok;
    }
  }
  return HTTPWebServProcMultClass::Process(Log, Request, Responce, Handled);
}

void QuizaWebServProcClass::SetDispatcher(DispatcherFunction NewDispatcher) {
  Dispatcher = std::move(NewDispatcher);
}
