/*
 * Carries out file-level actions on tests. The path helpers feed MoveTestFiles, which walks a
 * library list and moves or deletes every file of one TestId. RenameCategoryFolder,
 * DeleteTestVersionFile and SaveTestVersionFile act on single paths. Every filesystem call here
 * takes an error code: DeleteTestVersionFile turns failures into exceptions, RenameCategoryFolder
 * into false, and the moves and the old file's removal ignore them.
 */
#include "backoffice/constructor/QuizaTestFileOperations.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "core/QuizaKeyGen.h"
#include "lib/NovixFileUtils.h"

namespace fs = std::filesystem;

// Empty by default; SaveTestVersionFile checks it before calling, so a save also works with no
// library window open.
std::function<void()> QuizaListFormReloadTestBase;

namespace {

bool Exists(const std::string& Path) {
  std::error_code Error;
  // symlink_status looks at the link itself, so a dangling symbolic link counts as existing; a
  // path that cannot be examined gives an unknown status and counts as missing.
  return fs::exists(fs::symlink_status(Path, Error));
}

fs::path NormalAbsolute(const std::string& Path) {
  std::error_code Error;
  fs::path Absolute = fs::absolute(Path, Error);
  // When the path cannot be made absolute, it is compared as given, though still normalised
  // lexically.
  if (Error) {
    Absolute = Path;
  }
  Absolute = Absolute.lexically_normal();
  // "a/b/" and "a/b" name the same folder.
  if (!Absolute.has_filename() && Absolute.has_parent_path() && Absolute != Absolute.root_path()) {
    Absolute = Absolute.parent_path();
  }
  return Absolute;
}

}  // namespace

std::string JoinTestPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) {
    return Name;
  }
  if (Folder.back() == '/') {
    return Folder + Name;
  }
  return Folder + "/" + Name;
}

std::string GetListEntryFilePath(const QuizaListEntryClass& Entry) {
  return JoinTestPath(JoinTestPath(GetTestBasePath(), Entry.FileFolder), Entry.FileName);
}

bool IsSamePath(const std::string& Path1, const std::string& Path2) {
  if (NormalAbsolute(Path1) == NormalAbsolute(Path2)) {
    return true;
  }
  std::error_code Error;
  // equivalent needs both paths to exist: a missing one sets the error and gives false, so paths
  // that differ only through links match only while both exist.
  return fs::equivalent(Path1, Path2, Error) && !Error;
}

bool IsCategoryFolderName(const std::string& Name) {
  // A leading dot hides a folder here: the scan would skip it and the tests moved into it.
  return !Name.empty() && Name.front() != '.' && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

void MoveTestFiles(const std::string& TestId, const std::string& Destination,
                   const QuizaListClass& List) {
  for (const QuizaListEntryClass& Entry : List) {
    if (Entry.TestHeader.TestId != TestId) {
      continue;
    }
    const std::string Source = GetListEntryFilePath(Entry);
    const std::string Target = JoinTestPath(Destination, Entry.FileName);
    if (IsSamePath(Source, Target) || !Exists(Source)) {
      continue;
    }
    std::error_code Error;
    // An existing target with the same file name is taken for the same version, so the source is
    // removed instead of overwriting the target.
    if (Exists(Target)) {
      fs::remove(Source, Error);
    } else {
      // A rename keeps the name's leading dot: temporary versions stay temporary.
      fs::rename(Source, Target, Error);
    }
  }
}

void MoveTestAllFiles(const std::string& TestId, const std::string& Destination) {
  MoveTestFiles(TestId, Destination, ActiveTests);
  MoveTestFiles(TestId, Destination, EditingTests);
  MoveTestFiles(TestId, Destination, ArchivedTests);
}

bool RenameCategoryFolder(const std::string& OldPath, const std::string& NewPath) {
  // PATH_MAX bounds both lengths before the filesystem is touched. Requiring NewPath to be free
  // keeps the rename from replacing an existing empty folder, which a POSIX rename would otherwise
  // do.
  if (OldPath.size() >= PATH_MAX || NewPath.size() >= PATH_MAX || !Exists(OldPath) ||
      Exists(NewPath)) {
    return false;
  }
  std::error_code Error;
  fs::rename(OldPath, NewPath, Error);
  return !Error;
}

void DeleteTestVersionFile(const std::string& Path) {
  if (!Exists(Path)) {
    throw QuizaDataHelperException(7);
  }
  std::error_code Error;
  // remove returns false without an error when the file vanished after the check; both that case
  // and a real failure map to code 6.
  if (!fs::remove(Path, Error) || Error) {
    throw QuizaDataHelperException(6);
  }
}

bool SaveTestVersionFile(QuizaXMLTestClass* TestPtr, const std::string& OldFileName,
                         std::string& NewFileName, bool Temporary) {
  const std::size_t Slash = OldFileName.rfind('/');
  // Folder keeps its trailing slash, so a bare old name yields a bare new name in the current
  // folder.
  const std::string Folder = Slash == std::string::npos ? "" : OldFileName.substr(0, Slash + 1);
  const std::string Version = MakeTestContentVer();
  TestPtr->TestContentVer = Version;
  std::string FileName = MakeTestFileName(TestPtr->TestId, Version);
  // A temporary version is written under its hidden name at once, so it is never visible.
  if (Temporary) {
    FileName = "." + FileName;
  }
  const std::string NewPath = Folder + FileName;
  SaveTestFile(NewPath, TestPtr);
  // NewFileName is assigned only after SaveTestFile returns, so a throwing write leaves the
  // caller's name unchanged.
  NewFileName = NewPath;
  // Only a hidden predecessor is deleted, and never when the new path names the same file, so a
  // visible version stays beside the new one.
  if (Exists(OldFileName) && IsHiddenFile(OldFileName) && !IsSamePath(OldFileName, NewPath)) {
    std::error_code Error;
    fs::remove(OldFileName, Error);
  }
  if (QuizaListFormReloadTestBase) {
    QuizaListFormReloadTestBase();
  }
  return true;
}
