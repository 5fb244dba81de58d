#pragma once

#include <string>
#include <vector>

// Texts a window keeps beside its controls: a list of lines and one text.
class TZStringStorage {
 public:
  const std::vector<std::string>& Lines() const { return Lines_; }
  // Takes a copy of the lines given.
  void SetLines(const std::vector<std::string>& Lines) { Lines_ = Lines; }
  std::string Str;

 private:
  std::vector<std::string> Lines_;
};
