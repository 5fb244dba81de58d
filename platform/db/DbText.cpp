/*
 * Converts between UTF-8 and UTF-16, and compares, folds and hashes names while ignoring the case
 * of Latin and Cyrillic letters. Every UTF-8 reader decodes through DecodeUtf8, so malformed bytes
 * become U+FFFD one byte at a time. All three name routines fold through FoldCase, which keeps
 * their results consistent with one another.
 */
#include "platform/db/DbText.h"

#include <cstdint>

namespace platform::db {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed input gives U+FFFD and one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte's high bits give the sequence length and keep its payload bits. min is the
  // smallest code point that length may encode, so an overlong C0 80 fails the later check.
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // i + extra is the index of the last continuation byte, which must exist. A truncated sequence
  // gives U+FFFD and advances one byte, so the bytes after it are decoded on their own.
  if (i + extra >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogate halves, none of which UTF-8 may
  // encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Folds to upper case. Latin a-z drop 32, 0x0430 to 0x044F drop 0x20, and 0x0450 to 0x045F drop
// 0x50, so 0x0451 becomes 0x0401; any other code point is returned as is.
char32_t FoldCase(char32_t cp) {
  if (cp >= U'a' && cp <= U'z')
    return cp - 32;
  if (cp >= 0x0430 && cp <= 0x044F)
    return cp - 0x20;  // а..я
  if (cp >= 0x0450 && cp <= 0x045F)
    return cp - 0x50;  // ѐ..џ (ё among them)
  return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = DecodeUtf8(text, i);
    // Code points above the basic plane become a surrogate pair. For U+1F600, v = 0xF600, the high
    // unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Two passes, the first only counting bytes: a fetch converts every text it reads, and one
  // allocation of the exact size beats growing the string byte by byte.
  std::size_t bytes = 0;
  // This pass must classify each unit exactly as the writing pass does, pairs and lone surrogates
  // included, or the writes would not match the string's size.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // the rest of the basic plane, a lone surrogate's replacement among them
    }
  }
  std::string out(bytes, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate becomes U+FFFD, whose three bytes the first pass counted.
      cp = kReplacement;
    }
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool NamesEqualIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Compares code point by code point, so the two texts may differ in byte length; any two
    // malformed bytes decode alike to U+FFFD.
    if (FoldCase(DecodeUtf8(a, i)) != FoldCase(DecodeUtf8(b, j)))
      return false;
  }
  return i == a.size() && j == b.size();
}

std::string FoldNameCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      // The common case, names in ASCII, without decoding.
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
    } else {
      // A malformed byte comes out as the three bytes of U+FFFD, so the result can be longer than
      // the name.
      EncodeUtf8(FoldCase(DecodeUtf8(name, i)), out);
    }
  }
  return out;
}

}  // namespace platform::db

namespace platform::db {

std::uint64_t HashNameIgnoreCase(std::string_view name) {
  // FNV-1a over the folded code points.
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    char32_t cp;
    if (c < 0x80) {
      cp = c >= 'a' && c <= 'z' ? c - 32 : c;
      ++i;
    } else {
      cp = FoldCase(DecodeUtf8(name, i));
    }
    // Folded code points, not bytes, are mixed in, so a name hashes alike however its letters are
    // cased, just as FoldNameCase would fold it.
    hash = (hash ^ static_cast<std::uint64_t>(cp)) * 1099511628211ull;
  }
  return hash;
}

}  // namespace platform::db
