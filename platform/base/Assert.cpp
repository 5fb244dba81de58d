/*
 * Builds a message naming the failed expression, its file and line, and throws it as
 * AssertionError.
 */
#include "platform/base/Assert.h"

namespace platform {

void AssertionFailed(const char* expression, const char* file, int line) {
  throw AssertionError(std::string("Assertion failed: ") + expression + ", file " + file +
                       ", line " + std::to_string(line));
}

}  // namespace platform
