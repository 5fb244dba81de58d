#pragma once

#include <cstdint>
#include <string>

#include "http/HTTPStream.h"

// Small text functions of the HTTP library. Texts are bytes; no encoding is converted here.
// Failures of the text coders are thrown as std::string holding the message.

// Text functions.
bool HTTPStrEqualNoCase(const char* A, const char* B);  // ASCII letters only; null equals null
std::string HTTPIntToStr(std::int32_t Value);
bool HTTPStrToULong(std::uint32_t& Value, const char* Text);  // like "%lu"; Value set on true
bool HTTPStrToUInt(std::uint32_t& Value, const char* Text);   // like "%u"
std::string HTTPStrTrimRight(const std::string& Text);        // only the space (32) is trimmed
std::string HTTPStrTrimLeft(const std::string& Text);
std::string HTTPStrTrim(const std::string& Text);
int HTTPStrReplace(std::string& Target, const std::string& Pattern, const std::string& Replacement,
                   bool All);

// Character classes of the protocol grammar.
bool HTTPIsCTL(unsigned char C);
bool HTTPIsDigit(unsigned char C);
bool HTTPIsAlpha(unsigned char C);
bool HTTPIsChar(unsigned char C);
bool HTTPIsSeparator(unsigned char C);
bool HTTPIsSpace(unsigned char C);
bool HTTPIsLWSChar(unsigned char C);
bool HTTPIsWordChar(unsigned char C);

// Byte transfer; true only when the whole amount moved.
bool HTTPReadChar(HTTPInStreamClass* Stream, unsigned char& C);
bool HTTPWriteChar(HTTPOutStreamClass* Stream, unsigned char C);
bool HTTPWriteCStr(HTTPOutStreamClass* Stream, const char* Text);
bool HTTPWriteStr(HTTPOutStreamClass* Stream, const std::string& Text);

// Hexadecimal digits.
char HTTPHexDigit(unsigned char C);  // upper-case digit of the low four bits
bool HTTPHexValue(unsigned char Digit, unsigned char& Value);
bool HTTPHexPairValue(unsigned char High, unsigned char Low, unsigned char& Value);

// Coders between streams; true at once when there is no input stream.
bool URLEncodeStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In, bool FormMode);
bool URLDecodeStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In, bool FormMode);
bool HTTPText2HTMLStream(HTTPOutStreamClass* Out, HTTPInStreamClass* In);

// Coders over texts; each throws std::string "<name>:String operation fail" on failure.
std::string URLEncode(const char* Text);     // form mode
std::string URLDecode(const char* Text);     // form mode
std::string URLRawDecode(const char* Text);  // "+" stays "+"
std::string HTTPText2HTMLStr(const char* Text);
