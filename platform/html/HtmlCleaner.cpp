#include "platform/html/HtmlCleaner.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/html/HtmlParseBounds.h"

namespace platform {

namespace {

// Attributes every kept element may carry.
constexpr std::array<std::string_view, 6> CommonAttributes = {"class", "title", "lang",
                                                              "dir",   "style", "align"};

struct KeptElement {
  std::string_view Name;
  std::vector<std::string_view> Attributes;  // besides the common ones
};

// The formatting elements a test text may use, with their own attributes.
const std::vector<KeptElement>& KeptElements() {
  static const std::vector<KeptElement> Elements = {
      {"a", {"href"}},
      {"abbr", {}},
      {"address", {}},
      {"b", {}},
      {"big", {}},
      {"blockquote", {}},
      {"br", {"clear"}},
      {"caption", {}},
      {"center", {}},
      {"cite", {}},
      {"code", {}},
      {"col", {"span", "width", "valign"}},
      {"colgroup", {"span", "width", "valign"}},
      {"dd", {}},
      {"del", {}},
      {"dfn", {}},
      {"div", {}},
      {"dl", {}},
      {"dt", {}},
      {"em", {}},
      {"figcaption", {}},
      {"figure", {}},
      {"font", {"color", "face", "size"}},
      {"h1", {}},
      {"h2", {}},
      {"h3", {}},
      {"h4", {}},
      {"h5", {}},
      {"h6", {}},
      {"hr", {"size", "width", "noshade", "color"}},
      {"i", {}},
      {"img", {"src", "alt", "width", "height", "border", "hspace", "vspace"}},
      {"ins", {}},
      {"kbd", {}},
      {"li", {"type", "value"}},
      {"mark", {}},
      {"nobr", {}},
      {"ol", {"type", "start", "reversed"}},
      {"p", {}},
      {"pre", {}},
      {"q", {}},
      {"s", {}},
      {"samp", {}},
      {"small", {}},
      {"span", {}},
      {"strike", {}},
      {"strong", {}},
      {"sub", {}},
      {"sup", {}},
      {"table",
       {"border", "cellpadding", "cellspacing", "width", "height", "bgcolor", "frame", "rules"}},
      {"tbody", {"valign", "bgcolor"}},
      {"td", {"colspan", "rowspan", "width", "height", "valign", "bgcolor", "nowrap"}},
      {"tfoot", {"valign", "bgcolor"}},
      {"th", {"colspan", "rowspan", "width", "height", "valign", "bgcolor", "nowrap", "scope"}},
      {"thead", {"valign", "bgcolor"}},
      {"tr", {"valign", "bgcolor", "height"}},
      {"tt", {}},
      {"u", {}},
      {"ul", {"type"}},
      {"var", {}},
      {"wbr", {}},
  };
  return Elements;
}

// Elements that go with everything inside them: they load or run something, take input, or
// hold text that is not meant to be read (a script's, a style sheet's, a title's).
constexpr std::array<std::string_view, 38> DroppedElements = {
    "applet",   "area",     "audio",    "base",     "basefont", "bgsound",   "button",   "canvas",
    "datalist", "embed",    "frame",    "frameset", "head",     "iframe",    "input",    "isindex",
    "keygen",   "link",     "map",      "menuitem", "meta",     "noembed",   "noframes", "noscript",
    "object",   "optgroup", "option",   "output",   "param",    "plaintext", "script",   "select",
    "source",   "style",    "template", "textarea", "title",    "xmp"};

// Elements written without an end tag.
constexpr std::array<std::string_view, 5> VoidElements = {"br", "col", "hr", "img", "wbr"};

// Attributes whose value is a URL, and whether a "data:image/" URL may stand there.
bool IsUrlAttribute(std::string_view Element, std::string_view Attribute, bool& AllowDataImage) {
  AllowDataImage = Element == "img";
  return (Element == "a" && Attribute == "href") || (Element == "img" && Attribute == "src");
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& List, std::string_view Name) {
  return std::find(List.begin(), List.end(), Name) != List.end();
}

const KeptElement* FindKept(std::string_view Name) {
  // Looked up for every tag of a page that may hold a company's rows.
  static const std::unordered_map<std::string_view, const KeptElement*> ByName = [] {
    std::unordered_map<std::string_view, const KeptElement*> Map;
    for (const KeptElement& Element : KeptElements()) {
      Map.emplace(Element.Name, &Element);
    }
    return Map;
  }();
  const auto Found = ByName.find(Name);
  return Found == ByName.end() ? nullptr : Found->second;
}

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool IsAsciiAlpha(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) {
    return false;
  }
  for (std::size_t I = 0; I < Prefix.size(); ++I) {
    if (LowerAscii(Text[I]) != Prefix[I]) {
      return false;
    }
  }
  return true;
}

// The parser's budget: a short text of many tags, each a node of a few hundred bytes, fits in the
// constant part; a long text gets a multiple of its size (an element takes the parser 130 to 270
// bytes, and no element is written in fewer than three).
constexpr std::size_t ParserBytesPerSourceByte = 64;
constexpr std::size_t ParserBytesExtra = std::size_t{20} * 1024 * 1024;

std::string_view ElementName(const GumboElement& Element) {
  if (Element.tag == GUMBO_TAG_UNKNOWN) {
    return {};  // unlisted by definition
  }
  return gumbo_normalized_tagname(Element.tag);
}

void AppendAttributes(std::string& Out, const KeptElement& Kept, const GumboElement& Element) {
  for (unsigned I = 0; I < Element.attributes.length; ++I) {
    const auto* Attribute = static_cast<const GumboAttribute*>(Element.attributes.data[I]);
    if (Attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) {
      continue;
    }
    const std::string_view Name = Attribute->name;
    const std::string_view Value = Attribute->value;
    if (!Contains(CommonAttributes, Name) &&
        std::find(Kept.Attributes.begin(), Kept.Attributes.end(), Name) == Kept.Attributes.end()) {
      continue;
    }
    bool AllowDataImage = false;
    if (IsUrlAttribute(Kept.Name, Name, AllowDataImage) && !IsCleanHtmlUrl(Value, AllowDataImage)) {
      continue;
    }
    if (Name == "style" && !IsCleanHtmlStyle(Value)) {
      continue;
    }
    Out += ' ';
    Out += Name;
    Out += "=\"";
    AppendEscapedHtml(Out, Value, true);
    Out += '"';
  }
}

// Writes the kept part of the node's children; false, with Out left part-written, as soon as Out
// grows beyond Limit. The walk keeps its own stack: a text may nest elements far deeper than a
// call stack should go.
bool WriteChildren(std::string& Out, const GumboNode* Root, std::size_t Limit) {
  struct Frame {
    const GumboVector* Children;
    unsigned Next;
    std::string_view EndTag;  // empty for a root or an unwrapped element
  };
  std::vector<Frame> Stack;
  Stack.push_back({&Root->v.element.children, 0, {}});
  while (!Stack.empty()) {
    if (Out.size() > Limit) {
      return false;
    }
    Frame& Top = Stack.back();
    if (Top.Next == Top.Children->length) {
      if (!Top.EndTag.empty()) {
        Out += "</";
        Out += Top.EndTag;
        Out += '>';
      }
      Stack.pop_back();
      continue;
    }
    const auto* Node = static_cast<const GumboNode*>(Top.Children->data[Top.Next++]);
    switch (Node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        AppendEscapedHtml(Out, Node->v.text.text, false);
        break;
      case GUMBO_NODE_ELEMENT: {
        const GumboElement& Element = Node->v.element;
        if (Element.tag_namespace != GUMBO_NAMESPACE_HTML) {
          break;  // SVG and MathML: their own parsing rules, scripts and links
        }
        const std::string_view Name = ElementName(Element);
        if (Contains(DroppedElements, Name)) {
          break;
        }
        const KeptElement* Kept = FindKept(Name);
        if (Kept == nullptr) {
          Stack.push_back({&Element.children, 0, {}});
          break;
        }
        Out += '<';
        Out += Kept->Name;
        AppendAttributes(Out, *Kept, Element);
        Out += '>';
        if (Contains(VoidElements, Kept->Name)) {
          break;
        }
        // The parser drops a line feed right after <pre>: one that the text begins with must
        // survive the page's own parse.
        if (Kept->Name == "pre" && Element.children.length > 0) {
          const auto* First = static_cast<const GumboNode*>(Element.children.data[0]);
          if ((First->type == GUMBO_NODE_TEXT || First->type == GUMBO_NODE_WHITESPACE) &&
              First->v.text.text[0] == '\n') {
            Out += '\n';
          }
        }
        Stack.push_back({&Element.children, 0, Kept->Name});
        break;
      }
      default:
        break;  // comments, templates
    }
  }
  return Out.size() <= Limit;
}

// The text as plain text in markup, never longer than four times its size plus four bytes: "<"
// and ">" are escaped, and "&" where it could begin a character reference (before a letter, a
// digit, "#" or the end, where the page's own text follows).
std::string EscapedPlainText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 4);
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '<') {
      Out += "&lt;";
    } else if (C == '>') {
      Out += "&gt;";
    } else if (C == '&' && (I + 1 == Text.size() || IsAsciiAlpha(Text[I + 1]) ||
                            (Text[I + 1] >= '0' && Text[I + 1] <= '9') || Text[I + 1] == '#')) {
      Out += "&amp;";
    } else {
      Out += C;
    }
  }
  return Out;
}

