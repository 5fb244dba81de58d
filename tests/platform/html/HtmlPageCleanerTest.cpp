#include "platform/html/HtmlPageCleaner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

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

// The odd constructs of the HTML tokenizer, read as a browser reads them: what the browser takes
// for markup is cleaned as markup, what it takes for text stays text (escaped), and what it
// hides (comments, a script's or a textarea's text) goes.
TEST(HtmlPageCleaner, ReadsTheTokenizersOddConstructsAsTheBrowserDoes) {
  const PageCase Cases[] = {
      // Comments end at "-->" or "--!>", at once as "<!-->" or "<!--->", and hide what a
      // reader ending them elsewhere would take for tags.
      {"a<!-- x --!><img src=http://x/ onerror=alert(1)>b", "a<img>b"},
      {"a<!-- --!-><img src=x> -->b", "ab"},
      {"a<!--><img src=/i.png>b<!--->c", "a<img src=\"/i.png\">bc"},
      {"a<!-- <!-- nested --> <b>b</b>", "a <b>b</b>"},
      {"a<!--never closed <script>alert(1)</script>", "a"},
      // Text of raw-text elements ends only at its own end tag, in any case, followed by a space,
      // "/" or ">".
      {"<textarea><img src=http://x/></textarea x><img src=x></textarea>t", "<img src=\"x\">t"},
      {"<style>p{}</styles><b>x</b></STYLE >s", "s"},
      {"<xmp><b>x</b></xmp><iframe><a href=/a>i</a></iframe>e", "e"},
      // "</" in a script ends it only as "</script", and an escaped "<script" inside a comment
      // hides the next one, as the browser reads it.
      {"<script>var s = '</b>' + '</scr' + 'ipt>';</script>v", "v"},
      {"<script><!--<script></script><img src=x onerror=alert(1)>--></script>w", "w"},
      {"<script><!--</script><b>b</b>", "<b>b</b>"},
      // Attributes without quotes end at a space or ">", take quotes and "=" as they come; a
      // name may begin with "=", and a tag's attributes may follow a quote or "/" at once.
      {"<a href=java&#x73;cript:alert(1) title=a\"b>l</a>", "<a title=\"a&quot;b\">l</a>"},
      {"<a href=/ok onclick=x()>l</a><a/href=/s>m</a>",
       "<a href=\"/ok\">l</a><a href=\"/s\">m</a>"},
      {"<p =title=x title='t'class=c>p</p>", "<p title=\"t\" class=\"c\">p</p>"},
      {"<a href='/a' href=javascript:alert(1)>d</a>", "<a href=\"/a\">d</a>"},
      {"<a href=\"javascript:alert(1)\" href='/b'>d</a>", "<a>d</a>"},
      // Character references decode before a URL is checked; tabs and line breaks inside a
      // scheme and a named reference left as text never make a scheme.
      {"<a href=\"&#106;avascript:alert(1)\">r</a><a href=\"jav&#x09;ascript:x\">s</a>",
       "<a>r</a><a>s</a>"},
      {"<a href=\"javascript&colon;alert(1)\">c</a>",
       "<a href=\"javascript&amp;colon;alert(1)\">c</a>"},
      {"&lt;script&gt;&#60;b&#62;&amp;", "&lt;script&gt;&lt;b&gt;&amp;"},
      // Nulls and other bytes change no tag into another.
      {std::string("<scr\0ipt>alert(1)</scr\0ipt>n", 28), std::string("alert(1)n", 9)},
      {std::string("<a hr\0ef=javascript:x>a</a>", 27), "<a>a</a>"},
      {std::string("<img src=\"java\0script:x\">", 25), "<img>"},
      // Less-than signs that open no tag stay text; "</>" and "</ x>" are dropped.
      {"1 < 2 <3 <> </> </ x>e", "1 &lt; 2 &lt;3 &lt;&gt;  e"},
  };
  for (const PageCase& Case : Cases) {
    const std::string Cleaned = platform::CleanHtmlPage(Case.Html);
    EXPECT_EQ(Cleaned, Doctype + Case.Cleaned) << Case.Html;
    EXPECT_EQ(platform::CleanHtmlPage(Cleaned), Cleaned) << Case.Html;
  }
}

