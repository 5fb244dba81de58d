#pragma once

// An HTML report is opened in the system's browser, and its template may come from elsewhere: the
// page it makes carries its own content policy, so that nothing in it reaches the network (inline
// styles, data: and local images only), and no refresh that would take the browser away with the
// report's rows in the address.

#include <optional>
#include <string>
#include <string_view>

// The tags the report page begins with: its charset, windows-1251, and its content policy.
extern const std::string_view ReportPagePolicyTags;

// The page with every <meta http-equiv="refresh"> removed, as an HTML parser finds them (any case,
// any quoting, character references), also those that a removal would join together, and
// ReportPagePolicyTags put first, after a leading DOCTYPE, so that the policy holds for
// everything the page loads. The text is the page's bytes in an ASCII-compatible encoding.
std::string WithReportPagePolicy(const std::string& Html);

// The page with its refresh tags removed as WithReportPagePolicy removes them, without the policy;
// nullopt when it has none, so that an honest page is never copied.
std::optional<std::string> WithoutReportRefreshTags(std::string_view Html);
