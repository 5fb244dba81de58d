#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failed precondition. It is thrown rather than aborting, so that a window survives it.
class AssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line);

}  // namespace platform

// Checks a precondition; on failure throws platform::AssertionError naming the expression,
// the source file and the line.
#define QUIZA_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::platform::AssertionFailed(#expr, __FILE__, __LINE__))
