#include "platform/html/HtmlPageCleaner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/html/HtmlCleaner.h"
#include "platform/html/HtmlRawText.h"

namespace platform {

namespace {

constexpr std::string_view Doctype = "<!DOCTYPE html>";

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

// Elements whose content is no markup to the browser: it goes with them (style and title are
// written back by their own rules).
constexpr std::array<std::string_view, 9> RawTextElements = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};

// The named references a page commonly spells; any other stays as written and shows as such.
constexpr std::array<std::pair<std::string_view, char32_t>, 28> NamedReferences = {{
    {"amp", U'&'},      {"lt", U'<'},      {"gt", U'>'},       {"quot", U'"'},    {"apos", U'\''},
    {"nbsp", 0xA0},     {"laquo", 0xAB},   {"raquo", 0xBB},    {"copy", 0xA9},    {"reg", 0xAE},
    {"deg", 0xB0},      {"plusmn", 0xB1},  {"times", 0xD7},    {"divide", 0xF7},  {"shy", 0xAD},
    {"sect", 0xA7},     {"para", 0xB6},    {"middot", 0xB7},   {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bdquo", 0x201E},
    {"hellip", 0x2026}, {"euro", 0x20AC},  {"numero", 0x2116},
}};

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
    Code = 0xFFFD;
  }
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// The text with its character references decoded: numeric ones (";" optional) and the named
// ones listed, with their ";".
std::string Decoded(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size();) {
    if (Text[I] != '&') {
      Out += Text[I++];
      continue;
    }
    std::size_t J = I + 1;
    if (J < Text.size() && Text[J] == '#') {
      ++J;
      const bool Hex = J < Text.size() && HtmlLower(Text[J]) == 'x';
      if (Hex) {
        ++J;
      }
      const std::size_t Digits = J;
      std::uint32_t Code = 0;
      for (; J < Text.size(); ++J) {
        const char C = HtmlLower(Text[J]);
        const int Digit = IsDigit(C) ? C - '0' : Hex && C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
        if (Digit < 0) {
          break;
        }
        Code = std::min<std::uint32_t>(Code * (Hex ? 16 : 10) + static_cast<std::uint32_t>(Digit),
                                       0x110000);
      }
      if (J > Digits) {
        if (J < Text.size() && Text[J] == ';') {
          ++J;
        }
        AppendUtf8(Out, Code);
        I = J;
        continue;
      }
    } else {
      while (J < Text.size() && (HtmlIsAlpha(Text[J]) || IsDigit(Text[J]))) {
        ++J;
      }
      if (J < Text.size() && Text[J] == ';') {
        const std::string_view Name = Text.substr(I + 1, J - I - 1);
        const auto Found =
            std::find_if(NamedReferences.begin(), NamedReferences.end(),
                         [Name](const auto& Reference) { return Reference.first == Name; });
        if (Found != NamedReferences.end()) {
          AppendUtf8(Out, Found->second);
          I = J + 1;
          continue;
        }
      }
    }
    Out += Text[I++];
  }
  return Out;
}

struct Attribute {
  std::string Name;   // lower case
  std::string Value;  // decoded
};

struct Tag {
  std::string Name;                   // lower case
  std::vector<Attribute> Attributes;  // the first of each name the element may keep
  std::size_t End = 0;                // one past its ">", or the text's end
};

// The attributes an element may keep: its allow-list's, and an id. The page's html and body keep
// what a span keeps.
bool MayKeep(std::string_view Element, std::string_view Name) {
  if (Name == "id") {
    return true;
  }
  return IsKeptHtmlAttribute(Element == "html" || Element == "body" ? "span" : Element, Name);
}

