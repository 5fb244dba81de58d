#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::db {

// UTF-8 to UTF-16 and back, for the wide ODBC calls (SQLWCHAR is 16 bits in unixODBC). Invalid
// UTF-8 bytes become U+FFFD; lone surrogates likewise.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Compares two names ignoring letter case: Latin and Cyrillic letters (the letters names of this
// system's databases are written in); other characters compare as they are.
bool NamesEqualIgnoreCase(std::string_view a, std::string_view b);
// The name with its letters folded as NamesEqualIgnoreCase folds them: two names are equal ignoring
// case exactly when their folded forms are equal (a key for maps of names).
std::string FoldNameCase(std::string_view name);
// A hash of the folded name, without building it: names equal ignoring case hash alike.
std::uint64_t HashNameIgnoreCase(std::string_view name);

}  // namespace platform::db
