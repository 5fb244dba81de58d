#pragma once

#include <atomic>
#include <cstdint>

// The server's process-wide counters, shared by the accept thread and the connection threads.

// Numbers the connection threads; set to 0 when the server starts.
extern std::atomic<std::int32_t> ThreadNumberCounter;
// Connection threads alive (idle ones included).
extern std::atomic<std::int32_t> LiveThreadCount;
// Connections being served.
extern std::atomic<std::int32_t> OpenSocketCount;
// Request heads read successfully; never reset.
extern std::atomic<std::int32_t> RequestCount;

// The prefixes of the status panel texts; a count follows them directly.
inline constexpr const char* HTTPWebServThreadsPrefix = "Threads:";
inline constexpr const char* HTTPWebServSocketsPrefix = "Sockets:";
inline constexpr const char* HTTPWebServRequestsPrefix = "Requests:";

// The status panels: 0 is the fixed title, 1 threads, 2 sockets, 3 requests, 4 state.
inline constexpr int HTTPWebServStatusPanelCount = 5;
inline constexpr int HTTPWebServThreadsPanel = 1;
inline constexpr int HTTPWebServSocketsPanel = 2;
inline constexpr int HTTPWebServRequestsPanel = 3;
inline constexpr int HTTPWebServStatePanel = 4;