// The parser's memory, counted and held in one list, so that a parse that would take more than
// its budget is left at once and all it took given back. A text whose formatting elements each
// carry an attribute of their own defeats the parser's limit on re-opened formatting elements:
// every new block re-opens all of them, and the tree grows with the square of the text. The
// budget bounds that growth, and with it the parser's time, to a multiple of the text.
class ParserArena {
 public:
  explicit ParserArena(std::size_t Budget) : Left(Budget) {}
  ParserArena(const ParserArena&) = delete;
  ParserArena& operator=(const ParserArena&) = delete;
  ~ParserArena() {
    while (Blocks.Next != &Blocks) {
      Block* First = Blocks.Next;
      Unlink(First);
      std::free(First);
    }
  }

  // Parses the text within the budget; null when the budget ran out (or memory did). The tree
  // lives as long as the arena, which frees it without walking it.
  GumboOutput* Parse(const GumboOptions& Base, std::string_view Html) {
    GumboOptions Options = Base;
    Options.allocator = &ParserArena::Allocate;
    Options.deallocator = &ParserArena::Deallocate;
    Options.userdata = this;
    // Nothing with a destructor lives between here and the jump back from Allocate.
    if (setjmp(OutOfBudget) != 0) {
      return nullptr;  // the blocks taken so far go with the arena
    }
    return gumbo_parse_with_options(&Options, Html.data(), Html.size());
  }

