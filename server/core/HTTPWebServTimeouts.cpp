#include "server/core/HTTPWebServTimeouts.h"

#include <atomic>

namespace {

// Read by every request of every connection: each value on its own, without a lock they would
// all queue on. A change lands value by value; every value read is one that was set.
constexpr HTTPWebServTimeoutsType Defaults;
std::atomic<std::uint32_t> ReadMs{Defaults.ReadMs};
std::atomic<std::uint32_t> HeadMs{Defaults.HeadMs};
std::atomic<std::uint32_t> KeepAliveMs{Defaults.KeepAliveMs};
std::atomic<std::uint32_t> LingerMs{Defaults.LingerMs};

}  // namespace

HTTPWebServTimeoutsType HTTPWebServGetTimeouts() {
  HTTPWebServTimeoutsType Current;
  Current.ReadMs = ReadMs.load(std::memory_order_relaxed);
  Current.HeadMs = HeadMs.load(std::memory_order_relaxed);
  Current.KeepAliveMs = KeepAliveMs.load(std::memory_order_relaxed);
  Current.LingerMs = LingerMs.load(std::memory_order_relaxed);
  return Current;
}

void HTTPWebServSetTimeouts(const HTTPWebServTimeoutsType& Timeouts) {
  ReadMs.store(Timeouts.ReadMs, std::memory_order_relaxed);
  HeadMs.store(Timeouts.HeadMs, std::memory_order_relaxed);
  KeepAliveMs.store(Timeouts.KeepAliveMs, std::memory_order_relaxed);
  LingerMs.store(Timeouts.LingerMs, std::memory_order_relaxed);
}