// Reads the tag whose name begins at NameAt as the HTML tokenizer reads it: names in any case,
// values quoted either way or unquoted, "/" between attributes. Only attributes the element may
// keep are held, a few at most, so that the first of each name is found at once however many a
// tag has.
Tag ReadTag(std::string_view Text, std::size_t NameAt) {
  const std::size_t N = Text.size();
  Tag Read;
  std::size_t I = NameAt;
  while (I < N && !HtmlIsSpace(Text[I]) && Text[I] != '/' && Text[I] != '>') {
    Read.Name += HtmlLower(Text[I++]);
  }
  const bool Keeps = IsKeptHtmlElement(Read.Name) || Read.Name == "html" || Read.Name == "body";
  std::string Name;
  for (;;) {
    while (I < N && (HtmlIsSpace(Text[I]) || Text[I] == '/')) {
      ++I;
    }
    if (I >= N) {
      Read.End = N;
      return Read;
    }
    if (Text[I] == '>') {
      Read.End = I + 1;
      return Read;
    }
    Name.assign(1, HtmlLower(Text[I++]));  // a name may begin with "="
    while (I < N && !HtmlIsSpace(Text[I]) && Text[I] != '/' && Text[I] != '>' && Text[I] != '=') {
      Name += HtmlLower(Text[I++]);
    }
    while (I < N && HtmlIsSpace(Text[I])) {
      ++I;
    }
    std::string_view Value;
    if (I < N && Text[I] == '=') {
      ++I;
      while (I < N && HtmlIsSpace(Text[I])) {
        ++I;
      }
      if (I < N && (Text[I] == '"' || Text[I] == '\'')) {
        const std::size_t Close = Text.find(Text[I], I + 1);
        const std::size_t End = Close == std::string_view::npos ? N : Close;
        Value = Text.substr(I + 1, End - I - 1);
        I = Close == std::string_view::npos ? N : Close + 1;
      } else {
        const std::size_t Start = I;
        while (I < N && !HtmlIsSpace(Text[I]) && Text[I] != '>') {
          ++I;
        }
        Value = Text.substr(Start, I - Start);
      }
    }
    if (!Keeps || !MayKeep(Read.Name, Name)) {
      continue;
    }
    const bool Seen = std::any_of(Read.Attributes.begin(), Read.Attributes.end(),
                                  [&Name](const Attribute& A) { return A.Name == Name; });
    if (!Seen) {
      Read.Attributes.push_back({Name, Decoded(Value)});
    }
  }
}

// The attributes of a kept element that it keeps, checked, quoted and escaped.
void AppendKeptAttributes(std::string& Out, std::string_view Element, const Tag& Read) {
  for (const Attribute& A : Read.Attributes) {
    if (A.Name != "id" && !IsKeptHtmlAttribute(Element, A.Name)) {
      continue;
    }
    bool AllowDataImage = false;
    if (IsHtmlUrlAttribute(Element, A.Name, AllowDataImage) &&
        !IsCleanHtmlUrl(A.Value, AllowDataImage)) {
      continue;
    }
    if (A.Name == "style" && !IsCleanHtmlStyle(A.Value)) {
      continue;
    }
    Out += ' ';
    Out += A.Name;
    Out += "=\"";
    AppendEscapedHtml(Out, A.Value, true);
    Out += '"';
  }
}

// Where a comment, DOCTYPE or processing instruction that begins at At ends.
std::size_t SkippedEnd(std::string_view Text, std::size_t At) {
  if (Text.substr(At, 4) == "<!--") {
    return HtmlCommentEnd(Text, At + 4);
  }
  const std::size_t Close = Text.find('>', At);
  return Close == std::string_view::npos ? Text.size() : Close + 1;
}

