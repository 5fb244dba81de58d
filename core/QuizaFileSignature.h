#pragma once

#include <sys/stat.h>

#include <string>

// What tells one state of a file from another without reading it: its identity (device and
// inode), size, and modification and change times. A file rewritten in place, or replaced by
// another under the same name, has another signature.
struct QuizaFileSignature {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};

  bool operator==(const QuizaFileSignature& Other) const;
};

// The file's signature; false when it cannot be read (missing, no access).
bool GetFileSignature(const std::string& Path, QuizaFileSignature& Signature);
