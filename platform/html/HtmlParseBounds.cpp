#include "platform/html/HtmlParseBounds.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/html/HtmlRawText.h"

namespace platform {

namespace {

bool EqualsNoCase(std::string_view Name, std::string_view Word) {
  return Name.size() == Word.size() && HtmlStartsWithNoCase(Name, 0, Word);
}

template <std::size_t N>
bool IsOneOf(std::string_view Name, const std::array<std::string_view, N>& Words) {
  return std::any_of(Words.begin(), Words.end(),
                     [&Name](std::string_view Word) { return EqualsNoCase(Name, Word); });
}

// Where a tag's name ends: a space, "/" or ">" (or the text's end).
bool EndsName(std::string_view Text, std::size_t At) {
  return At < Text.size() && (HtmlIsSpace(Text[At]) || Text[At] == '/' || Text[At] == '>');
}

// The tokenizer's states inside a tag, from its name to its ">".
enum TagState : std::uint8_t {
  TagName,
  BeforeAttribute,
  AttributeName,
  AfterAttributeName,
  BeforeValue,
  DoubleQuoted,
  SingleQuoted,
  Unquoted,
  AfterQuoted,
  SelfClosing,
  TagStates
};

// One character of a tag, read in a state; false when it ends the tag. Attributes counts every
// attribute that begins.
bool StepTag(TagState& State, std::size_t& Attributes, char C) {
  const bool Space = HtmlIsSpace(C);
  switch (State) {
    case TagName:
      if (C == '>') {
        return false;
      }
      State = Space ? BeforeAttribute : C == '/' ? SelfClosing : TagName;
      return true;
    case AttributeName:
    case AfterAttributeName:
      if (C == '>') {
        return false;
      }
      if (Space) {
        State = AfterAttributeName;
      } else if (C == '/') {
        State = SelfClosing;
      } else if (C == '=') {
        State = BeforeValue;
      } else if (State == AfterAttributeName) {
        State = AttributeName;
        ++Attributes;
      }
      return true;
    case BeforeValue:
      if (C == '>') {
        return false;
      }
      State = Space ? BeforeValue : C == '"' ? DoubleQuoted : C == '\'' ? SingleQuoted : Unquoted;
      return true;
    case DoubleQuoted:
      State = C == '"' ? AfterQuoted : DoubleQuoted;
      return true;
    case SingleQuoted:
      State = C == '\'' ? AfterQuoted : SingleQuoted;
      return true;
    case Unquoted:
      if (C == '>') {
        return false;
      }
      State = Space ? BeforeAttribute : Unquoted;
      return true;
    case BeforeAttribute:
    case AfterQuoted:
    case SelfClosing:
    case TagStates:
      // Anything but a space, "/" or ">" begins an attribute, "=" and quotes included.
      if (C == '>') {
        return false;
      }
      if (Space) {
        State = BeforeAttribute;
      } else if (C == '/') {
        State = SelfClosing;
      } else {
        State = AttributeName;
        ++Attributes;
      }
      return true;
  }
  return true;
}

// Attributes per tag, under every reading of the text at once: a tag may begin at any "<" before
// a letter (also inside what another reading takes for a comment, a script or an attribute's
// value), and the readings that reach the same state go on as one, with the most attributes any
// of them has. So the count holds whatever the parser takes for markup, in one pass.
std::size_t MostAttributes(std::string_view Html) {
  constexpr std::size_t Idle = SIZE_MAX;
  std::array<std::size_t, TagStates> Count;
  Count.fill(Idle);
  std::size_t Most = 0;
  bool Reading = false;
  for (std::size_t I = 0; I < Html.size(); ++I) {
    const char C = Html[I];
    const bool Begins = HtmlIsAlpha(C) && I > 0 &&
                        (Html[I - 1] == '<' || (I > 1 && Html[I - 1] == '/' && Html[I - 2] == '<'));
    if (!Reading && !Begins) {
      continue;
    }
    std::array<std::size_t, TagStates> Next;
    Next.fill(Idle);
    for (std::uint8_t S = 0; S < TagStates; ++S) {
      if (Count[S] == Idle) {
        continue;
      }
      auto State = static_cast<TagState>(S);
      std::size_t Attributes = Count[S];
      if (StepTag(State, Attributes, C)) {
        Next[State] = Next[State] == Idle ? Attributes : std::max(Next[State], Attributes);
      }
    }
    if (Begins && Next[TagName] == Idle) {
      Next[TagName] = 0;
    }
    Reading = false;
    for (const std::size_t Attributes : Next) {
      if (Attributes == Idle) {
        continue;
      }
      Most = std::max(Most, Attributes);
      Reading = true;
    }
    Count = Next;
  }
  return Most;
}

constexpr std::array<std::string_view, 14> FormattingElements = {
    "a",    "b", "big",   "code",   "em",     "font", "i",
    "nobr", "s", "small", "strike", "strong", "tt",   "u"};

// A name the parser has no tag of its own for: its end tag in HTML closes the newest such
// element whatever its name (the parser compares tags, and all of these are one unknown tag).
bool IsUnknownTag(std::string_view Name) {
  return gumbo_tagn_enum(Name.data(), static_cast<unsigned>(Name.size())) == GUMBO_TAG_UNKNOWN;
}

// Elements that set a marker on the parser's list of formatting elements: what is on the list
// after the marker is cleared when the element is closed for its own sake.
constexpr std::array<std::string_view, 7> MarkerElements = {
    "td", "th", "caption", "applet", "marquee", "object", "template"};

// Equal formatting elements (name and attributes) the parser keeps on its list after a marker.
constexpr std::size_t MaxEqualFormatting = 3;

// Elements of no special kind to the parser within a paragraph's text: a formatting element's end
// tag closes them with it.
constexpr std::array<std::string_view, 29> PhrasingElements = {
    "a",      "b",      "big",   "code", "em",   "font", "i",   "nobr", "s",       "small",
    "strike", "strong", "tt",    "u",    "span", "sub",  "sup", "abbr", "acronym", "cite",
    "dfn",    "kbd",    "label", "mark", "q",    "samp", "var", "ins",  "del"};

// Elements the parser closes as soon as it opens them (in HTML; inside SVG and MathML some are
// kept open).
constexpr std::array<std::string_view, 20> VoidElements = {
    "area", "base",    "basefont", "bgsound", "br",   "col",  "embed", "frame",  "hr",    "image",
    "img",  "isindex", "input",    "keygen",  "link", "meta", "param", "source", "track", "wbr"};

// Elements that open no element of their own in a fragment.
constexpr std::array<std::string_view, 4> DocumentElements = {"html", "head", "body", "frameset"};

// Elements whose text is no markup to the tokenizer, in HTML.
constexpr std::array<std::string_view, 7> RawTextElements = {"title",  "textarea", "style",   "xmp",
                                                             "iframe", "noembed",  "noframes"};

// Elements that close an open paragraph whatever surrounds them (as this parser knows them: a
// dialog does not).
constexpr std::array<std::string_view, 36> ParagraphClosers = {
    "address",  "article",    "aside",   "blockquote", "center", "details", "dir",  "div",  "dl",
    "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "main", "menu", "nav",
    "ol",       "p",          "section", "summary",    "ul",     "h1",      "h2",   "h3",   "h4",
    "h5",       "h6",         "pre",     "listing",    "li",     "dd",      "dt",   "hr",   "xmp"};

constexpr std::array<std::string_view, 6> Headings = {"h1", "h2", "h3", "h4", "h5", "h6"};

struct Tag {
  std::string_view Name;
  std::size_t Attributes = 0;
  std::size_t End = 0;       // one past its ">", or the text's end
  bool Complete = false;     // it has its ">": a tag the text ends in is dropped
  bool SelfClosing = false;  // it ends in "/>": in SVG and MathML the element closes at once
};

// Reads the tag whose name begins at NameAt as the tokenizer reads it.
Tag ReadTag(std::string_view Html, std::size_t NameAt) {
  Tag Read;
  std::size_t I = NameAt;
  while (I < Html.size() && !EndsName(Html, I)) {
    ++I;
  }
  Read.Name = Html.substr(NameAt, I - NameAt);
  TagState State = TagName;
  for (; I < Html.size(); ++I) {
    const TagState Before = State;
    if (!StepTag(State, Read.Attributes, Html[I])) {
      Read.End = I + 1;
      Read.Complete = true;
      Read.SelfClosing = Before == SelfClosing;
      return Read;
    }
  }
  Read.End = Html.size();
  return Read;
}

// One past the next ">" from At, or the text's end: where a DOCTYPE, a processing instruction
// or another bogus comment ends.
std::size_t PastGreater(std::string_view Html, std::size_t At) {
  const std::size_t Close = Html.find('>', At);
  return Close == std::string_view::npos ? Html.size() : Close + 1;
}

// Elements whose end tag may be left out: an end tag of an element around them closes them.
constexpr std::array<std::string_view, 14> OptionalEnds = {
    "p",  "li", "dd",    "dt",    "option", "optgroup", "td",
    "th", "tr", "tbody", "thead", "tfoot",  "caption",  "colgroup"};

constexpr std::array<std::string_view, 9> TableParts = {
    "table", "caption", "colgroup", "tbody", "thead", "tfoot", "tr", "td", "th"};

// Foreign elements whose content is read as HTML: SVG's foreignObject, desc and title, and
// MathML's text elements.
constexpr std::array<std::string_view, 3> SvgIntegrationPoints = {"foreignobject", "desc", "title"};
constexpr std::array<std::string_view, 5> MathIntegrationPoints = {"mi", "mo", "mn", "ms", "mtext"};

enum class Space : std::uint8_t { Html, Svg, Math };

// How the parser reads the next token, as far as the scan is sure of it.
enum class Reading : std::uint8_t {
  Html,     // its current node is an HTML element, or one whose content is HTML
  Foreign,  // its current node is an SVG or MathML element
  Unknown   // SVG or MathML may be open, and the scan is unsure of the current node
};

// The elements the parser may hold open, counted from above. Every element a start tag opens
// is counted until the scan is sure the parser has closed it: its end tag comes while it is the
// newest element, or the end tag of an element around it that closes elements whose end tag may
// be left out (a list's items, a table's cells), or a start tag that closes it (a paragraph
// before a block, an item before the next, an HTML block inside SVG). A tag that may close
// elements by rules not followed here (an end tag of an element further down, a link inside a
// link...) leaves the elements counted as they are, and no end tag closes more than the newest
// element of them from then on: the count may then stay above the parser's, never below it.
// Elements the parser opens of its own (a table's body and row, formatting elements opened
// again) are bounded by those counted.
class OpenElements {
 public:
  std::size_t Nesting() const { return PeakNesting; }
  std::size_t Carried() const { return PeakWeight; }