// Where the piece of a long text that begins at I ends, about PieceSize on, so that the pieces are
// decoded as the whole text would be: never inside a reference. A reference reaching the piece's
// end begins the next piece; one that begins the piece (a number of a megabyte of digits) ends it.
std::size_t TextPieceEnd(std::string_view Html, std::size_t I, std::size_t PieceSize) {
  const auto InReference = [](char C) { return HtmlIsAlpha(C) || IsDigit(C) || C == '#'; };
  std::size_t End = I + PieceSize;
  std::size_t Back = End;
  while (Back > I && InReference(Html[Back - 1]))
    --Back;
  if (Back > I && Html[Back - 1] == '&')
    End = Back - 1;
  if (End > I)
    return End;
  // The reference begins the piece: it ends the piece whole. A number's digits go on to their
  // end (a megabyte of them is still one); a name is one of the few known, or the "&" is text.
  End = I + 1;
  if (End < Html.size() && Html[End] == '#') {
    ++End;
    const bool Hex = End < Html.size() && HtmlLower(Html[End]) == 'x';
    if (Hex)
      ++End;
    const std::size_t Digits = End;
    while (End < Html.size() && (IsDigit(Html[End]) || (Hex && HtmlLower(Html[End]) >= 'a' &&
                                                        HtmlLower(Html[End]) <= 'f')))
      ++End;
    return End > Digits && End < Html.size() && Html[End] == ';' ? End + 1 : End;
  }
  static const std::size_t LongestName =
      std::max_element(NamedReferences.begin(), NamedReferences.end(),
                       [](const auto& A, const auto& B) { return A.first.size() < B.first.size(); })
          ->first.size();
  while (End < Html.size() && End - I <= LongestName &&
         (HtmlIsAlpha(Html[End]) || IsDigit(Html[End])))
    ++End;
  return End < Html.size() && Html[End] == ';' ? End + 1 : I + 1;
}

// How the one pass over a page ended.
enum class PassEnd { Cleaned, Stopped, TooLarge, Failed };

// The pass itself, handing its text to Write in pieces of about a megabyte: Doctype, Head, then
// the page. TooLarge (when the text would pass MaxCleanHtmlSize) leaves it to the caller.
PassEnd CleanPass(std::string_view Html, std::string_view Head,
                  const std::function<bool(std::string_view)>& Write,
                  const std::function<bool()>& Stopped, std::size_t PieceSize) {
  const std::size_t Limit = MaxCleanHtmlSize(Html.size()) + Head.size();
  std::string Out(Doctype);
  Out += Head;
  std::size_t Flushed = 0;
  Out.reserve(std::min(Html.size(), PieceSize) + PieceSize);
  const std::size_t N = Html.size();
  std::size_t I = 0;
  std::size_t Steps = 0;
  std::size_t Looked = 0;  // where the stop was last looked at
  std::size_t Open = 0;    // the next "<" from I on
  bool OpenKnown = false;
  while (I < N) {
    // Every 256 steps and every 64 KB: often, however the page is made, and cheaply.
    if (Stopped && (++Steps % 256 == 0 || I - Looked >= 65536)) {
      Looked = I;
      if (Stopped()) {
        return PassEnd::Stopped;
      }
    }
    if (Flushed + Out.size() > Limit) {
      return PassEnd::TooLarge;
    }
    if (Out.size() >= PieceSize) {
      if (!Write(Out)) {
        return PassEnd::Failed;
      }
      Flushed += Out.size();
      Out.clear();
    }
    // Found once for a text that goes on in pieces.
    if (!OpenKnown || Open < I) {
      Open = Html.find('<', I);
      OpenKnown = true;
    }
    const std::size_t TextEnd = Open == std::string_view::npos ? N : Open;
    if (TextEnd - I > PieceSize) {
      const std::size_t End = TextPieceEnd(Html, I, PieceSize);
      AppendEscapedHtml(Out, Decoded(Html.substr(I, End - I)), false);
      I = End;
      continue;
    }
    if (TextEnd > I) {
      AppendEscapedHtml(Out, Decoded(Html.substr(I, TextEnd - I)), false);
    }
    I = TextEnd;
    if (I >= N) {
      break;
    }
    const char Next = I + 1 < N ? Html[I + 1] : '\0';
    if (Next == '!' || Next == '?') {
      I = SkippedEnd(Html, I);
      continue;
    }
    if (Next == '/') {
      const char First = I + 2 < N ? Html[I + 2] : '\0';
      if (!HtmlIsAlpha(First)) {
        I = First == '>' ? I + 3 : SkippedEnd(Html, I);
        continue;
      }
      const Tag Read = ReadTag(Html, I + 2);
      I = Read.End;
      if (Read.Name == "html" || Read.Name == "head" || Read.Name == "body" ||
          (IsKeptHtmlElement(Read.Name) && !IsVoidHtmlElement(Read.Name))) {
        Out += "</" + Read.Name + ">";
      }
      continue;
    }
    if (!HtmlIsAlpha(Next)) {
      Out += "&lt;";
      ++I;
      continue;
    }
    const Tag Read = ReadTag(Html, I + 1);
    I = Read.End;
    const std::string& Name = Read.Name;
    if (Name == "plaintext") {
      // The rest is text, references and all: escaped in pieces, each handed on.
      for (; I < N && Flushed + Out.size() <= Limit; I += std::min(PieceSize, N - I)) {
        AppendEscapedHtml(Out, Html.substr(I, PieceSize), false);
        if (!Write(Out)) {
          return PassEnd::Failed;
        }
        Flushed += Out.size();
        Out.clear();
      }
      break;
    }
    if (std::find(RawTextElements.begin(), RawTextElements.end(), Name) != RawTextElements.end()) {
      const std::size_t End =
          Name == "script" ? HtmlScriptEnd(Html, I) : HtmlRawTextEnd(Html, I, Name);
      const std::string_view Raw = Html.substr(I, End - I);
      if (Name == "title") {
        Out += "<title>";
        AppendEscapedHtml(Out, Decoded(Raw), false);
        Out += "</title>";
      } else if (Name == "style" && IsCleanHtmlStyleSheet(Raw)) {
        Out += "<style>";
        Out += Raw;  // raw, as a style element's text is read: it holds no "<"
        Out += "</style>";
      }
      I = End == N ? N : ReadTag(Html, End + 2).End;
      continue;
    }
    if (Name == "html" || Name == "head" || Name == "body") {
      // Their language, direction and look; nothing of theirs loads (no background, no handler).
      Out += "<" + Name;
      if (Name != "head") {
        AppendKeptAttributes(Out, "span", Read);
      }
      Out += '>';
      continue;
    }
    if (!IsKeptHtmlElement(Name)) {
      continue;
    }
    Out += "<" + Name;
    AppendKeptAttributes(Out, Name, Read);
    Out += '>';
  }
  if (Flushed + Out.size() > Limit) {
    return PassEnd::TooLarge;
  }
  return Write(Out) ? PassEnd::Cleaned : PassEnd::Failed;
}

}  // namespace

