#include "platform/db/DbValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/db/DbError.h"

namespace platform::db {

namespace {

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `width` digits at text[pos].
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  if (pos + width > text.size())
    return false;
  int v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const char c = text[pos + k];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string DateTime::ToString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year % 10000, month % 100,
                day % 100, hour % 100, minute % 100, second % 100);
  return buf;
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  text = Trim(text);
  DateTime d;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  if (!ReadDigits(text, 0, 4, d.year) || !ReadDigits(text, 5, 2, d.month) ||
      !ReadDigits(text, 8, 2, d.day))
    return std::nullopt;
  if (text.size() > 10) {
    if (text[10] != ' ' && text[10] != 'T')
      return std::nullopt;
    if (text.size() < 16 || text[13] != ':' || !ReadDigits(text, 11, 2, d.hour) ||
        !ReadDigits(text, 14, 2, d.minute))
      return std::nullopt;
    if (text.size() > 16) {
      if (text.size() < 19 || text[16] != ':' || !ReadDigits(text, 17, 2, d.second))
        return std::nullopt;
      if (text.size() > 19) {
        if (text[19] != '.')
          return std::nullopt;
        for (std::size_t k = 20; k < text.size(); ++k)
          if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
      }
    }
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month) ||
      d.hour > 23 || d.minute > 59 || d.second > 59)
    return std::nullopt;
  return d;
}

DateTime DateTime::Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime DateTime::AddSeconds(long long Seconds) const {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // UTC has no gaps, so the arithmetic is the calendar's.
  const std::time_t t = timegm(&tm) + static_cast<std::time_t>(Seconds);
  gmtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Value Value::Shared() const& {
  return Value(*this).Shared();
}

Value Value::Shared() && {
  // A text as short as the string keeps in itself is copied without an allocation anyway.
  constexpr std::size_t kInPlaceChars = 15;
  if (auto* Text = std::get_if<std::string>(&data_); Text && Text->size() > kInPlaceChars)
    data_ = std::make_shared<const std::string>(std::move(*Text));
  return std::move(*this);
}

bool Value::operator==(const Value& Other) const {
  const std::string* Text = TextIf();
  const std::string* OtherText = Other.TextIf();
  if (Text || OtherText)
    return Text && OtherText && *Text == *OtherText;
  return data_ == Other.data_;
}

std::string Value::AsString() const {
  if (const std::string* s = TextIf())
    return *s;
  if (const auto* i = std::get_if<std::int64_t>(&data_))
    return std::to_string(*i);
  if (const auto* f = std::get_if<double>(&data_)) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, *f);
    return std::string(buf, r.ptr);
  }
  if (const auto* d = std::get_if<DateTime>(&data_))
    return d->ToString();
  return {};
}

std::int64_t Value::AsInteger() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_))
    return *i;
  if (const auto* f = std::get_if<double>(&data_)) {
    if (!std::isfinite(*f) || std::fabs(*f) > 9.2e18)
      throw DbError("Value out of the integer range: " + AsString());
    return static_cast<std::int64_t>(std::llround(*f));
  }
  if (const std::string* s = TextIf()) {
    const std::string_view t = Trim(*s);
    std::int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty())
      return v;
    // Engines without a declared type may hand a whole number over as "3.0".
    double f = 0;
    const auto rf = std::from_chars(t.data(), t.data() + t.size(), f);
    if (rf.ec == std::errc() && rf.ptr == t.data() + t.size() && !t.empty() && f == std::floor(f) &&
        std::fabs(f) < 9.2e18)
      return static_cast<std::int64_t>(f);
    throw DbError("'" + *s + "' is not an integer value");
  }
  if (IsNull())
    return 0;
  throw DbError("A date-time is not an integer value");
}

double Value::AsFloat() const {
  if (const auto* f = std::get_if<double>(&data_))
    return *f;
  if (const auto* i = std::get_if<std::int64_t>(&data_))
    return static_cast<double>(*i);
  if (const std::string* s = TextIf()) {
    const std::string_view t = Trim(*s);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty())
      return v;
    throw DbError("'" + *s + "' is not a floating-point value");
  }
  if (IsNull())
    return 0;
  throw DbError("A date-time is not a floating-point value");
}

DateTime Value::AsDateTime() const {
  if (const auto* d = std::get_if<DateTime>(&data_))
    return *d;
  if (const std::string* s = TextIf()) {
    if (auto d = DateTime::Parse(*s))
      return *d;
    throw DbError("'" + *s + "' is not a date-time value");
  }
  if (IsNull())
    throw DbError("NULL is not a date-time value");
  throw DbError("A number is not a date-time value");
}

}  // namespace platform::db
