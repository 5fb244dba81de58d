/*
 * Provides thin helpers over the platform XML layer. Text is passed through as UTF-8 with
 * MakeValidUtf8, integers are parsed by two rules of their own, and attributes, node texts and
 * path queries are reached through XmlNode handles. Documents load from files or text with errors
 * turned into false and an emptied document. XSL transforms produce one text, either from a
 * stylesheet document compiled on each call or from a stylesheet file compiled through
 * GetCompiledStylesheet.
 */
#include "core/QuizaXMLFunctions.h"

#include "core/QuizaXslCache.h"

#include <cstdint>
#include <limits>

#include "platform/base/Assert.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XslStylesheet.h"

namespace {

// The same set as std::isspace in the C locale, without depending on the locale or on the
// signedness of char.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns -1 for any byte that is not a hex digit, which the caller takes as a failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

// Only spaces are skipped, not tabs. For example "$FFFFFFFF" gives the bits 0xFFFFFFFF stored as
// -1. "0x" alone fails because it has no digits, and nine hex digits fail before any shift could
// lose bits.
bool WholeTextToInt32(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  text.remove_prefix(i);
  std::size_t prefix = 0;
  // A lone 'x' is a one-byte prefix, while "0x" needs both bytes checked; a plain "0" falls
  // through to decimal.
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
    prefix = 1;
  else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    prefix = 2;
  if (prefix > 0) {
    const std::string_view digits = text.substr(prefix);
    if (digits.empty() || digits.size() > 8)
      return false;
    std::uint32_t bits = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0)
        return false;
      bits = (bits << 4) | static_cast<std::uint32_t>(d);
    }
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty())
    return false;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    magnitude = magnitude * 10 + (c - '0');
    // Stopping once the magnitude passes 2147483648 keeps the int64 from overflowing on long runs
    // of digits. 2147483648 itself is allowed so that "-2147483648" parses, and the range check
    // below rejects "+2147483648".
    if (magnitude > 2147483648LL)
      return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(result);
  return true;
}

std::string WideToStdString(const std::optional<std::string>& text) {
  return text ? platform::MakeValidUtf8(*text) : std::string();
}

std::string StdToWideString(std::string_view text) {
  return platform::MakeValidUtf8(text);
}

// Unlike WholeTextToInt32, this accepts any C white space before the number, ignores what follows
// the digits and has no hex form: " -7abc" gives -7, "abc" fails.
bool ParseLong(long& value, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t firstDigit = i;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 2147483648LL)
      return false;  // beyond a 32-bit long
  }
  if (i == firstDigit)
    return false;
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<std::int32_t>::max())
    return false;
  // The result is within 32-bit range, so it fits long on every platform.
  value = static_cast<long>(result);
  return true;
}

std::string UIntToStdString(std::int32_t value) {
  return std::to_string(value);
}

std::string IntToAnsiString(int value) {
  return std::to_string(value);
}

