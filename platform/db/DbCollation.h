#pragma once

#include <string>
#include <string_view>

namespace platform::db {

// Unicode-aware comparison of user text (names, descriptions) in datasets, by the Unicode
// collation's root order: letters with accents sort beside their base letters ("é" beside "e",
// "Ё" with "Е"), Latin before Cyrillic, and letter case counts only between texts that are
// otherwise equal.

// The collation's sort key of the text followed by the text's own bytes: two keys compare with
// plain byte order (std::string's <) in collation order, and equal only for equal texts. Meant to
// be computed once per value for a sort, not for every comparison.
std::string TextSortKey(std::string_view utf8);

// <0, 0, >0 in the order of TextSortKey.
int CompareTextCollated(std::string_view a, std::string_view b);

// The text with full Unicode case folding ("Ł" and "ł" alike, "ß" as "ss"), as UTF-16, for
// comparisons of user text that ignore letter case.
std::u16string FoldTextCaseFull(std::string_view utf8);

}  // namespace platform::db