  // Inside SVG or MathML (which read style, script and CDATA as markup) or a select (which
  // ignores a style or a title), where the scan is unsure of the current node: the tokenizer's
  // state there depends on the tree.
  bool TreeDecidesText() const { return Now() == Reading::Unknown || Has("select"); }
  bool Foreign() const { return Has("svg") || Has("math"); }

  Reading Now() const {
    if (!Foreign()) {
      return Reading::Html;
    }
    if (Stack.size() <= Sure) {
      return Reading::Unknown;
    }
    const Entry& Top = Stack.back();
    return Top.Foreign && !Top.Integration ? Reading::Foreign : Reading::Html;
  }

  // Whether SVG or MathML opened now may stand outside a table's cells, where the parser moves
  // it before the table (the parser, gumbo 0.10, fails its own assertions on such content in a
  // fragment). Sure of the contrary only where the newest table's part held open is a cell or
  // caption, and every element from there up is surely open.
  bool ForeignMayLeaveATable() const {
    if (Tables == 0) {
      return false;
    }
    for (std::size_t At = Stack.size(); At > Sure;) {
      --At;
      const std::string& Name = Stack[At].Name;
      if (Name == "td" || Name == "th" || Name == "caption") {
        return false;
      }
      if (IsOneOf(Name, TableParts)) {
        return true;
      }
    }
    return true;
  }

