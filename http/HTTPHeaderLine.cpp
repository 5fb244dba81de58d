#include "http/HTTPHeaderLine.h"

#include <algorithm>

#include "http/HTTPText.h"

namespace {

// Reads one first line byte by byte: runs of white space become one space, a trailing space is
// dropped, CR must be followed by LF and a bare LF ends the line too.
class LineReaderClass {
 public:
  // EmptyLinesAllowed: empty lines before the line are skipped (they still count toward
  // MaxTotal); otherwise an empty line is malformed. Refuse: a predicate asked before every
  // read; when it answers true the read is treated as one that delivered nothing.
  LineReaderClass(HTTPInStreamClass* Stream, bool EmptyLinesAllowed, std::uint32_t MaxLine,
                  std::uint32_t MaxTotal)
      : Stream_(Stream),
        EmptyLinesAllowed_(EmptyLinesAllowed),
        MaxLine_(MaxLine),
        MaxTotal_(MaxTotal) {}

  template <class Refuse, class Keep>
  int Read(std::string& Text, std::uint32_t& Total, Refuse refuse, Keep keep) {
    Text.clear();
    Total = 0;
    std::uint32_t lineBytes = 0;
    bool afterCR = false;
    for (;;) {
      unsigned char c = 0;
      if (refuse() || !HTTPReadChar(Stream_, c))
        return -1;
      keep(c);
      ++Total;
      ++lineBytes;
      if (lineBytes > MaxLine_ || Total > MaxTotal_)
        return 2;

      if (afterCR && c != '\n')
        return 2;
      if (c == '\r') {
        afterCR = true;
        continue;
      }
      if (c == '\n') {
        afterCR = false;
        if (!Text.empty())
          break;
        if (!EmptyLinesAllowed_)
          return 2;
        lineBytes = 0;  // an empty line before the line counts toward the total only
        continue;
      }
      if (HTTPIsSpace(c)) {
        if (Text.empty())
          return 2;
        if (Text.back() != ' ')
          Text += ' ';
      } else if (HTTPIsCTL(c) || !HTTPIsChar(c)) {
        return 2;
      } else {
        Text += static_cast<char>(c);
      }
    }
    if (Text.back() == ' ')
      Text.pop_back();
    return 0;
  }

 private:
  HTTPInStreamClass* Stream_;
  bool EmptyLinesAllowed_;
  std::uint32_t MaxLine_;
  std::uint32_t MaxTotal_;
};

// A version or code number: one to three decimal digits.
bool ReadShortNumber(const std::string& Digits, std::uint32_t& Value) {
  if (Digits.empty() || Digits.size() > 3)
    return false;
  return HTTPStrToUInt(Value, Digits.c_str());
}

// "1.0", "1.1", "10.25": one to three digits each, no leading zeros, nothing after them.
bool ParseRequestVersion(const std::string& Rest, std::uint32_t& Major, std::uint32_t& Minor) {
  const std::size_t dot = Rest.find('.');
  if (dot == std::string::npos)
    return false;
  auto canonical = [](const std::string& s) {
    if (s.empty() || s.size() > 3)
      return false;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return HTTPIsDigit(c); }))
      return false;
    return s.size() == 1 || s[0] != '0';
  };
  const std::string major = Rest.substr(0, dot);
  const std::string minor = Rest.substr(dot + 1);
  if (!canonical(major) || !canonical(minor))
    return false;
  return HTTPStrToUInt(Major, major.c_str()) && HTTPStrToUInt(Minor, minor.c_str());
}

}  // namespace

// --- the base ---

int HTTPHeaderLineClass::Write(HTTPOutStreamClass* Stream) {
  return HTTPWriteStr(Stream, GetText()) ? 0 : -1;
}

void HTTPHeaderLineClass::Clear() {}

std::string HTTPHeaderLineClass::PartText(const PartClass& Part) const {
  if (Part.Length == 0 || Part.Start >= Text.size())
    return std::string();
  return Text.substr(Part.Start, Part.Length);
}

// --- the request line ---

bool HTTPHeaderLineRequestClass::IsSimple() const {
  return Protocol.Length == 0;
}

