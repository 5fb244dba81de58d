/*
 * Builds and parses field lists of name and value pairs: header fields, which match names ignoring
 * case, and query or form fields. A header block is read byte by byte through a small state
 * machine that folds continuation lines and runs of white space, and HTTPHeaderFieldListGetText
 * rebuilds the block with CRLF endings. Query text is parsed from a stream or from a whole string,
 * with names and values URL-decoded. Results are 0 on success, -1 when the stream fails or ends
 * inside a name, 2 for a malformed or oversized header, and 201, 202 or 203 for query faults.
 */
#include "http/HTTPField.h"

#include <cstring>

#include "http/HTTPText.h"

HTTPFieldClass::HTTPFieldClass(const std::string& Name, const std::string& Value)
    : Name(Name), Value(Value) {}

void HTTPFieldClass::Clear() {
  Name.clear();
  Value.clear();
}

std::string HTTPHeaderFieldClass::GetText() const {
  return Name + ": " + Value;
}

std::string HTTPQueryFieldClass::GetText() const {
  // Both sides are URL-encoded, so an "=" or "&" inside a name or value cannot split the field.
  return URLEncode(Name.c_str()) + "=" + URLEncode(Value.c_str());
}

bool HTTPHeaderFieldListHandlerClass::NameEqual(const std::string& A, const char* B) {
  // Most names differ in length: every reply looks up and sets a handful of fields.
  return B != nullptr && A.size() == std::strlen(B) && HTTPStrEqualNoCase(A.c_str(), B);
}

bool HTTPQueryFieldListHandlerClass::NameEqual(const std::string& A, const char* B) {
  return HTTPStrEqualNoCase(A.c_str(), B);
}

// --- header field lists ---

bool HTTPHeaderFieldListHas(const HTTPHeaderFieldListClass& List, const char* Name) {
  return List.Has(Name);
}

std::string HTTPHeaderFieldListGet(const HTTPHeaderFieldListClass& List, const char* Name) {
  return List.Get(Name);
}

void HTTPHeaderFieldListRemove(HTTPHeaderFieldListClass& List, const char* Name) {
  List.Remove(Name);
}

void HTTPHeaderFieldListAdd(HTTPHeaderFieldListClass& List, const char* Name, const char* Value) {
  // A null or empty name or value is ignored, so Set with an empty value only removes the field.
  if (Name == nullptr || Value == nullptr || *Name == '\0' || *Value == '\0')
    return;
  List.emplace_back(Name, Value);
}

void HTTPHeaderFieldListSet(HTTPHeaderFieldListClass& List, const char* Name, const char* Value) {
  HTTPHeaderFieldListRemove(List, Name);
  HTTPHeaderFieldListAdd(List, Name, Value);
}

void HTTPHeaderFieldListSet(HTTPHeaderFieldListClass& List, const char* Name,
                            const std::string& Value) {
  HTTPHeaderFieldListSet(List, Name, Value.c_str());
}

namespace {

enum class FieldState {
  LineStart,   // nothing read on this line yet
  Name,        // name bytes read
  BlockCR,     // CR on an empty line: the block ends with LF
  ValueStart,  // after ":" (or the white space of a continuation), before the first value byte
  Value,       // inside the value
  ValueSpace,  // inside a run of white space in the value (one space already kept)
  ValueCR,     // CR in the value: the line ends with LF
};

}  // namespace

