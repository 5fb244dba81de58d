#pragma once

// Encoding conversions at the boundaries where a file, page or letter has a fixed 8-bit encoding.
// Strings in memory are UTF-8; windows-1251 is used only at those boundaries.

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How characters that the target encoding cannot hold are written.
enum class Unmappable {
  CharRef,   // as an XML character reference "&#NNNN;" (decimal code point)
  Question,  // as "?"
};

// One iconv conversion descriptor (RAII). Not thread-safe: one converter per thread.
class TextConverter {
 public:
  // Throws std::runtime_error when iconv knows neither encoding name.
  TextConverter(const std::string& fromEncoding, const std::string& toEncoding);
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // Converts the whole text; nullopt when the input holds a byte sequence that is invalid in
  // the source encoding or a character the target cannot hold.
  std::optional<std::string> Convert(std::string_view text);

 private:
  iconv_t Handle;
};

// UTF-8 to windows-1251. Characters outside windows-1251 become character references or "?"
// by mode; bytes that are not valid UTF-8 become "?".
std::string Utf8ToCp1251(std::string_view utf8, Unmappable mode);

// windows-1251 to UTF-8. The one unassigned byte (0x98) becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

// True when the text is well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The text with every byte that does not start or continue a valid UTF-8 sequence replaced by "?".
std::string MakeValidUtf8(std::string_view text);

// Number of characters (code points) of a UTF-8 text; an invalid byte counts as one character.
std::size_t Utf8Length(std::string_view text);

// The first maxChars characters of a UTF-8 text (never cuts a character in two).
std::string Utf8Left(std::string_view text, std::size_t maxChars);

}  // namespace platform