  // Tables the parser may hold open: a start tag opens one, an end tag read where
  // no SVG, MathML or template is open closes the newest one the parser holds, whatever was
  // left open inside it. Never below the parser's count, so an honest table closed with its
  // cells' markup mis-nested puts no later picture beside a table.
  bool MayHoldATable() const { return Tables > 0; }
  void TableStart() { ++Tables; }
  void TableEnd() {
    if (Tables > 0 && !Foreign() && !Has("template")) {
      --Tables;
    }
  }

  // The newest element is one the parser surely holds, of SVG or MathML.
  bool TopIsSureForeign() const { return Stack.size() > Sure && Stack.back().Foreign; }

  // The newest element is one the parser surely holds.
  bool TopIsSure() const { return Stack.size() > Sure; }

  // Formatting elements closed with another's end tag may be opened again by the parser above
  // the newest element counted here: a rule of the parser's for its current node then finds
  // one of them instead.
  bool MayReopen() const { return Staying() > 0; }

  bool Has(std::string_view Name) const {
    const auto Found = Counts.find(std::string(Name));
    return Found != Counts.end() && Found->second > 0;
  }
  bool TopIs(std::string_view Name) const { return !Stack.empty() && Stack.back().Name == Name; }

  // The namespace a foreign element opened now takes: its parent's, or its own at the root of
  // SVG and MathML.
  Space ForeignSpace(std::string_view Name) const {
    if (!Stack.empty() && Stack.back().Foreign && !Stack.back().Integration) {
      return Stack.back().In;
    }
    return Name == "math" ? Space::Math : Space::Svg;
  }

  // Key is the tag's text from its name to its end: two formatting elements of one key are equal
  // to the parser (same name, same attributes).
  void Push(std::string Name, std::size_t Attributes, Space In = Space::Html,
            std::string_view Key = {}) {
    const bool IsForeign = In != Space::Html;
    const std::size_t Carried = !IsForeign && IsOneOf(Name, FormattingElements) ? Attributes : 0;
    Weight += Carried;
    ++Counts[Name];
    const bool Integration = (In == Space::Svg && IsOneOf(Name, SvgIntegrationPoints)) ||
                             (In == Space::Math && IsOneOf(Name, MathIntegrationPoints));
    if (!IsForeign && IsOneOf(Name, MarkerElements)) {
      Levels.emplace_back();  // the parser may set a marker on its list of formatting elements
    }
    const bool Unknown = !IsForeign && IsUnknownTag(Name);
    UnknownOpen += Unknown ? 1 : 0;
    Stack.push_back({std::move(Name), Carried, IsForeign, Integration, In, Key, Unknown});
    Peak();
  }

