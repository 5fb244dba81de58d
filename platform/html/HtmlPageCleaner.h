#pragma once

// Cleaning of a whole page made elsewhere (a report template's output) to what reaches no network.
//
// A report holds a company's rows, so the page is read as a stream of tags and texts in one pass,
// in time and memory that grow with its size only, and written back as tags of the allow-list
// (HtmlCleaner's, with ids, the page's html, head and body, its title and the style sheets that
// load nothing), every attribute quoted and escaped, every text escaped. What the browser reads is
// only what is written here, however the page was spelt: no link, meta, base, script, frame,
// object, form control or media element, no URL but one relative to the page (or a data: image),
// no style that loads anything. Elements whose content is no markup (script, textarea, iframe...)
// go with their content; other unlisted elements with their tags only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The cleaned page (UTF-8 in and out), beginning with "<!DOCTYPE html>", at most
// MaxCleanHtmlSize of the source; a page that would give more is written as escaped plain text.
// Time and memory grow with the page's size in every shape. Stopped, when given, is asked every
// few hundred tags or texts and 64 KB while the page is read (from the thread that cleans);
// once it answers true the cleaning ends at once with "".
std::string CleanHtmlPage(std::string_view Html, const std::function<bool()>& Stopped = {});

// The size of the pieces a cleaned page is handed on in, unless told otherwise.
inline constexpr std::size_t CleanPageDefaultPieceSize = std::size_t{1} << 20;

// How a page cleaned piece by piece ended.
enum class CleanPageEnd { Cleaned, Stopped, Failed };

// The same cleaning handed to Write in pieces of about PieceSize bytes as it is made, with Head
// (markup of the caller's own) just after the DOCTYPE, so that the cleaned page is never held
// whole. A page that would give more than MaxCleanHtmlSize is restarted (Restart, then its text
// anew) as escaped plain text, every "&" escaped. Failed when Write or Restart answers false.
CleanPageEnd CleanHtmlPageTo(std::string_view Html, std::string_view Head,
                             const std::function<bool(std::string_view)>& Write,
                             const std::function<bool()>& Restart,
                             const std::function<bool()>& Stopped = {},
                             std::size_t PieceSize = CleanPageDefaultPieceSize);

}  // namespace platform
