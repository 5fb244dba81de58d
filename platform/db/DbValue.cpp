/*
 * Implements the database layer's value type and its readers for numbers and date-times held as
 * text. A Value packs NULL, a short text, a pointer to a shared long-text block, a 64-bit integer,
 * a double or a packed date-time into 16 bytes. Byte 15 names the kind and byte 14 holds a short
 * text's length. NumberInText and DateTime::Parse back the conversions made by AsInteger, AsFloat
 * and AsDateTime.
 */
#include "platform/db/DbValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/db/DbError.h"

namespace platform::db {

namespace {

bool IsLeap(int y) {
  // A year divisible by 100 is a leap year only when it is also divisible by 400.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; Parse checks the month before calling this.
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

bool IsDecimalNumberText(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - from;
  };
  // Accepts an optional sign, then digits with an optional point and more digits, at least one
  // digit in all, then an optional exponent that needs a digit. ".5" and "5." pass; ".", "1e" and
  // "+" fail.
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0)
    return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    if (digits() == 0)
      return false;
  }
  return i == text.size();
}

std::optional<Value> NumberInText(FieldType type, std::string_view text) {
  if (type == FieldType::Integer) {
    long long v = 0;
    const char* end = text.data() + text.size();
    // from_chars reads no plus sign and no blanks, and reports out of range beyond 64 bits, so
    // "+7", " 7" and "9300000000000000000" give no number.
    if (const auto read = std::from_chars(text.data(), end, v);
        !text.empty() && read.ec == std::errc() && read.ptr == end)
      return Value(v);
    return std::nullopt;
  }
  if (type != FieldType::Float || !IsDecimalNumberText(text))
    return std::nullopt;
  // from_chars takes no plus sign.
  const std::string_view unsigned_ = text.front() == '+' ? text.substr(1) : text;
  double v = 0;
  const auto read = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), v);
  if (read.ec != std::errc() || !std::isfinite(v))
    return std::nullopt;  // beyond the range of a double: no number it could be shown as
  return Value(v);
}

std::string DateTime::ToString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year % 10000, month % 100,
                day % 100, hour % 100, minute % 100, second % 100);
  return buf;
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  text = Trim(text);
  DateTime d;
  // Fixed positions: year 0-3, month 5-6, day 8-9, separator 10, hour 11-12, minute 14-15, seconds
  // 17-18 and the fraction's point 19.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  if (!ReadDigits(text, 0, 4, d.year) || !ReadDigits(text, 5, 2, d.month) ||
      !ReadDigits(text, 8, 2, d.day))
    return std::nullopt;
  if (text.size() > 10) {
    if (text[10] != ' ' && text[10] != 'T')
      return std::nullopt;
    // With a time part, the text is 16 characters for hours and minutes, or 19 or more with
    // seconds; lengths 11 to 15, 17 and 18 fail.
    if (text.size() < 16 || text[13] != ':' || !ReadDigits(text, 11, 2, d.hour) ||
        !ReadDigits(text, 14, 2, d.minute))
      return std::nullopt;
    if (text.size() > 16) {
      if (text.size() < 19 || text[16] != ':' || !ReadDigits(text, 17, 2, d.second))
        return std::nullopt;
      if (text.size() > 19) {
        if (text[19] != '.')
          return std::nullopt;
        // Fraction digits are checked and then dropped; a point with no digits after it also
        // passes.
        for (std::size_t k = 20; k < text.size(); ++k)
          if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
      }
    }
  }
  // A day past its month's length is rejected here. The month test runs first, so DaysInMonth
  // never sees a month outside 1 to 12.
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

namespace {

// A date-time in one word: the year in the high half, then month, day, hour, minute and second
// in 6 bits each.
std::uint64_t PackDateTime(const DateTime& d) {
  // Month to second each keep only their low 6 bits (0 to 63). The year passes through uint32, so
  // a negative year comes back whole when UnpackDateTime casts it to int32.
  const auto six = [](int v) { return static_cast<std::uint64_t>(v) & 63; };
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.year)) << 32 | six(d.month) << 24 |
         six(d.day) << 18 | six(d.hour) << 12 | six(d.minute) << 6 | six(d.second);
}

DateTime UnpackDateTime(std::uint64_t w) {
  const auto six = [w](int shift) { return static_cast<int>((w >> shift) & 63); };
  return DateTime{static_cast<std::int32_t>(static_cast<std::uint32_t>(w >> 32)),
                  six(24),
                  six(18),
                  six(12),
                  six(6),
                  six(0)};
}

}  // namespace

Value::Value(double v) {
  std::uint64_t word;
  std::memcpy(&word, &v, sizeof word);
  SetWord(word, Kind::Float);
}

Value::Value(DateTime v) {
  SetWord(PackDateTime(v), Kind::DateTime);
}

