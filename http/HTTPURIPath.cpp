/*
 * Checks a decoded request path byte by byte before it is mapped to a file. Each byte must be a
 * path byte, and the two flags are read on every check to widen that set with space and non-ASCII
 * bytes. Adjacent pairs "..", "//" and "./" are refused. Bytes between slashes are gathered into a
 * segment that SegmentAllowed tests against the reserved and device name lists. Both public
 * functions share CheckPath; the convert form copies the accepted path unchanged into Out.
 */
#include "http/HTTPURIPath.h"

#include <algorithm>
#include <cstring>

#include "http/HTTPText.h"

bool HTTPURIPathSpaceAllowed = false;
bool HTTPURIPathNonAsciiAllowed = false;

const char* const HTTPReservedPathNames[HTTPReservedPathNameCount] = {
    "",     ".",    "..",   "/",    "//",   "\\",   "\\\\", "CON",  "PRN",  "AUX",
    "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CLOCK$"};

const char* const HTTPDeviceNames[HTTPDeviceNameCount] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",  "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CLOCK$"};

namespace {

bool IsPathByte(unsigned char c) {
  if (HTTPIsAlpha(c) || HTTPIsDigit(c))
    return true;
  // Bytes from 0x80 up follow the non-ASCII flag alone, so they can never be read as "/" or ".".
  if (c >= 0x80)
    return HTTPURIPathNonAsciiAllowed;
  switch (c) {
    case '$':
    case '-':
    case '.':
    case '/':
    case '_':
    case '~':
      return true;
    case ' ':
      return HTTPURIPathSpaceAllowed;
    default:
      return false;
  }
}

// The longest name of either list.
std::size_t LongestListedName() {
  // Computed once, on the first call, from both lists; "CLOCK$" gives 6.
  static const std::size_t Longest = [] {
    std::size_t Length = 0;
    for (const char* Name : HTTPReservedPathNames)
      Length = std::max(Length, std::strlen(Name));
    for (const char* Name : HTTPDeviceNames)
      Length = std::max(Length, std::strlen(Name));
    return Length;
  }();
  return Longest;
}

bool InList(const std::string& Name, const char* const* List, int Count) {
  // Most segments are longer than every listed name: every request's path is checked.
  if (Name.size() > LongestListedName())
    return false;
  for (int i = 0; i < Count; ++i)
    if (HTTPStrEqualNoCase(Name.c_str(), List[i]))
      return true;
  return false;
}

// A complete segment must not name a reserved path or a device (with or without extension).
bool SegmentAllowed(const std::string& Segment) {
  // With spaces allowed, a segment like " CON " is trimmed first so it still matches "CON".
  auto clean = [](const std::string& s) { return HTTPURIPathSpaceAllowed ? HTTPStrTrim(s) : s; };
  if (InList(clean(Segment), HTTPReservedPathNames, HTTPReservedPathNameCount))
    return false;
  // The stem is the part before the first "."; "nul.txt" gives "nul", which matches "NUL"
  // regardless of case. Without a ".", find gives npos and the whole segment is the stem.
  const std::string stem = clean(Segment.substr(0, Segment.find('.')));
  return !InList(stem, HTTPDeviceNames, HTTPDeviceNameCount);
}

bool CheckPath(const std::string& Path, std::string* Out) {
  if (Path.empty() || Path[0] != '/')
    return false;
  std::string segment;
  for (std::size_t i = 0; i < Path.size(); ++i) {
    const unsigned char c = Path[i];
    if (!IsPathByte(c))
      return false;
    if (i > 0) {
      const unsigned char prev = Path[i - 1];
      // "/a/../b" fails at its second ".", "/a//b" at its second "/", and "/a/./b" at the "/" that
      // follows ".".
      if ((prev == '.' && c == '.') || (prev == '/' && c == '/') || (prev == '.' && c == '/'))
        return false;
    }
    if (c == '/') {
      // The leading "/" closes no segment; in "/docs/x" the segment "docs" is checked at the
      // second "/".
      if (i > 0 && !SegmentAllowed(segment))
        return false;
      segment.clear();
    } else {
      segment += static_cast<char>(c);
    }
  }
  // The last segment has no closing "/"; a trailing "/" leaves it empty, and an empty segment
  // needs no check.
  if (!segment.empty() && !SegmentAllowed(segment))
    return false;
  if (Out != nullptr)
    *Out = Path;  // local paths use "/" as well
  return true;
}

}  // namespace

bool HTTPCheckURIPath(const std::string& Path) {
  return CheckPath(Path, nullptr);
}

bool HTTPConvertURIPath(std::string& Out, const std::string& Path) {
  // Cleared first, so Out is empty whenever the check fails.
  Out.clear();
  return CheckPath(Path, &Out);
}
