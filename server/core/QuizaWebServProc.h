#pragma once

#include <functional>

#include "server/core/HTTPWebServProcFile.h"
#include "server/core/HTTPWebServProcMult.h"
#include "server/core/HTTPWebServProcZipFile.h"

// The server's processor: the application dispatcher first, then archive entries, then files,
// all below "DocumentRoot" (relative to the working folder). Built once per server run.
class QuizaWebServProcClass : public HTTPWebServProcMultClass {
 public:
  // The application dispatcher: answers the application paths and leaves Handled false (and
  // returns true) for every other request, which then goes down the chain.
  using DispatcherFunction = std::function<bool(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                                HTTPOutResponceClass* Responce, bool& Handled)>;

  // Adds the archive processor, then the file processor, and allows spaces in request paths.
  QuizaWebServProcClass();
  ~QuizaWebServProcClass() override;

  bool Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
               bool& Handled) override;
  // Installed by the server program before the server starts; none: only files and archives.
  void SetDispatcher(DispatcherFunction Dispatcher);

  HTTPWebServProcFileClass& GetFileProcessor() { return FileProcessor; }
  HTTPWebServProcZipFileClass& GetZipProcessor() { return ZipProcessor; }

 private:
  HTTPWebServProcFileClass FileProcessor;
  HTTPWebServProcZipFileClass ZipProcessor;
  DispatcherFunction Dispatcher;
};

// The content policy of every reply, pages and files alike: test texts are HTML written
// elsewhere, and an author's SVG under DocumentRoot can hold script. Scripts come only from the
// server's own files (no inline script, no inline event handler), forms post only to the
// server, and nothing is loaded from another host.
inline constexpr const char* QuizaWebServContentPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; object-src 'none'; base-uri 'self'; form-action 'self'; "
    "frame-ancestors 'self'";
// Links of the employee's pages carry the access code: no other site learns them as a referrer.
inline constexpr const char* QuizaWebServReferrerPolicy = "no-referrer";

// The capacity of the server's archive cache.
inline constexpr unsigned QuizaWebServZipCacheCapacity = 10;