// Catches every exception and clears value, unlike GetAttributeText, which leaves its text
// unchanged when the attribute is missing and lets exceptions from the layer through.
bool GetXMLAttribute(std::string& value, std::string_view name, const platform::XmlNode& element) {
  QUIZA_ASSERT(!element.IsNull());
  value.clear();
  try {
    const auto attribute = element.Attribute(name);
    if (!attribute)
      return false;
    value = WideToStdString(attribute);
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

bool SetXMLAttribute(const platform::XmlNode& element, std::string_view value,
                     std::string_view name) {
  QUIZA_ASSERT(!element.IsNull());
  // SetAttribute is called on a non-const copy of the handle.
  return platform::XmlNode(element).SetAttribute(name, StdToWideString(value));
}

bool GetXMLNodeText(std::string& text, const platform::XmlNode& node) {
  QUIZA_ASSERT(!node.IsNull());
  text.clear();
  try {
    text = StdToWideString(node.Text());
    return true;
  } catch (...) {
    text.clear();
    return false;
  }
}

bool SetXMLElementText(const platform::XmlNode& element, std::string_view text) {
  QUIZA_ASSERT(!element.IsNull());
  // A null node from AppendText becomes an exception, so the true return only ever means the text
  // was appended.
  if (platform::XmlNode(element).AppendText(StdToWideString(text)).IsNull())
    throw platform::XmlError("cannot add text to a node that is not an element");
  return true;
}

bool XMLPathExists(std::string_view path, const platform::XmlNode& node) {
  return XMLPathCount(path, node) > 0;
}

bool XMLPathIsUnique(std::string_view path, const platform::XmlNode& node) {
  return XMLPathCount(path, node) <= 1;
}

int XMLPathCount(std::string_view path, const platform::XmlNode& node) {
  QUIZA_ASSERT(!node.IsNull());
  return static_cast<int>(node.SelectNodes(path).size());
}

bool SelectXMLElement(std::string_view path, const platform::XmlNode& node,
                      platform::XmlNode& element) {
  QUIZA_ASSERT(!node.IsNull());
  // An empty path is rejected before the node is queried.
  if (path.empty())
    return false;
  const auto nodes = node.SelectNodes(path);
  // Several matches fail, and so does a single match that is not an element, such as an attribute
  // or text node; element keeps its old value.
  if (nodes.size() != 1 || !nodes.front().IsElement())
    return false;
  element = nodes.front();
  return true;
}

bool GetAttributeText(std::string& text, std::string_view name, const platform::XmlNode& element) {
  QUIZA_ASSERT(!element.IsNull());
  const auto attribute = element.Attribute(name);
  if (!attribute)
    return false;
  text = WideToStdString(attribute);
  return true;
}

bool GetAttributeInt(std::int32_t& value, std::string_view name, const platform::XmlNode& element) {
  std::string text;
  if (!GetAttributeText(text, name, element))
    return false;
  // Decimal and hex follow WholeTextToInt32: " 0x1F" gives 31 and "12" gives 12, while "12 " fails
  // because of the trailing blank.
  return WholeTextToInt32(text, value);
}

bool CreateXMLDocument(platform::XmlDocument& doc) {
  try {
    doc = platform::XmlDocument::Create();
    return true;
  } catch (...) {
    doc.Reset();
    return false;
  }
}

bool LoadXMLDocumentFromFile(platform::XmlDocument& doc, const std::string& path,
                             bool preserveWhiteSpace, bool /*validateOnParse*/) {
  try {
    // Emptied before parsing, so doc is already empty if ParseFile throws; the catch empties it
    // again for any failure after assignment. The validate flag is never read.
    doc.Reset();
    doc = platform::XmlDocument::ParseFile(path, platform::XmlParseOptions{preserveWhiteSpace});
    return !doc.IsNull();
  } catch (...) {
    doc.Reset();
    return false;
  }
}

bool LoadXMLDocumentFromText(platform::XmlDocument& doc, std::string_view text,
                             bool preserveWhiteSpace, bool /*validateOnParse*/) {
  try {
    doc.Reset();
    doc = platform::XmlDocument::ParseText(text, platform::XmlParseOptions{preserveWhiteSpace});
    return !doc.IsNull();
  } catch (...) {
    doc.Reset();
    return false;
  }
}

bool TransformXMLDocument(const platform::XmlDocument& doc, const platform::XmlDocument& styleSheet,
                          TransformResult& result) {
  QUIZA_ASSERT(!doc.IsNull());
  QUIZA_ASSERT(!styleSheet.IsNull());
  result.reset();
  // Compiled again on every call, unlike TransformXMLDocumentByXSL, which takes a compiled
  // stylesheet from GetCompiledStylesheet.
  const auto compiled = platform::XslStylesheet::FromDocument(styleSheet);
  if (compiled.IsNull())
    return false;
  result = compiled.TransformToText(doc);
  return result.has_value();
}

bool TransformXMLDocumentByXSL(const platform::XmlDocument& doc, const std::string& xslPath,
                               TransformResult& result, platform::XslTransformStop* stop) {
  QUIZA_ASSERT(!doc.IsNull());
  result.reset();
  // Compiled once and kept while the file stays as it is.
  const auto compiled = GetCompiledStylesheet(xslPath);
  if (!compiled)
    return false;
  // stop lets the caller end a long transform; a stopped or failed transform leaves result without
  // a value, and false is returned.
  result = compiled->TransformToText(doc, nullptr, stop);
  return result.has_value();
}

bool TransformXMLFileByXSL(const std::string& xmlPath, const std::string& xslPath,
                           TransformResult& result, platform::XslTransformStop* stop) {
  result.reset();
  platform::XmlDocument doc;
  // The parsed document is local and is released when the function returns, after the transform.
  if (!LoadXMLDocumentFromFile(doc, xmlPath, false, false))
    return false;
  return TransformXMLDocumentByXSL(doc, xslPath, result, stop);
}

void FreeTransformResult(TransformResult& result) {
  result.reset();
}
