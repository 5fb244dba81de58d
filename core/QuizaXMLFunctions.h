#pragma once

// Free functions over the XML layer: documents created and loaded with fixed parser settings,
// attributes and element texts read and written, nodes counted and selected by relative paths
// ("Test", "Test/Header", "Test/Steps/Step"), and stylesheet transforms into one text.
// They keep no state. All texts are UTF-8; the conversions that were once between wide and 8-bit
// texts are UTF-8 checks (invalid bytes become "?").
//
// A document reference is a platform::XmlDocument (empty or holding one document); node and element
// references are platform::XmlNode handles, which must not be empty (checked by an assertion).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XslTransformStop.h"

// The text a transform produced; nullopt ("null") when it failed or was released.
using TransformResult = std::optional<std::string>;

// ---- Text conversions and numbers

// The text, checked as UTF-8; a null text gives "".
std::string WideToStdString(const std::optional<std::string>& text);
// The text, checked as UTF-8.
std::string StdToWideString(std::string_view text);
// Reads one integer at the start of the text like "%ld" (leading white space, optional sign,
// decimal digits; the rest is ignored). The value must fit 32 bits. Writes value only on success.
bool ParseLong(long& value, std::string_view text);

// The class library's whole-text integer conversion: blanks before the number, then a signed
// decimal number in 32-bit range, or "$", "x", "X", "0x" or "0X" and one to eight hex digits
// taken as a 32-bit pattern; nothing may follow. False leaves `value` unchanged.
bool WholeTextToInt32(std::string_view text, std::int32_t& value);
// The value in decimal, signed ("-1" for -1).
std::string UIntToStdString(std::int32_t value);
// Its decimal text, signed ("-1" for -1), in the narrow text of the rest of the program.
std::string IntToAnsiString(int value);

// ---- Attributes and element texts

// value is first cleared; true with the value when the element has the attribute (an attribute
// present with an empty value gives true and ""), false when it has none or anything fails.
bool GetXMLAttribute(std::string& value, std::string_view name, const platform::XmlNode& element);
// Creates or replaces the attribute; true on success. The value comes before the name.
bool SetXMLAttribute(const platform::XmlNode& element, std::string_view value,
                     std::string_view name);
// text is first cleared, then receives the text of the node and all its descendants; false on
// failure.
bool GetXMLNodeText(std::string& text, const platform::XmlNode& node);
// Appends a new text node after the element's existing children (nothing is replaced); true.
// Throws platform::XmlError when the library refuses.
bool SetXMLElementText(const platform::XmlNode& element, std::string_view text);

// ---- Path queries and attribute readers (failures of the XML layer are thrown as
// platform::XmlError)

bool XMLPathExists(std::string_view path, const platform::XmlNode& node);
// True when the path selects at most one node (none counts as unique).
bool XMLPathIsUnique(std::string_view path, const platform::XmlNode& node);
int XMLPathCount(std::string_view path, const platform::XmlNode& node);
// True when the path is not empty and selects exactly one node that is an element; element then
// holds it. Otherwise false and element is unchanged.
bool SelectXMLElement(std::string_view path, const platform::XmlNode& node,
                      platform::XmlNode& element);
// True with the value when the element has the attribute; false and text unchanged otherwise.
bool GetAttributeText(std::string& text, std::string_view name, const platform::XmlNode& element);
// True when the attribute exists and its whole value is an integer (blanks before it, a sign and
// decimal digits in range, or "$", "x", "0x" and up to eight hex digits); value written only then.
bool GetAttributeInt(std::int32_t& value, std::string_view name, const platform::XmlNode& element);

// ---- Documents and transforms

// A new empty document in doc; false (doc emptied) when it cannot be created.
bool CreateXMLDocument(platform::XmlDocument& doc);
// A new document loaded from the file into doc; on any failure doc is emptied and false returned.
// preserveWhiteSpace false drops white-space-only text between elements. validateOnParse is
// accepted for the callers' sake, but no DTD is ever loaded, so nothing is validated against one.
bool LoadXMLDocumentFromFile(platform::XmlDocument& doc, const std::string& path,
                             bool preserveWhiteSpace, bool validateOnParse);
// As LoadXMLDocumentFromFile, from UTF-8 text (an encoding named in its declaration is ignored).
bool LoadXMLDocumentFromText(platform::XmlDocument& doc, std::string_view text,
                             bool preserveWhiteSpace, bool validateOnParse);
// result is first made null; the whole document transformed by the stylesheet document into UTF-8
// text; false with a null result on failure.
bool TransformXMLDocument(const platform::XmlDocument& doc, const platform::XmlDocument& styleSheet,
                          TransformResult& result);
// Loads the stylesheet file (white space not kept, no validation) and transforms doc by it; a
// transform given a stop ends, false, when it is stopped.
bool TransformXMLDocumentByXSL(const platform::XmlDocument& doc, const std::string& xslPath,
                               TransformResult& result, platform::XslTransformStop* stop = nullptr);
// Loads both files the same way and transforms the first by the second.
bool TransformXMLFileByXSL(const std::string& xmlPath, const std::string& xslPath,
                           TransformResult& result, platform::XslTransformStop* stop = nullptr);
// Releases the text (the result becomes null); a null result is ignored.
void FreeTransformResult(TransformResult& result);
