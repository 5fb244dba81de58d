/*
 * Checks the fragment cleaner against fixed input and output pairs, and checks its URL and style
 * tests and its parse bounds. Each case in the parameterised table is cleaned once and compared
 * exactly, then cleaned again, which must give back the same text. The bound tests build long
 * inputs with the string helpers and expect the parsed output where the input fits the parser's
 * bounds. Where it does not fit, they expect exactly EscapedHtmlText of the input. Size checks
 * compare every output with MaxCleanHtmlSize of the input length.
 */
#include "platform/html/HtmlCleaner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/html/HtmlParseBounds.h"

namespace {

// Name is only used to build the test's name, Html is the input, and Cleaned is the exact expected
// output, which must itself clean into itself.
struct CleanCase {
  const char* Name;
  std::string Html;
  std::string Cleaned;
};

// Every expected output here is also fed back into the cleaner, so an entry whose Cleaned text
// would change on a second pass fails. For example, "'&gt;Вопрос" must read back as text and be
// escaped to the same bytes.
const CleanCase CleanCases[] = {
    // What the shipped sample tests write stays as it is.
    {"sample paragraph", "<p class=\"author\">Автор: <b>отдел</b>, <i>2024</i></p>",
     "<p class=\"author\">Автор: <b>отдел</b>, <i>2024</i></p>"},
    {"sample list", "<ul><li><em>один</em></li><li>два</li></ul>",
     "<ul><li><em>один</em></li><li>два</li></ul>"},
    {"sample image",
     "<img src=\"/TestData/images/exit-sign.svg\" alt=\"Знак\" width=\"240\" height=\"120\">",
     "<img src=\"/TestData/images/exit-sign.svg\" alt=\"Знак\" width=\"240\" height=\"120\">"},
    {"table gets the body the browser adds",
     "<table border=1 cellpadding=2><tr><td colspan=2 style=\"color:rgb(1,2,3)\">x</table>",
     "<table border=\"1\" cellpadding=\"2\"><tbody><tr><td colspan=\"2\" "
     "style=\"color:rgb(1,2,3)\">x</td></tr></tbody></table>"},
    {"font and alignment", "<font color=red face=Arial size=3>t</font><p align=center>c</p>",
     "<font color=\"red\" face=\"Arial\" size=\"3\">t</font><p align=\"center\">c</p>"},
    {"relative link", "<a href=\"help.html#x\" target=\"_blank\" ping=\"/p\">?</a>",
     "<a href=\"help.html#x\">?</a>"},
    {"data image", "<img src=\"data:image/png;base64,AAAA\">",
     "<img src=\"data:image/png;base64,AAAA\">"},

    // Page-level tags: referrer and refresh.
    {"meta referrer and refresh",
     "<meta name=\"referrer\" content=\"unsafe-url\"><meta http-equiv=\"refresh\" "
     "content=\"1;url=http://127.0.0.1:9/x\">Текст",
     "Текст"},
    {"dangling refresh opened",
     "<p>Описание</p><meta http-equiv=\"refresh\" content='0;url=http://127.0.0.1:9/d?",
     "<p>Описание</p>"},
    {"dangling refresh closed", "'>Вопрос", "'&gt;Вопрос"},
    {"base and link", "<base href=\"http://x/\"><link rel=stylesheet href=\"http://x/s.css\">t",
     "t"},
    {"link leaving the site",
     "<a href=\"http://127.0.0.1:9/c\" referrerpolicy=\"unsafe-url\">c</a>", "<a>c</a>"},
    {"link to another host without scheme", "<a href=\"//127.0.0.1:9/c\">c</a>", "<a>c</a>"},
    {"backslashes count as slashes", "<a href=\"/\\127.0.0.1:9/c\">c</a>", "<a>c</a>"},
    {"tabs inside a scheme", "<a href=\" java\tscript:alert(1)\">c</a>", "<a>c</a>"},
    {"script link", "<a href=\"JaVaScRiPt:alert(1)\">c</a>", "<a>c</a>"},
    {"data link", "<a href=\"data:image/png;base64,AAAA\">c</a>", "<a>c</a>"},
    {"image from another host", "<img src=\"http://127.0.0.1:9/i.png\" srcset=\"/a 1x\">", "<img>"},
    {"image of another data type", "<img src=\"data:text/html,x\">", "<img>"},

    // Anything that runs, loads or takes input.
    {"event handlers", "<b onclick=\"x()\" onmouseover=\"y()\">b</b>", "<b>b</b>"},
    {"script and style with content", "a<script>alert(1)</script><style>p{}</style>b", "ab"},
    {"style attribute loading an image", "<p style=\"background:url(http://x/i.png)\">p</p>",
     "<p>p</p>"},
    {"style attribute with an escaped function", "<p style=\"background:u\\72l(x)\">p</p>",
     "<p>p</p>"},
    {"style attribute with an image set",
     "<p style='background-image:image-set(\"x.png\" 1x)'>p</p>", "<p>p</p>"},
    {"form and its controls",
     "<form action=\"http://x/\"><input name=a value=b><button formaction=\"http://x/\">k</button>"
     "<select><option>o</select><textarea>t</textarea>Текст</form>",
     "Текст"},
    {"frames", "<iframe srcdoc=\"&lt;b&gt;\" src=\"http://x/\"></iframe><frameset></frameset>f",
     "f"},
    {"object and embed", "<object data=\"http://x/\"><embed src=\"http://x/\"></object>o", "o"},
    {"svg with a link", "<svg><a href=\"http://x/\"><text>t</text></a></svg>s", "s"},
    {"noscript read differently by a browser with scripts",
     "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>n", ""},
    {"media", "<video src=\"http://x/v\"></video><audio src=\"http://x/a\"></audio>m", "m"},

    // The markup written back is closed and escaped.
    {"unclosed elements", "<b>жирный <i>курсив", "<b>жирный <i>курсив</i></b>"},
    {"unknown element loses its tags", "<custom-el x=1>t</custom-el><center>c</center>",
     "t<center>c</center>"},
    {"comments", "a<!-- c -->b<!-- open", "ab"},
    {"text escaped", "1 < 2 &amp; 3 > 2", "1 &lt; 2 &amp; 3 &gt; 2"},
    {"entities decoded", "&laquo;x&raquo;&nbsp;&#8594;", "«x»\u00a0→"},
    {"attribute escaped", "<span title='a\"b<c'>s</span>",
     "<span title=\"a&quot;b&lt;c\">s</span>"},
    {"line feed at the start of pre", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
    {"whole document", "<html><head><title>t</title></head><body><p>b</p></body></html>",
     "<p>b</p>"},
};

// The fixture adds nothing; each instance gets one CleanCase as its parameter.
class HtmlCleanerCases : public ::testing::TestWithParam<CleanCase> {};

// The first check pins the exact output, and the second checks that cleaning is idempotent on that
// output.
TEST_P(HtmlCleanerCases, KeepsFormattingOnly) {
  const CleanCase& Case = GetParam();
  const std::string Cleaned = platform::CleanHtmlFragment(Case.Html);
  EXPECT_EQ(Cleaned, Case.Cleaned);
  // What is written back reads back as the same tree.
  EXPECT_EQ(platform::CleanHtmlFragment(Cleaned), Cleaned);
}

// Each byte that is not a letter or digit becomes '_', so "sample paragraph" is named
// "sample_paragraph". GoogleTest rejects duplicate parameter names, so names must stay distinct
// after this mapping.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlCleanerCases, ::testing::ValuesIn(CleanCases),
                         [](const ::testing::TestParamInfo<CleanCase>& Info) {
                           std::string Name;
                           for (const char C : std::string(Info.param.Name)) {
                             // The cast to unsigned char keeps bytes of the Cyrillic UTF-8 text,
                             // which are negative as char, in the range std::isalnum accepts.
                             Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
                           }
                           return Name;
                         });

// A URL passes only when empty, relative to the page (path, query, fragment), or a data image with
// AllowDataImage set. Schemes, scheme-less hosts and slash look-alikes all fail.
TEST(HtmlCleaner, UrlsRelativeOrDataImages) {
  struct UrlCase {
    const char* Url;
    bool AllowDataImage;
    bool Clean;
  };
  // "a/b:c" passes because the colon comes after a slash, so it starts no scheme. The same
  // data:image URL passes with the flag and fails without it.
  const UrlCase Cases[] = {
      {"", false, true},
      {"/TestData/images/a.png", false, true},
      {"images/a.png", false, true},
      {"?x=1", false, true},
      {"#top", false, true},
      {"a/b:c", false, true},
      {"http://127.0.0.1/", false, false},
      {"HTTPS://x/", false, false},
      {"//x/", false, false},
      {" \x01//x/", false, false},
      {"/\t/x/", false, false},
      {"\\\\x/", false, false},
      {"mailto:a@b", false, false},
      {"file:///etc/passwd", true, false},
      {"data:image/svg+xml,<svg/>", true, true},
      {"DATA:IMAGE/PNG;base64,AA", true, true},
      {"data:image/png;base64,AA", false, false},
      {"data:text/html,x", true, false},
  };
  for (const UrlCase& Case : Cases) {
    // Streaming the URL into the expectation names the failing entry, since the loop runs inside
    // one test.
    EXPECT_EQ(platform::IsCleanHtmlUrl(Case.Url, Case.AllowDataImage), Case.Clean) << Case.Url;
  }
}

// A style passes only if nothing in it can load a resource or run an expression.
TEST(HtmlCleaner, StylesThatLoadNothing) {
  struct StyleCase {
    const char* Css;
    bool Clean;
  };
  // Plain parentheses, rgb() and calc() pass; url in any case, a backslash-escaped spelling, a
  // full-width letter, image-set, expression and @import all fail.
  const StyleCase Cases[] = {
      {"color:red;font-weight:bold", true},
      {"color:rgb(1,2,3);width:calc(100% - 2px)", true},
      {"margin:0 (1px)", true},
      {"background:url(http://x/)", false},
      {"background:URL(x)", false},
      {"background:u\\72l(x)", false},
      {"background-image:image-set('x.png' 1x)", false},
      {"background:-webkit-image-set(x 1x)", false},
      {"width:expression(alert(1))", false},
      {"@import 'x.css'", false},
      {"background:ｕrl(x)", false},
  };
  for (const StyleCase& Case : Cases) {
    EXPECT_EQ(platform::IsCleanHtmlStyle(Case.Css), Case.Clean) << Case.Css;
  }
}

// Concatenates Unit Times times; zero or a negative count gives an empty string.
std::string Repeated(std::string_view Unit, int Times) {
  std::string Text;
  for (int I = 0; I < Times; ++I) {
    Text += Unit;
  }
  return Text;
}

// A formatting element with Count attributes, the last one differing by N.
std::string Formatting(std::string_view Name, int Count, int N) {
  // Count − 1 fixed attributes come first; for example, Formatting("font", 3, 7) builds "<font
  // a0=1 a1=1 x=7>".
  std::string Tag = "<" + std::string(Name);
  for (int I = 0; I + 1 < Count; ++I) {
    Tag += " a" + std::to_string(I) + "=1";
  }
  return Tag + " x=" + std::to_string(N) + ">";
}

// Joins Count copies with the index between prefix and suffix: Numbered("<b class=c", 2, ">")
// gives "<b class=c0><b class=c1>".
std::string Numbered(std::string_view Prefix, int Count, std::string_view Suffix) {
  std::string Text;
  for (int I = 0; I < Count; ++I) {
    Text += std::string(Prefix) + std::to_string(I) + std::string(Suffix);
  }
  return Text;
}

// What the parser is asked to do is bounded before it parses: attributes per tag, attributes of
// the formatting elements open at once, elements open at once. At a bound the text is parsed,
// past it the text is shown as it stands, whatever hides the tags from a reading that is not
// the parser's own.
TEST(HtmlCleaner, TextsBeyondTheParsersBoundsGiveEscapedText) {
  // The bounds are converted to int because the helpers take int counts.
  const int Nesting = static_cast<int>(platform::MaxHtmlNesting);
  const int Attributes = static_cast<int>(platform::MaxHtmlAttributesPerTag);
  const int Carried = static_cast<int>(platform::MaxHtmlFormattingAttributes);
  // Exactly Attributes names, a0 through a(Attributes − 1), with the tag left open, so cases can
  // close it with ">" or add one more with " z>".
  std::string ManyAttributes = "<b";
  for (int I = 0; I < Attributes; ++I) {
    ManyAttributes += " a" + std::to_string(I);
  }
  struct BoundCase {
    const char* Name;
    std::string Html;
    bool Parsed;
  };
  // Parsed is what IsWithinHtmlParseBounds must return. Most pairs sit one step on either side of
  // a bound, or hide tags the way the parser does.
  const BoundCase Cases[] = {
      {"nesting at the bound", Repeated("<div>", Nesting) + "x", true},
      {"nesting past the bound", Repeated("<div>", Nesting + 1) + "x", false},
      {"closed elements never add up", Repeated("<div><span>x</span></div>", 10 * Nesting), true},
      {"items, cells and paragraphs without end tags",
       Repeated("<ul><li>a<li>b</ul><table><tr><td>1<td>2<tr><td>3</table><p>c<p>d", Nesting),
       true},
      {"an end tag the parser ignores closes nothing",
       Repeated("<span><table></span></table>", Nesting + 1), false},
      {"a cell out of a table is no element whose end closes items",
       Repeated("<td><li><dd></td>", Nesting), false},
      {"end tags of items hidden by a formatting element",
       Repeated("<ul><b></ul></b><li><dd></ul>", Nesting), false},
      {"attributes at the bound", ManyAttributes + ">x</b>", true},
      {"attributes past the bound", ManyAttributes + " z>x</b>", false},
      {"duplicate attributes count", "<b" + Repeated(" a=1", Attributes + 1) + ">", false},
      {"attributes after quotes and slashes", "<b" + Repeated(" a=\"1\"b/", Attributes) + ">",
       false},
      {"attributes of an end tag", "<b></b" + Repeated(" a", Attributes + 1) + ">", false},
      {"attributes of a tag in a comment's text", "<!-- <b" + Repeated(" a", Attributes + 1),
       false},
      {"attributes in a quoted value", "<i title=\"<b" + Repeated(" a", Attributes + 1) + "\">",
       false},
      {"open formatting attributes at the bound",
       Repeated(Formatting("font", 8, 0), Carried / 8) + "x", true},
      {"open formatting attributes past the bound",
       Repeated(Formatting("font", 8, 0), Carried / 8) + "<u class=c>x", false},
      {"differing formatting elements, each closed",
       Numbered("<p><b class=c", 4 * Carried, "><i title=t>x</i></b></p>"), true},
      {"a script hides an end tag as the parser hides it",
       "<span><script><!--<script></script></span>--></script>" +
           Repeated("<span><script><!--<script></script></span>--></script>", Nesting),
       false},
      {"a comment ends where the parser ends it",
       Repeated("<span><!-- --!> </span> -->", Nesting + 1), true},
      {"a style in SVG is markup to the parser",
       "<svg><style>" + Repeated("<g>", Nesting) + "</style></svg>", false},
      {"a title's text is no markup", "<title>" + Repeated("<div>", Nesting + 1) + "</title>x",
       true},
      {"nothing after a plaintext is markup", "<plaintext>" + Repeated("<div>", Nesting + 1), true},
  };
  for (const BoundCase& Case : Cases) {
    // The case name is streamed so a failure shows which shape broke.
    EXPECT_EQ(platform::IsWithinHtmlParseBounds(Case.Html), Case.Parsed) << Case.Name;
    const std::string Cleaned = platform::CleanHtmlFragment(Case.Html);
    // Escaped output appears exactly when the input lies past a bound; a parsed input must come
    // out different from its escaped text.
    EXPECT_EQ(Cleaned == platform::EscapedHtmlText(Case.Html), !Case.Parsed) << Case.Name;
  }
}

// The tree is walked without recursion: nesting the parser is allowed keeps every element.
// Shapes on which the parser library fails its own assertion and ends the program: shown as
// escaped text instead. A body end tag alone, or foreign content alone, is still cleaned.
TEST(HtmlCleaner, ShapesThatAbortTheParserGiveEscapedText) {
  // Each pair holds the input and whether it is expected to be parsed rather than shown as escaped
  // text.
  const std::pair<const char*, bool> Cases[] = {
      {"<svg><head><title><taBle><table></body>", false},
      {"<SVG><head><title><table><table></BODY >", false},
      {"<math><head><title><table><table></body>", false},
      {"<p>a</p></body>", true},
      {"<svg><rect/></svg><p>b</p>", true},
  };
  for (const auto& [Html, Parsed] : Cases) {
    // SCOPED_TRACE prints the input with any failure inside this iteration.
    SCOPED_TRACE(Html);
    const std::string Out = platform::CleanHtmlFragment(Html);
    // None of the parsed inputs holds a "<" that is text, so any "&lt;" in the output would mean
    // the escaped fallback was taken.
    if (Parsed)
      EXPECT_EQ(Out.find("&lt;"), std::string::npos) << Out;
    else
      EXPECT_EQ(Out, platform::EscapedHtmlText(Html));
  }
}

TEST(HtmlCleaner, NestingWithinTheBoundKeepsItsElements) {
  const std::size_t Nesting = platform::MaxHtmlNesting;
  // Exactly the bound's number of nested divs followed by text.
  const std::string Html = Repeated("<div>", static_cast<int>(Nesting)) + "x";
  const std::string Cleaned = platform::CleanHtmlFragment(Html);
  // Each open div is written back as "<div>", so the x must sit right after them. With a bound of
  // 3, it would be at offset 15.
  EXPECT_EQ(Cleaned.find("x"), Nesting * std::string("<div>").size());
}

TEST(HtmlCleaner, TooManyTagsGiveEscapedText) {
  std::string Html;
  // The loop runs MaxHtmlCleanerTags + 1 times, one tag past the bound.
  for (std::size_t I = 0; I <= platform::MaxHtmlCleanerTags; ++I) {
    Html += "<b>";
  }
  const std::string Cleaned = platform::CleanHtmlFragment(Html);
  EXPECT_EQ(Cleaned.find('<'), std::string::npos);
  // The first nine bytes are the first "<b>" escaped, which shows the text is escaped rather than
  // cleared.
  EXPECT_EQ(Cleaned.substr(0, 9), "&lt;b&gt;");
}

// Formatting elements that each carry an attribute of their own are re-opened by every new
// paragraph: the tree would grow with the square of the text. The cleaning stops within its
// budget and shows such a text as it stands, as it does markup that outgrows its source fourfold.
TEST(HtmlCleaner, MarkupBeyondTheBoundGivesEscapedText) {
  std::string Reopened;
  // Each paragraph gets a distinct x value, so the open bold elements differ and every paragraph
  // re-opens all of them.
  for (int I = 0; I < 6600; ++I) {
    Reopened += "<p><b x=" + std::to_string(I) + "><i>";
  }
  std::string Tables;
  for (int I = 0; I < 1000; ++I) {
    // A thousand tables, each opened inside the previous cell.
    Tables += "<table><td>";
  }
  for (const std::string& Html : {Reopened, Tables}) {
    const std::string Cleaned = platform::CleanHtmlFragment(Html);
    // Even the escaped fallback must fit the size bound computed from the input length.
    EXPECT_LE(Cleaned.size(), platform::MaxCleanHtmlSize(Html.size()));
    std::string Text;  // as it stands: neither text holds "&"
    // Only "<" and ">" are escaped here, since neither input contains "&".
    for (const char C : Html) {
      Text += C == '<' ? "&lt;" : C == '>' ? "&gt;" : std::string(1, C);
    }
    EXPECT_EQ(Cleaned, Text);
  }
}

// The plain form stays within the bound too: "<" and ">" are escaped always, "&" only where it
// could begin a reference.
TEST(HtmlCleaner, EscapedTextStaysWithinTheBound) {
  // MaxHtmlCleanerTags + 1 bare "<" characters, enough to force the escaped form; each one becomes
  // "&lt;".
  const std::string Tags(platform::MaxHtmlCleanerTags + 1, '<');
  std::string Lt;
  for (std::size_t I = 0; I <= platform::MaxHtmlCleanerTags; ++I) {
    Lt += "&lt;";
  }
  struct Case {
    std::string Html, Cleaned;
  };
  // An "&" followed by another "&", a space or "<" stays as it is. One followed by a letter or
  // "#", or at the end of the text, becomes "&amp;". This is why the run of 30000 does not grow.
  const Case Cases[] = {
      {std::string(30000, '&') + Tags, std::string(30000, '&') + Lt},
      {Tags + "&a &#1 & &", Lt + "&amp;a &amp;#1 & &amp;"},
  };
  for (const Case& C : Cases) {
    const std::string Cleaned = platform::CleanHtmlFragment(C.Html);
    EXPECT_EQ(Cleaned, C.Cleaned);
    // If every "&" in the first case were escaped, it would grow fivefold; this check holds the
    // plain form to the same bound as markup.
    EXPECT_LE(Cleaned.size(), platform::MaxCleanHtmlSize(C.Html.size()));
  }
}

}  // namespace
