/*
 * Implements the null markers and byte-content conversions declared with the test tree. Null
 * checks compare against the one-byte null text and the smallest 32-bit value, integer parsing is
 * handed to WholeTextToInt32, and contents map each byte to two upper-case hex digits and back.
 */
#include "core/QuizaXMLTest.h"

#include "core/QuizaXMLFunctions.h"

#include <string_view>
#include <utility>

namespace {

// Value 0 to 15 of one hexadecimal digit in either case, or -1, which makes HexContentToBytes
// fail.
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
  return WholeTextToInt32(text, value);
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
  // Odd length fails at once; empty content succeeds and yields no bytes.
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
  // Bytes are replaced only once every pair has decoded, so a failure leaves them as they were.
  bytes = std::move(result);
  return true;
}