std::string CleanHtmlPage(std::string_view Html, const std::function<bool()>& Stopped) {
  std::string Page;
  Page.reserve(Html.size() + Doctype.size());
  const auto Append = [&Page](std::string_view Piece) {
    Page += Piece;
    return true;
  };
  switch (CleanPass(Html, {}, Append, Stopped, CleanPageDefaultPieceSize)) {
    case PassEnd::Cleaned:
      return Page;
    case PassEnd::TooLarge:
      return std::string(Doctype) + EscapedHtmlText(Html);
    case PassEnd::Stopped:
    case PassEnd::Failed:
      break;
  }
  return {};
}

CleanPageEnd CleanHtmlPageTo(std::string_view Html, std::string_view Head,
                             const std::function<bool(std::string_view)>& Write,
                             const std::function<bool()>& Restart,
                             const std::function<bool()>& Stopped, std::size_t PieceSize) {
  PieceSize = std::max<std::size_t>(PieceSize, 1);
  switch (CleanPass(Html, Head, Write, Stopped, PieceSize)) {
    case PassEnd::Cleaned:
      return CleanPageEnd::Cleaned;
    case PassEnd::Stopped:
      return CleanPageEnd::Stopped;
    case PassEnd::Failed:
      return CleanPageEnd::Failed;
    case PassEnd::TooLarge:
      break;
  }
  // Plain text from the start, escaped piece by piece (every "&" escaped, so that a piece's end
  // changes nothing).
  if (!Restart() || !Write(std::string(Doctype) + std::string(Head)))
    return CleanPageEnd::Failed;
  std::string Piece;
  for (std::size_t At = 0; At < Html.size(); At += PieceSize) {
    if (Stopped && Stopped())
      return CleanPageEnd::Stopped;
    Piece.clear();
    AppendEscapedHtml(Piece, Html.substr(At, PieceSize), false);
    if (!Write(Piece))
      return CleanPageEnd::Failed;
  }
  return CleanPageEnd::Cleaned;
}

}  // namespace platform
