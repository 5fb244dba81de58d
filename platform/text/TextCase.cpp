/*
 * Two kinds of case handling on UTF-8 byte strings. The Unicode functions turn the text into a
 * QString, let Qt change or compare its case, and turn the result back into UTF-8. The ASCII
 * functions work byte by byte and change only A-Z and a-z.
 */
#include "platform/text/TextCase.h"

#include <QString>
#include <algorithm>

namespace platform {

namespace {

QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::string ToUpperText(std::string_view utf8) {
  return FromQString(ToQString(utf8).toUpper());
}

std::string ToLowerText(std::string_view utf8) {
  return FromQString(ToQString(utf8).toLower());
}

// QString::compare gives a negative, zero or positive int, passed on unchanged.
int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  return QString::compare(ToQString(a), ToQString(b), Qt::CaseInsensitive);
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  return CompareTextIgnoreCase(a, b) == 0;
}

char AsciiToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiToLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiToLower(c); });
  return out;
}

std::string AsciiToUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return out;
}

// Bytes are compared as unsigned, so bytes from 0x80 upward sort after all ASCII. A text that is a
// prefix of the other sorts first: "ab" against "ABC" gives -1.
int AsciiCompareIgnoreCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(AsciiToLower(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiToLower(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The size test returns false for unequal lengths before any byte is read.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiCompareIgnoreCase(a, b) == 0;
}

}  // namespace platform