Value Value::OfTextBlock(TextBlock* block) {
  Value v;
  // The block pointer fills the first bytes, and no hold is taken here; the value takes over the
  // hold the caller has.
  std::memcpy(v.bytes_.data(), &block, sizeof block);
  v.bytes_[kKindAt] = static_cast<char>(Kind::LongText);
  return v;
}

void Value::SetText(std::string_view text) {
  // Up to 14 bytes stay inline, with their length in byte 14. SetText runs only from constructors,
  // so there is nothing to release first.
  if (text.size() <= kInPlaceChars) {
    // An empty view may carry a null pointer, which memcpy must not receive.
    if (!text.empty())
      std::memcpy(bytes_.data(), text.data(), text.size());
    bytes_[kSizeAt] = static_cast<char>(text.size());
    bytes_[kKindAt] = static_cast<char>(Kind::ShortText);
    return;
  }
  TextBlock* block = NewTextBlock(text);
  std::memcpy(bytes_.data(), &block, sizeof block);
  bytes_[kKindAt] = static_cast<char>(Kind::LongText);
}

bool Value::operator==(const Value& Other) const {
  const auto Text = TextIf();
  const auto OtherText = Other.TextIf();
  // Texts compare by content whether they are inline or in a block. A text never equals a number,
  // so "3" and 3 differ.
  if (Text || OtherText)
    return Text && OtherText && *Text == *OtherText;
  if (kind() != Other.kind())
    return false;
  switch (kind()) {
    case Kind::Float: {
      double a, b;
      std::memcpy(&a, bytes_.data(), sizeof a);
      std::memcpy(&b, Other.bytes_.data(), sizeof b);
      // Compares as doubles, so 0.0 equals -0.0 although their bits differ.
      return a == b;
    }
    case Kind::Integer:
    case Kind::DateTime:
      // The whole 8-byte word holds the integer or the packed date-time, so equal words mean equal
      // values.
      return Word() == Other.Word();
    default:
      return true;  // NULL
  }
}

std::string Value::AsString() const {
  if (const auto s = TextIf())
    return std::string(*s);
  if (IsInteger())
    return std::to_string(static_cast<std::int64_t>(Word()));
  if (IsFloat()) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, AsFloat());
    return std::string(buf, r.ptr);
  }
  if (IsDateTime())
    return AsDateTime().ToString();
  return {};
}

std::int64_t Value::AsInteger() const {
  if (IsInteger())
    return static_cast<std::int64_t>(Word());
  if (IsFloat()) {
    const double f = AsFloat();
    // The bound stays below the 64-bit limit of about 9.22e18, so llround cannot overflow. Halves
    // round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(f) || std::fabs(f) > 9.2e18)
      throw DbError("Value out of the integer range: " + AsString());
    return static_cast<std::int64_t>(std::llround(f));
  }
  if (const auto s = TextIf()) {
    const std::string_view t = Trim(*s);
    std::int64_t v = 0;
    // The trimmed text must be read whole. A plus sign fails here, but "+7" is then read below as
    // the float 7.0.
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty())
      return v;
    // Engines without a declared type may hand a whole number over as "3.0".
    if (const auto number = NumberInText(FieldType::Float, t)) {
      const double f = number->AsFloat();
      // Only a whole float passes: "3.0" gives 3, while "3.5" throws.
      if (f == std::floor(f) && std::fabs(f) < 9.2e18)
        return static_cast<std::int64_t>(f);
    }
    throw DbError("'" + std::string(*s) + "' is not an integer value");
  }
  if (IsNull())
    return 0;
  throw DbError("A date-time is not an integer value");
}

double Value::AsFloat() const {
  if (IsFloat()) {
    double f;
    std::memcpy(&f, bytes_.data(), sizeof f);
    return f;
  }
  if (IsInteger())
    return static_cast<double>(static_cast<std::int64_t>(Word()));
  if (const auto s = TextIf()) {
    // 'nan' and 'inf' are texts here as everywhere: no reader takes them for numbers.
    if (const auto number = NumberInText(FieldType::Float, Trim(*s)))
      return number->AsFloat();
    throw DbError("'" + std::string(*s) + "' is not a floating-point value");
  }
  if (IsNull())
    return 0;
  throw DbError("A date-time is not a floating-point value");
}

DateTime Value::AsDateTime() const {
  if (IsDateTime())
    return UnpackDateTime(Word());
  if (const auto s = TextIf()) {
    if (auto d = DateTime::Parse(*s))
      return *d;
    throw DbError("'" + std::string(*s) + "' is not a date-time value");
  }
  if (IsNull())
    throw DbError("NULL is not a date-time value");
  throw DbError("A number is not a date-time value");
}

}  // namespace platform::db
