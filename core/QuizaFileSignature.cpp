/*
 * Tells file states apart by comparing every recorded field, both times to the nanosecond, and
 * records a file's state with stat, which follows a symbolic link.
 */
#include "core/QuizaFileSignature.h"

bool QuizaFileSignature::operator==(const QuizaFileSignature& Other) const {
  return Device == Other.Device && Inode == Other.Inode && Size == Other.Size &&
         Modified.tv_sec == Other.Modified.tv_sec && Modified.tv_nsec == Other.Modified.tv_nsec &&
         Changed.tv_sec == Other.Changed.tv_sec && Changed.tv_nsec == Other.Changed.tv_nsec;
}

bool GetFileSignature(const std::string& Path, QuizaFileSignature& Signature) {
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) != 0) {
    return false;
  }
  // Signature is assigned only on success; after a failure it keeps what it held.
  Signature = {Status.st_dev, Status.st_ino, Status.st_size, Status.st_mtim, Status.st_ctim};
  return true;
}