  // Elements that close as soon as they open (a void element, one that ends in "/>"; an isindex
  // is a form holding a label holding an input): they are held for a moment above the others.
  void Touch(std::size_t Depth = 1) {
    PeakNesting = std::max(PeakNesting, Stack.size() + Staying() + Depth);
  }

  // An element opened for good: nothing closes it here.
  void Stay(std::size_t Attributes) {
    ++Unbounded;
    Weight += Attributes;
    Peak();
  }

  // A formatting element closed with another's end tag stays on the parser's list, to be opened
  // again at the next text. The parser keeps at most three equal ones after its newest marker,
  // and drops the oldest for a fourth: so do the levels here, one for each marker the parser
  // may have set. The one dropped may have been opened again by text meanwhile, below what
  // followed: it stays open then, and is counted so.
  void StayOnList(std::string_view Name, std::string_view Key, std::size_t Carried) {
    Level& Newest = Levels.back();
    std::size_t& Equal = Newest.Equal[Key];
    if (Equal < MaxEqualFormatting) {
      ++Equal;
      ++Newest.Held;
      ++Held;
      Newest.Weight += Carried;
      Weight += Carried;
    } else {
      Newest.Order.erase(std::find_if(Newest.Order.begin(), Newest.Order.end(),
                                      [Key](const OnList& Kept) { return Kept.Key == Key; }));
      ++Unbounded;
      Weight += Carried;
    }
    Newest.Order.push_back({std::string(Name), Key, Carried});
    Peak();
  }

  // A formatting element's end tag with none of its name open: the parser takes the newest of
  // that name off its list after the newest marker, and out of the stack if text opened it.
  void DropFromList(std::string_view Name) {
    Level& Newest = Levels.back();
    const auto Found = std::find_if(Newest.Order.rbegin(), Newest.Order.rend(),
                                    [Name](const OnList& Kept) { return Kept.Name == Name; });
    if (Found == Newest.Order.rend()) {
      return;
    }
    --Newest.Equal[Found->Key];
    --Newest.Held;
    --Held;
    Newest.Weight -= Found->Carried;
    Weight -= Found->Carried;
    Newest.Order.erase(std::next(Found).base());
  }

  // Target: the element the closing is for. A cell, a caption, an applet, a marquee, an object or
  // a template closed for its own sake clears the parser's list up to its newest marker; sure
  // only where the element is one the parser surely holds.
  void PopTop(bool Target = false) {
    const Entry& Top = Stack.back();
    if (Target && Stack.size() > Sure && !Top.Foreign && IsOneOf(Top.Name, MarkerElements) &&
        Levels.size() > 1) {
      Held -= Levels.back().Held;
      Weight -= Levels.back().Weight;
      Levels.pop_back();
    }
    Weight -= Top.Weight;
    UnknownOpen -= Top.Unknown ? 1 : 0;
    --Counts[Top.Name];
    Stack.pop_back();
    Sure = std::min(Sure, Stack.size());
  }

  // The parser may have closed elements here by rules not followed: from now on those counted
  // are never taken for ones it surely holds open.
  void Unsure() { Sure = Stack.size(); }

  // An end tag while the newest element is one of SVG or MathML: it closes that element when it
  // names it. False when it may have closed something else.
  bool CloseForeign(std::string_view Name) {
    if (Stack.back().Name == Name) {
      PopTop();
      return true;
    }
    return !Has(Name) && !ClosesAnyUnknown(Name);
  }

  // An end tag of a name the parser has no tag for, read as HTML, may close an element of
  // another such name.
  bool ClosesAnyUnknown(std::string_view Name) const {
    return UnknownOpen > 0 && IsUnknownTag(Name);
  }

  // An end tag: it closes the newest element of its name, and the elements above that one
  // whose end tags may be left out, where the parser surely does so. False when it closed none
  // while the name is open: the parser may have closed something then.
  bool Close(std::string_view Name) {
    if (TopIsSureForeign()) {
      return CloseForeign(Name);
    }
    if (TopIs(Name)) {
      PopTop(true);
      return true;
    }
    if (ClosesAnyUnknown(Name)) {
      return false;
    }
    if (!Has(Name)) {
      if (IsOneOf(Name, FormattingElements)) {
        DropFromList(Name);
      }
      return true;  // the parser holds no such element either: nothing to close
    }
    if (Foreign() || Has("template")) {
      return false;
    }
    if (Name == "td" || Name == "th") {
      return CloseCell(Name);
    }
    if (IsOneOf(Name, FormattingElements)) {
      return CloseFormatting(Name);
    }
    // Out of a select an option's end tag is one of no kind: a list item or a definition above
    // it stops it.
    if (!IsOneOf(Name, Containers) ||
        ((Name == "option" || Name == "optgroup") && !Has("select"))) {
      return false;
    }
    // The end tag closes the elements above only within the element's scope: cells end a
    // list's, tables end a cell's.
    const bool InTable = IsOneOf(Name, TableParts);
    std::size_t At = Stack.size();
    while (At > Sure) {
      --At;
      const std::string& Above = Stack[At].Name;
      if (Above == Name) {
        // A row's, a body's or a table's end tag in a cell closes the cell first.
        while (Stack.size() > At + 1) {
          PopTop(InTable && (TopIs("td") || TopIs("th")));
        }
        PopTop(true);
        return true;
      }
      if (!IsOneOf(Above, OptionalEnds) || Above == "caption" || Above == "colgroup" ||
          (!InTable && (Above == "td" || Above == "th" || Above == "tr" || Above == "tbody" ||
                        Above == "thead" || Above == "tfoot")) ||
          (Name == "select" && Above != "option" && Above != "optgroup")) {
        return false;
      }
    }
    return false;
  }

