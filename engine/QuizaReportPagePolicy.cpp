#include "engine/QuizaReportPagePolicy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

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

int DigitValue(char C, bool Hex) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (Hex && Lower(C) >= 'a' && Lower(C) <= 'f')
    return Lower(C) - 'a' + 10;
  return -1;
}

constexpr std::string_view HttpEquiv = "http-equiv";
constexpr std::string_view Refresh = "refresh";

// Where a start tag's reading is, as the HTML tokenizer reads it: attribute names in any case,
// values quoted either way or unquoted, "/" between attributes.
enum class Lex : std::uint8_t { Name, BeforeAttr, AttrName, AfterName, BeforeValue, DQ, SQ, Bare };
// Whether the tag's first http-equiv says "refresh": not known yet, yes, no.
enum class Verdict : std::uint8_t { Open, Refresh, Other };

struct Tag;
using Snapshot = std::shared_ptr<const std::vector<Tag>>;

// One "<meta" tag being read. Two tags in the same reading behave alike to their ends, so only
// the one that began first is kept.
struct Tag {
  Lex State = Lex::Name;
  Verdict Says = Verdict::Open;
  std::uint8_t NameMatch = 0;   // letters of "http-equiv" the attribute's name matches; 11: none
  bool HttpEquivValue = false;  // the attribute is the tag's first http-equiv
  // The value's characters as the parser decodes them, against " refresh ": 0 blanks before,
  // 1 to 7 the letters matched, 8 blanks after.
  std::uint8_t Word = 0;
  // A numeric character reference being read: 0 none, 1 "&", 2 "&#", 3 "&#x", 4 decimal digits,
  // 5 hexadecimal digits; Code its number so far, 128 for any beyond ASCII.
  std::uint8_t Reference = 0;
  std::uint8_t Code = 0;
  std::size_t Start = 0;  // where its "<" stands in the text kept
  // Where a removal must go back to when this tag's reading is lost: its start, or the start of
  // a tag it began inside, and so on outwards.
  std::size_t From = 0;
  // The tags being read when it began, as they were then; null when that is not known (a tag
  // that a removal joined together begins a few characters before it).
  Snapshot Before;
  bool Known = true;
  std::uint8_t Depth = 0;  // of tags begun inside one another, in Before and Before's Before...

  bool SameReading(const Tag& Other) const {
    return State == Other.State && Says == Other.Says && NameMatch == Other.NameMatch &&
           HttpEquivValue == Other.HttpEquivValue && Word == Other.Word &&
           Reference == Other.Reference && Code == Other.Code;
  }

  void Decided(Verdict V) {
    Says = V;
    HttpEquivValue = false;
    NameMatch = Word = Reference = Code = 0;
  }

  void Decoded(char C) {
    if (Word == 0 || Word == 8) {
      if (IsSpace(C))
        return;
      if (Word == 0 && Lower(C) == Refresh[0]) {
        Word = 1;
        return;
      }
    } else if (Word < 7 && Lower(C) == Refresh[Word]) {
      ++Word;
      return;
    } else if (Word == 7 && IsSpace(C)) {
      Word = 8;
      return;
    }
    Decided(Verdict::Other);
  }

  void Emit() {
    Reference = 0;
    Decoded(Code > 0 && Code < 0x80 ? static_cast<char>(Code) : '?');
    Code = 0;
  }

  void ValueChar(char C) {
    if (!HttpEquivValue)
      return;
    switch (Reference) {
      case 0:
        if (C == '&')
          Reference = 1;
        else
          Decoded(C);
        return;
      case 1:
        if (C == '#')
          Reference = 2;
        else
          Decided(Verdict::Other);  // a "&" of its own: no letter of the word
        return;
      case 2:
        if (Lower(C) == 'x') {
          Reference = 3;
        } else if (DigitValue(C, false) >= 0) {
          Reference = 4;
          Code = static_cast<std::uint8_t>(DigitValue(C, false));
        } else {
          Decided(Verdict::Other);
        }
        return;
      case 3:
        if (DigitValue(C, true) >= 0) {
          Reference = 5;
          Code = static_cast<std::uint8_t>(DigitValue(C, true));
        } else {
          Decided(Verdict::Other);
        }
        return;
      default: {
        const bool hex = Reference == 5;
        if (const int digit = DigitValue(C, hex); digit >= 0) {
          Code = static_cast<std::uint8_t>(std::min(Code * (hex ? 16 : 10) + digit, 128));
          return;
        }
        Emit();
        if (C != ';' && HttpEquivValue)
          ValueChar(C);
        return;
      }
    }
  }

