#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/core/HTTPWebServProcFile.h"
#include "server/core/HTTPWebServZipCache.h"

// Answers a path that runs through an archive below RootFolder with one of its entries, for
// example /docs/pack.zip/img/logo.png with the entry img/logo.png of docs/pack.zip. A path
// that names no existing archive is passed on to the next processor.
class HTTPWebServProcZipFileClass : public HTTPWebServProcFileClass {
 public:
  // Cache: owned, may be none (every request then opens the archive for itself).
  HTTPWebServProcZipFileClass(std::string RootFolder, std::string DefaultFileName,
                              std::vector<std::string> Extensions,
                              std::unique_ptr<HTTPWebServZipCacheClass> Cache);
  ~HTTPWebServProcZipFileClass() override;
  bool Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
               bool& Handled) override;

  // Splits a local path ("/" separators) into the archive's path and the entry's path. False
  // when no extension occurs; true with an empty archive path when the first extension found
  // is only part of a longer name.
  bool SplitArchivePath(std::string& ArchivePath, std::string& EntryPath,
                        const std::string& LocalPath) const;
  // Sends the entry as the reply; true when the whole reply went out and the entry's data
  // was complete and sound.
  bool SendEntry(HTTPInRequestClass* Request, HTTPOutResponceClass* Responce, ZipFileClass& Archive,
                 const std::string& EntryPath);

  HTTPWebServZipCacheClass* GetCache() const { return Cache.get(); }

 protected:
  std::vector<std::string> Extensions;
  std::unique_ptr<HTTPWebServZipCacheClass> Cache;
};
