#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A growable list of full paths. The folder listings only append to it; clearing it is the
// caller's business.
class NovixFileNameListClass {
 public:
  void Add(std::string Path) { Items.push_back(std::move(Path)); }
  void Clear() { Items.clear(); }
  std::size_t Count() const { return Items.size(); }
  bool Empty() const { return Items.empty(); }
  const std::string& operator[](std::size_t Index) const { return Items[Index]; }

  std::vector<std::string>::const_iterator begin() const { return Items.begin(); }
  std::vector<std::string>::const_iterator end() const { return Items.end(); }

  std::vector<std::string> Items;
};