  // The value ends: the first http-equiv's says refresh or not.
  void ValueEnd() {
    if (!HttpEquivValue)
      return;
    if (Reference >= 4)
      Emit();
    if (!HttpEquivValue)
      return;
    Decided(Reference == 0 && (Word == 7 || Word == 8) ? Verdict::Refresh : Verdict::Other);
  }

  // The attribute's name ends.
  void NameEnd() {
    HttpEquivValue = Says == Verdict::Open && NameMatch == HttpEquiv.size();
    NameMatch = 0;
  }

  void NameChar(char C) {
    if (Says != Verdict::Open)
      return;
    NameMatch = NameMatch < HttpEquiv.size() && Lower(C) == HttpEquiv[NameMatch]
                    ? static_cast<std::uint8_t>(NameMatch + 1)
                    : 11;
  }

  void BeginName(char C) {
    State = Lex::AttrName;
    NameMatch = 0;
    NameChar(C);
  }

  // Reads one more character; true when it ends the tag (its ">").
  bool Read(char C) {
    switch (State) {
      case Lex::Name:
        if (C == '>')
          return true;
        if (IsSpace(C) || C == '/')
          State = Lex::BeforeAttr;
        return false;
      case Lex::BeforeAttr:
        if (C == '>')
          return true;
        if (!IsSpace(C) && C != '/')
          BeginName(C);  // a name may begin with "="
        return false;
      case Lex::AttrName:
        if (IsSpace(C)) {
          NameEnd();
          State = Lex::AfterName;
        } else if (C == '=') {
          NameEnd();
          State = Lex::BeforeValue;
        } else if (C == '/' || C == '>') {
          NameEnd();
          ValueEnd();  // no value: an empty one
          State = Lex::BeforeAttr;
          return C == '>';
        } else {
          NameChar(C);
        }
        return false;
      case Lex::AfterName:
        if (IsSpace(C))
          return false;
        if (C == '=') {
          State = Lex::BeforeValue;
          return false;
        }
        ValueEnd();  // the attribute had no value
        State = Lex::BeforeAttr;
        if (C == '>')
          return true;
        if (C != '/')
          BeginName(C);
        return false;
      case Lex::BeforeValue:
        if (IsSpace(C))
          return false;
        if (C == '"' || C == '\'') {
          State = C == '"' ? Lex::DQ : Lex::SQ;
          return false;
        }
        if (C == '>') {
          ValueEnd();
          State = Lex::BeforeAttr;
          return true;
        }
        State = Lex::Bare;
        ValueChar(C);
        return false;
      case Lex::DQ:
      case Lex::SQ:
        if (C == (State == Lex::DQ ? '"' : '\'')) {
          ValueEnd();
          State = Lex::BeforeAttr;
        } else {
          ValueChar(C);
        }
        return false;
      case Lex::Bare:
        if (IsSpace(C) || C == '>') {
          ValueEnd();
          State = Lex::BeforeAttr;
          return C == '>';
        }
        ValueChar(C);
        return false;
    }
    return false;
  }

  // The text ends inside the tag: a value or name being read ends there.
  void TextEnd() {
    if (State == Lex::AttrName)
      NameEnd();
    if (State == Lex::AttrName || State == Lex::AfterName || State == Lex::BeforeValue ||
        State == Lex::DQ || State == Lex::SQ || State == Lex::Bare)
      ValueEnd();
    State = Lex::BeforeAttr;
  }
};

// Tags begun inside others (each keeps what those were reading then) followed further than this
// are dropped as one tangle: a few megabytes at most, whatever the page.
constexpr std::size_t MaxFollowedTags = 100000;
// More tags read at once than this, all in different readings, are a tangle too.
constexpr std::size_t MaxOpenTags = 16;
// A tag begun inside this many others keeps no Before of its own (its reading is not known):
// what it keeps stays shallow, and so does its release.
constexpr std::uint8_t MaxKnownDepth = 32;

