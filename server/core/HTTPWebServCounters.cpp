/*
 * Defines the process-wide shared counters, each starting at zero before any thread runs.
 */
#include "server/core/HTTPWebServCounters.h"

std::atomic<std::int32_t> ThreadNumberCounter{0};
std::atomic<std::int32_t> LiveThreadCount{0};
std::atomic<std::int32_t> OpenSocketCount{0};
std::atomic<std::int32_t> RequestCount{0};
