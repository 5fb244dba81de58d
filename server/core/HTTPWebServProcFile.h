#pragma once

#include <string>

#include "server/core/HTTPProc.h"

// Answers a request with a file below RootFolder; a folder answers its DefaultFileName. A file
// that cannot be opened gets the not-found page naming the (HTML-escaped) request URI.
class HTTPWebServProcFileClass : public HTTPProcClass {
 public:
  HTTPWebServProcFileClass(std::string RootFolder, std::string DefaultFileName);
  ~HTTPWebServProcFileClass() override;
  bool Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
               bool& Handled) override;

  const std::string& GetRootFolder() const { return RootFolder; }
  const std::string& GetDefaultFileName() const { return DefaultFileName; }

 protected:
  // Sends the 404 page for the request's URI, escaped for HTML.
  static void SendNotFound(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                           HTTPOutResponceClass* Responce);

  std::string RootFolder;  // no trailing "/"
  std::string DefaultFileName;
};

// The file-system form of a URL-decoded request path. Names on disk are UTF-8, as browsers
// encode paths; a path that is not UTF-8 comes from a windows-1251 page and is converted.
std::string HTTPWebServLocalName(const std::string& DecodedPath);

// The extension of a name: from its last "." unless a "/" follows it; empty otherwise.
std::string HTTPWebServFileExt(const std::string& Name);
