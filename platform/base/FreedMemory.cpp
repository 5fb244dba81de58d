#include "platform/base/FreedMemory.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime; its header does not come with every compiler.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace platform {

void GiveBackFreedMemory() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's heap serves every block: glibc's own heap is never set up, and its trim, met
  // first by two threads at once, sets it up twice over and crashes.
  __sanitizer_purge_allocator();
#elif defined(__SANITIZE_THREAD__)
  // Likewise under the thread sanitizer, whose heap keeps its free blocks itself.
#else
  malloc_trim(0);
#endif
}

}  // namespace platform
