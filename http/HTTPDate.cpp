/*
 * Formats a time_t as an HTTP date in UTC with fixed English day and month names. HTTPFormatDate
 * converts with gmtime_r and checks the weekday and month before using them as table subscripts.
 * It then prints one of three layouts into a fixed buffer; a bad format or a failed conversion
 * gives the empty text.
 */
#include "http/HTTPDate.h"

#include <cstdio>

namespace {

// English names, whatever the locale.
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::time_t HTTPTimeNow() {
  return std::time(nullptr);
}

std::string HTTPFormatDate(std::time_t Time, int Format) {
  if (Format < 0 || Format > 2)
    return std::string();
  std::tm tm{};
  if (gmtime_r(&Time, &tm) == nullptr)
    return std::string();
  if (tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11)
    return std::string();
  // tm_year counts from 1900; widening it first keeps the addition from overflowing int.
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  char buffer[96];
  switch (Format) {
    case 0:
      // The two-digit year stays in 0..99 even for negative years: year -5 gives -5 % 100 = -5,
      // plus 100 is 95, and % 100 is 95.
      std::snprintf(buffer, sizeof buffer, "%s, %02d-%s-%02lld %02d:%02d:%02d GMT",
                    kLongDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], (year % 100 + 100) % 100,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      break;
    case 1:
      std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
                    kShortDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], year, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
      break;
    default:
      // The asctime layout pads the day with a space instead of a zero, so day 6 prints as " 6".
      std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %04lld",
                    kShortDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec, year);
      break;
  }
  return buffer;
}
