/*
 * Provides the text helpers that header and form code build on: ASCII-only case folding and
 * character classes, a strtoul-like number scanner, space trimming, substring replacement, hex
 * digits and byte transfer on the stream interfaces. The URL and HTML coders read one byte at a
 * time from an input stream and write to an output stream, stopping with false at the first write
 * the sink does not fully take. The string forms run these coders through CodeText, which joins a
 * text reader to a string writer and throws a std::string naming the function when a coder fails.
 */
#include "http/HTTPText.h"

#include <cstring>

namespace {

unsigned char LowerASCII(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsCSpace(unsigned char c) {
  // This matches the C-locale isspace set: space, tab, newline, vertical tab, form feed and
  // carriage return.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number in the manner of "%lu" and "%u": white space skipped, an optional sign, decimal
// digits; the rest is ignored. Out of range gives all bits set, a minus negates modulo 2^32.
bool ScanUnsigned(std::uint32_t& Value, const char* Text) {
  // Examples: " 12abc" gives 12, "+7" gives 7, "-5" gives 4294967291, "99999999999" gives
  // 4294967295, and "", "abc" or "-" return false and leave Value unchanged.
  if (Text == nullptr)
    return false;
  const auto* p = reinterpret_cast<const unsigned char*>(Text);
  while (IsCSpace(*p))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  if (!HTTPIsDigit(*p))
    return false;
  std::uint64_t v = 0;
  bool overflow = false;
  for (; HTTPIsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Clamping on every digit keeps v from growing past 64 bits however long the digit run is.
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      v = 0xFFFFFFFFu;
    }
  }
  std::uint32_t result = static_cast<std::uint32_t>(v);
  // Overflow wins over the sign, so "-99999999999" also gives all bits set.
  if (overflow) {
    result = 0xFFFFFFFFu;
  } else if (negative) {
    result = static_cast<std::uint32_t>(0u - result);
  }
  Value = result;
  return true;
}

// Runs a stream coder from a text into a new string; throws the function's message on failure.
template <class Coder>
std::string CodeText(const char* Text, const char* FunctionName, Coder coder) {
  std::string result;
  HTTPInStreamWrapByStringClass in(Text);
  HTTPOutStreamWrapByStringClass out(&result);
  // A null text reads as empty and gives an empty result. A decoded "%00" makes the string writer
  // take 0 bytes, so the call throws.
  if (!coder(&out, &in))
    throw std::string(FunctionName) + ":String operation fail";
  return result;
}

}  // namespace

// --- text functions ---

bool HTTPStrEqualNoCase(const char* A, const char* B) {
  // Two nulls compare equal, while a null against any text does not.
  if (A == nullptr || B == nullptr)
    return A == B;
  const auto* a = reinterpret_cast<const unsigned char*>(A);
  const auto* b = reinterpret_cast<const unsigned char*>(B);
  // Both texts advance together and the loop ends at their shared terminator, so a prefix such as
  // "GE" against "GET" fails when the NUL meets 'T'.
  for (;; ++a, ++b) {
    if (LowerASCII(*a) != LowerASCII(*b))
      return false;
    if (*a == 0)
      return true;
  }
}

std::string HTTPIntToStr(std::int32_t Value) {
  return std::to_string(Value);
}

bool HTTPStrToULong(std::uint32_t& Value, const char* Text) {
  return ScanUnsigned(Value, Text);
}

bool HTTPStrToUInt(std::uint32_t& Value, const char* Text) {
  return ScanUnsigned(Value, Text);
}

std::string HTTPStrTrimRight(const std::string& Text) {
  // Only the space character is trimmed, not tabs, and a text of spaces alone becomes empty.
  const std::size_t end = Text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : Text.substr(0, end + 1);
}

std::string HTTPStrTrimLeft(const std::string& Text) {
  const std::size_t start = Text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : Text.substr(start);
}

std::string HTTPStrTrim(const std::string& Text) {
  return HTTPStrTrimLeft(HTTPStrTrimRight(Text));
}

int HTTPStrReplace(std::string& Target, const std::string& Pattern, const std::string& Replacement,
                   bool All) {
  if (Pattern.empty() || Target.empty())
    return 0;
  int count = 0;
  std::size_t position = 0;
  while (position < Target.size()) {
    const std::size_t found = Target.find(Pattern, position);
    if (found == std::string::npos)
      break;
    Target.replace(found, Pattern.size(), Replacement);
    ++count;
    if (!All)
      return 1;
    // Searching resumes after the inserted text, so replacing "a" with "aa" in "aXa" gives "aaXaa"
    // with a count of 2 instead of looping forever.
    position = found + Replacement.size();  // the replacement itself is never searched
  }
  return count;
}

// --- character classes ---

bool HTTPIsCTL(unsigned char C) {
  // Control bytes are 0 to 31 and DEL.
  return C < 32 || C == 127;
}
bool HTTPIsDigit(unsigned char C) {
  return C >= '0' && C <= '9';
}
bool HTTPIsAlpha(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
bool HTTPIsChar(unsigned char C) {
  return C < 128;
}

// These are HTTP token separators, but space and tab are not in this list.
bool HTTPIsSeparator(unsigned char C) {
  switch (C) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
    case '{':
    case '}':
    case '"':
      return true;
    default:
      return false;
  }
}

bool HTTPIsSpace(unsigned char C) {
  return C == ' ' || C == '\t';
}
bool HTTPIsLWSChar(unsigned char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}
bool HTTPIsWordChar(unsigned char C) {
  return C == '_' || HTTPIsAlpha(C) || HTTPIsDigit(C);
}

// --- byte transfer ---

bool HTTPReadChar(HTTPInStreamClass* Stream, unsigned char& C) {
  // A read counts as success only when exactly one byte arrived, so end of data and a null stream
  // both return false.
  return Stream != nullptr && Stream->Read(&C, 1) == 1;
}

bool HTTPWriteChar(HTTPOutStreamClass* Stream, unsigned char C) {
  return Stream != nullptr && Stream->Write(&C, 1) == 1;
}

bool HTTPWriteCStr(HTTPOutStreamClass* Stream, const char* Text) {
  if (Stream == nullptr || Text == nullptr)
    return false;
  const std::size_t n = std::strlen(Text);
  // An empty text succeeds without calling Write at all.
  return n == 0 || Stream->Write(Text, static_cast<std::uint32_t>(n)) == n;
}

bool HTTPWriteStr(HTTPOutStreamClass* Stream, const std::string& Text) {
  if (Stream == nullptr)
    return false;
  return Text.empty() ||
         Stream->Write(Text.data(), static_cast<std::uint32_t>(Text.size())) == Text.size();
}

// --- hexadecimal digits ---

char HTTPHexDigit(unsigned char C) {
  // Only the low four bits are used, in uppercase, so the byte 0x2F yields '2' from C >> 4 and 'F'
  // from C itself.
  return "0123456789ABCDEF"[C & 0x0F];
}

bool HTTPHexValue(unsigned char Digit, unsigned char& Value) {
  if (Digit >= '0' && Digit <= '9') {
    Value = static_cast<unsigned char>(Digit - '0');
  } else if (Digit >= 'A' && Digit <= 'F') {
    Value = static_cast<unsigned char>(Digit - 'A' + 10);
  } else if (Digit >= 'a' && Digit <= 'f') {
    Value = static_cast<unsigned char>(Digit - 'a' + 10);
  } else {
    return false;
  }
  return true;
}

bool HTTPHexPairValue(unsigned char High, unsigned char Low, unsigned char& Value) {
  unsigned char h = 0;
  unsigned char l = 0;
  if (!HTTPHexValue(High, h) || !HTTPHexValue(Low, l))
    return false;
  // For example, '4' and '1' give 0x41, and either digit may be uppercase or lowercase.
  Value = static_cast<unsigned char>(h << 4 | l);
  return true;
}

// --- coders ---

bool URLEncodeStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In, bool FormMode) {
  if (In == nullptr)
    return true;
  unsigned char c = 0;
  while (HTTPReadChar(In, c)) {
    bool ok = false;
    // Only letters, digits and '_' pass unescaped, so "-", "." and "~" are escaped as well.
    if (HTTPIsWordChar(c)) {
      ok = HTTPWriteChar(Out, c);
    } else if (FormMode && c == ' ') {
      ok = HTTPWriteChar(Out, '+');
    } else {
      // In form mode "a b/" encodes to "a+b%2F".
      const char escape[3] = {'%', HTTPHexDigit(c >> 4), HTTPHexDigit(c)};
      ok = Out != nullptr && Out->Write(escape, 3) == 3;
    }
    if (!ok)
      return false;
  }
  return true;
}