std::string HTTPHeaderLineRequestClass::GetText() const {
  return Text + "\r\n";
}

void HTTPHeaderLineRequestClass::Clear() {
  Text.clear();
  Method = URI = Protocol = Path = Query = PartClass();
  Major = Minor = 0;
}

int HTTPHeaderLineRequestClass::Read(HTTPInStreamClass* Stream) {
  Clear();
  std::string text;
  LineReaderClass reader(Stream, true, HTTPMaxRequestLineLength, HTTPMaxHeadLength);
  const int result = reader.Read(
      text, ReadCount, [] { return false; }, [](unsigned char) {});
  if (result != 0)
    return result;
  Text = text;
  return Parse();
}

int HTTPHeaderLineRequestClass::Parse() {
  Method = URI = Protocol = Path = Query = PartClass();
  Major = Minor = 0;
  const std::uint32_t n = static_cast<std::uint32_t>(Text.size());
  if (n == 0)
    return 4;
  auto isSpace = [this](std::uint32_t i) { return HTTPIsSpace(Text[i]); };
  std::uint32_t pos = 0;

  // Method.
  while (pos < n && !isSpace(pos))
    ++pos;
  if (pos == 0 || pos > HTTPMaxMethodLength)
    return 4;
  Method = {0, pos};

  // URI, split into path and query at the first "?" that has a byte before it.
  while (pos < n && isSpace(pos))
    ++pos;
  const std::uint32_t uriStart = pos;
  std::uint32_t split = 0;
  bool hasSplit = false;
  while (pos < n && !isSpace(pos)) {
    if (Text[pos] == '?' && pos > uriStart) {
      if (hasSplit)
        return 4;
      hasSplit = true;
      split = pos;
    }
    ++pos;
  }
  const std::uint32_t uriLength = pos - uriStart;
  if (uriLength == 0 || uriLength > HTTPMaxURILength)
    return 4;
  URI = {uriStart, uriLength};
  if (hasSplit) {
    Path = {uriStart, split - uriStart};
    Query = {split + 1, pos - split - 1};
  } else {
    Path = URI;
  }

  // Protocol name up to "/".
  while (pos < n && isSpace(pos))
    ++pos;
  if (pos == n) {
    // HTTP/0.9: method and URI alone, only for GET.
    if (!HTTPStrEqualNoCase(GetMethod().c_str(), "GET"))
      return 4;
    Major = 0;
    Minor = 9;
    return 0;
  }
  const std::uint32_t nameStart = pos;
  while (pos < n && Text[pos] != '/') {
    if (isSpace(pos))
      return 4;
    if (pos - nameStart >= 4)
      return 4;
    ++pos;
  }
  if (pos == nameStart)
    return 4;
  Protocol = {nameStart, pos - nameStart};
  if (pos == n || pos + 1 == n)
    return 4;  // no "/" or nothing after it
  if (!HTTPStrEqualNoCase(PartText(Protocol).c_str(), "HTTP"))
    return 4;

  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  if (!ParseRequestVersion(Text.substr(pos + 1), major, minor))
    return 4;
  Major = major;
  Minor = minor;
  return 0;
}

const char* HTTPHeaderLineRequestClass::GetQuery() const {
  return Query.Length == 0 ? nullptr : Text.c_str() + Query.Start;
}

std::uint32_t HTTPHeaderLineRequestClass::GetQueryLength() const {
  return Query.Length;
}

std::string HTTPHeaderLineRequestClass::GetMethod() const {
  return PartText(Method);
}
std::string HTTPHeaderLineRequestClass::GetURI() const {
  return PartText(URI);
}
std::string HTTPHeaderLineRequestClass::GetPath() const {
  return PartText(Path);
}

std::string HTTPHeaderLineRequestClass::GetDecodedPath() const {
  return URLRawDecode(GetPath().c_str());
}

// --- the status line ---

HTTPHeaderLineResponceClass::HTTPHeaderLineResponceClass() {
  Clear();
}

bool HTTPHeaderLineResponceClass::IsSimple() const {
  return Protocol.Length == 0;
}

