#pragma once

// An HTML report is opened in the system's browser, and its template may come from elsewhere: the
// page it makes carries its own content policy, so that nothing in it reaches the network (inline
// styles, data: and local images only), and no refresh that would take the browser away with the
// report's rows in the address.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The tags the report page begins with: its charset, windows-1251, and its content policy.
extern const std::string_view ReportPagePolicyTags;

// The page with every <meta http-equiv="refresh"> removed, as an HTML parser finds them (any case,
// any quoting, character references), also those that a removal would join together, and
// ReportPagePolicyTags put first, after a leading DOCTYPE, so that the policy holds for
// everything the page loads. The text is the page's bytes in an ASCII-compatible encoding.
std::string WithReportPagePolicy(const std::string& Html);

// Removes the page's refresh tags as WithReportPagePolicy does, in place, in one pass over it
// whatever its shape: the text after a removal moves forward, and a removal that joins the text
// around it into another tag is seen as the pass goes on. Every "<meta" is read as a tag wherever
// it stands; a tag that another one's removal cut (one that began inside a refresh tag, or inside
// whose text one began) is read again from where it began. Where tags inside one another's values
// would need more than a few megabytes to follow, the whole tangle goes, from the first tag it
// began with: a browser reads all of it as tags, which the report drops anyway. An honest page is
// not written to. Returns the page's new size; nullopt when Stopped (asked every 64 KB) answered
// true, the page then being half moved.
std::optional<std::size_t> RemoveReportRefreshTags(char* Page, std::size_t Size,
                                                   const std::function<bool()>& Stopped = {});
