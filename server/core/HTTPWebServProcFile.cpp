#include "server/core/HTTPWebServProcFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "http/HTTPMethod.h"
#include "http/HTTPMimeType.h"
#include "http/HTTPStatus.h"
#include "http/HTTPText.h"
#include "http/HTTPURIPath.h"
#include "lib/NovixFileUtils.h"
#include "platform/text/TextConvert.h"

namespace {

constexpr std::uint32_t kPieceSize = 256 * 1024;

bool IsFolder(const std::string& Path) {
  struct stat Status {};
  return ::stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

}  // namespace

std::string HTTPWebServLocalName(const std::string& DecodedPath) {
  if (platform::IsValidUtf8(DecodedPath)) {
    return DecodedPath;
  }
  return platform::Cp1251ToUtf8(DecodedPath);
}

std::string HTTPWebServFileExt(const std::string& Name) {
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
  if (Path != "/") {
    Name += Local;
  }
  if (IsFolder(Name)) {
    if (Name.back() != '/') {
      Name += '/';
    }
    Name += DefaultFileName;
  }
  int File = -1;
  if (!FileHandleOpenRead(File, Name)) {
    SendNotFound(Log, Request, Responce);
    Handled = true;
    return true;
  }
  std::uint32_t Size = 0;
  // The content length is a signed 32-bit field: larger files cannot be described.
  bool Ok = FileHandleGetSize(File, Size) &&
            Size <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (Ok) {
    HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Content-type",
                           HTTPMimeTypeByExt(HTTPWebServFileExt(Name).c_str()));
    Responce->SetContentLength(static_cast<std::int32_t>(Size));
    Ok = Responce->SendHead() == 0;
  }
  if (Ok && !HTTPMethodIsHead(Method) && Size > 0) {
    // Large pieces: a small file leaves with its head in one call.
    // Not cleared first: every byte sent is read from the file.
    const auto Piece = std::make_unique_for_overwrite<unsigned char[]>(std::min(Size, kPieceSize));
    for (std::uint32_t Sent = 0; Ok && Sent < Size;) {
      const std::uint32_t Count = std::min(Size - Sent, kPieceSize);
      std::uint32_t Read = 0;
      Ok = FileHandleReadChunked(File, Piece.get(), Count, &Read) && Read == Count &&
           Responce->GetBody()->Write(Piece.get(), Count) == Count;
      Sent += Count;
    }
  }
  if (!FileHandleClose(File)) {
    Ok = false;
  }
  Handled = true;
  return Ok;
}
