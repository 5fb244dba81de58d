// Feeds arbitrary text to the HTML cleaner, as a fragment and as a whole page. Whatever the text,
// the cleaned form stays within its bound (a few times the text's size); a larger one, a crash or
// a leak is a finding. The time limit of the run catches a cleaning that grows faster than the
// text on what the fuzzer finds; HtmlCleanerTimes.cpp times the shapes known to.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/html/HtmlCleaner.h"
#include "platform/html/HtmlPageCleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Html(reinterpret_cast<const char*>(Data), Size);
  const std::size_t Bound = platform::MaxCleanHtmlSize(Size);
  const std::string Fragment = platform::CleanHtmlFragment(Html);
  const std::string Page = platform::CleanHtmlPage(Html);
  if (Fragment.size() > Bound || Page.size() > Bound) {
    std::fprintf(stderr, "cleaned %zu bytes into %zu (fragment) and %zu (page), bound %zu\n", Size,
                 Fragment.size(), Page.size(), Bound);
    std::abort();
  }
  return 0;
}
