/*
 * Wraps POSIX file descriptors for opening, creating, reading, writing, seeking and sizing files.
 * Reads and writes are retried when a signal interrupts them and go through replaceable function
 * pointers, and the whole-file text helpers are built on these wrappers. The folder listings read
 * each folder with readdir, follow links to folders by device and inode so that each folder is
 * listed once, and add the names that match a case-folded glob mask to a NovixFileNameListClass. A
 * file counts as hidden when its last path component starts with a dot, and hiding or showing
 * renames it without replacing another file. Random values come from getrandom, and the program
 * path and version come from /proc/self/exe.
 */
#include "lib/NovixFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "QuizaVersion.h"

namespace {

// The functions that every FileHandleRead and FileHandleWrite call goes through. They are atomic
// so that a replacement installed on one thread is seen by the others without a lock, and they
// start as the system read and write.
std::atomic<NovixFileReadFunction> ReadFunction{&::read};
std::atomic<NovixFileWriteFunction> WriteFunction{&::write};

// Whole files are taken in pieces of this size.
constexpr std::uint32_t WholeFilePieceSize = 16384;

// O_CLOEXEC is always added so that the descriptor does not pass into child processes, and the
// open is repeated while a signal interrupts it. Handle changes only on success, so on failure the
// caller's value stays as it was. Mode counts only when Flags hold O_CREAT, and the umask reduces
// it.
bool OpenWithFlags(int& Handle, const std::string& FileName, int Flags, mode_t Mode = 0666) {
  int fd;
  do {
    fd = ::open(FileName.c_str(), Flags | O_CLOEXEC, Mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  Handle = fd;
  return true;
}

}  // namespace

// Returns the function it replaces. A null Function puts back the system read, so neither the
// stored nor the returned function is ever null.
NovixFileReadFunction SetFileHandleReadFunction(NovixFileReadFunction Function) {
  return ReadFunction.exchange(Function ? Function : &::read);
}

NovixFileWriteFunction SetFileHandleWriteFunction(NovixFileWriteFunction Function) {
  return WriteFunction.exchange(Function ? Function : &::write);
}

bool FileHandleOpenRead(int& Handle, const std::string& FileName) {
  return OpenWithFlags(Handle, FileName, O_RDONLY);
}

// O_NOFOLLOW refuses a link as the last component. The regular-file test is made on the open
// descriptor itself, so the name cannot be swapped between the test and the use. After the test
// the descriptor is made blocking again.
bool FileHandleOpenReadPlain(int& Handle, const std::string& FileName) {
  // O_NONBLOCK: opening a pipe planted at the name does not wait for a writer.
  int fd = -1;
  if (!OpenWithFlags(fd, FileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK))
    return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  Handle = fd;
  return true;
}

bool FileHandleCreate(int& Handle, const std::string& FileName) {
  return OpenWithFlags(Handle, FileName, O_WRONLY | O_CREAT | O_TRUNC);
}

// Outside Reserved mode, an existing entry at the name is unlinked first, and a missing one is no
// error. O_EXCL with O_NOFOLLOW then fails the open if anything, a link included, appears at the
// name in between. Replace gives permissions 0666 less the umask; any other mode gives 0600.
bool FileHandleCreateExclusive(int& Handle, const std::string& FileName, NovixFileCreateMode Mode) {
  if (Mode != NovixFileCreateMode::Reserved && ::unlink(FileName.c_str()) != 0 && errno != ENOENT)
    return false;
  const mode_t permissions = Mode == NovixFileCreateMode::Replace ? 0666 : 0600;
  return OpenWithFlags(Handle, FileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, permissions);
}

// A null or 0 Mode opens for reading, 1 creates or truncates, and 2 opens for writing, creating
// the file when missing but keeping its contents. Any other value fails and leaves Handle
// untouched.
bool FileHandleOpenByMode(int& Handle, const std::string& FileName, const int* Mode) {
  switch (Mode ? *Mode : 0) {
    case 0:
      return FileHandleOpenRead(Handle, FileName);
    case 1:
      return FileHandleCreate(Handle, FileName);
    case 2:
      return OpenWithFlags(Handle, FileName, O_WRONLY | O_CREAT);
    default:
      return false;
  }
}

bool FileHandleClose(int& Handle) {
  return ::close(Handle) == 0;
}

// True only when the whole Count went out in one call. A short write counts as a failure and is
// not continued, which is why large data goes through FileHandleWriteChunked.
bool FileHandleWrite(int& Handle, const void* Data, std::uint32_t Count) {
  ssize_t written;
  do {
    written = WriteFunction.load()(Handle, Data, Count);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<std::uint64_t>(written) == Count;
}

// True only when exactly Count bytes came back. A short read, end of file included, returns false
// but still reports its byte count in ReadCount, which FileHandleReadChunked adds to its total. On
// an error ReadCount is 0.
bool FileHandleRead(int& Handle, void* Buffer, std::uint32_t Count, std::uint32_t* ReadCount) {
  ssize_t got;
  do {
    got = ReadFunction.load()(Handle, Buffer, Count);
  } while (got < 0 && errno == EINTR);
  // A read function that claims more than was asked is treated as a failure, not trusted.
  if (got < 0 || static_cast<std::uint64_t>(got) > Count) {
    if (ReadCount) {
      *ReadCount = 0;
    }
    return false;
  }
  if (ReadCount) {
    *ReadCount = static_cast<std::uint32_t>(got);
  }
  return static_cast<std::uint32_t>(got) == Count;
}

// Below FileHandleChunkSize a single write is made. Otherwise the data goes out in pieces of that
// size and stops at the first piece that fails; the pieces written before it stay in the file.
bool FileHandleWriteChunked(int& Handle, const void* Data, std::uint32_t Count) {
  if (Count < FileHandleChunkSize) {
    return FileHandleWrite(Handle, Data, Count);
  }
  const auto* bytes = static_cast<const unsigned char*>(Data);
  std::uint32_t done = 0;
  while (done < Count) {
    const std::uint32_t piece = std::min(FileHandleChunkSize, Count - done);
    if (!FileHandleWrite(Handle, bytes + done, piece)) {
      return false;
    }
    done += piece;
  }
  return true;
}

// Reads piece by piece until one fails or comes back short, and total includes the bytes of that
// short last piece. Asking for three chunks when only one and a half remain gives a total of one
// and a half chunks and false.
bool FileHandleReadChunked(int& Handle, void* Buffer, std::uint32_t Count,
                           std::uint32_t* ReadCount) {
  if (Count < FileHandleChunkSize) {
    return FileHandleRead(Handle, Buffer, Count, ReadCount);
  }
  auto* bytes = static_cast<unsigned char*>(Buffer);
  std::uint32_t total = 0;
  bool ok = true;
  while (ok && total < Count) {
    const std::uint32_t piece = std::min(FileHandleChunkSize, Count - total);
    std::uint32_t got = 0;
    ok = FileHandleRead(Handle, bytes + total, piece, &got);
    total += got;
  }
  if (ReadCount) {
    *ReadCount = total;
  }
  return ok;
}

// The position is an unsigned 32-bit value, so only offsets below 4 GiB can be reached.
bool FileHandleSeek(int& Handle, std::uint32_t Position) {
  return ::lseek(Handle, static_cast<off_t>(Position), SEEK_SET) != static_cast<off_t>(-1);
}

// Position is 0 whenever the result is false, and an offset beyond the 32-bit range fails rather
// than wrapping.
bool FileHandleTell(int& Handle, std::uint32_t& Position) {
  Position = 0;
  const off_t pos = ::lseek(Handle, 0, SEEK_CUR);
  if (pos < 0 || static_cast<std::uint64_t>(pos) > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  Position = static_cast<std::uint32_t>(pos);
  return true;
}

// As in FileHandleTell, a size above the 32-bit range fails and leaves Size at 0.
bool FileHandleGetSize(int& Handle, std::uint32_t& Size) {
  Size = 0;
  struct stat status {};
  if (::fstat(Handle, &status) != 0 || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  Size = static_cast<std::uint32_t>(status.st_size);
  return true;
}

// lseek may leave the position past the end, so that case fails here instead of underflowing the
// unsigned subtraction.
bool FileHandleGetRemaining(int& Handle, std::uint32_t& Count) {
  Count = 0;
  std::uint32_t size = 0;
  std::uint32_t position = 0;
  if (!FileHandleGetSize(Handle, size) || !FileHandleTell(Handle, position) || position > size) {
    return false;
  }
  Count = size - position;
  return true;
}

int FileHandleStat(int& Handle, struct stat& Status) {
  return ::fstat(Handle, &Status);
}

// Reads exactly the size fstat gave at the start. A file that grows meanwhile is cut at that size,
// and one that shrinks fails on the short read. Text is cleared first, so after a failure it holds
// only the pieces read before it. A failed close also fails the call.
bool ReadWholeFileText(std::string& Text, const std::string& FileName) {
  Text.clear();
  int handle = -1;
  if (!FileHandleOpenRead(handle, FileName)) {
    return false;
  }
  std::uint32_t size = 0;
  bool ok = FileHandleGetSize(handle, size);
  std::vector<char> piece(WholeFilePieceSize);
  std::uint32_t taken = 0;
  while (ok && taken < size) {
    // The last piece takes whatever is left: a 40000-byte file is read as 16384, 16384 and 7232
    // bytes.
    const std::uint32_t count = std::min(WholeFilePieceSize, size - taken);
    ok = FileHandleReadChunked(handle, piece.data(), count);
    if (ok) {
      // The text ends at a zero byte; a file that holds one therefore fails here.
      Text.append(piece.data(), ::strnlen(piece.data(), count));
      taken += count;
      ok = Text.size() == taken;
    }
  }
  if (!FileHandleClose(handle)) {
    ok = false;
  }
  return ok;
}

// FileHandleCreate follows a link at the name and truncates an existing file in place, keeping its
// permissions. A text longer than a 32-bit count is refused before anything is opened.
bool WriteWholeFileText(const std::string& Text, const std::string& FileName) {
  if (Text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  int handle = -1;
  if (!FileHandleCreate(handle, FileName)) {
    return false;
  }
  bool ok = FileHandleWriteChunked(handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  if (!FileHandleClose(handle)) {
    ok = false;
  }
  return ok;
}

// Makes the file with FileHandleCreateExclusive in the given Mode, so a link at the name is never
// written through. A failed write leaves the partial file in place.
bool WriteWholeFileText(const std::string& Text, const std::string& FileName,
                        NovixFileCreateMode Mode) {
  if (Text.size() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  int handle = -1;
  if (!FileHandleCreateExclusive(handle, FileName, Mode)) {
    return false;
  }
  bool ok = FileHandleWriteChunked(handle, Text.data(), static_cast<std::uint32_t>(Text.size()));
  if (!FileHandleClose(handle)) {
    ok = false;
  }
  return ok;
}

// ---- Masks ----

namespace {

// Qt case folding lets the masks ignore case for all of Unicode, not only ASCII. Matching then
// runs on UCS-4 code points, so "?" takes one character rather than one UTF-8 byte or UTF-16 unit.
std::u32string FoldedName(const std::string& Text) {
  const QString folded =
      QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toCaseFolded();
  const QList<uint> ucs4 = folded.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

// Glob match with "*" (any run) and "?" (one character), backtracking to the last "*".
bool GlobMatch(const std::u32string& Name, const std::u32string& Mask) {
  // On a mismatch the last "*" takes one more name character and matching resumes just after it.
  // For "ab.txt" and "*.txt", "." fails against "a" and then "b", the star takes "ab", and ".txt"
  // matches the rest.
  std::size_t n = 0;
  std::size_t m = 0;
  std::size_t starMask = std::u32string::npos;
  std::size_t starName = 0;
  while (n < Name.size()) {
    if (m < Mask.size() && (Mask[m] == U'?' || Mask[m] == Name[n])) {
      ++n;
      ++m;
    } else if (m < Mask.size() && Mask[m] == U'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::u32string::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // Stars left over at the end of the mask match the empty rest of the name.
  while (m < Mask.size() && Mask[m] == U'*') {
    ++m;
  }
  return m == Mask.size();
}

bool MaskMatchesFolded(const std::u32string& Name, const std::u32string& Mask) {
  if (GlobMatch(Name, Mask)) {
    return true;
  }
  // As on Windows, a trailing ".*" also matches nothing at all: "*.*" takes "README".
  if (Mask.size() >= 2 && Mask.compare(Mask.size() - 2, 2, U".*") == 0) {
    return GlobMatch(Name, Mask.substr(0, Mask.size() - 2));
  }
  return false;
}

}  // namespace

// A name that starts with a dot is also tried without that dot, so ".bashrc" matches "bash*". A
// name that is a single "." is not shortened.
bool MatchesFileMask(const std::string& Name, const std::string& Mask) {
  const std::u32string name = FoldedName(Name);
  const std::u32string mask = FoldedName(Mask);
  if (MaskMatchesFolded(name, mask)) {
    return true;
  }
  return Name.size() > 1 && Name[0] == '.' && MaskMatchesFolded(name.substr(1), mask);
}

// ---- Folder listings ----

namespace {

// The deleter closes the DIR on every return path of ReadFolder.
struct DirCloser {
  void operator()(DIR* Dir) const { ::closedir(Dir); }
};

enum class EntryKind { Folder, File, Other };

struct FolderEntry {
  std::string Name;
  std::string Path;
  EntryKind Kind = EntryKind::Other;
  bool Link = false;  // a symbolic link; Kind and the id are those of what it points to
  dev_t Device = 0;
  ino_t Inode = 0;
};

using FolderId = std::pair<dev_t, ino_t>;

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (!Folder.empty() && Folder.back() == '/') {
    return Folder + Name;
  }
  return Folder + "/" + Name;
}

bool IsHiddenName(const std::string& Name) {
  return !Name.empty() && Name[0] == '.';
}

// The entries of one folder in the system's order, without "." and "..". A symbolic link counts
// as what it points to; a dangling one is left out.
std::vector<FolderEntry> ReadFolder(const std::string& Folder) {
  // A folder that cannot be opened gives an empty list, the same result as an empty folder.
  std::vector<FolderEntry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(Folder.c_str()));
  if (!dir) {
    return entries;
  }
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    FolderEntry entry;
    entry.Name = name;
    entry.Path = JoinPath(Folder, name);
    struct stat status {};
    // An entry that disappeared between readdir and lstat is skipped.
    if (::lstat(entry.Path.c_str(), &status) != 0) {
      continue;
    }
    entry.Link = S_ISLNK(status.st_mode);
    // stat follows the link, so status now describes its target. A link to a folder gets Kind
    // Folder and the target's device and inode.
    if (entry.Link && ::stat(entry.Path.c_str(), &status) != 0) {
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      entry.Kind = EntryKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
      entry.Kind = EntryKind::File;
    }
    entry.Device = status.st_dev;
    entry.Inode = status.st_ino;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The folders that the listing reaches without a link (with its rules for hidden folders): each
// is listed under its own path, whichever comes first in the system's order, a link to it or the
// folder itself.
void CollectRealFolders(const std::string& Folder, bool SkipHidden, std::set<FolderId>& Real) {
  // Recurses only into folders that are not links. SkipHidden applies only to the top level, since
  // the recursive call always passes true.
  for (const FolderEntry& entry : ReadFolder(Folder)) {
    if (entry.Kind != EntryKind::Folder || entry.Link || (SkipHidden && IsHiddenName(entry.Name))) {
      continue;
    }
    // A folder mounted twice inside the tree is still walked once.
    if (Real.insert({entry.Device, entry.Inode}).second) {
      CollectRealFolders(entry.Path, true, Real);
    }
  }
}

// Visited holds every folder listed so far, whatever the path: a link back up is never followed,
// and folders that several links lead to are listed once (links to links would otherwise multiply
// the listing with every level). A link to a folder of Real is never followed: that folder is
// listed under its own path.
void ListSubfoldersOf(NovixFileNameListClass& List, const std::string& Folder, bool SkipHidden,
                      const std::set<FolderId>& Real, std::set<FolderId>& Visited) {
  for (const FolderEntry& entry : ReadFolder(Folder)) {
    if (entry.Kind != EntryKind::Folder || (SkipHidden && IsHiddenName(entry.Name))) {
      continue;
    }
    const FolderId id{entry.Device, entry.Inode};
    // If a link to A/B comes before B in the system's order, the link is in Real and is skipped,
    // and B is then listed as A/B. A second path to an already visited folder fails the insert and
    // is dropped.
    if ((entry.Link && Real.count(id) != 0) || !Visited.insert(id).second) {
      continue;
    }
    List.Add(entry.Path);
    // Below the top level hidden folders are always skipped.
    ListSubfoldersOf(List, entry.Path, true, Real, Visited);
  }
}

}  // namespace

// The top folder is put into both sets but never into List, so a link back to it is not followed
// and it never shows up among its own subfolders. A missing Folder, or one that is not a folder,
// leaves List as it was.
void ListSubfolders(NovixFileNameListClass& List, const std::string& Folder, bool SkipHidden) {
  struct stat status {};
  if (::stat(Folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return;
  }
  std::set<FolderId> real{{status.st_dev, status.st_ino}};
  CollectRealFolders(Folder, SkipHidden, real);
  std::set<FolderId> visited{{status.st_dev, status.st_ino}};
  ListSubfoldersOf(List, Folder, SkipHidden, real, visited);
}

// Covers only this folder. It adds regular files and other non-folder entries, such as links to
// files, devices and pipes, when they match the mask; dangling links were already left out by
// ReadFolder.
void ListFolderFiles(NovixFileNameListClass& List, const std::string& Folder,
                     const std::string& Mask, bool SkipHidden) {
  for (const FolderEntry& entry : ReadFolder(Folder)) {
    if (entry.Kind == EntryKind::Folder || (SkipHidden && IsHiddenName(entry.Name))) {
      continue;
    }
    if (MatchesFileMask(entry.Name, Mask)) {
      List.Add(entry.Path);
    }
  }
}

// Hidden subfolders are always skipped here, whatever SkipHidden says, so SkipHidden decides only
// which files are taken in each folder. The top folder's files come first, then each subfolder's
// in listing order.
void ListFolderFilesRecursive(NovixFileNameListClass& List, const std::string& Folder,
                              const std::string& Mask, bool SkipHidden) {
  ListFolderFiles(List, Folder, Mask, SkipHidden);
  NovixFileNameListClass subfolders;
  ListSubfolders(subfolders, Folder, true);
  for (const std::string& subfolder : subfolders) {
    ListFolderFiles(List, subfolder, Mask, SkipHidden);
  }
}

// ---- Hidden files ----

namespace {

// Splits a path into the folder part (with its trailing "/") and the last component; trailing
// slashes of the path are dropped.
std::pair<std::string, std::string> SplitLastComponent(const std::string& Path) {
  // For example, "/tmp/a/" gives "/tmp/" and "a", "a" gives "" and "a", and "/" gives "/" and "".
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {"", path};
  }
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool IsNamedComponent(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name != "/";
}

}  // namespace

bool IsHiddenFile(const std::string& Path) {
  const std::string name = SplitLastComponent(Path).second;
  return IsNamedComponent(name) && name[0] == '.';
}

// Hiding adds one dot unless the name already starts with one. Showing strips every leading dot,
// so "..x" becomes "x". The result drops trailing slashes of Path, except when the component has
// no name and Path is returned as given.
std::string HiddenFilePath(const std::string& Path, bool Hidden) {
  auto [folder, name] = SplitLastComponent(Path);
  if (!IsNamedComponent(name)) {
    return Path;
  }
  if (Hidden) {
    return name[0] == '.' ? folder + name : folder + "." + name;
  }
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) {
    return folder + name;  // a name of dots only has no shown form
  }
  return folder + name.substr(first);
}

// Renames only when the target differs from the current name, so hiding a hidden file just returns
// true. lstat makes a link count as itself rather than its target, and a missing path fails.
bool SetHiddenFile(const std::string& Path, bool Hidden, std::string* NewPath) {
  const std::string name = SplitLastComponent(Path).second;
  if (!IsNamedComponent(name)) {
    return false;
  }
  const std::string target = HiddenFilePath(Path, Hidden);
  struct stat status {};
  if (::lstat(Path.c_str(), &status) != 0) {
    return false;
  }
  if (target != SplitLastComponent(Path).first + name) {
    if (IsHiddenFile(target) != Hidden) {
      return false;
    }
    // Never replace a file that already carries the other name.
    if (::renameat2(AT_FDCWD, Path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      // EINVAL and ENOSYS mean the file system or the kernel does not support the flag. In that
      // case the code checks with lstat that the target is absent and then makes a plain rename.
      if (errno != EINVAL && errno != ENOSYS) {
        return false;
      }
      struct stat existing {};
      if (::lstat(target.c_str(), &existing) == 0 || ::rename(Path.c_str(), target.c_str()) != 0) {
        return false;
      }
    }
  }
  if (NewPath) {
    *NewPath = target;
  }
  return true;
}

// ---- Random values ----

namespace {

// Fills the value's bytes from getrandom, continuing after short returns and interruptions. On any
// other getrandom error the remaining bytes come from std::random_device, keeping the low byte of
// each draw.
template <typename T>
T RandomBits() {
  T value{};
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof value - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // Only without getrandom(2): the library's device source, still not guessable.
      std::random_device device;
      for (; filled < sizeof value; ++filled) {
        bytes[filled] = static_cast<unsigned char>(device());
      }
    }
  }
  return value;
}

}  // namespace

// RandomSeedValue and RandomValue draw the same way, and neither keeps any state between calls.
std::uint32_t RandomSeedValue() {
  return RandomBits<std::uint32_t>();
}

std::uint32_t RandomValue() {
  return RandomBits<std::uint32_t>();
}

std::uint8_t RandomByte() {
  return RandomBits<std::uint8_t>();
}

// ---- Program file and version ----

std::string ProgramFilePath() {
  // readlink adds no terminating zero and cuts a long result without saying so. A result that
  // fills the whole buffer may therefore be cut, so the buffer is doubled and the call repeated.
  // The result is "" when the link cannot be read.
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return "";
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Keeps the trailing slash: "/opt/app/bin/prog" gives "/opt/app/bin/". The result is "" when the
// path is empty or has no slash.
std::string ProgramFolderPath() {
  const std::string file = ProgramFilePath();
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) {
    return "";
  }
  return file.substr(0, slash + 1);
}

// Compares device and inode after following links, so any path that reaches the running program's
// file gets the compiled-in version. Any other file, or a failed stat, gives "".
std::string ReadFileVersionOf(const std::string& FileName) {
  // The version is compiled into each program; there is no resource to read from other files.
  struct stat file {};
  struct stat self {};
  if (::stat(FileName.c_str(), &file) != 0 || ::stat("/proc/self/exe", &self) != 0) {
    return "";
  }
  if (file.st_dev != self.st_dev || file.st_ino != self.st_ino) {
    return "";
  }
  return QUIZA_VERSION;
}

std::string ReadFileVersion() {
  return ReadFileVersionOf(ProgramFilePath());
}
