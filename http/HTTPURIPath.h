#pragma once

#include <string>

// Whether a request path may contain spaces; false at start, set once by the web server at
// start-up before the first connection is served.
extern bool HTTPURIPathSpaceAllowed;
// Whether a request path may contain bytes outside ASCII (names in UTF-8 or windows-1251); false
// at start, set once by the web server at start-up. Such bytes never form "/" or ".".
extern bool HTTPURIPathNonAsciiAllowed;

inline constexpr int HTTPReservedPathNameCount = 30;
inline constexpr int HTTPDeviceNameCount = 23;
extern const char* const HTTPReservedPathNames[HTTPReservedPathNameCount];
extern const char* const HTTPDeviceNames[HTTPDeviceNameCount];

// True when a decoded request path may be mapped to a file: it starts with "/", holds only
// path bytes, no "..", "//" or "./", and no reserved or device name as a segment.
bool HTTPCheckURIPath(const std::string& Path);
// The same check; on true Out is the local path ("/" separators).
bool HTTPConvertURIPath(std::string& Out, const std::string& Path);
