/*
 * Converts between UTF-8 and Windows-1251 with iconv and checks or repairs UTF-8.
 * ValidSequenceLength is the decoder the rest shares: it refuses overlong forms, surrogates,
 * values above U+10FFFF and cut-off sequences. IsValidUtf8, MakeValidUtf8, Utf8Length and Utf8Left
 * step through text by it, each bad byte counting as one character. TextConverter owns one iconv
 * descriptor; the two conversion functions keep one per thread, try the whole text at once, and
 * fall back to one character at a time only when that fails.
 */
#include "platform/text/TextConvert.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when it does not start with one.
std::size_t ValidSequenceLength(std::string_view text, char32_t* codePoint = nullptr) {
  if (text.empty())
    return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    if (codePoint)
      *codePoint = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < len)
    return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 gives 0xD800, a
  // surrogate; F4 90 80 80 gives 0x110000, past the top.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  if (codePoint)
    *codePoint = cp;
  return len;
}

}  // namespace

// iconv_open takes the target encoding first; it signals failure with (iconv_t)-1.
TextConverter::TextConverter(const std::string& fromEncoding, const std::string& toEncoding)
    : Handle(iconv_open(toEncoding.c_str(), fromEncoding.c_str())) {
  if (Handle == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("iconv cannot convert from " + fromEncoding + " to " + toEncoding);
}

TextConverter::~TextConverter() {
  iconv_close(Handle);
}

std::optional<std::string> TextConverter::Convert(std::string_view text) {
  // Resetting first keeps a state left by an earlier failed call from changing this conversion.
  iconv(Handle, nullptr, nullptr, nullptr, nullptr);  // initial shift state
  std::string out;
  out.resize(text.size() * 2 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t outPos = 0;
  for (;;) {
    // Recomputed each turn because growing out may move its buffer.
    char* outPtr = out.data() + outPos;
    std::size_t outLeft = out.size() - outPos;
    const std::size_t rc = inLeft == 0 ? iconv(Handle, nullptr, nullptr, &outPtr, &outLeft)
                                       : iconv(Handle, &in, &inLeft, &outPtr, &outLeft);
    outPos = static_cast<std::size_t>(outPtr - out.data());
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0)
        break;
      continue;
    }
    // in, inLeft and outPos already stand past what was converted, so after the buffer doubles the
    // conversion resumes where it stopped rather than from the start.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;  // EILSEQ or EINVAL (a truncated sequence at the end)
  }
  out.resize(outPos);
  return out;
}

// A character with no Windows-1251 byte, such as U+4E2D, becomes "&#20013;" with CharRef and "?"
// otherwise.
std::string Utf8ToCp1251(std::string_view utf8, Unmappable mode) {
  // Each character is tried on its own only where the fast whole-text conversion fails. Opening
  // a converter costs more than most conversions: each thread keeps one (Convert starts afresh).
  thread_local TextConverter converter("UTF-8", "WINDOWS-1251");
  if (auto whole = converter.Convert(utf8))
    return *whole;
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp = 0;
    const std::size_t len = ValidSequenceLength(utf8, &cp);
    // A byte that starts no valid sequence becomes one "?" and only that byte is skipped.
    if (len == 0) {
      out += '?';
      utf8.remove_prefix(1);
      continue;
    }
    // ASCII is copied directly, since Windows-1251 keeps it unchanged.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (auto one = converter.Convert(utf8.substr(0, len))) {
      out += *one;
    } else if (mode == Unmappable::CharRef) {
      out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    } else {
      out += '?';
    }
    utf8.remove_prefix(len);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  thread_local TextConverter converter("WINDOWS-1251", "UTF-8");
  if (auto whole = converter.Convert(cp1251))
    return *whole;
  std::string out;
  out.reserve(cp1251.size() * 2);
  // Each byte iconv refuses on its own becomes "?".
  for (std::size_t i = 0; i < cp1251.size(); ++i) {
    if (auto one = converter.Convert(cp1251.substr(i, 1)))
      out += *one;
    else
      out += '?';
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = ValidSequenceLength(text);
    if (len == 0)
      return false;
    text.remove_prefix(len);
  }
  return true;
}

// Each byte that starts no valid sequence is replaced by "?", so the result has the count
// Utf8Length reports.
std::string MakeValidUtf8(std::string_view text) {
  if (IsValidUtf8(text))
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t len = ValidSequenceLength(text);
    if (len == 0) {
      out += '?';
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, len));
      text.remove_prefix(len);
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    const std::size_t len = ValidSequenceLength(text);
    text.remove_prefix(len == 0 ? 1 : len);
    ++count;
  }
  return count;
}

// Never cuts inside a valid sequence: "añb" (ñ is two bytes) with maxChars 2 gives the three bytes
// of "añ".
std::string Utf8Left(std::string_view text, std::size_t maxChars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < maxChars && pos < text.size(); ++n) {
    const std::size_t len = ValidSequenceLength(text.substr(pos));
    pos += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace platform
