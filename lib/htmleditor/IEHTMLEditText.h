#pragma once

#include <QString>
#include <string>

// The editor's result text from the body's inner HTML: ASCII and the Cyrillic block
// (U+0400 to U+04FE) stay plain characters, every other character becomes a numeric character
// reference "&#N;" with its code point, so that the stored text keeps no character that a
// single-byte page could lose.
std::string EditorResultText(const QString& html);

// The leading whole number of a text as the C library's "%ld" reads it: leading blanks skipped,
// an optional sign, the digits; 0 when there is none. Clamped to the 32-bit range.
int ScanLeadingNumber(const std::string& text);

// The text as a whole number (blanks around it allowed); nothing when it is not one.
bool TextToWholeNumber(const std::string& text, int& value);
