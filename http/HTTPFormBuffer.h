#pragma once

#include <cstddef>

// The bytes of a large form while they come, in a mapping of their own: only the pages written
// take memory, so a form announced long and sent in part holds what came; and the whole mapping
// goes back to the system when the buffer goes, whatever the heap kept from other requests.
// Throws std::bad_alloc when the mapping cannot be made.
class HTTPFormBufferClass {
 public:
  explicit HTTPFormBufferClass(std::size_t Size);
  HTTPFormBufferClass(const HTTPFormBufferClass&) = delete;
  HTTPFormBufferClass& operator=(const HTTPFormBufferClass&) = delete;
  ~HTTPFormBufferClass();

  char* Data() { return Data_; }
  std::size_t Size() const { return Size_; }

 private:
  char* Data_ = nullptr;
  std::size_t Size_ = 0;
};