// A tag's attributes are read once each: the first of each name the element may keep is found
// without looking back over the others, however many there are.
TEST(HtmlPageCleaner, ManyAttributesOnOneTagKeepTheFirstOfEachName) {
  std::string Html = "<td";
  for (int I = 0; I < 100000; ++I) {
    Html += " a" + std::to_string(I) + "=1";
  }
  Html += " class=first class=second a5=x>c</td>";
  EXPECT_EQ(platform::CleanHtmlPage(Html), Doctype + "<td class=\"first\">c</td>");
}

// The stop is asked while the page is read, and ends the cleaning at once.
TEST(HtmlPageCleaner, StopsWhileItReadsThePage) {
  std::string Html;
  for (int I = 0; I < 20000; ++I) {
    Html += "<tr><td>" + std::to_string(I) + "</td></tr>";
  }
  int Asked = 0;
  EXPECT_EQ(platform::CleanHtmlPage(Html, [&Asked] { return ++Asked == 3; }), "");
  EXPECT_EQ(Asked, 3);
  Asked = 0;
  const std::string Whole = platform::CleanHtmlPage(Html, [&Asked] { return ++Asked < 0; });
  EXPECT_EQ(Whole, platform::CleanHtmlPage(Html));
  EXPECT_GT(Asked, 100);  // 60,000 steps: one question every 256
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

namespace {

// The page cleaned piece by piece, the pieces joined; the sizes of the pieces beside it.
struct PiecesCleaned {
  std::string Page;
  std::size_t Largest = 0;
  int Restarts = 0;
  platform::CleanPageEnd End = platform::CleanPageEnd::Failed;
};

PiecesCleaned CleanInPieces(const std::string& Html, const std::string& Head = {},
                            std::size_t PieceSize = platform::CleanPageDefaultPieceSize) {
  PiecesCleaned Out;
  Out.End = platform::CleanHtmlPageTo(
      Html, Head,
      [&Out](std::string_view Piece) {
        Out.Page += Piece;
        Out.Largest = std::max(Out.Largest, Piece.size());
        return true;
      },
      [&Out] {
        Out.Page.clear();
        ++Out.Restarts;
        return true;
      },
      {}, PieceSize);
  return Out;
}

}  // namespace

// Handed on in pieces, a page is cleaned as it is cleaned whole, whatever its shape and size and
// wherever a piece ends (in a text, a reference, a character of several bytes), and no piece is
// much larger than a megabyte; the head of the caller's own stands after the DOCTYPE.
TEST(HtmlPageCleaner, CleanedInPiecesItIsCleanedAsAWhole) {
  // A little over the megabyte of a piece: each shape has one end of a piece inside it.
  constexpr std::size_t Size = (1u << 20) + (1u << 18);
  const std::string Row = "<tr><td class=\"a\">Петров &amp; сын &#1055;</td><td>42</td></tr>\n";
  std::string Rows;
  while (Rows.size() < Size)
    Rows += Row;
  std::string LongText;  // one text with references and Cyrillic throughout
  while (LongText.size() < Size)
    LongText += "Иванов&amp;&#x41f;&lt;x&#65 ";
  std::string Ampersands;  // "&" that begins no reference, the largest a text grows
  while (Ampersands.size() < Size)
    Ampersands += "&x";
  const std::string Cases[] = {
      "",
      "<p>short</p>",
      "<p>" + LongText + "</p>",
      "<p>" + std::string(Size, 'a') + "&#65;</p>" + Ampersands,
      "<plaintext>" + Rows,
  };
  for (const std::string& Html : Cases) {
    const PiecesCleaned Pieces = CleanInPieces(Html);
    EXPECT_EQ(Pieces.End, platform::CleanPageEnd::Cleaned);
    EXPECT_EQ(Pieces.Restarts, 0);
    EXPECT_TRUE(Pieces.Page == platform::CleanHtmlPage(Html)) << Html.substr(0, 40);
    EXPECT_LT(Pieces.Largest, (5u << 20) + 64) << Html.substr(0, 40);
  }
  const PiecesCleaned Headed = CleanInPieces("<p>x</p>", "<meta charset=\"x\">");
  EXPECT_EQ(Headed.Page, Doctype + "<meta charset=\"x\"><p>x</p>");
}

// A page whose cleaning would pass the bound starts again as escaped text; a stop or a failed
// write ends the cleaning.
TEST(HtmlPageCleaner, CleanedInPiecesTheBoundStopAndFailureHold) {
  // Every "&" escaped grows the text fivefold, past the bound of four.
  const std::string Swelling(3000, '&');
  const PiecesCleaned Pieces = CleanInPieces(Swelling, "<meta charset=\"x\">");
  EXPECT_EQ(Pieces.End, platform::CleanPageEnd::Cleaned);
  EXPECT_EQ(Pieces.Restarts, 1);
  std::string Escaped = Doctype + "<meta charset=\"x\">";
  for (int I = 0; I < 3000; ++I)
    Escaped += "&amp;";
  EXPECT_EQ(Pieces.Page, Escaped);
  EXPECT_EQ(platform::CleanHtmlPageTo(
                "<p>x</p>", {}, [](std::string_view) { return true; }, [] { return true; },
                [] { return true; }),
            platform::CleanPageEnd::Cleaned);  // too short to be asked
  std::string Long;
  while (Long.size() < (1u << 20))
    Long += "<p>row</p>";
  EXPECT_EQ(platform::CleanHtmlPageTo(
                Long, {}, [](std::string_view) { return true; }, [] { return true; },
                [] { return true; }),
            platform::CleanPageEnd::Stopped);
  EXPECT_EQ(platform::CleanHtmlPageTo(
                Long, {}, [](std::string_view) { return false; }, [] { return true; }),
            platform::CleanPageEnd::Failed);
}

// Whatever the page and wherever its pieces end (in a tag, a comment, a script, a reference, a
// character of several bytes), the pieces joined are the page cleaned whole.
TEST(HtmlPageCleaner, PiecesOfAnySizeJoinedAreTheWholeCleaning) {
  const std::string_view Parts[] = {
      "<p>",
      "</p>",
      "<!--",
      "-->",
      "<script>",
      "</script>",
      "<style>",
      "</style>",
      "<textarea>",
      "</textarea>",
      "<title>",
      "</title>",
      "<plaintext>",
      "<b class=\"a\">",
      "<a href=\"http://e/\">",
      "<img src=x>",
      "<meta http-equiv=refresh>",
      "</",
      "<",
      ">",
      "&amp;",
      "&#1055;",
      "&#x41f;",
      "&#",
      "&#x",
      "12",
      "ab",
      "&",
      ";",
      "&lt",
      "Иван",
      "\xD0",
      " ",
      "\"",
      "'",
      "x",
      "\n",
      "=",
  };
  std::mt19937 Random(58);
  for (int Page = 0; Page < 150; ++Page) {
    std::string Html;
    const int Count = std::uniform_int_distribution<int>(1, 40)(Random);
    for (int Part = 0; Part < Count; ++Part)
      Html += Parts[std::uniform_int_distribution<std::size_t>(0, std::size(Parts) - 1)(Random)];
    const std::string Whole = platform::CleanHtmlPage(Html);
    for (std::size_t Size = 1; Size <= Html.size() + 1; ++Size) {
      const PiecesCleaned Pieces = CleanInPieces(Html, {}, Size);
      ASSERT_EQ(Pieces.End, platform::CleanPageEnd::Cleaned);
      ASSERT_EQ(Pieces.Page, Whole) << Html << " in pieces of " << Size;
    }
  }
  // A number of more digits than a piece holds is one character, as in a short page.
  for (const std::string_view Number : {"&#", "&#x"}) {
    const std::string Html =
        "<p>a" + std::string(Number) + std::string((1u << 20) + 1000, '0') + "41;b</p>";
    const std::string Short = "<p>a" + std::string(Number) + "41;b</p>";
    EXPECT_EQ(platform::CleanHtmlPage(Html), platform::CleanHtmlPage(Short)) << Number;
    EXPECT_EQ(CleanInPieces(Html).Page, platform::CleanHtmlPage(Short)) << Number;
  }
}
