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
std::atomic<std::uint32_t> StopMs{Defaults.StopMs};
std::atomic<std::uint32_t> AppLockMs{Defaults.AppLockMs};
std::atomic<std::uint32_t> DbLockWaitMs{Defaults.DbLockWaitMs};
std::atomic<std::uint32_t> DbStatementMs{Defaults.DbStatementMs};
std::atomic<std::uint32_t> DbConnectMs{Defaults.DbConnectMs};

// Every field with its atomic, so that no field is left out of a copy.
template <typename Visit>
void ForEachField(HTTPWebServTimeoutsType& Timeouts, Visit&& Apply) {
  Apply(Timeouts.ReadMs, ReadMs);
  Apply(Timeouts.HeadMs, HeadMs);
  Apply(Timeouts.KeepAliveMs, KeepAliveMs);
  Apply(Timeouts.LingerMs, LingerMs);
  Apply(Timeouts.StopMs, StopMs);
  Apply(Timeouts.AppLockMs, AppLockMs);
  Apply(Timeouts.DbLockWaitMs, DbLockWaitMs);
  Apply(Timeouts.DbStatementMs, DbStatementMs);
  Apply(Timeouts.DbConnectMs, DbConnectMs);
}

}  // namespace

HTTPWebServTimeoutsType HTTPWebServGetTimeouts() {
  HTTPWebServTimeoutsType Current;
  ForEachField(Current, [](std::uint32_t& Field, const std::atomic<std::uint32_t>& Value) {
    Field = Value.load(std::memory_order_relaxed);
  });
  return Current;
}

void HTTPWebServSetTimeouts(const HTTPWebServTimeoutsType& Timeouts) {
  HTTPWebServTimeoutsType Copy = Timeouts;
  ForEachField(Copy, [](std::uint32_t& Field, std::atomic<std::uint32_t>& Value) {
    Value.store(Field, std::memory_order_relaxed);
  });
}
