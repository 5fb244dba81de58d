#include "platform/html/HtmlPageCleaner.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/html/HtmlCleaner.h"

namespace {

const std::string Doctype = "<!DOCTYPE html>";

struct PageCase {
  std::string Html;
  std::string Cleaned;  // after the DOCTYPE
};

// What a report's page keeps, and every way a page may reach the network, each taken away.
TEST(HtmlPageCleaner, KeepsFormattingTitleAndStyleSheetsOnly) {
  const PageCase Cases[] = {
      // A report as the shipped template writes it stays as it is.
      {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">\n<html lang=\"ru\"><head><meta "
       "name=\"viewport\" content=\"width=device-width\"><title>Результаты</title><style "
       "type=\"text/css\">td.qz-num{text-align:right}@media print{body{margin:0}}</style></head>"
       "<body><h1>Итог</h1><table id=\"qz-rows\"><tr><th class=\"qz-num\">%</th><td>Петров &amp; "
       "сын</td></tr></table></body></html>",
       "\n<html lang=\"ru\"><head><title>Результаты</title><style>td.qz-num{text-align:right}"
       "@media print{body{margin:0}}</style></head><body><h1>Итог</h1><table "
       "id=\"qz-rows\"><tr><th class=\"qz-num\">%</th><td>Петров &amp; сын</td></tr></table>"
       "</body></html>"},
      // Hints and loads in the head, in any spelling.
      {"<link rel=preconnect href=\"http://127.0.0.1:9/\"><LINK REL=dns-prefetch "
       "HREF=//x.example><link rel=prefetch href=a><link rel=preload href=a as=image><link "
       "rel=modulepreload href=a><link rel=prerender href=a><link rel=stylesheet href=a><link "
       "rel=icon href=a><meta http-equiv=refresh content=\"0;url=http://x/\"><base "
       "href=\"http://x/\">t",
       "t"},
      // Scripts, frames, objects, forms and media, with what is inside them.
      {"<script src=http://x/s.js></script><script>fetch('http://x/')</script>"
       "<iframe src=http://x/>i</iframe><object data=http://x/>o</object><embed src=http://x/>"
       "<form action=http://x/><input type=image src=http://x/><button>b</button></form>"
       "<video poster=http://x/ src=http://x/><source src=http://x/><track src=http://x/>"
       "</video><audio src=http://x/></audio><noscript><img src=http://x/></noscript>"
       "<textarea><img src=http://x/></textarea>e",
       "obe"},
      // Attributes and URLs that load: only those relative to the page stay (a reference not
      // known here stays text, so the third picture names a file beside the page).
      {"<img src=\"http://x/i.png\" srcset=\"http://x/2.png 2x\" onerror=alert(1)><img "
       "src=\"&#104;ttp://x/\"><img src=\"h&#x74;tp&colon;//x/\"><img src=\"/i.png\"><a "
       "href=\"//x/\" ping=\"/p\">a</a><table background=\"http://x/b\"><td "
       "style=\"background:url(http://x/)\">c</td></table><body background=\"http://x/\">",
       "<img><img><img src=\"http&amp;colon;//x/\"><img "
       "src=\"/i.png\"><a>a</a><table><td>c</td></table><body>"},
      // Style sheets that load anything go whole.
      {"<style>@import 'http://x/s.css';</style><style>p{background:url(http://x/)}</style>"
       "<style>@font-face{src:url(x)}</style><style>p{b\\61 ckground:red}</style>s",
       "s"},
      // SVG and MathML lose their own tags; what is left is formatting.
      {"<svg><image href=\"http://x/\"/><a href=\"http://x/\">l</a></svg><math><mi "
       "xlink:href=\"http://x/\">m</mi></math>",
       "<a>l</a>m"},
      // Comments, processing instructions and raw markup tricks (a bogus comment ends at its
      // first ">", as the browser ends it).
      {"a<!-- <img src=http://x/> -->b<?x <img src=http://x/>?>c<!--->d<!-->e</ img>f<3",
       "ab?&gt;cdef&lt;3"},
      {"<title>&lt;/title&gt;<img src=x></title><p title='\"'>q</p>",
       "<title>&lt;/title&gt;&lt;img src=x&gt;</title><p title=\"&quot;\">q</p>"},
      {"<plaintext><img src=http://x/>", "&lt;img src=http://x/&gt;"},
  };
  for (const PageCase& Case : Cases) {
    const std::string Cleaned = platform::CleanHtmlPage(Case.Html);
    EXPECT_EQ(Cleaned, Doctype + Case.Cleaned) << Case.Html;
    // What is written back cleans into itself.
    EXPECT_EQ(platform::CleanHtmlPage(Cleaned), Cleaned) << Case.Html;
  }
}

TEST(HtmlPageCleaner, StaysWithinTheBoundOnAnyText) {
  std::string Quotes = "<p title='";
  Quotes += std::string(10000, '"');
  Quotes += "'>";
  const std::string Cleaned = platform::CleanHtmlPage(Quotes);
  EXPECT_LE(Cleaned.size(), platform::MaxCleanHtmlSize(Quotes.size()));
  EXPECT_EQ(Cleaned.substr(0, Doctype.size() + 14), Doctype + "&lt;p title='\"");
}

}  // namespace
