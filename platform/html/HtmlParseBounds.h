#pragma once

// What a text can make the HTML parser (gumbo) do, measured in one pass before it is parsed.
//
// The parser's work per token grows with three things a text controls: it compares each new
// attribute of a tag with the tag's earlier ones, each new formatting element (b, i, font, a...)
// with every formatting element still open, attributes included, and it walks its stack of open
// elements for most tags and, after a formatting element, for every character. Within these
// bounds every shape of text costs the parser time linear in its size; past them the text is
// shown as escaped plain text, as one that is too large is.

#include <cstddef>
#include <string_view>

namespace platform {

// Attributes of one tag, duplicates included.
inline constexpr std::size_t MaxHtmlAttributesPerTag = 64;

// Elements open at once.
inline constexpr std::size_t MaxHtmlNesting = 256;

// Attributes carried by the formatting elements open at once.
inline constexpr std::size_t MaxHtmlFormattingAttributes = 256;

// What the parser will hold at most for a text: elements open at once, attributes of one tag,
// attributes carried by the formatting elements open at once.
struct HtmlParseEstimate {
  std::size_t Nesting = 0;
  std::size_t AttributesPerTag = 0;
  std::size_t FormattingAttributes = 0;
  // SVG or MathML may open in a table outside its cells: the parser (gumbo 0.10) fails its own
  // assertions on some such fragments and ends the program, so none is parsed.
  bool ForeignOutOfCell = false;
};

// Read in one pass, in time linear in the text's size. Elements that close at once (void
// elements, SVG and MathML elements that end in "/>") are not counted as open.
HtmlParseEstimate EstimateHtmlParse(std::string_view Html);

// True when the text stays within the bounds above however the parser reads it, and holds no
// SVG or MathML that may stand outside a table's cells. The count of
// open elements is an upper bound: elements the parser closes by its own rules (an unclosed
// paragraph before a new one, a cell before the next) are closed here only where the rule is
// sure to apply; anything the scan cannot read as the parser surely will (text of a style or
// script inside SVG, MathML or a select) counts every later tag as one that stays open.
bool IsWithinHtmlParseBounds(std::string_view Html);

}  // namespace platform