// Returns 0 at the empty line that ends the block, 2 for a malformed line or a passed bound, and
// -1 when the stream fails. The list is cleared first, so on failure it holds the fields completed
// so far.
int HTTPHeaderFieldListRead(HTTPHeaderFieldListClass& List, HTTPInStreamClass* Stream,
                            std::uint32_t MaxBytes) {
  List.Clear();
  std::uint32_t blockBytes = 0;
  std::uint32_t lineBytes = 0;
  FieldState state = FieldState::LineStart;
  bool continuation = false;
  std::string name;
  std::string value;

  for (;;) {
    unsigned char c = 0;
    if (!HTTPReadChar(Stream, c))
      return -1;
    ++blockBytes;
    ++lineBytes;
    // A peer that never ends its line or its head is stopped one byte past the bound.
    if (lineBytes > HTTPMaxHeaderLineLength || blockBytes > MaxBytes)
      return 2;

    bool lineEnd = false;
    switch (state) {
      case FieldState::LineStart:
        if (c == '\r') {
          state = FieldState::BlockCR;
        } else if (c == '\n') {
          return 0;
        } else if (HTTPIsSpace(c)) {
          // A line that starts with white space continues the previous field, so it is malformed
          // when there is no field yet.
          if (List.empty())
            return 2;
          continuation = true;
          state = FieldState::ValueStart;
        } else if (c == ':' || HTTPIsSeparator(c) || HTTPIsCTL(c) || !HTTPIsChar(c)) {
          return 2;
        } else {
          name += static_cast<char>(c);
          state = FieldState::Name;
        }
        break;

      case FieldState::BlockCR:
        // A CR at the start of a line must be followed by LF; anything else after it is malformed.
        return c == '\n' ? 0 : 2;

      case FieldState::Name:
        if (c == ':') {
          state = FieldState::ValueStart;
        } else if (HTTPIsSpace(c) || HTTPIsSeparator(c) || HTTPIsCTL(c) || !HTTPIsChar(c)) {
          return 2;  // CR and LF after name bytes included
        } else {
          name += static_cast<char>(c);
        }
        break;

      case FieldState::ValueStart:
      case FieldState::Value:
      case FieldState::ValueSpace:
        if (c == '\r') {
          state = FieldState::ValueCR;
        } else if (c == '\n') {
          lineEnd = true;
        } else if (HTTPIsSpace(c)) {
          // Leading white space is dropped in ValueStart, the first space of a run is kept in
          // Value, and the rest are dropped in ValueSpace: "a \t b" becomes "a b".
          if (state == FieldState::Value) {
            value += ' ';
            state = FieldState::ValueSpace;
          }
        } else if (HTTPIsCTL(c)) {
          return 2;
        } else {
          value += static_cast<char>(c);
          state = FieldState::Value;
        }
        break;

      case FieldState::ValueCR:
        if (c != '\n')
          return 2;
        lineEnd = true;
        break;
    }

    if (!lineEnd)
      continue;
    // Only one trailing space can remain, because runs have already been collapsed; "x " becomes
    // "x".
    if (!value.empty() && value.back() == ' ')
      value.pop_back();
    // A continuation is joined to the previous field's value with one space ("X: a" then " b"
    // gives "a b"); an empty continuation adds nothing.
    if (continuation) {
      if (!value.empty())
        List.back().Value += " " + value;
    } else {
      List.emplace_back(name, value);
    }
    name.clear();
    value.clear();
    continuation = false;
    lineBytes = 0;
    state = FieldState::LineStart;
  }
}

std::string HTTPHeaderFieldListGetText(const HTTPHeaderFieldListClass& List) {
  // Built in place, one allocation: every reply's head is made here.
  std::size_t size = 2;
  for (const HTTPHeaderFieldClass& field : List)
    size += field.Name.size() + field.Value.size() + 4;
  std::string text;
  text.reserve(size);
  for (const HTTPHeaderFieldClass& field : List) {
    text += field.Name;
    text += ": ";
    text += field.Value;
    text += "\r\n";
  }
  text += "\r\n";
  return text;
}

int HTTPHeaderFieldListWrite(const HTTPHeaderFieldListClass& List, HTTPOutStreamClass* Stream) {
  return HTTPWriteStr(Stream, HTTPHeaderFieldListGetText(List)) ? 0 : -1;
}

// --- query and form field lists ---

std::string HTTPQueryFieldListGet(const HTTPQueryFieldListClass& List, const char* Name) {
  return List.Get(Name);
}

// Empty input returns 0. Input that ends before a name's "=" returns -1, so "a=1&" gives -1 after
// storing a=1. Fields stored before a fault stay in the list.
int ParseQueryFields(HTTPQueryFieldListClass& List, HTTPInStreamClass* Stream) {
  List.Clear();
  for (;;) {
    std::string name;
    std::string value;
    unsigned char c = 0;

    // Name part, up to "=".
    for (;;) {
      if (!HTTPReadChar(Stream, c))
        return name.empty() && List.empty() ? 0 : -1;
      if (c == '&')
        return 201;
      if (c == '=') {
        if (name.empty())
          return 201;
        break;
      }
      if (HTTPIsCTL(c) || !HTTPIsChar(c))
        return 203;
      name += static_cast<char>(c);
    }

    // Value part, up to "&" or the end of the input.
    bool inputEnd = false;
    for (;;) {
      if (!HTTPReadChar(Stream, c)) {
        inputEnd = true;
        break;
      }
      if (c == '&')
        break;
      if (c == '=')
        return 202;
      if (HTTPIsCTL(c) || !HTTPIsChar(c))
        return 203;
      value += static_cast<char>(c);
    }

    // A field is stored only after its value has been scanned, so a value ending at the end of the
    // input is still kept.
    List.emplace_back(URLDecode(name.c_str()), URLDecode(value.c_str()));
    if (inputEnd)
      return 0;
  }
}

