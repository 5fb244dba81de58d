#pragma once

// Case handling. User text (names, descriptions, file names shown to people) is compared and
// cased with Unicode rules, never the C locale; protocol texts (HTTP names, tokens) as ASCII.

#include <string>
#include <string_view>

namespace platform {

// Unicode-aware, on UTF-8 texts.
std::string ToUpperText(std::string_view utf8);
std::string ToLowerText(std::string_view utf8);
// <0, 0, >0 like strcmp, comparing the case-folded texts.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// ASCII only: letters A-Z and a-z match each other, every other byte only itself.
char AsciiToLower(char c);
std::string AsciiToLower(std::string_view text);
std::string AsciiToUpper(std::string_view text);
int AsciiCompareIgnoreCase(std::string_view a, std::string_view b);
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