class RefreshRemover {
 public:
  RefreshRemover(char* Page, std::size_t Size, const std::function<bool()>& Stopped)
      : Text(Page), Size(Size), Stopped(Stopped) {}

  std::optional<std::size_t> Run() {
    std::size_t sinceAsked = 0;
    while (Read < Size) {
      if (sinceAsked >= AskEvery) {
        sinceAsked = 0;
        if (Stopped && Stopped())
          return std::nullopt;
      }
      if (Open.empty()) {
        // Plain text up to the next "<", kept as it is.
        const std::size_t limit = std::min(Size, Read + (AskEvery - sinceAsked));
        const void* found = std::memchr(Text + Read, '<', limit - Read);
        const std::size_t next =
            found == nullptr ? limit
                             : static_cast<std::size_t>(static_cast<const char*>(found) - Text);
        Keep(Read, next - Read);
        sinceAsked += next - Read;
        Read = next;
        if (found == nullptr)
          continue;
      }
      const std::size_t at = Written;
      if (Text[Read] != '<' || !BeginsMeta(Read + 1)) {
        ++sinceAsked;
        Take(1);
        continue;
      }
      // What the tags being read are before they read this one's "<meta".
      std::vector<Tag> before = Open;
      sinceAsked += Meta.size() + 1;
      if (Take(Meta.size() + 1))
        Begin(at, true, std::move(before));
    }
    // The text ends inside tags: a refresh among them goes, to the end, and those being read when
    // it began end there too.
    for (;;) {
      std::optional<Tag> refresh;
      for (Tag& tag : Open) {
        tag.TextEnd();
        if (tag.Says == Verdict::Refresh && (!refresh || tag.Start < refresh->Start))
          refresh = tag;
      }
      if (!refresh)
        break;
      Remove(*refresh);
    }
    return Written;
  }

 private:
  // Whether the text at From reads "meta" and then a blank, "/", ">" or its end.
  bool BeginsMeta(std::size_t From) const {
    if (Size - From < Meta.size())
      return false;
    for (std::size_t i = 0; i < Meta.size(); ++i)
      if (Lower(Text[From + i]) != Meta[i])
        return false;
    return EndsName(From + Meta.size());
  }

  bool EndsName(std::size_t At) const {
    return At >= Size || IsSpace(Text[At]) || Text[At] == '/' || Text[At] == '>';
  }

  void Keep(std::size_t From, std::size_t Count) {
    if (Written != From && Count > 0)
      std::memmove(Text + Written, Text + From, Count);
    Written += Count;
  }

  // Keeps Count more characters, each read by the open tags; false when something was removed
  // meanwhile (a refresh tag ended, or a tangle went).
  bool Take(std::size_t Count) {
    const std::size_t removals = Removals;
    for (std::size_t i = 0; i < Count && Read < Size; ++i) {
      const char c = Text[Read];
      Keep(Read, 1);
      ++Read;
      if (Open.empty())
        continue;
      std::optional<Tag> refresh;
      std::size_t kept = 0;
      for (std::size_t k = 0; k < Open.size(); ++k) {
        if (Open[k].Read(c)) {
          if (Open[k].Says == Verdict::Refresh && (!refresh || Open[k].Start < refresh->Start))
            refresh = Open[k];
          continue;
        }
        if (kept != k)
          Open[kept] = std::move(Open[k]);
        ++kept;
      }
      Open.resize(kept);
      if (refresh) {
        Remove(*refresh);
        JoinedTag();
      } else if (Open.size() > 1) {
        Merge();
      }
      if (Removals != removals)
        return false;
    }
    return true;
  }

  // The refresh tag goes, with all that began after it; the tags being read when it began are
  // read on from there. One whose beginning is not known goes with all it began inside.
  void Remove(const Tag& Ended) {
    ++Removals;
    if (Ended.Known) {
      Written = Ended.Start;
      std::vector<Tag> before = Ended.Before ? *Ended.Before : std::vector<Tag>{};
      Open = std::move(before);
    } else {
      Written = Ended.From;
      Open.clear();
    }
  }

