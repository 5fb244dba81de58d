/*
 * Turns the editor's HTML into stored text and reads whole numbers out of user text.
 * EditorResultText walks the string by code point, keeping ASCII and the Cyrillic block as they
 * are and writing every other character as a numeric reference. ScanLeadingNumber takes a loose
 * leading number, while TextToWholeNumber accepts only a text that is wholly one number.
 */
#include "lib/htmleditor/IEHTMLEditText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

std::string EditorResultText(const QString& html) {
  std::string result;
  result.reserve(static_cast<std::size_t>(html.size()));
  const qsizetype size = html.size();
  for (qsizetype i = 0; i < size; ++i) {
    char32_t c = html.at(i).unicode();
    // A surrogate pair is one character: it gets one reference with its code point.
    if (QChar::isHighSurrogate(c) && i + 1 < size && html.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(html.at(i), html.at(i + 1));
      ++i;
    }
    if (c < 128) {
      result += static_cast<char>(c);
    } else if (c >= 0x400 && c <= 0x4FE) {
      result += QString(QChar(static_cast<char16_t>(c))).toUtf8().toStdString();
    } else {
      // A character outside both kept ranges becomes its decimal code point. For example, "é"
      // (U+00E9) becomes "&#233;", and the surrogate pair of U+1F600 becomes one "&#128512;".
      result += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    }
  }
  return result;
}

int ScanLeadingNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // When there is no digit to read, strtol leaves end at begin. "abc" therefore gives 0, while
  // "12abc" gives 12.
  if (end == begin)
    return 0;
  // long may be wider than int. "99999999999" is therefore clamped to INT_MAX rather than wrapped.
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

bool TextToWholeNumber(const std::string& text, int& value) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
    ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
    --last;
  if (first == last)
    return false;
  const char* begin = text.data() + first;
  const char* end = text.data() + last;
  // from_chars rejects a leading '+', so it is skipped here. It stays when it stands alone or
  // comes before '-', so that "+" and "+-5" still fail. For example, " +12 " gives 12.
  if (*begin == '+' && end - begin > 1 && begin[1] != '-')
    ++begin;
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec != std::errc() || ptr != end)
    return false;
  value = parsed;
  return true;
}
