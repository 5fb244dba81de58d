#pragma once

// Where the runs of a page that the HTML tokenizer reads as no markup end: comments, and the
// text of the elements whose content is text (title, textarea, style, script...). Shared by the
// cleaner of whole pages and the measure taken before parsing, so that both end them where a
// browser does.

#include <cstddef>
#include <string_view>

namespace platform {

// Whether the character is one of HTML's white space characters.
bool HtmlIsSpace(char C);

// Whether the character is an ASCII letter, with which HTML's names begin.
bool HtmlIsAlpha(char C);

// The character in lower case, for the ASCII letters HTML's names are made of.
char HtmlLower(char C);

// Whether the text at At begins with the lower-case Word, in any case.
bool HtmlStartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Word);

// Where a comment whose text begins at From (after "<!--") ends: past "-->" or "--!>", and at
// once for "<!-->" and "<!--->"; the text's end without one.
std::size_t HtmlCommentEnd(std::string_view Html, std::size_t From);

// Where the text of an element (its lower-case Name) that begins at From ends: at the "<" of
// "</name" followed by a space, "/" or ">" (in any case); the text's end without one.
std::size_t HtmlRawTextEnd(std::string_view Html, std::size_t From, std::string_view Name);

// As HtmlRawTextEnd for a script, with the tokenizer's escaped text: after "<!--" a "<script"
// hides the next "</script>" up to the next "-->".
std::size_t HtmlScriptEnd(std::string_view Html, std::size_t From);

}  // namespace platform
