#include "engine/QuizaReportPagePolicy.h"

#include <algorithm>
#include <optional>

const std::string_view ReportPagePolicyTags =
    R"(<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">)"
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; )"
    R"(style-src 'unsafe-inline'; img-src data: file:; form-action 'none'; base-uri 'none'">)"
    R"(<meta http-equiv="x-dns-prefetch-control" content="off">)";

namespace {

bool IsSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

char Lower(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool StartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Word) {
  if (At > Text.size() || Text.size() - At < Word.size())
    return false;
  for (std::size_t i = 0; i < Word.size(); ++i)
    if (Lower(Text[At + i]) != Word[i])
      return false;
  return true;
}

int DigitValue(char C, bool Hex) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (Hex && Lower(C) >= 'a' && Lower(C) <= 'f')
    return Lower(C) - 'a' + 10;
  return -1;
}

// The attribute value with its numeric character references decoded as the parser decodes them
// (the ";" is optional); a character outside ASCII becomes "?", since only ASCII words are looked
// for. Named references stand for no ASCII letter and are kept as they are.
std::string DecodedValue(const std::string& Value) {
  std::string out;
  for (std::size_t i = 0; i < Value.size();) {
    if (Value[i] == '&' && i + 1 < Value.size() && Value[i + 1] == '#') {
      std::size_t j = i + 2;
      const bool hex = j < Value.size() && Lower(Value[j]) == 'x';
      if (hex)
        ++j;
      const std::size_t digits = j;
      unsigned long code = 0;
      for (int digit; j < Value.size() && (digit = DigitValue(Value[j], hex)) >= 0; ++j)
        code = std::min(code * (hex ? 16 : 10) + static_cast<unsigned long>(digit), 0x110000UL);
      if (j > digits) {
        if (j < Value.size() && Value[j] == ';')
          ++j;
        out.push_back(code > 0 && code < 0x80 ? static_cast<char>(code) : '?');
        i = j;
        continue;
      }
    }
    out.push_back(Value[i++]);
  }
  return out;
}

struct StartTag {
  std::optional<std::string> HttpEquiv;  // the first one, decoded
  std::size_t End = 0;                   // one past its ">", or the text's end
};

// Reads the start tag whose name begins at NameAt as the HTML tokenizer reads it: attribute names
// in any case, values quoted either way or unquoted, "/" between attributes.
StartTag ReadStartTag(std::string_view Text, std::size_t NameAt) {
  const std::size_t n = Text.size();
  StartTag tag;
  std::size_t i = NameAt;
  while (i < n && !IsSpace(Text[i]) && Text[i] != '/' && Text[i] != '>')
    ++i;
  for (;;) {
    while (i < n && (IsSpace(Text[i]) || Text[i] == '/'))
      ++i;
    if (i >= n) {
      tag.End = n;
      return tag;
    }
    if (Text[i] == '>') {
      tag.End = i + 1;
      return tag;
    }
    // A name may begin with "=".
    std::string name(1, Lower(Text[i++]));
    while (i < n && !IsSpace(Text[i]) && Text[i] != '/' && Text[i] != '>' && Text[i] != '=')
      name.push_back(Lower(Text[i++]));
    while (i < n && IsSpace(Text[i]))
      ++i;
    std::string value;
    if (i < n && Text[i] == '=') {
      ++i;
      while (i < n && IsSpace(Text[i]))
        ++i;
      if (i < n && (Text[i] == '"' || Text[i] == '\'')) {
        const std::size_t close = Text.find(Text[i], i + 1);
        const std::size_t end = close == std::string::npos ? n : close;
        value = std::string(Text.substr(i + 1, end - i - 1));
        i = close == std::string::npos ? n : close + 1;
      } else {
        while (i < n && !IsSpace(Text[i]) && Text[i] != '>')
          value.push_back(Text[i++]);
      }
    }
    if (name == "http-equiv" && !tag.HttpEquiv)
      tag.HttpEquiv = DecodedValue(value);
  }
}

bool IsRefresh(const std::string& Value) {
  std::size_t first = 0;
  std::size_t last = Value.size();
  while (first < last && IsSpace(Value[first]))
    ++first;
  while (last > first && IsSpace(Value[last - 1]))
    --last;
  return last - first == 7 && StartsWithNoCase(Value.substr(first, 7), 0, "refresh");
}

// One pass: the text without the refresh tags found in it (into Out, when given). Every "<meta"
// is looked at, wherever it stands (in a comment or a value it is no tag to the browser, and
// taking it out harms nothing). False when there was none.
bool RemoveRefreshTagsOnce(std::string_view Text, std::string* Out) {
  if (Out != nullptr)
    Out->clear();
  bool removed = false;
  std::size_t copied = 0;
  for (std::size_t at = Text.find('<'); at != std::string_view::npos; at = Text.find('<', at + 1)) {
    if (!StartsWithNoCase(Text, at + 1, "meta"))
      continue;
    const std::size_t after = at + 5;
    if (after < Text.size() && !IsSpace(Text[after]) && Text[after] != '/' && Text[after] != '>')
      continue;
    const StartTag tag = ReadStartTag(Text, at + 1);
    if (!tag.HttpEquiv || !IsRefresh(*tag.HttpEquiv))
      continue;
    removed = true;
    if (Out == nullptr)
      return true;
    Out->append(Text.substr(copied, at - copied));
    copied = tag.End;
    if (tag.End == 0 || tag.End >= Text.size())
      break;
    at = tag.End - 1;
  }
  if (Out != nullptr)
    Out->append(Text.substr(std::min(copied, Text.size())));
  return removed;
}

// The text with its refresh tags removed pass after pass, until one removes nothing: a removal
// may join the text around it into another tag.
std::string WithoutRefreshTags(std::string_view Html) {
  std::string text(Html);
  std::string next;
  while (RemoveRefreshTagsOnce(text, &next))
    text.swap(next);
  return text;
}

// Where the policy goes: the start, or just after a DOCTYPE that opens the page (before it, the
// page would lose its standards mode).
std::size_t PolicyPlace(const std::string& Html) {
  std::size_t at = 0;
  while (at < Html.size() && IsSpace(Html[at]))
    ++at;
  if (!StartsWithNoCase(Html, at, "<!doctype"))
    return 0;
  const std::size_t close = Html.find('>', at);
  return close == std::string::npos ? Html.size() : close + 1;
}

}  // namespace

std::string WithReportPagePolicy(const std::string& Html) {
  std::string text = WithoutRefreshTags(Html);
  text.insert(PolicyPlace(text), ReportPagePolicyTags);
  return text;
}

std::optional<std::string> WithoutReportRefreshTags(std::string_view Html) {
  if (!RemoveRefreshTagsOnce(Html, nullptr))
    return std::nullopt;
  return WithoutRefreshTags(Html);
}
