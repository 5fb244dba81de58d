#pragma once

#include <ctime>
#include <string>

// Seconds since 1970-01-01 00:00 UTC.
std::time_t HTTPTimeNow();
// The time in UTC with English names, independent of the locale: format 0 RFC 850
// («Sunday, 06-Nov-94 08:49:37 GMT»), 1 RFC 1123 («Sun, 06 Nov 1994 08:49:37 GMT»),
// 2 asctime («Sun Nov  6 08:49:37 1994»); any other format gives the empty text.
std::string HTTPFormatDate(std::time_t Time, int Format);
