#pragma once

// Cleaning of HTML written elsewhere before it goes into a page (gumbo, an HTML5 parser).
//
// The text is parsed as a browser parses it inside a page's body, so that the cleaner judges the
// tree the browser would build, not the text. Of that tree only formatting is kept: text styles,
// paragraphs and headings, lists, tables, images and links, each with the few attributes that
// format it. A link or an image may name only a place relative to the page (an image also a
// "data:image/..." URL); a style attribute may not call any function but colours and sizes, so
// it loads nothing. Everything else goes: elements that load or run anything (script, style,
// meta, base, link, frames, object, embed, forms and their controls, media, SVG and MathML) with
// their content; other unknown or unlisted elements with their tags only; comments; and every
// other attribute (event handlers, referrerpolicy, target, ping, srcdoc, formaction...).
//
// The result is written as well-formed markup: every element kept is closed, every attribute
// value quoted and every text escaped, so nothing in it can open a tag or an attribute that
// swallows the page's own markup after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A text with more tags than this is written as escaped plain text. At this many the parser takes
// well under a second and some 30 MB at most (a 5,000-row table of closed cells takes a fifth of
// that), and the cleaning grows linearly with the text.
inline constexpr std::size_t MaxHtmlCleanerTags = 100000;

// The cleaned text is never longer than MaxCleanHtmlSize of its source, and the cleaning's time
// and memory grow with the source's size: a text that would give more markup, or would take the
// parser more than a fixed multiple of its size in memory (formatting elements that each carry an
// attribute of their own are re-opened in every new block), is written as escaped plain text.
inline constexpr std::size_t MaxCleanHtmlGrowth = 4;
inline constexpr std::size_t MaxCleanHtmlExtra = 1024;
std::size_t MaxCleanHtmlSize(std::size_t SourceSize);

// The cleaned form of an HTML fragment (UTF-8 in and out).
std::string CleanHtmlFragment(std::string_view Html);
// As above; AsText tells whether the text was written as escaped plain text (past a bound, or a
// shape the parser cannot take) rather than as its cleaned markup.
std::string CleanHtmlFragment(std::string_view Html, bool& AsText);

// The allow-list, for a cleaner of whole pages (HtmlPageCleaner): whether an element (by its
// lower-case name) is kept, whether it keeps an attribute, whether it has no end tag, and whether
// the attribute holds a URL (checked by IsCleanHtmlUrl; AllowDataImage is set for an image).
bool IsKeptHtmlElement(std::string_view Name);
bool IsKeptHtmlAttribute(std::string_view Element, std::string_view Attribute);
bool IsVoidHtmlElement(std::string_view Name);
bool IsHtmlUrlAttribute(std::string_view Element, std::string_view Attribute, bool& AllowDataImage);

// Appends a text or a quoted attribute's value (InAttribute) to markup: "&", "<" and ">" escaped,
// and '"' too in an attribute.
void AppendEscapedHtml(std::string& Out, std::string_view Text, bool InAttribute);

// The text as plain text in markup, at most four times its size plus four bytes: "<" and ">"
// escaped, "&" where it could begin a character reference.
std::string EscapedHtmlText(std::string_view Text);

// True when a URL may stand in a kept link (AllowDataImage false) or image (true): relative to
// the page, or, for an image, a "data:image/" URL.
bool IsCleanHtmlUrl(std::string_view Url, bool AllowDataImage);

// True when a style attribute's text loads nothing: no escapes, no at-rules and no function but
// rgb, rgba, hsl, hsla and calc.
bool IsCleanHtmlStyle(std::string_view Css);

// True when a style element's text loads nothing: as IsCleanHtmlStyle, and besides the selectors'
// own functions (not, is, where, lang, nth-...) and min and max, no at-rule but media and page.
bool IsCleanHtmlStyleSheet(std::string_view Css);

}  // namespace platform
