/*
 * Maps a request path to a name below RootFolder and answers with that file, opened through the
 * calling thread's open-file cache. A path the converter refuses returns false. An unsupported
 * method returns true with Handled untouched. A folder is retried with DefaultFileName appended,
 * and a name that still opens nothing gets the 404 page. The head carries the MIME type of the
 * name's extension and the file's size, and the body comes straight from the descriptor unless the
 * method is HEAD.
 */
#include "server/core/HTTPWebServProcFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "http/HTTPMethod.h"
#include "http/HTTPMimeType.h"
#include "http/HTTPStatus.h"
#include "http/HTTPText.h"
#include "http/HTTPURIPath.h"
#include "platform/text/TextConvert.h"
#include "server/core/HTTPWebServOpenFileCache.h"

std::string HTTPWebServLocalName(const std::string& DecodedPath) {
  if (platform::IsValidUtf8(DecodedPath)) {
    return DecodedPath;
  }
  return platform::Cp1251ToUtf8(DecodedPath);
}

std::string HTTPWebServFileExt(const std::string& Name) {
  // Searching for "." and "/" together finds whichever comes last. "dir/a.tar.gz" gives ".gz",
  // while "a.d/file" ends at the "/" and gives an empty extension.
  const std::size_t Dot = Name.find_last_of("./");
  if (Dot == std::string::npos || Name[Dot] != '.') {
    return {};
  }
  return Name.substr(Dot);
}

HTTPWebServProcFileClass::HTTPWebServProcFileClass(std::string RootFolder,
                                                   std::string DefaultFileName)
    : RootFolder(std::move(RootFolder)), DefaultFileName(std::move(DefaultFileName)) {}

HTTPWebServProcFileClass::~HTTPWebServProcFileClass() = default;

void HTTPWebServProcFileClass::SendNotFound(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                            HTTPOutResponceClass* Responce) {
  const std::string URI = Request->GetHead().GetLine()->GetURI();
  const std::string Page = HTTPMake404Page(HTTPText2HTMLStr(URI.c_str()));
  HTTPSendTextResponce(Log, Request, Responce, 404, Page.c_str(), "text/html");
}

bool HTTPWebServProcFileClass::Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                       HTTPOutResponceClass* Responce, bool& Handled) {
  const HTTPHeaderLineRequestClass* Line = Request->GetHead().GetLine();
  const std::string Path = HTTPWebServLocalName(Line->GetDecodedPath());
  std::string Local;
  if (!HTTPConvertURIPath(Local, Path)) {
    return false;
  }
  const std::string Method = Line->GetMethod();
  if (!HTTPMethodIsSupported(Method)) {
    return true;
  }
  std::string Name = RootFolder;
  // For "/" nothing is appended, so the name is RootFolder itself, a folder, which then falls
  // through to DefaultFileName below.
  if (Path != "/") {
    Name += Local;
  }
  // Kept open by this thread since an earlier request, or opened now.
  HTTPWebServOpenFileCacheClass& Files = HTTPWebServThreadFileCache();
  struct stat Status {};
  int File = Files.Open(Name, Status);
  // Open returns -1 for a folder but fills its status, so S_ISDIR tells a folder from a missing
  // file, whose status stays empty.
  if (File < 0 && S_ISDIR(Status.st_mode)) {
    if (Name.back() != '/') {
      Name += '/';
    }
    Name += DefaultFileName;
    File = Files.Open(Name, Status);
  }
  if (File < 0) {
    SendNotFound(Log, Request, Responce);
    Handled = true;
    return true;
  }
  // The content length is a signed 32-bit field: larger files cannot be described.
  bool Ok = Status.st_size >= 0 && Status.st_size <= std::numeric_limits<std::int32_t>::max();
  // A size outside 0..INT32_MAX leaves Ok false and Size 0, so neither head nor body is sent.
  const auto Size = Ok ? static_cast<std::uint32_t>(Status.st_size) : 0U;
  if (Ok) {
    HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Content-type",
                           HTTPMimeTypeByExt(HTTPWebServFileExt(Name).c_str()));
    Responce->SetContentLength(static_cast<std::int32_t>(Size));
    Ok = Responce->SendHead() == 0;
  }
  // A HEAD request and an empty file send only the head.
  if (Ok && !HTTPMethodIsHead(Method) && Size > 0) {
    // Every byte comes from the file as it is now; a file cut short since its size was taken
    // leaves the body short, and the connection closes after it.
    Ok = Responce->GetBody()->WriteFile(File, 0, Size) == Size;
  }
  // Handled is set even after a failed send, so a chain stops here and the false return reports
  // the broken reply.
  Handled = true;
  return Ok;
}