bool URLDecodeStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In, bool FormMode) {
  if (In == nullptr)
    return true;
  unsigned char c = 0;
  while (HTTPReadChar(In, c)) {
    if (c == '%') {
      unsigned char high = 0;
      unsigned char low = 0;
      // A '%' needs two hex digits after it, so a text ending in "%4" or holding "%G1" fails the
      // whole decode.
      if (!HTTPReadChar(In, high) || !HTTPReadChar(In, low) || !HTTPHexPairValue(high, low, c))
        return false;
    } else if (FormMode && c == '+') {
      // In form mode "%41+b" decodes to "A b", while in raw mode it decodes to "A+b".
      c = ' ';
    }
    if (!HTTPWriteChar(Out, c))
      return false;
  }
  return true;
}

bool HTTPText2HTMLStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In) {
  if (In == nullptr)
    return true;
  unsigned char c = 0;
  while (HTTPReadChar(In, c)) {
    bool ok = false;
    // Only these five characters are replaced, and every other byte, including control bytes and
    // non-ASCII, is copied unchanged.
    switch (c) {
      case '"':
        ok = HTTPWriteCStr(Out, "&quot;");
        break;
      case '&':
        ok = HTTPWriteCStr(Out, "&amp;");
        break;
      case '\'':
        ok = HTTPWriteCStr(Out, "&#39;");
        break;
      case '<':
        ok = HTTPWriteCStr(Out, "&lt;");
        break;
      case '>':
        ok = HTTPWriteCStr(Out, "&gt;");
        break;
      default:
        ok = HTTPWriteChar(Out, c);
        break;
    }
    if (!ok)
      return false;
  }
  return true;
}

// Form encoding, where a space becomes '+'.
std::string URLEncode(const char* Text) {
  return CodeText(Text, "URLEncode", [](HTTPOutStreamClass* o, HTTPInStreamClass* i) {
    return URLEncodeStream(o, i, true);
  });
}

std::string URLDecode(const char* Text) {
  return CodeText(Text, "URLDecode", [](HTTPOutStreamClass* o, HTTPInStreamClass* i) {
    return URLDecodeStream(o, i, true);
  });
}

// Unlike URLDecode, a '+' is kept as it is.
std::string URLRawDecode(const char* Text) {
  return CodeText(Text, "URLRawDecode", [](HTTPOutStreamClass* o, HTTPInStreamClass* i) {
    return URLDecodeStream(o, i, false);
  });
}

std::string HTTPText2HTMLStr(const char* Text) {
  return CodeText(Text, "HTTPText2HTMLStr", HTTPText2HTMLStream);
}