std::string HTTPHeaderLineResponceClass::GetText() const {
  return IsSimple() ? std::string() : Text + "\r\n";
}

void HTTPHeaderLineResponceClass::Clear() {
  Text.clear();
  Code = 200;
  Reason = Protocol = PartClass();
  Major = 0;
  Minor = 9;
  RawLength = 0;
}

void HTTPHeaderLineResponceClass::SetSimple() {
  Clear();
}

std::int32_t HTTPHeaderLineResponceClass::GetCode() const {
  return IsSimple() ? 200 : Code;
}

std::string HTTPHeaderLineResponceClass::GetReason() const {
  return PartText(Reason);
}

const unsigned char* HTTPHeaderLineResponceClass::GetRawData() const {
  return Raw;
}

std::uint32_t HTTPHeaderLineResponceClass::GetRawLength() const {
  return RawLength;
}

int HTTPHeaderLineResponceClass::Read(HTTPInStreamClass* Stream) {
  Clear();
  std::string text;
  // The raw bytes are kept so that an HTTP/0.9 body can start with them; the buffer bounds the
  // line.
  LineReaderClass reader(Stream, false, HTTPStatusLineRawSize, HTTPStatusLineRawSize);
  int result = reader.Read(
      text, ReadCount, [this] { return RawLength >= HTTPStatusLineRawSize; },
      [this](unsigned char c) { Raw[RawLength++] = c; });
  if (result == 0) {
    Text = text;
    result = Parse();
  }
  if (result == 0) {
    RawLength = 0;
    return 0;
  }
  Text.clear();
  Code = 200;
  Major = 0;
  Minor = 9;
  return result;
}

int HTTPHeaderLineResponceClass::Parse() {
  Code = 200;
  Major = 0;
  Minor = 9;
  Reason = Protocol = PartClass();
  const std::uint32_t n = static_cast<std::uint32_t>(Text.size());
  if (n == 0)
    return 4;
  std::uint32_t pos = 0;

  // Protocol name up to "/"; any name is accepted.
  while (pos < n && HTTPIsSpace(Text[pos]))
    ++pos;
  const std::uint32_t nameStart = pos;
  while (pos < n && Text[pos] != '/') {
    if (HTTPIsSpace(Text[pos]) || pos - nameStart >= 4)
      return 4;
    ++pos;
  }
  if (pos == n || pos == nameStart)
    return 4;
  Protocol = {nameStart, pos - nameStart};
  ++pos;

  // Major up to ".", minor up to a space.
  std::string major;
  while (pos < n && Text[pos] != '.') {
    if (!HTTPIsDigit(Text[pos]))
      return 4;
    major += Text[pos++];
  }
  if (pos == n || major.empty())
    return 4;
  ++pos;
  std::string minor;
  while (pos < n && Text[pos] != ' ') {
    if (!HTTPIsDigit(Text[pos]))
      return 4;
    minor += Text[pos++];
  }
  if (minor.empty())
    return 4;

  // Status code up to a space or the end.
  while (pos < n && Text[pos] == ' ')
    ++pos;
  std::string code;
  while (pos < n && Text[pos] != ' ') {
    if (!HTTPIsDigit(Text[pos]))
      return 4;
    code += Text[pos++];
  }
  std::uint32_t majorValue = 0;
  std::uint32_t minorValue = 0;
  std::uint32_t codeValue = 0;
  if (!ReadShortNumber(major, majorValue) || !ReadShortNumber(minor, minorValue) ||
      !ReadShortNumber(code, codeValue))
    return 4;

  // Reason: the rest of the text.
  while (pos < n && Text[pos] == ' ')
    ++pos;
  // A control byte would end the line early on the wire; a byte of 128 or above is not text.
  for (std::uint32_t i = pos; i < n; ++i)
    if (!HTTPIsChar(Text[i]) || HTTPIsCTL(Text[i]))
      return 4;
  Reason = {pos, n - pos};
  Major = majorValue;
  Minor = minorValue;
  Code = static_cast<std::int32_t>(codeValue);
  return 0;
}