  // A cell's end tag in its cell closes whatever the cell holds above it, mis-nested formatting
  // included, and the parser's list of formatting elements to open again ends at the cell: sure
  // where the newest cell is surely open and only HTML other than a table's parts, a select or a
  // table stands above it.
  bool CloseCell(std::string_view Name) {
    for (std::size_t At = Stack.size(); At > Sure;) {
      --At;
      const Entry& Above = Stack[At];
      if (Above.Name == Name && !Above.Foreign) {
        while (Stack.size() > At + 1) {
          PopTop();
        }
        PopTop(true);
        return true;
      }
      if (Above.Foreign || IsOneOf(Above.Name, TableParts) || Above.Name == "select") {
        return false;
      }
    }
    return false;
  }

  // A formatting element's end tag with only phrasing elements above it (mis-nested "<b><i>x</b>"):
  // the parser finds no block below it and closes them all with it. The formatting elements
  // among them stay on its list, to be opened again at the next text: counted as staying. Sure
  // only where each of them is the one of its name the parser holds, so that no later end tag
  // of that name is taken by the parser for the one left on its list.
  bool CloseFormatting(std::string_view Name) {
    std::size_t At = Stack.size();
    bool Found = false;
    while (!Found && At > Sure) {
      --At;
      const Entry& Above = Stack[At];
      if (Above.Foreign || !IsOneOf(Above.Name, PhrasingElements) ||
          (Above.Name != Name && IsOneOf(Above.Name, FormattingElements) &&
           Counts[Above.Name] != 1)) {
        return false;
      }
      Found = Above.Name == Name;
    }
    if (!Found) {
      return false;
    }
    while (Stack.size() > At + 1) {
      const bool Reopened = IsOneOf(Stack.back().Name, FormattingElements);
      const std::size_t Carried = Stack.back().Weight;
      const std::string Name = Stack.back().Name;
      const std::string_view Key = Stack.back().Key;
      PopTop();
      if (Reopened) {
        StayOnList(Name, Key, Carried);
      }
    }
    PopTop();
    return true;
  }

 private:
  std::size_t Staying() const { return Unbounded + Held; }

  void Peak() {
    PeakNesting = std::max(PeakNesting, Stack.size() + Staying());
    PeakWeight = std::max(PeakWeight, Weight);
  }

  // Elements whose end tag closes the elements above them of the optional-end kinds.
  static constexpr std::array<std::string_view, 19> Containers = {
      "ul",    "ol", "dl", "div", "blockquote", "center", "table", "caption", "tbody",   "thead",
      "tfoot", "tr", "td", "th",  "li",         "dd",     "dt",    "select",  "optgroup"};

  struct Entry {
    std::string Name;  // lower case
    std::size_t Weight;
    bool Foreign;      // an element of SVG or MathML
    bool Integration;  // one of them whose content is read as HTML
    Space In;
    std::string_view Key;  // of a formatting element
    bool Unknown;          // an HTML element of a name the parser has no tag for
  };

  // The parser's list of formatting elements from one marker to the next: how many equal ones
  // of each key stay on it, and the attributes they carry.
  struct OnList {
    std::string Name;
    std::string_view Key;
    std::size_t Carried;
  };
  struct Level {
    std::unordered_map<std::string_view, std::size_t> Equal;
    std::vector<OnList> Order;  // oldest first
    std::size_t Held = 0;
    std::size_t Weight = 0;
  };

