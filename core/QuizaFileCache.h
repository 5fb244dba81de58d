#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/QuizaFileSignature.h"

// What was made from files (a parse, a compiled stylesheet), kept by the file's absolute path
// while the file keeps the signature it had when it was read; a changed or replaced file misses
// and is read again. At most MaxKept entries are held; the least recently used one goes first.
// Safe from any thread.
template <class Made>
class QuizaFileCache {
 public:
  explicit QuizaFileCache(std::size_t MaxKept) : MaxKept_(MaxKept) {}

  // The key of a path (relative paths resolve against the current folder) and the file's
  // signature now; false when the file cannot be read.
  static bool Identify(const std::string& Path, std::string& Key, QuizaFileSignature& Signature) {
    std::error_code Error;
    Key = std::filesystem::absolute(Path, Error).lexically_normal().string();
    return !Error && GetFileSignature(Key, Signature);
  }

  // The kept value of the file in the state Signature describes; null when there is none.
  std::shared_ptr<const Made> Find(const std::string& Key, const QuizaFileSignature& Signature) {
    const std::lock_guard<std::mutex> Guard(Lock_);
    const auto Found = Entries_.find(Key);
    if (Found == Entries_.end() || !(Found->second.Signature == Signature)) {
      return nullptr;
    }
    Found->second.LastUse = ++UseCounter_;
    return Found->second.Value;
  }

  // Keeps Value, made from the file while it had Before, unless the file changed meanwhile.
  void Keep(const std::string& Key, const QuizaFileSignature& Before,
            std::shared_ptr<const Made> Value) {
    QuizaFileSignature After;
    if (!GetFileSignature(Key, After) || !(After == Before)) {
      return;
    }
    const std::lock_guard<std::mutex> Guard(Lock_);
    if (Entries_.find(Key) == Entries_.end() && Entries_.size() >= MaxKept_) {
      ForgetLeastRecentlyUsed();
    }
    Entries_[Key] = {Before, std::move(Value), ++UseCounter_};
  }

  void Clear() {
    const std::lock_guard<std::mutex> Guard(Lock_);
    Entries_.clear();
  }

 private:
  struct Entry {
    QuizaFileSignature Signature;
    std::shared_ptr<const Made> Value;
    std::uint64_t LastUse = 0;
  };

  // Called with the lock held.
  void ForgetLeastRecentlyUsed() {
    auto Oldest = Entries_.begin();
    for (auto It = Entries_.begin(); It != Entries_.end(); ++It) {
      if (It->second.LastUse < Oldest->second.LastUse) {
        Oldest = It;
      }
    }
    if (Oldest != Entries_.end()) {
      Entries_.erase(Oldest);
    }
  }

  const std::size_t MaxKept_;
  std::mutex Lock_;
  std::uint64_t UseCounter_ = 0;
  std::map<std::string, Entry> Entries_;
};