// Gives the same results as the stream parser, but decodes inside Text, which it takes by value
// and consumes.
int ParseQueryFieldsText(HTTPQueryFieldListClass& List, std::string Text) {
  List.Clear();
  struct SpanType {
    std::size_t Begin = 0;
    std::size_t End = 0;
  };
  struct FieldSpanType {
    SpanType Name;
    SpanType Value;
  };
  std::vector<FieldSpanType> Spans;
  // Decoding never lengthens a text, so each decoded name and value is written over the bytes
  // already read, from Write on.
  std::size_t Write = 0;
  // "%XY" becomes one byte and "+" becomes a space. Write never passes Read, so "a%20b" (5 bytes)
  // is rewritten as "a b" (3 bytes) without overwriting unread bytes.
  const auto Decode = [&](std::size_t From, std::size_t To) {
    const SpanType Span{Write, 0};
    for (std::size_t Read = From; Read < To; ++Read) {
      auto c = static_cast<unsigned char>(Text[Read]);
      if (c == '%') {
        // A "%" needs two more bytes before To. HTTPHexPairValue stores the decoded byte in c.
        if (To - Read < 3 || !HTTPHexPairValue(static_cast<unsigned char>(Text[Read + 1]),
                                               static_cast<unsigned char>(Text[Read + 2]), c))
          throw std::string("URLDecode:String operation fail");
        Read += 2;
      } else if (c == '+') {
        c = ' ';
      }
      if (c == 0)  // a text never holds the byte 0
        throw std::string("URLDecode:String operation fail");
      Text[Write++] = static_cast<char>(c);
    }
    return SpanType{Span.Begin, Write};
  };
  const auto Copy = [&](const SpanType& Span) {
    return Text.substr(Span.Begin, Span.End - Span.Begin);
  };
  // The fields read before a failure, as the stream parser leaves them.
  const auto Fail = [&](int Result) {
    for (const FieldSpanType& Field : Spans)
      List.emplace_back(Copy(Field.Name), Copy(Field.Value));
    return Result;
  };

  const std::size_t Size = Text.size();
  std::size_t At = 0;
  for (;;) {
    const std::size_t NameBegin = At;
    for (;;) {
      if (At == Size)
        return At == NameBegin && Spans.empty() ? 0 : Fail(-1);
      const auto c = static_cast<unsigned char>(Text[At++]);
      if (c == '&')
        return Fail(201);
      if (c == '=') {
        if (At - 1 == NameBegin)
          return Fail(201);
        break;
      }
      if (HTTPIsCTL(c) || !HTTPIsChar(c))
        return Fail(203);
    }
    const std::size_t NameEnd = At - 1;
    const std::size_t ValueBegin = At;
    bool InputEnd = false;
    for (;;) {
      if (At == Size) {
        InputEnd = true;
        break;
      }
      const auto c = static_cast<unsigned char>(Text[At++]);
      if (c == '&')
        break;
      if (c == '=')
        return Fail(202);
      if (HTTPIsCTL(c) || !HTTPIsChar(c))
        return Fail(203);
    }
    // When the value stopped at "&", ValueEnd excludes that byte.
    const std::size_t ValueEnd = InputEnd ? At : At - 1;
    FieldSpanType Field;
    try {
      Field.Name = Decode(NameBegin, NameEnd);
      Field.Value = Decode(ValueBegin, ValueEnd);
    } catch (...) {
      // On a decode error the fields decoded so far are put in List before the exception is
      // rethrown; the 0 returned by Fail is discarded.
      Fail(0);
      throw;
    }
    Spans.push_back(Field);
    if (InputEnd)
      break;
  }

  // Spans is never empty here, because the loop breaks only after a push. Ties keep the earliest
  // value, since the compare is strict.
  std::size_t Largest = 0;
  for (std::size_t i = 1; i < Spans.size(); ++i)
    if (Spans[i].Value.End - Spans[i].Value.Begin >
        Spans[Largest].Value.End - Spans[Largest].Value.Begin)
      Largest = i;
  List.reserve(Spans.size());
  for (std::size_t i = 0; i < Spans.size(); ++i)
    List.emplace_back(Copy(Spans[i].Name), i == Largest ? std::string() : Copy(Spans[i].Value));
  // The span is copied before Text is moved. resize then erase keeps exactly the decoded bytes: a
  // span from 4 to 7 gives resize(7) and erase(0, 4), leaving 3 bytes.
  const SpanType Kept = Spans[Largest].Value;
  std::string& Value = List[Largest].Value;
  Value = std::move(Text);
  Value.resize(Kept.End);
  Value.erase(0, Kept.Begin);
  return 0;
}
