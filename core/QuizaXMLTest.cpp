#include "core/QuizaXMLTest.h"

#include <string_view>
#include <utility>

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

void SetNullString(std::string& text) {
  text = QuizaNullString();
}

bool IsNullString(const std::string& text) {
  return text.size() == 1 && text[0] == QuizaNullChar;
}

void SetNullInt(int32_t& value) {
  value = QuizaNullInt;
}

bool IsNullInt(int32_t value) {
  return value == QuizaNullInt;
}

bool QuizaStrToInt(const std::string& text, int32_t& value) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  const std::string_view rest = std::string_view(text).substr(pos);
  size_t prefix = 0;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    prefix = 2;
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    prefix = 1;
  }
  if (prefix > 0) {
    const std::string_view digits = rest.substr(prefix);
    if (digits.empty() || digits.size() > 8) {
      return false;
    }
    uint32_t pattern = 0;
    for (char c : digits) {
      const int d = HexDigitValue(c);
      if (d < 0) {
        return false;
      }
      pattern = (pattern << 4) | static_cast<uint32_t>(d);
    }
    value = static_cast<int32_t>(pattern);
    return true;
  }
  size_t i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
    negative = rest[i] == '-';
    ++i;
  }
  if (i == rest.size()) {
    return false;
  }
  // Accumulated as a magnitude so that the smallest value, whose magnitude has no positive
  // 32-bit counterpart, is accepted.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c < '0' || c > '9') {
      return false;
    }
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) {
      return false;
    }
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::string BytesToHexContent(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string content;
  content.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    content += kDigits[b >> 4];
    content += kDigits[b & 0x0F];
  }
  return content;
}

bool HexContentToBytes(const std::string& content, std::string& bytes) {
  if (content.size() % 2 != 0) {
    return false;
  }
  std::string result;
  result.reserve(content.size() / 2);
  for (size_t i = 0; i < content.size(); i += 2) {
    const int high = HexDigitValue(content[i]);
    const int low = HexDigitValue(content[i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    result += static_cast<char>((high << 4) | low);
  }
  bytes = std::move(result);
  return true;
}