  std::vector<Entry> Stack;
  std::unordered_map<std::string, std::size_t> Counts;
  std::size_t Sure = 0;  // the elements from here up are surely open in the parser
  std::vector<Level> Levels = std::vector<Level>(1);
  std::size_t Held = 0;       // formatting elements staying on the list, over all levels
  std::size_t Unbounded = 0;  // elements counted as staying open for good
  std::size_t UnknownOpen = 0;
  std::size_t Weight = 0;
  std::size_t PeakNesting = 0;
  std::size_t PeakWeight = 0;
  std::size_t Tables = 0;
};

std::string LowerName(std::string_view Name) {
  std::string Lowered(Name);
  for (char& C : Lowered) {
    C = HtmlLower(C);
  }
  return Lowered;
}

// What a start tag surely closes when the elements are the newest open ones; false when it may
// close others by rules not followed here, or may open no element at all.
bool CloseImplied(OpenElements& Open, const std::string& Name) {
  if (Open.Now() != Reading::Html) {
    return false;  // a block or a paragraph ends SVG and MathML
  }
  if (IsOneOf(Name, ParagraphClosers) && Open.TopIs("p")) {
    Open.PopTop();
  }
  // A cell, a row or a body begun in a cell closes the cell with whatever it holds (a paragraph
  // or formatting left open), where nothing between changes how the parser reads it.
  if ((Name == "td" || Name == "th" || Name == "tr" || Name == "tbody" || Name == "thead" ||
       Name == "tfoot") &&
      !Open.TopIs("td") && !Open.TopIs("th") && !Open.Foreign() && !Open.Has("template") &&
      !Open.Has("select") && !Open.CloseCell("td")) {
    Open.CloseCell("th");
  }
  if (IsOneOf(Name, Headings)) {
    for (const std::string_view Heading : Headings) {
      if (Open.TopIs(Heading) && !Open.MayReopen()) {
        Open.PopTop();
        break;
      }
    }
  } else if (Name == "li") {
    if (Open.TopIs("li")) {
      Open.PopTop();
    }
  } else if (Name == "dd" || Name == "dt") {
    if (Open.TopIs("dd") || Open.TopIs("dt")) {
      Open.PopTop();
    }
  } else if (Name == "td" || Name == "th") {
    if (Open.TopIs("td") || Open.TopIs("th")) {
      Open.PopTop(true);
    }
  } else if (Name == "tr" || Name == "tbody" || Name == "thead" || Name == "tfoot") {
    if (Open.TopIs("td") || Open.TopIs("th")) {
      Open.PopTop(true);
    }
    if (Open.TopIs("tr")) {
      Open.PopTop();
    }
    if (Name != "tr" && (Open.TopIs("tbody") || Open.TopIs("thead") || Open.TopIs("tfoot"))) {
      Open.PopTop();
    }
  } else if (Name == "option" || Name == "optgroup") {
    if (Open.TopIs("option") && !Open.MayReopen()) {
      Open.PopTop();
    }
    if (Name == "optgroup" && Open.TopIs("optgroup") && Open.Has("select")) {
      Open.PopTop();
    }
  }
  // What else the parser may close for the tag: a paragraph further down before a block, an
  // item before an item, a link inside a link, a select before a control...
  if ((IsOneOf(Name, ParagraphClosers) || Name == "table" || Name == "form" || Name == "isindex" ||
       Name == "plaintext") &&
      Open.Has("p")) {
    return false;
  }
  if ((Name == "li" && Open.Has("li")) ||
      ((Name == "dd" || Name == "dt") && (Open.Has("dd") || Open.Has("dt"))) ||
      ((Name == "a" || Name == "nobr" || Name == "button" || Name == "option") && Open.Has(Name)) ||
      ((Name == "select" || Name == "input" || Name == "keygen" || Name == "textarea") &&
       Open.Has("select")) ||
      ((Name == "rb" || Name == "rtc" || Name == "rp" || Name == "rt") && Open.Has("ruby"))) {
    return false;
  }
  // In a table the parts close what stands between them and their table: sure only where
  // nothing does, and where the part below is one the parser surely holds (out of a table it
  // ignores a row's start tag, and then a cell's: a cell's end tag would close nothing there).
  if (IsOneOf(Name, TableParts) &&
      std::any_of(TableParts.begin(), TableParts.end(),
                  [&Open](std::string_view Part) { return Open.Has(Part); })) {
    if (!Open.TopIsSure()) {
      return false;
    }
    if (Name == "td" || Name == "th") {
      return Open.TopIs("tr") || Open.TopIs("tbody") || Open.TopIs("thead") ||
             Open.TopIs("tfoot") || Open.TopIs("table");
    }
    if (Name == "tr") {
      return Open.TopIs("tbody") || Open.TopIs("thead") || Open.TopIs("tfoot") ||
             Open.TopIs("table");
    }
    if (Name == "table") {
      return Open.TopIs("td") || Open.TopIs("th") || Open.TopIs("caption");
    }
    return Open.TopIs("table");
  }
  // Out of a table the parser ignores a table's parts; in a select, nearly every tag.
  return (Name == "table" || !IsOneOf(Name, TableParts)) && !Open.Has("select");
}

// The elements the parser opens of its own in a table before a row, a cell or a column: a body,
// a row, a column group. Where the newest element is another, the parser may close it first
// and open them all the same: they are counted then too.
void OpenImplied(OpenElements& Open, const std::string& Name) {
  if (Open.Now() == Reading::Foreign || (!Open.Has("table") && !Open.Has("template"))) {
    return;
  }
  const bool Cell = Name == "td" || Name == "th";
  const bool InBody = Open.TopIs("tbody") || Open.TopIs("thead") || Open.TopIs("tfoot");
  if ((Name == "tr" || (Cell && !Open.TopIs("tr"))) && !InBody) {
    Open.Push("tbody", 0);
  }
  if (Cell && !Open.TopIs("tr")) {
    Open.Push("tr", 0);
  }
  if (Name == "col" && !Open.TopIs("colgroup")) {
    Open.Push("colgroup", 0);
  }
}

// From a point the scan cannot read as the parser surely will: every later tag counts as one
// that stays open, a formatting element with all the attributes a tag may have. SVG or MathML
// there beside a table may stand outside its cells.
void EveryTagStays(OpenElements& Open, std::string_view Html, std::size_t From, bool& Aborts) {
  const auto Holds = [Html, From](std::string_view Word) {
    for (std::size_t At = Html.find('<', From); At != std::string_view::npos;
         At = Html.find('<', At + 1)) {
      if (HtmlStartsWithNoCase(Html, At + 1, Word)) {
        return true;
      }
    }
    return false;
  };
  if ((Open.MayHoldATable() || Holds("table")) &&
      (Open.Foreign() || Holds("svg") || Holds("math"))) {
    Aborts = true;
  }
  for (std::size_t Lt = Html.find('<', From); Lt != std::string_view::npos;
       Lt = Html.find('<', Lt + 1)) {
    if (Lt + 1 == Html.size()) {
      continue;
    }
    if (Html[Lt + 1] == '/') {
      // A paragraph's or a break's end tag with none open makes an element of it.
      if ((HtmlStartsWithNoCase(Html, Lt + 2, "p") && EndsName(Html, Lt + 3)) ||
          (HtmlStartsWithNoCase(Html, Lt + 2, "br") && EndsName(Html, Lt + 4))) {
        Open.Touch();
      }
      continue;
    }
    if (!HtmlIsAlpha(Html[Lt + 1])) {
      continue;
    }
    std::size_t Attributes = 0;
    for (const std::string_view Name : FormattingElements) {
      if (HtmlStartsWithNoCase(Html, Lt + 1, Name) && EndsName(Html, Lt + 1 + Name.size())) {
        Attributes = Html[Lt + 1 + Name.size()] == '>' ? 0 : MaxHtmlAttributesPerTag;
        break;
      }
    }
    Open.Stay(Attributes);
    if (HtmlStartsWithNoCase(Html, Lt + 1, "isindex") && EndsName(Html, Lt + 8)) {
      Open.Touch(2);  // its form holds a label holding an input
    }
  }
}

// A start tag read while the parser is in SVG or MathML: an element of theirs, closed at once
// when it ends in "/>". In a fragment the parser keeps even an HTML block or paragraph in them.
void ForeignStartTag(OpenElements& Open, std::string Name, const Tag& Read) {
  if (Read.SelfClosing) {
    Open.Touch();
    return;
  }
  const bool Annotation = Name == "annotation-xml";
  const Space In = Open.ForeignSpace(Name);
  Open.Push(std::move(Name), Read.Attributes, In);
  if (Annotation) {
    Open.Unsure();  // by its attributes it may hold HTML
  }
}

// The open elements as the text goes, read in one pass as the tokenizer reads it.
void CountOpenElements(OpenElements& Open, std::string_view Html, bool& Aborts) {
  const std::size_t N = Html.size();
  std::size_t I = 0;
  while (I < N) {
    const std::size_t Lt = Html.find('<', I);
    if (Lt == std::string_view::npos || Lt + 1 == N) {
      return;
    }
    const std::size_t At = Lt + 1;
    const char C = Html[At];
    if (C == '!') {
      if (Html.substr(At, 3) == "!--") {
        I = HtmlCommentEnd(Html, At + 3);
      } else if (Html.substr(At, 8) == "![CDATA[" && Open.Now() == Reading::Foreign) {
        // Text in SVG and MathML.
        const std::size_t End = Html.find("]]>", At + 8);
        I = End == std::string_view::npos ? N : End + 3;
      } else if (Html.substr(At, 8) == "![CDATA[" && Open.Now() == Reading::Unknown) {
        EveryTagStays(Open, Html, Lt, Aborts);  // CDATA in SVG, a comment in HTML
        return;
      } else {
        I = PastGreater(Html, At);
      }
      continue;
    }
    if (C == '?') {
      I = PastGreater(Html, At);
      continue;
    }
    if (C == '/') {
      if (At + 1 < N && HtmlIsAlpha(Html[At + 1])) {
        const Tag Read = ReadTag(Html, At + 1);
        I = Read.End;
        if (EqualsNoCase(Read.Name, "p") || EqualsNoCase(Read.Name, "br")) {
          Open.Touch();  // without one open, the parser makes an element of it and closes it
        }
        if (Read.Complete && EqualsNoCase(Read.Name, "table")) {
          Open.TableEnd();  // read before the end tag closes the SVG or MathML it may be in
        }
        if (Read.Complete && !IsOneOf(Read.Name, DocumentElements) &&
            !Open.Close(LowerName(Read.Name))) {
          Open.Unsure();
        }
      } else {
        I = At + 1 < N && Html[At + 1] == '>' ? At + 2 : PastGreater(Html, At);
      }
      continue;
    }
    if (!HtmlIsAlpha(C)) {
      I = At;
      continue;
    }
    const Tag Read = ReadTag(Html, At);
    I = Read.End;
    if (!Read.Complete) {
      return;  // the tag is dropped, and nothing follows it
    }
    std::string Name = LowerName(Read.Name);
    if ((Name == "svg" || Name == "math") && Open.ForeignMayLeaveATable()) {
      Aborts = true;
    }
    if (Name == "table") {
      Open.TableStart();  // in SVG or MathML too, where the parser may take it for HTML's
    }
    if (Open.Now() == Reading::Foreign) {
      // The tokenizer reads on as markup whatever the element: no raw text here.
      ForeignStartTag(Open, std::move(Name), Read);
      continue;
    }
    if (IsOneOf(Name, DocumentElements)) {
      continue;
    }
    const bool Script = EqualsNoCase(Name, "script");
    const bool Plain = EqualsNoCase(Name, "plaintext");
    const auto* Raw =
        std::find_if(RawTextElements.begin(), RawTextElements.end(),
                     [&Name](std::string_view Word) { return EqualsNoCase(Name, Word); });
    if (Script || Plain || Raw != RawTextElements.end()) {
      if (Open.TreeDecidesText()) {
        EveryTagStays(Open, Html, Lt, Aborts);
        return;
      }
      if (Plain) {
        return;  // the rest is text
      }
      const bool Sure = CloseImplied(Open, Name);
      Open.Push(std::move(Name), 0);
      if (!Sure) {
        Open.Unsure();
      }
      I = Script ? HtmlScriptEnd(Html, I) : HtmlRawTextEnd(Html, I, *Raw);
      continue;
    }
    if ((Name == "svg" || Name == "math") && Open.Now() == Reading::Html) {
      // SVG and MathML begin: their elements close at once when they end in "/>".
      const bool Sure = CloseImplied(Open, Name);
      if (Read.SelfClosing) {
        Open.Touch();
      } else {
        const Space In = Open.ForeignSpace(Name);
        Open.Push(std::move(Name), Read.Attributes, In);
      }
      if (!Sure) {
        Open.Unsure();
      }
      continue;
    }
    const bool Sure = CloseImplied(Open, Name);
    OpenImplied(Open, Name);
    if (Name == "isindex") {
      Open.Touch(3);  // wherever the parser may read it as HTML's: a form, a label, an input
    }
    // A void element, here inside SVG's foreignObject, desc or title too.
    if (IsOneOf(Name, VoidElements) && (!Open.Foreign() || Open.Now() == Reading::Html)) {
      Open.Touch();
      if (!Sure) {
        Open.Unsure();
      }
      continue;
    }
    Open.Push(std::move(Name), Read.Attributes, Space::Html, Html.substr(At, Read.End - At));
    if (!Sure) {
      Open.Unsure();  // the element itself included
    }
  }
}

// Whether a start tag of the name is anywhere in the text, whatever reads it.
bool HoldsStartTag(std::string_view Html, std::string_view Name) {
  for (std::size_t At = Html.find('<'); At != std::string_view::npos; At = Html.find('<', At + 1)) {
    if (HtmlStartsWithNoCase(Html, At + 1, Name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

HtmlParseEstimate EstimateHtmlParse(std::string_view Html) {
  OpenElements Open;
  HtmlParseEstimate Estimate;
  CountOpenElements(Open, Html, Estimate.ForeignOutOfCell);
  // A select closed among SVG or MathML elements named as a table's parts sets the parser on
  // table rules with no table (it then fails its own assertions). The cleaner drops a select
  // whatever it holds, so no honest text loses by it.
  if (HoldsStartTag(Html, "select") &&
      (HoldsStartTag(Html, "svg") || HoldsStartTag(Html, "math"))) {
    Estimate.ForeignOutOfCell = true;
  }
  Estimate.Nesting = Open.Nesting();
  Estimate.AttributesPerTag = MostAttributes(Html);
  if (HoldsStartTag(Html, "isindex")) {
    ++Estimate.AttributesPerTag;  // its input takes its attributes and a name
  }
  Estimate.FormattingAttributes = Open.Carried();
  return Estimate;
}

bool IsWithinHtmlParseBounds(std::string_view Html) {
  const HtmlParseEstimate Estimate = EstimateHtmlParse(Html);
  return !Estimate.ForeignOutOfCell && Estimate.AttributesPerTag <= MaxHtmlAttributesPerTag &&
         Estimate.Nesting <= MaxHtmlNesting &&
         Estimate.FormattingAttributes <= MaxHtmlFormattingAttributes;
}

}  // namespace platform