  // A "<" among the last characters kept may begin "<meta" with what follows the removal.
  void JoinedTag() {
    for (std::size_t q = Written >= 5 ? Written - 5 : 0; q < Written; ++q) {
      if (Text[q] != '<')
        continue;
      const std::size_t kept = Written - q - 1;  // of "meta", at most 4
      bool matches = true;
      for (std::size_t k = 0; matches && k < kept; ++k)
        matches = Lower(Text[q + 1 + k]) == Meta[k];
      const std::size_t missing = Meta.size() - kept;
      matches = matches && Size - Read >= missing;
      for (std::size_t j = 0; matches && j < missing; ++j)
        matches = Lower(Text[Read + j]) == Meta[kept + j];
      if (!matches || !EndsName(Read + missing))
        continue;
      // The tags being read have read the kept part already, not the rest: what they were when
      // this one began is not known.
      const bool known = Open.empty();
      if (Take(missing))
        Begin(q, known, {});
      return;
    }
  }

  // A tag begins at At, its "<meta" read; Before holds the tags being read as they were before
  // it (when Known).
  void Begin(std::size_t At, bool Known, std::vector<Tag> Before) {
    // With no tag being read, no snapshot is kept: the count of what is followed starts anew (an
    // honest page of many tags, each with a "<meta" in a value, is no tangle).
    if (Open.empty())
      Followed = 0;
    Tag tag;
    tag.Start = At;
    tag.From = At;
    for (const Tag& open : Open) {
      tag.From = std::min(tag.From, open.From);
      tag.Depth = std::max<std::uint8_t>(tag.Depth, static_cast<std::uint8_t>(open.Depth + 1));
    }
    tag.Known = Known && tag.Depth <= MaxKnownDepth;
    if (!tag.Known)
      tag.Depth = 0;
    if (tag.Known && !Before.empty()) {
      Followed += Before.size();
      if (Followed > MaxFollowedTags) {
        Tangle();
        return;
      }
      tag.Before = std::make_shared<const std::vector<Tag>>(std::move(Before));
    }
    Open.push_back(std::move(tag));
    Merge();
  }

  // Tags in the same reading: the one that began first stands for them.
  void Merge() {
    for (std::size_t i = 0; i < Open.size(); ++i)
      for (std::size_t j = i + 1; j < Open.size();) {
        if (!Open[i].SameReading(Open[j])) {
          ++j;
          continue;
        }
        if (Open[j].Start < Open[i].Start)
          std::swap(Open[i], Open[j]);
        Open[i].From = std::min(Open[i].From, Open[j].From);
        Open.erase(Open.begin() + static_cast<std::ptrdiff_t>(j));
      }
    if (Open.size() > MaxOpenTags)
      Tangle();
  }

  // Too many tags inside one another to follow: all of them go, from where the first began.
  void Tangle() {
    ++Removals;
    std::size_t from = Written;
    for (const Tag& tag : Open)
      from = std::min(from, tag.From);
    Written = from;
    Open.clear();
    Followed = 0;
    JoinedTag();
  }

  static constexpr std::size_t AskEvery = std::size_t{1} << 16;
  static constexpr std::string_view Meta = "meta";

  char* Text;
  std::size_t Size;
  const std::function<bool()>& Stopped;
  std::size_t Read = 0;
  std::size_t Written = 0;
  std::vector<Tag> Open;
  std::size_t Followed = 0;
  std::size_t Removals = 0;
};

// Where the policy goes: the start, or just after a DOCTYPE that opens the page (before it, the
// page would lose its standards mode).
std::size_t PolicyPlace(const std::string& Html) {
  std::size_t at = 0;
  while (at < Html.size() && IsSpace(Html[at]))
    ++at;
  constexpr std::string_view Doctype = "<!doctype";
  if (Html.size() - at < Doctype.size())
    return 0;
  for (std::size_t i = 0; i < Doctype.size(); ++i)
    if (Lower(Html[at + i]) != Doctype[i])
      return 0;
  const std::size_t close = Html.find('>', at);
  return close == std::string::npos ? Html.size() : close + 1;
}

}  // namespace

std::optional<std::size_t> RemoveReportRefreshTags(char* Page, std::size_t Size,
                                                   const std::function<bool()>& Stopped) {
  return RefreshRemover(Page, Size, Stopped).Run();
}

std::string WithReportPagePolicy(const std::string& Html) {
  std::string text = Html;
  text.resize(*RemoveReportRefreshTags(text.data(), text.size()));
  text.insert(PolicyPlace(text), ReportPagePolicyTags);
  return text;
}
