/*
 * Finds the local time zone name from the TZ variable, then the target of the /etc/localtime link,
 * then the first line of /etc/timezone. It also builds a fixed-offset POSIX zone text from the
 * present UTC offset.
 */
#include "platform/db/LocalTimeZone.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform::db {

namespace {

// "/usr/share/zoneinfo/Europe/Moscow" -> "Europe/Moscow"; a text without the folder stays.
std::string StripZoneFolder(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const std::size_t at = path.rfind(marker);
  // Without "zoneinfo/", an absolute path gives empty (no name is known), while a relative text
  // such as "UTC" is kept as the name.
  if (at == std::string::npos)
    return path.empty() || path.front() == '/' ? std::string() : path;
  std::string zone = path.substr(at + marker.size());
  // "posix/Europe/Moscow" and "right/Europe/Moscow" both become "Europe/Moscow".
  for (const char* prefix : {"posix/", "right/"}) {
    if (zone.rfind(prefix, 0) == 0)
      zone.erase(0, std::char_traits<char>::length(prefix));
  }
  return zone;
}

}  // namespace

std::string LocalTimeZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string zone = tz;
    if (zone.front() == ':')
      zone.erase(0, 1);
    return StripZoneFolder(zone);
  }
  char link[512];
  // readlink writes no terminator, so its length builds the string; it returns -1 when the file is
  // not a link.
  const ssize_t length = ::readlink("/etc/localtime", link, sizeof link - 1);
  if (length > 0) {
    const std::string zone = StripZoneFolder(std::string(link, static_cast<std::size_t>(length)));
    if (!zone.empty())
      return zone;
  }
  // A missing file leaves zone empty, which is returned as "unknown".
  std::ifstream file("/etc/timezone");
  std::string zone;
  std::getline(file, zone);
  while (!zone.empty() && (zone.back() == ' ' || zone.back() == '\r'))
    zone.pop_back();
  return zone;
}

std::string LocalUtcOffsetZone() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const long east = local.tm_gmtoff;
  const long magnitude = east < 0 ? -east : east;
  const long hours = magnitude / 3600;
  const long minutes = magnitude % 3600 / 60;
  // POSIX counts offsets west of Greenwich as positive.
  char text[48];
  // For 4h30 west, east is -16200, so hours is 4 and minutes is 30, giving "<-0430>+04:30".
  std::snprintf(text, sizeof text, "<%c%02ld%02ld>%c%02ld:%02ld", east < 0 ? '-' : '+', hours,
                minutes, east < 0 ? '+' : '-', hours, minutes);
  return text;
}

}  // namespace platform::db