 private:
  struct alignas(std::max_align_t) Block {
    Block* Prev;
    Block* Next;
  };

  static void* Allocate(void* UserData, std::size_t Size) {
    auto* Arena = static_cast<ParserArena*>(UserData);
    const std::size_t Whole = Size + sizeof(Block);
    Block* New = Whole > Arena->Left ? nullptr : static_cast<Block*>(std::malloc(Whole));
    if (New == nullptr) {
      std::longjmp(Arena->OutOfBudget, 1);  // the parser's frames are C and hold nothing else
    }
    Arena->Left -= Whole;  // spent for good: the budget counts work, not what is kept
    New->Prev = &Arena->Blocks;
    New->Next = Arena->Blocks.Next;
    Arena->Blocks.Next->Prev = New;
    Arena->Blocks.Next = New;
    return New + 1;
  }

  static void Deallocate(void*, void* Pointer) {
    if (Pointer == nullptr) {
      return;
    }
    Block* Old = static_cast<Block*>(Pointer) - 1;
    Unlink(Old);
    std::free(Old);
  }

  static void Unlink(Block* Old) {
    Old->Prev->Next = Old->Next;
    Old->Next->Prev = Old->Prev;
  }

  std::size_t Left;
  Block Blocks{&Blocks, &Blocks};
  std::jmp_buf OutOfBudget;
};

}  // namespace

