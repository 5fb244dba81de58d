/*
 * Serves entries of zip archives named inside a request path. The path is decoded as the file
 * processor does it, and SplitArchivePath finds the first configured extension in it. The archive
 * is then taken from the cache or opened for this request alone, and ArchiveHold gives it back on
 * every way out. A folder entry answers with its DefaultFileName, an entry that exists is streamed
 * by SendEntry in fixed pieces, and a missing entry gets the 404 page. A path without an archive,
 * or an archive file that does not exist, returns true with Handled unset so the next processor
 * can answer.
 */
#include "server/core/HTTPWebServProcZipFile.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "http/HTTPMethod.h"
#include "http/HTTPMimeType.h"
#include "http/HTTPURIPath.h"

namespace {

// SendEntry copies entry data through a stack buffer of this size, 16 KiB per read.
constexpr std::uint32_t kPieceSize = 16 * 1024;

// Gives an archive back when the request is done with it, also when an exception leaves.
class ArchiveHold {
 public:
  explicit ArchiveHold(HTTPWebServZipCacheClass* Cache) : Cache_(Cache) {}
  ArchiveHold(const ArchiveHold&) = delete;
  ArchiveHold& operator=(const ArchiveHold&) = delete;
  // A cached archive goes back to its cache through Release; only one opened without a cache is
  // deleted here.
  ~ArchiveHold() {
    if (Archive_ == nullptr) {
      return;
    }
    if (Cache_ != nullptr) {
      Cache_->Release(Archive_);
    } else {
      delete Archive_;
    }
  }
  void Set(ZipFileClass* Archive) { Archive_ = Archive; }
  ZipFileClass* Get() const { return Archive_; }

 private:
  HTTPWebServZipCacheClass* Cache_;
  ZipFileClass* Archive_ = nullptr;
};

}  // namespace

HTTPWebServProcZipFileClass::HTTPWebServProcZipFileClass(
    std::string RootFolder, std::string DefaultFileName, std::vector<std::string> Extensions,
    std::unique_ptr<HTTPWebServZipCacheClass> Cache)
    : HTTPWebServProcFileClass(std::move(RootFolder), std::move(DefaultFileName)),
      Extensions(std::move(Extensions)),
      Cache(std::move(Cache)) {}

HTTPWebServProcZipFileClass::~HTTPWebServProcZipFileClass() = default;

bool HTTPWebServProcZipFileClass::SplitArchivePath(std::string& ArchivePath, std::string& EntryPath,
                                                   const std::string& LocalPath) const {
  ArchivePath.clear();
  EntryPath.clear();
  // Extensions are tried in their listed order, and the first one found anywhere in the path
  // decides. With ".zip", "/a/pack.zip/x/y.png" splits into "/a/pack.zip" and "x/y.png", and
  // "/a/pack.zip" alone gives an empty entry path.
  for (const std::string& Extension : Extensions) {
    const std::size_t Found = LocalPath.find(Extension);
    if (Extension.empty() || Found == std::string::npos) {
      continue;
    }
    const std::size_t End = Found + Extension.size();
    ArchivePath = LocalPath.substr(0, End);
    if (End == LocalPath.size()) {
      return true;
    }
    if (LocalPath[End] != '/') {
      ArchivePath.clear();  // the name only contains the extension, as in a.zipper
      return true;
    }
    EntryPath = LocalPath.substr(End + 1);
    return true;
  }
  return false;
}

