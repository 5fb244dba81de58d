#include "QuizaEditLib/QuizaDataHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>

#include "core/QuizaXMLTestRead.h"
#include "core/QuizaXMLTestWrite.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/Assert.h"
#include "platform/xml/XmlDocument.h"

namespace {

const char* const kSaveErrorText = "Ошибка сохранения файла ";
const char* const kReplaceErrorText = "Ошибка удаления файла ";

// A closed-on-exit descriptor.
class FileHandleGuard {
 public:
  FileHandleGuard() = default;
  ~FileHandleGuard() { Close(); }
  FileHandleGuard(const FileHandleGuard&) = delete;
  FileHandleGuard& operator=(const FileHandleGuard&) = delete;

  int Handle = -1;

  bool Close() {
    if (Handle < 0) {
      return true;
    }
    const bool ok = FileHandleClose(Handle);
    Handle = -1;
    return ok;
  }
};

// The folder part of a path, with its trailing "/", or "" for a bare name.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new temporary file beside the target. Its name is hidden and ends in ".tmp", so no
// mask of the test library sees it. False when the folder does not take a new file.
bool CreateTemporaryFile(const std::string& target, std::string& tempName, FileHandleGuard& file) {
  const std::string prefix = FolderPart(target) + "." + NamePart(target) + ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08X", static_cast<unsigned>(RandomValue()));
    const std::string name = prefix + suffix + ".tmp";
    const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0) {
      file.Handle = handle;
      tempName = name;
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// Makes the rename itself durable; a folder that cannot be opened or synced is no failure of
// the save, whose file is complete either way.
void SyncFolder(const std::string& target) {
  const std::string folder = FolderPart(target).empty() ? "." : FolderPart(target);
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    ::fsync(handle);
    ::close(handle);
  }
}

bool WriteAndSync(FileHandleGuard& file, const std::string& content) {
  if (content.size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  return FileHandleWriteChunked(file.Handle, content.data(),
                                static_cast<uint32_t>(content.size())) &&
         ::fsync(file.Handle) == 0 && file.Close();
}

}  // namespace

std::unique_ptr<QuizaXMLTestClass> LoadTestFile(const std::string& TestFileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(TestFileName, error)) {
    throw QuizaDataHelperException(0);
  }
  platform::XmlDocument doc;
  try {
    doc = platform::XmlDocument::ParseFile(TestFileName,
                                           platform::XmlParseOptions{.KeepBlanks = true});
  } catch (const std::bad_alloc&) {
    throw QuizaDataHelperException(1);
  }
  if (doc.IsNull()) {
    throw QuizaDataHelperException(2);
  }
  const platform::XmlNode root = doc.DocumentElement();
  if (!root) {
    throw QuizaDataHelperException(2);
  }
  std::unique_ptr<QuizaXMLTestClass> test;
  try {
    test = std::make_unique<QuizaXMLTestClass>();
  } catch (const std::bad_alloc&) {
    throw QuizaDataHelperException(5);
  }
  std::string message;
  if (!ReadTestXML(*test, root, message)) {
    throw QuizaDataHelperException(4, message);
  }
  return test;
}

void SaveTestFile(const std::string& TestFileName, const QuizaXMLTestClass* TestPtr) {
  QUIZA_ASSERT(TestPtr != NULL);
  platform::XmlDocument doc;
  try {
    doc = platform::XmlDocument::Create();
  } catch (const std::bad_alloc&) {
    throw QuizaDataHelperException(2);
  }
  if (doc.IsNull()) {
    throw QuizaDataHelperException(2);
  }
  platform::XmlNode root = doc.CreateElement("Test");
  doc.SetDocumentElement(root);
  std::string errorText;
  if (!WriteTestXML(doc, root, *TestPtr, true, errorText)) {
    throw QuizaDataHelperException(3, errorText);
  }
  const std::optional<std::string> content = doc.SaveToText("UTF-8");
  if (!content) {
    throw QuizaDataHelperException(8, kSaveErrorText + TestFileName);
  }

  std::string tempName;
  FileHandleGuard file;
  // A path without a file name ("" or one ending in "/") names no file that could be written;
  // without this the temporary file would be made and the failure blamed on the replacement.
  if (NamePart(TestFileName).empty() || !CreateTemporaryFile(TestFileName, tempName, file)) {
    throw QuizaDataHelperException(8, kSaveErrorText + TestFileName);
  }
  if (!WriteAndSync(file, *content)) {
    file.Close();
    ::unlink(tempName.c_str());
    throw QuizaDataHelperException(8, kSaveErrorText + TestFileName);
  }
  if (::rename(tempName.c_str(), TestFileName.c_str()) != 0) {
    ::unlink(tempName.c_str());
    throw QuizaDataHelperException(6, kReplaceErrorText + TestFileName);
  }
  SyncFolder(TestFileName);
}