bool IsCleanHtmlUrl(std::string_view Url, bool AllowDataImage) {
  // As a browser reads a URL: spaces and controls around it go, tabs and line breaks inside it
  // are ignored, and a backslash counts as a slash.
  std::string Plain;
  std::size_t Begin = 0;
  std::size_t End = Url.size();
  while (Begin < End && static_cast<unsigned char>(Url[Begin]) <= 0x20) {
    ++Begin;
  }
  while (End > Begin && static_cast<unsigned char>(Url[End - 1]) <= 0x20) {
    --End;
  }
  for (std::size_t I = Begin; I < End; ++I) {
    const char C = Url[I];
    if (C == '\t' || C == '\n' || C == '\r') {
      continue;
    }
    Plain += C == '\\' ? '/' : C;
  }
  if (Plain.rfind("//", 0) == 0) {
    return false;  // another host
  }
  const std::size_t Colon = Plain.find(':');
  const std::size_t PathStart = Plain.find_first_of("/?#");
  if (Colon == std::string::npos || (PathStart != std::string::npos && PathStart < Colon)) {
    return true;  // no scheme: relative to the page
  }
  return AllowDataImage && StartsWithNoCase(Plain, "data:image/");
}

namespace {

// True when the CSS calls no function but those listed and has no escape, no "<" and no at-rule
// but those listed (each followed by a space, "{" or "(").
template <std::size_t F, std::size_t R>
bool IsCleanCss(std::string_view Css, const std::array<std::string_view, F>& Functions,
                const std::array<std::string_view, R>& AtRules) {
  if (Css.find_first_of("\\<") != std::string_view::npos) {
    return false;
  }
  for (std::size_t At = Css.find('@'); At != std::string_view::npos; At = Css.find('@', At + 1)) {
    std::string Name;
    std::size_t End = At + 1;
    while (End < Css.size() && (IsAsciiAlpha(Css[End]) || Css[End] == '-')) {
      Name += LowerAscii(Css[End++]);
    }
    if (!Contains(AtRules, Name) || End == Css.size() ||
        (Css[End] != ' ' && Css[End] != '{' && Css[End] != '(')) {
      return false;
    }
  }
  for (std::size_t Open = Css.find('('); Open != std::string_view::npos;
       Open = Css.find('(', Open + 1)) {
    // The name is everything of an identifier right before the bracket; any byte above ASCII
    // belongs to an identifier too.
    std::size_t Start = Open;
    while (Start > 0) {
      const char C = Css[Start - 1];
      if (!IsAsciiAlpha(C) && !(C >= '0' && C <= '9') && C != '-' && C != '_' &&
          static_cast<unsigned char>(C) < 0x80) {
        break;
      }
      --Start;
    }
    if (Start == Open) {
      continue;  // a bracket of its own loads nothing
    }
    std::string Name;
    for (std::size_t I = Start; I < Open; ++I) {
      Name += LowerAscii(Css[I]);
    }
    if (!Contains(Functions, Name)) {
      return false;
    }
  }
  return true;
}

constexpr std::array<std::string_view, 5> StyleFunctions = {"rgb", "rgba", "hsl", "hsla", "calc"};

}  // namespace

bool IsCleanHtmlStyle(std::string_view Css) {
  return IsCleanCss(Css, StyleFunctions, std::array<std::string_view, 0>{});
}

