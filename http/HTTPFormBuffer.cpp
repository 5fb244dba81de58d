/*
 * Backs the buffer with a private anonymous read-write mapping of the given size, which the
 * destructor unmaps; a zero size maps nothing and leaves Data null.
 */
#include "http/HTTPFormBuffer.h"

#include <sys/mman.h>

#include <new>

HTTPFormBufferClass::HTTPFormBufferClass(std::size_t Size) : Size_(Size) {
  if (Size == 0) {
    return;
  }
  void* Mapped = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapped == MAP_FAILED) {
    throw std::bad_alloc();
  }
  Data_ = static_cast<char*>(Mapped);
}

HTTPFormBufferClass::~HTTPFormBufferClass() {
  if (Data_ != nullptr) {
    ::munmap(Data_, Size_);
  }
}
