#include "http/HTTPHeader.h"

#include "http/HTTPText.h"

int HTTPHeaderClass::ReadFields(HTTPInStreamClass* Stream) {
  return HTTPHeaderFieldListRead(Fields, Stream);
}

std::string HTTPHeaderClass::GetFieldsText() const {
  return HTTPHeaderFieldListGetText(Fields);
}

int HTTPHeaderClass::WriteFields(HTTPOutStreamClass* Stream) {
  return HTTPHeaderFieldListWrite(Fields, Stream);
}

void HTTPHeaderClass::Clear() {
  GetLine()->Clear();
  Fields.Clear();
}

int HTTPHeaderClass::Read(HTTPInStreamClass* Stream) {
  Clear();
  HTTPHeaderLineClass* line = GetLine();
  const int result = line->Read(Stream);
  if (result != 0)
    return result;
  if (line->IsSimple()) {
    Fields.Clear();
    return 0;
  }
  // The field block gets what the first line left of the head's bound.
  const std::uint32_t used = line->GetReadCount();
  const std::uint32_t left = used < HTTPMaxHeadLength ? HTTPMaxHeadLength - used : 0;
  return HTTPHeaderFieldListRead(Fields, Stream, left);
}

std::string HTTPHeaderClass::GetText() {
  HTTPHeaderLineClass* line = GetLine();
  std::string text = line->GetText();
  if (!line->IsSimple())
    text += GetFieldsText();
  return text;
}

int HTTPHeaderClass::Write(HTTPOutStreamClass* Stream) {
  HTTPHeaderLineClass* line = GetLine();
  if (line->Write(Stream) != 0)
    return -1;
  return line->IsSimple() ? 0 : WriteFields(Stream);
}

namespace {

// One length of a "Content-length" value: white space skipped, decimal digits, whatever follows
// them ignored. A sign, a missing number or a value that does not fit below the stream's
// "no limit" value is refused.
bool ReadOneLength(const std::string& Text, std::uint32_t& Value) {
  std::size_t pos = 0;
  while (pos < Text.size() && (Text[pos] == ' ' || (Text[pos] >= '\t' && Text[pos] <= '\r')))
    ++pos;
  if (pos == Text.size() || !HTTPIsDigit(Text[pos]))
    return false;
  std::uint64_t v = 0;
  for (; pos < Text.size() && HTTPIsDigit(Text[pos]); ++pos) {
    v = v * 10 + static_cast<unsigned>(Text[pos] - '0');
    if (v >= HTTPStreamNoLimit)
      return false;
  }
  Value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool HTTPContentLength(const HTTPHeaderClass& Head, std::uint32_t* Value) {
  if (Value != nullptr)
    *Value = 0;
  if (!HTTPHeaderFieldListHas(Head.Fields, "Content-length"))
    return true;
  // Repeated fields arrive joined with ","; every one of them must give the same length, so that
  // no two readers of the message can disagree on where its body ends.
  const std::string joined = HTTPHeaderFieldListGet(Head.Fields, "Content-length");
  std::uint32_t length = 0;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t comma = joined.find(',', start);
    const std::string part =
        joined.substr(start, comma == std::string::npos ? comma : comma - start);
    std::uint32_t one = 0;
    if (!ReadOneLength(part, one))
      return false;
    if (!first && one != length)
      return false;
    length = one;
    first = false;
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  if (Value != nullptr)
    *Value = length;
  return true;
}

bool HTTPHeaderIsKeepAlive(const HTTPHeaderClass& Head) {
  if (!HTTPHeaderFieldListHas(Head.Fields, "Connection"))
    return false;
  return HTTPStrEqualNoCase(HTTPHeaderFieldListGet(Head.Fields, "Connection").c_str(),
                            "keep-alive");
}