bool HTTPWebServProcZipFileClass::SendEntry(HTTPInRequestClass* Request,
                                            HTTPOutResponceClass* Responce, ZipFileClass& Archive,
                                            const std::string& EntryPath) {
  const std::string Type = HTTPMimeTypeByExt(HTTPWebServFileExt(EntryPath).c_str());
  bool Ok = true;
  // The item is opened before the try, so the catch below can close it on every exception before
  // rethrowing.
  Archive.OpenItem(EntryPath);
  try {
    const std::uint64_t Size = Archive.GetItemSize();
    // The content length is a signed 32-bit field: larger entries cannot be described.
    Ok = Size <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (Ok) {
      HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Content-type", Type);
      Responce->SetContentLength(static_cast<std::int32_t>(Size));
      Ok = Responce->SendHead() == 0;
    }
    if (Ok && !HTTPMethodIsHead(Request->GetHead().GetLine()->GetMethod())) {
      unsigned char Piece[kPieceSize];
      while (Ok && !Archive.IsItemEnd()) {
        const std::uint32_t Count = Archive.ReadItem(Piece, kPieceSize);
        // Data that ends before the declared size is a damaged entry, not a reason to wait.
        Ok = Count > 0 && Responce->GetBody()->Write(Piece, Count) == Count;
      }
    }
  } catch (...) {
    Archive.CloseItem();
    throw;
  }
  // A failing CloseItem makes the result false even when every byte already went out.
  if (!Archive.CloseItem()) {
    Ok = false;
  }
  return Ok;
}

bool HTTPWebServProcZipFileClass::Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                          HTTPOutResponceClass* Responce, bool& Handled) {
  const HTTPHeaderLineRequestClass* Line = Request->GetHead().GetLine();
  std::string Local;
  if (!HTTPConvertURIPath(Local, HTTPWebServLocalName(Line->GetDecodedPath()))) {
    return false;
  }
  if (!HTTPMethodIsSupported(Line->GetMethod())) {
    return true;
  }
  std::string ArchivePath;
  std::string EntryPath;
  // An empty archive path here only comes from an extension inside a longer name, and such a path
  // is left to the next processor.
  if (!SplitArchivePath(ArchivePath, EntryPath, Local) || ArchivePath.empty()) {
    return true;
  }
  const std::string ArchiveFile = RootFolder + ArchivePath;
  ArchiveHold Hold(Cache.get());
  try {
    if (Cache != nullptr) {
      Hold.Set(Cache->Acquire(ArchiveFile));
      if (Hold.Get() == nullptr) {
        return true;  // no such archive: the file processor answers
      }
    } else {
      try {
        Hold.Set(new ZipFileClass(ArchiveFile, true));
      } catch (const ZipFileIOFileNotFoundException&) {
        return true;
      }
    }
    ZipFileClass& Archive = *Hold.Get();
    // The DefaultFileName under the entry path is preferred when the archive has it. "docs" or
    // "docs/" becomes "docs/" plus the default name, and an empty entry path tries the default
    // file at the archive's top.
    std::string Candidate = EntryPath;
    if (!Candidate.empty() && Candidate.back() != '/') {
      Candidate += '/';
    }
    Candidate += DefaultFileName;
    if (Archive.HasItem(Candidate)) {
      EntryPath = Candidate;
    }
    // An entry path that is still empty, or names nothing in the archive, gets the 404 page.
    if (!EntryPath.empty() && Archive.HasItem(EntryPath)) {
      const bool Ok = SendEntry(Request, Responce, Archive, EntryPath);
      // Handled is set only on success, so a failed SendEntry returns false with Handled unset.
      if (Ok) {
        Handled = true;
      }
      return Ok;
    }
    SendNotFound(Log, Request, Responce);
    Handled = true;
    return true;
  } catch (const ZipFileIOFileNotFoundException&) {
    // A not-found raised before any archive was held means the archive file is missing, so the
    // request is passed on. Raised later, it concerns an entry and is answered with the 404 page.
    if (Hold.Get() == nullptr) {
      return true;
    }
    SendNotFound(Log, Request, Responce);
    Handled = true;
    return true;
  } catch (const ZipFileBaseException&) {
    return false;
  } catch (...) {
    // Any other exception leaves Handled false and is rethrown, and ArchiveHold returns the
    // archive as it unwinds.
    Handled = false;
    throw;
  }
}