bool IsCleanHtmlStyleSheet(std::string_view Css) {
  // Besides the colours and sizes: the selectors' own functions, and media and page rules.
  static constexpr std::array<std::string_view, 15> Functions = {"rgb",
                                                                 "rgba",
                                                                 "hsl",
                                                                 "hsla",
                                                                 "calc",
                                                                 "not",
                                                                 "is",
                                                                 "where",
                                                                 "lang",
                                                                 "nth-child",
                                                                 "nth-last-child",
                                                                 "nth-of-type",
                                                                 "nth-last-of-type",
                                                                 "min",
                                                                 "max"};
  static constexpr std::array<std::string_view, 2> AtRules = {"media", "page"};
  return IsCleanCss(Css, Functions, AtRules);
}

bool IsKeptHtmlElement(std::string_view Name) {
  return FindKept(Name) != nullptr;
}

bool IsKeptHtmlAttribute(std::string_view Element, std::string_view Attribute) {
  const KeptElement* Kept = FindKept(Element);
  return Kept != nullptr && (Contains(CommonAttributes, Attribute) ||
                             std::find(Kept->Attributes.begin(), Kept->Attributes.end(),
                                       Attribute) != Kept->Attributes.end());
}

bool IsVoidHtmlElement(std::string_view Name) {
  return Contains(VoidElements, Name);
}

bool IsHtmlUrlAttribute(std::string_view Element, std::string_view Attribute,
                        bool& AllowDataImage) {
  return IsUrlAttribute(Element, Attribute, AllowDataImage);
}

std::string EscapedHtmlText(std::string_view Text) {
  return EscapedPlainText(Text);
}

void AppendEscapedHtml(std::string& Out, std::string_view Text, bool InAttribute) {
  for (const char C : Text) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += InAttribute ? "&quot;" : "\"";
        break;
      default:
        Out += C;
    }
  }
}

std::size_t MaxCleanHtmlSize(std::size_t SourceSize) {
  return SourceSize * MaxCleanHtmlGrowth + MaxCleanHtmlExtra;
}

namespace {

// True when the text holds Needle in any case of its letters.
bool ContainsIgnoringCase(std::string_view Text, std::string_view Needle) {
  const auto Lower = [](char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
  };
  return std::search(Text.begin(), Text.end(), Needle.begin(), Needle.end(),
                     [&](char A, char B) { return Lower(A) == Lower(B); }) != Text.end();
}

// The parser (gumbo 0.10) aborts the program on a body end tag in a fragment after certain tags
// that break out of SVG or MathML ("<svg><head><title><table><table></body>" fails its own
// assertion). A fragment with foreign content and a body end tag is shown as plain text.
bool BreaksTheFragmentParser(std::string_view Html) {
  return ContainsIgnoringCase(Html, "</body") &&
         (ContainsIgnoringCase(Html, "<svg") || ContainsIgnoringCase(Html, "<math"));
}

}  // namespace

std::string CleanHtmlFragment(std::string_view Html) {
  bool AsText = false;
  return CleanHtmlFragment(Html, AsText);
}

std::string CleanHtmlFragment(std::string_view Html, bool& AsText) {
  AsText = true;
  if (static_cast<std::size_t>(std::count(Html.begin(), Html.end(), '<')) > MaxHtmlCleanerTags ||
      !IsWithinHtmlParseBounds(Html) || BreaksTheFragmentParser(Html)) {
    return EscapedPlainText(Html);
  }
  GumboOptions Options = kGumboDefaultOptions;
  Options.fragment_context = GUMBO_TAG_DIV;  // a text stands inside a block of the page's body
  Options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  Options.max_errors = 0;  // the errors are not wanted, only the tree
  ParserArena Arena(Html.size() * ParserBytesPerSourceByte + ParserBytesExtra);
  GumboOutput* const Output = Arena.Parse(Options, Html);
  if (Output == nullptr) {
    return EscapedPlainText(Html);
  }
  std::string Out;
  const bool Whole = WriteChildren(Out, Output->root, MaxCleanHtmlSize(Html.size()));
  AsText = !Whole;
  return Whole ? Out : EscapedPlainText(Html);
}

}  // namespace platform
