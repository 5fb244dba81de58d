#pragma once

#include <string>

namespace platform::db {

// The program's local time zone as a database server can take it: the TZ variable's zone (a
// leading ":" and a zoneinfo folder dropped), else the zone that /etc/localtime links to, else
// /etc/timezone; empty when none is known.
std::string LocalTimeZoneName();

// The program's present offset from UTC as a POSIX zone text ("<+1000>-10:00" for ten hours
// east): the fallback for a zone name that the server does not know.
std::string LocalUtcOffsetZone();

}  // namespace platform::db
