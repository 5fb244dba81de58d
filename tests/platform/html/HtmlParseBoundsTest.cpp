#include "platform/html/HtmlParseBounds.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/html/HtmlCleaner.h"

namespace {

// What the parser built for a fragment: the deepest element (under the fragment's root) and the
// most attributes of one element, read from its tree.
struct Built {
  std::size_t Depth = 0;
  std::size_t Attributes = 0;
};

Built ParsedTree(const std::string& Html) {
  GumboOptions Options = kGumboDefaultOptions;
  Options.fragment_context = GUMBO_TAG_DIV;
  Options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  Options.max_errors = 0;
  GumboOutput* Output = gumbo_parse_with_options(&Options, Html.data(), Html.size());
  Built Tree;
  std::vector<std::pair<const GumboNode*, std::size_t>> Left = {{Output->root, 0}};
  while (!Left.empty()) {
    const auto [Node, Depth] = Left.back();
    Left.pop_back();
    if (Node->type != GUMBO_NODE_ELEMENT && Node->type != GUMBO_NODE_TEMPLATE) {
      continue;
    }
    Tree.Depth = std::max(Tree.Depth, Depth);
    Tree.Attributes = std::max<std::size_t>(Tree.Attributes, Node->v.element.attributes.length);
    for (unsigned I = 0; I < Node->v.element.children.length; ++I) {
      Left.emplace_back(static_cast<const GumboNode*>(Node->v.element.children.data[I]), Depth + 1);
    }
  }
  gumbo_destroy_output(&Options, Output);
  return Tree;
}

std::string Repeated(const std::string& Unit, int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) {
    Text += Unit;
  }
  return Text;
}

const std::string Icon =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"7\"/>"
    "</svg>";
const std::string DrawnIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><title>Выход</title>"
    "<defs><style>.a{fill:#c00}</style><linearGradient id=\"g\"><stop offset=\"0\"/>"
    "<stop offset=\"1\"/></linearGradient></defs><g class=\"a\"><path d=\"M0 0h24v24H0z\"/>"
    "<rect x=\"2\" y=\"2\" width=\"4\" height=\"4\"></rect><polyline points=\"1,2 3,4\"/></g>"
    "<text x=\"1\" y=\"20\">A<tspan>b</tspan></text></svg>";
const std::string Formula =
    "<math><mrow><mi>x</mi><mo>=</mo><mfrac><mrow><mo>-</mo><mi>b</mi></mrow><mrow><mn>2</mn>"
    "<mi>a</mi></mrow></mfrac><mspace width=\"1em\"/><msup><mi>e</mi><mn>2</mn></msup></mrow>"
    "</math>";
const std::string WordParagraph =
    "<p class=MsoNormal style='margin-bottom:0cm;line-height:normal'><b><span lang=RU "
    "style='font-size:12.0pt;font-family:\"Times New Roman\",serif'>Текст вопроса<o:p></o:p>"
    "</span></b></p>\r\n";
const std::string WordTableRow =
    "<tr style='mso-yfti-irow:0'><td width=319 valign=top style='width:239.25pt;border:solid "
    "windowtext 1.0pt'><p class=MsoNormal><span lang=RU>Ответ<o:p></o:p></span></p></td><td "
    "width=319 valign=top><p class=MsoNormal><![if !supportLists]>1.<![endif]><o:p>&nbsp;</o:p>"
    "</p></td></tr>\r\n";

// Texts an author writes: none may be shown as text, and the estimate is never below the tree.
std::vector<std::pair<std::string, std::string>> HonestTexts() {
  return {
      {"an SVG icon before paragraphs with a break",
       Icon + Repeated("<p>Текст<br>строка</p>", 300)},
      {"an SVG icon before paragraphs left open", Icon + Repeated("<p>Текст<br>", 300)},
      {"an SVG icon before images", Icon + Repeated("<img src=\"a.png\" alt=\"\">", 300)},
      {"an SVG icon before table rows with a break",
       Icon + "<table>" + Repeated("<tr><td>a<br>b</td><td>c</td></tr>", 300) + "</table>"},
      {"SVG icons among paragraphs", Repeated("<p>" + Icon + " Пункт<br/></p>", 300)},
      {"a drawn SVG with a title and styles", Repeated("<p>" + DrawnIcon + "</p>", 150)},
      {"SVG icons in a table's cells",
       "<table><tr><th>" + Icon + "</th></tr>" +
           Repeated("<tr><td>" + Icon + "<br>Да</td><td><p>" + DrawnIcon + "</td></tr>", 100) +
           "</table>"},
      {"an SVG of many self-closed shapes",
       "<svg>" + Repeated("<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>", 300) + "</svg>" +
           Repeated("<br>", 300)},
      {"an SVG with shapes left open", "<p><svg><g><path d=\"M0\"></svg>after</p><p>x<br>y</p>"},
      {"MathML of many spaces",
       "<math>" + Repeated("<mspace width=\"1em\"/>", 300) + "</math>" + Repeated("<br>", 300)},
      {"formulas among paragraphs", Repeated("<p>Формула " + Formula + "<br></p>", 150)},
      {"a long closed list", "<ul>" + Repeated("<li>Пункт <b>1</b></li>", 1000) + "</ul>"},
      {"a long list of open items", "<ol>" + Repeated("<li>Пункт <i>1</i>", 1000) + "</ol>"},
      {"nested lists", Repeated("<ul><li>a<ul><li>b</li></ul></li></ul>", 300)},
      {"a closed table of 5,000 rows",
       "<table border=1><tbody>" + Repeated("<tr><td>1</td><td>Два</td><td>3</td></tr>", 5000) +
           "</tbody></table>"},
      {"an unclosed table of 5,000 rows", "<table>" + Repeated("<tr><td>1<td>Два<td>3", 5000)},
      {"a table with its cells left open, closed", Repeated("<table><tr><td>1<td>2</table>", 150)},
      {"office-document markup",
       "<div class=WordSection1>" + Repeated(WordParagraph, 150) +
           "<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0>" +
           Repeated(WordTableRow, 150) +
           "</table><!--[if gte mso 9]><xml><w:WordDocument>"
           "</w:WordDocument></xml><![endif]--></div>"},
      {"a picture after a table whose cells left a span open",
       "<table><tr><td><span>Да</td></tr></table><p>" + Icon + "</p>"},
      {"a picture after a table whose cells mis-nest bold and italic",
       Repeated("<table><tr><td><b><i>Да</b></i></td><td><font color=red>Нет</td></tr></table>",
                5) +
           Icon + Formula},
      {"a picture after a table with columns and no column group",
       "<table><col width=\"128\"><col width=\"128\"><tr><td>1</td><td>2</td></tr></table>" + Icon},
      {"a hundred small tables whose cells mis-nest their formatting (a Word document)",
       Repeated("<table border=1><tr><td><b><i>Да</b></i></td><td><font color=red>Нет</td>"
                "<td><p class=MsoNormal><b><span lang=RU>Вопрос</b></span></p></td></tr>"
                "</table>\r\n",
                100) +
           Icon + Formula},
      {"a hundred office tables of two rows with unclosed paragraphs and spans",
       Repeated("<table class=MsoTableGrid><tr><td><p><span><u>Ответ</td><td><p>Два</td></tr>"
                "<tr><td><i><b>3</i></b><td><font><s>4</font></td></tr></table><p>Текст</p>",
                100)},
      {"300 self-closed breaks", Repeated("<br/>", 300)},
      {"300 breaks among bold words", Repeated("<b>слово</b><br/>", 300)},
  };
}

template <std::size_t N>
std::string Drawn(std::mt19937& Random, int Tags, const char* const (&Pieces)[N]) {
  std::uniform_int_distribution<std::size_t> Pick(0, N - 1);
  std::string Text;
  for (int I = 0; I < Tags; ++I) {
    Text += Pieces[Pick(Random)];
  }
  return Text;
}

// Generated texts over the tags that open, close and leave open elements in HTML, SVG and
// MathML.
std::string Generated(std::mt19937& Random, int Tags) {
  static const char* const Pieces[] = {"<p>",
                                       "</p>",
                                       "<b>",
                                       "</b>",
                                       "<i class=x>",
                                       "</i>",
                                       "<div>",
                                       "</div>",
                                       "<span>",
                                       "</span>",
                                       "<svg>",
                                       "</svg>",
                                       "<circle r=1/>",
                                       "<path d=1>",
                                       "</path>",
                                       "<g>",
                                       "</g>",
                                       "<foreignObject>",
                                       "</foreignObject>",
                                       "<title>",
                                       "</title>",
                                       "<style>",
                                       "</style>",
                                       "<br>",
                                       "<br/>",
                                       "<img src=a>",
                                       "<math>",
                                       "</math>",
                                       "<mi>",
                                       "</mi>",
                                       "<mspace/>",
                                       "<mtext>",
                                       "</mtext>",
                                       "<table>",
                                       "</table>",
                                       "<tr>",
                                       "</tr>",
                                       "<td>",
                                       "</td>",
                                       "<ul>",
                                       "<li>",
                                       "</ul>",
                                       "<a href=h>",
                                       "</a>",
                                       "<font color=red>",
                                       "</font>",
                                       "<font>",
                                       "<annotation-xml encoding=text/html>",
                                       "<desc>",
                                       "</desc>",
                                       "x",
                                       "<![CDATA[<p>]]>",
                                       "<!-- <p> -->",
                                       "<h1>",
                                       "</h1>",
                                       "<nobr>",
                                       "</nobr>",
                                       "<select>",
                                       "<option>",
                                       "</select>",
                                       "<input>",
                                       "<hr>",
                                       "<s>",
                                       "</s>",
                                       "<svg/>",
                                       "<image/>",
                                       "<image>",
                                       "<rect/>",
                                       "<text>",
                                       "</text>",
                                       "<isindex>",
                                       "<isindex/>",
                                       "<template>",
                                       "</template>",
                                       "<tbody>",
                                       "<object>",
                                       "</object>"};
  return Drawn(Random, Tags, Pieces);
}

// Generated formatting closed with another's end tag, between paragraphs, cells and the other
// elements that set a marker on the parser's list, with equal and differing attributes.
std::string GeneratedFormatting(std::mt19937& Random, int Tags) {
  static const char* const Pieces[] = {
      "<b>",         "</b>",        "<i>",        "</i>",
      "<i class=1>", "<i class=2>", "<b id=b>",   "<u>",
      "</u>",        "<s>",         "</s>",       "<font color=red>",
      "</font>",     "<a href=h>",  "</a>",       "<nobr>",
      "</nobr>",     "<em>",        "</em>",      "x",
      " ",           "<p>",         "</p>",       "<span>",
      "</span>",     "<div>",       "</div>",     "<table>",
      "</table>",    "<tr>",        "</tr>",      "<td>",
      "</td>",       "<th>",        "</th>",      "<caption>",
      "</caption>",  "<object>",    "</object>",  "<applet>",
      "</applet>",   "<marquee>",   "</marquee>", "<template>",
      "</template>", "<br>",        "<h1>",       "</h1>",
      "<li>",        "<ul>",        "</ul>",      "<select>",
      "<option>",    "<svg>",       "</svg>",     "<foreignObject>",
      "<tbody>",     "<button>",    "</button>",  "<address>",
      "<isindex>",   "<foo>",       "</foo>",     "</bar>"};
  return Drawn(Random, Tags, Pieces);
}

// Generated cells and tables whose formatting and phrasing elements mis-nest, as office
// documents write them.
std::string GeneratedTables(std::mt19937& Random, int Tags) {
  static const char* const Pieces[] = {"<table>",
                                       "</table>",
                                       "<tr>",
                                       "</tr>",
                                       "<td>",
                                       "</td>",
                                       "<th>",
                                       "</th>",
                                       "<b>",
                                       "</b>",
                                       "<i>",
                                       "</i>",
                                       "<font color=red>",
                                       "</font>",
                                       "<span>",
                                       "</span>",
                                       "<u>",
                                       "</u>",
                                       "<sub>",
                                       "</sub>",
                                       "<a href=h>",
                                       "</a>",
                                       "<p>",
                                       "</p>",
                                       "x",
                                       "<br>",
                                       "<div>",
                                       "</div>",
                                       "<s class=y>",
                                       "</s>",
                                       "<tbody>",
                                       "<caption>",
                                       "<li>",
                                       "<select>",
                                       "<svg>",
                                       "</svg>"};
  return Drawn(Random, Tags, Pieces);
}

// The parser is given only what the cleaner gives it: a text it would end the program on is
// never parsed.
void ExpectNotBelowTheTree(const std::string& Name, const std::string& Html) {
  const platform::HtmlParseEstimate Estimate = platform::EstimateHtmlParse(Html);
  if (Estimate.ForeignOutOfCell) {
    return;
  }
  const Built Tree = ParsedTree(Html);
  EXPECT_GE(Estimate.Nesting, Tree.Depth) << Name << ": " << Html.substr(0, 2000);
  EXPECT_GE(Estimate.AttributesPerTag, Tree.Attributes) << Name << ": " << Html.substr(0, 2000);
}

TEST(HtmlParseBounds, HonestTextsAreCleanedAndTheEstimateHoldsTheTree) {
  for (const auto& [Name, Html] : HonestTexts()) {
    SCOPED_TRACE(Name);
    ExpectNotBelowTheTree(Name, Html);
    EXPECT_TRUE(platform::IsWithinHtmlParseBounds(Html));
    const std::string Cleaned = platform::CleanHtmlFragment(Html);
    EXPECT_NE(Cleaned, platform::EscapedHtmlText(Html));
    EXPECT_EQ(Cleaned.find("&lt;"), std::string::npos) << Cleaned.substr(0, 300);
  }
}

// Texts drawn by Generate, of 1 to MostTags tags, against the parser's tree; one text shows the
// fault.
void ExpectGeneratedWithinTheEstimate(std::string (*Generate)(std::mt19937&, int), unsigned Seed,
                                      int Runs, int MostTags) {
  std::mt19937 Random(Seed);
  for (int Run = 0; Run < Runs && !::testing::Test::HasFailure(); ++Run) {
    ExpectNotBelowTheTree("run " + std::to_string(Run), Generate(Random, 1 + Run % MostTags));
  }
}

TEST(HtmlParseBounds, GeneratedTextsNeverOutgrowTheEstimate) {
  ExpectGeneratedWithinTheEstimate(Generated, 59, 3000, 120);
}

TEST(HtmlParseBounds, GeneratedMisNestedTablesNeverOutgrowTheEstimate) {
  ExpectGeneratedWithinTheEstimate(GeneratedTables, 4, 6000, 90);
}

// Long texts too: four equal elements on the parser's list take a hundred tags or more.
TEST(HtmlParseBounds, GeneratedFormattingClosedByAnotherNeverOutgrowsTheEstimate) {
  ExpectGeneratedWithinTheEstimate(GeneratedFormatting, 12, 3000, 120);
  ExpectGeneratedWithinTheEstimate(GeneratedFormatting, 13, 300, 400);
}

// A Word text's formatting closed in the wrong order, in paragraphs and in cells: the parser
// keeps at most three equal elements to open again after a marker, and a cell closed clears
// what it left; the count follows, so the text is cleaned at every length. Beside them, texts
// built to make the count low: differing attributes (no two equal), several formatting elements
// closed by one end tag, tables between, and text that opens them again before their end tag.
TEST(HtmlParseBounds, FormattingClosedByAnotherIsCountedAsTheParserKeepsIt) {
  for (const int Count : {250, 1000, 5000}) {
    SCOPED_TRACE(Count);
    const std::string Honest[] = {
        Repeated("<p class=MsoNormal><b><i>x</b></i></p>\r\n", Count),
        Repeated("<b><i>x</b></i>", Count),
        Repeated("<p><b><i>x</b>y</i></p>", Count),
        "<table>" + Repeated("<tr><td><b><i>x</b></i></td><td><b><i>y</b></i></td></tr>", Count) +
            "</table>",
        "<table>" + Repeated("<tr><td><p><b><i>x</b></i><td><u><s>y</u>z", Count) + "</table>",
        "<table>" + Repeated("<tr><td><b><i>x</b></i></td><td><p><u><s>y</u></tr>", Count) +
            "</table>",
        Repeated("<table><tr><td><b><i>x</b></i></td></tr></table><p><b><i>y</b></i></p>",
                 Count / 10),
    };
    for (const std::string& Html : Honest) {
      if (Count <= 1000) {
        ExpectNotBelowTheTree(Html.substr(0, 60), Html);  // a longer tree is no deeper
      }
      EXPECT_TRUE(platform::IsWithinHtmlParseBounds(Html)) << Html.substr(0, 60);
      EXPECT_EQ(platform::CleanHtmlFragment(Html).find("&lt;"), std::string::npos)
          << Html.substr(0, 60);
    }
  }
  std::string Differing;
  std::string Nested;
  std::string TablesBetween;
  for (int I = 0; I < 300; ++I) {
    const std::string N = std::to_string(I);
    Differing += "<p><b><i class=c" + N + ">x</b>y</p>";
    Nested += "<p><b><i id=" + N + "><u><s><em>x</b>y</p>";
    TablesBetween += "<table><tr><td><b><i title=" + N +
                     ">x</b></td></tr></table><p><b><u lang=" + N + ">y</b>z</p>";
  }
  for (const std::string& Html : {Differing, Nested, TablesBetween}) {
    ExpectNotBelowTheTree(Html.substr(0, 60), Html);
    EXPECT_FALSE(platform::IsWithinHtmlParseBounds(Html)) << Html.substr(0, 60);
  }
}

// Formatting left on the parser's list and opened again by the next text stays open below what
// follows: the parser's list drops the oldest of four equal ones, its stack does not. Text after
// mis-nested formatting, repeated, nests without bound however the attributes are written; the
// same closed by its end tag, or by its paragraph, nests no deeper.
TEST(HtmlParseBounds, FormattingOpenedAgainByTextStaysOpenPastTheListsThree) {
  const std::string Deeper = Repeated("<span>", 4) + "z";
  const std::string Growing[] = {
      "<b><i>x</b>y",
      "<i>x<b>y</i>z",
      "<b><i class=1>x</b>y",
      "<b><i class=\"1\">x</b>y<b><I CLASS='1'>x</b>y<b><i  class=1>x</b>y",
      "<b><i class=1 class=2>x</b>y<b><i class=1 class=3>x</b>y",
      "<b><font color=red>x</b>y",
  };
  for (const std::string& Unit : Growing) {
    for (const int Count : {4, 300}) {
      const std::string Html = Repeated(Unit, Count) + Deeper;
      ExpectNotBelowTheTree(Unit, Html);
      if (Count == 300) {
        EXPECT_FALSE(platform::IsWithinHtmlParseBounds(Html)) << Unit;
      }
    }
  }
  for (const std::string& Honest :
       {std::string("<b><i>x</b>y</i>"), std::string("<b><i>x</b></i>y"),
        std::string("<p><b><i>x</b>y</i></p>")}) {
    const std::string Html = Repeated(Honest, 5000);
    EXPECT_TRUE(platform::IsWithinHtmlParseBounds(Html)) << Honest;
    ExpectNotBelowTheTree(Honest, Repeated(Honest, 300) + Deeper);
  }
}

// An isindex is a form holding a label holding an input; an end tag of a name the parser has no
// tag for closes the newest element of any such name; a template's table parts open a body and
// a row as a table's do; a paragraph's end tag read after a point the scan gives up on makes an
// element too.
TEST(HtmlParseBounds, ShapesThatOnceCountedOneOrTwoLow) {
  const std::string Cases[] = {
      "<isindex>",
      "<p><isindex>",
      "<b><i>x</b><isindex prompt=a>",
      "<math><annotation-xml encoding=text/html><isindex>",
      "<svg><annotation-xml encoding=text/html><title><isindex/>",
      "<table><select><title><th><isindex/>",
      "<template><tbody><td>",
      "<template><caption><th>",
      "<circle r=1/><svg></path><math><desc><hr><img src=a><input><hr>",
      "<g><math></text><mspace/><mspace/><rect/><font color=red>",
      "<sub><applet><math></sub><title></p>",
      "<math><annotation-xml encoding=text/html><math><style></p>",
  };
  for (const std::string& Html : Cases) {
    ExpectNotBelowTheTree(Html, Html);
  }
}

// Mis-nested formatting closed by its end tag or by its cell: the elements the parser opens
// again afterwards, a cell the parser has left or never opened, an element of the same name
// left on the parser's list. Each is followed by deeper nesting, where a count that dropped
// them would fall below the tree.
TEST(HtmlParseBounds, MisNestedFormattingKeepsWhatTheParserOpensAgain) {
  const std::string Deeper = Repeated("<span>", 4) + "z";
  const std::string Cases[] = {
      "<b><i>x</b>y" + Deeper,
      "<b><i><u>x</b>y" + Deeper,
      "<b><i><b>x</i></b>y" + Deeper,
      "<b><i><b>x</i>y</b>" + Deeper,
      "<span><b><i>x</b>y</span>" + Deeper,
      "<p><b><i>x</b>y</p>" + Deeper,
      "<table><tr><td><b><i>x</b>y" + Deeper + "</td></tr></table>" + Deeper,
      "<table><tr><td><b>x</tr>y<b><b><b></td>" + Deeper,
      "<table><tr><td><b>x</table>y<b><b></td>" + Deeper,
      "<td><b>x</td><b><b>y" + Deeper,
      "<table><tr><td><select><b>x</td>" + Deeper,
      "<table><tr><td><svg><b>x</td>" + Deeper,
      "<table><tr><td><table><tr><td><b>x</td></td><i>" + Deeper,
      "<table><tr><td><table><b>x</td>" + Deeper,
      "<table><tr><td><table><caption><b>x</td>" + Deeper,
      "<a href=h><b>x</a>y" + Deeper,
      "<b><div><i>x</b>y" + Deeper,
  };
  for (const std::string& Html : Cases) {
    ExpectNotBelowTheTree(Html, Html);
  }
}

// A row's or a body's start tag out of a table is ignored by the parser, and so is the cell's
// after it: the cell's end tag then closes nothing, and what the "cell" holds stays open. Found
// by generated texts; repeated, the shape would nest elements without bound under a count of 3.
TEST(HtmlParseBounds, ACellOutOfATableClosesNothing) {
  const std::string Cases[] = {
      "<tr><td><s><b></td><u><em><label>",
      "<tbody><td><p><button></td><p><nobr><sub>",
      "<tbody><th><button></th><th><nobr></th><u><label>",
      "<tbody><td><sub><div></td><button><nobr><b>",
      "<tr><td><s><dd></td><s><li><p>x",
      "<tbody><th><label>x<s></th><em><u>x<sub>",
  };
  for (const std::string& Html : Cases) {
    ExpectNotBelowTheTree(Html, Html);
  }
  for (const std::string& Unit : {std::string("<td><span></td>"), std::string("<th><b></th>")}) {
    const std::string Hostile = "<tr>" + Repeated(Unit, 5000);
    ExpectNotBelowTheTree(Unit, Hostile);
    EXPECT_FALSE(platform::IsWithinHtmlParseBounds(Hostile)) << Unit;
  }
}

// A formatting element closed with another's end tag is opened again at the next text, above a
// heading or an option: the next heading's or option's start tag then finds it, not theirs, and
// closes nothing. Out of a select, an option group's start tag never closes one.
TEST(HtmlParseBounds, WhatIsOpenedAgainStandsAboveAHeadingOrAnOption) {
  const std::string Deeper = Repeated("<span>", 4) + "z";
  const std::string Cases[] = {
      "<b><em></b><h2>x<h2>" + Deeper,         "<h1><i><u></i>x<h3>" + Deeper,
      "<option><b><em></b>x<option>" + Deeper, "<option><b><em></b>x<optgroup>" + Deeper,
      "<optgroup><optgroup>x" + Deeper,        "<optgroup><dd></optgroup><optgroup>" + Deeper,
      "<option><li></option><p>" + Deeper,
  };
  for (const std::string& Html : Cases) {
    ExpectNotBelowTheTree(Html, Html);
  }
  EXPECT_FALSE(platform::IsWithinHtmlParseBounds(Repeated("<optgroup>x", 5000)));
  EXPECT_FALSE(platform::IsWithinHtmlParseBounds(Repeated("<optgroup><dd></optgroup>", 5000)));
}

// Texts the pass must still stop: the bound holds inside SVG and MathML as outside.
TEST(HtmlParseBounds, NestingInsideForeignContentCounts) {
  const int Nesting = static_cast<int>(platform::MaxHtmlNesting);
  const std::pair<std::string, bool> Cases[] = {
      {"<svg>" + Repeated("<g>", Nesting - 1), true},
      {"<svg>" + Repeated("<g>", Nesting), false},
      {"<svg>" + Repeated("<g/>", 10 * Nesting) + "</svg>", true},
      {"<math>" + Repeated("<mrow>", Nesting), false},
      {Repeated("<svg><foreignObject><div>", Nesting / 3 + 1), false},
      {Repeated("<svg><circle/></svg><p>x<br>", 10 * Nesting), true},
      // SVG and MathML a table would move out of it: the parser fails its own assertion on
      // some of them, none is parsed.
      {"<table><svg><select><foreignObject><select><td>", false},
      {"<table><tr><svg><td><desc><select></tr>", false},
      {"<table><math><select><mtext><select><table>", false},
      {"<table><td><b></td><svg>", false},
      {"<table><tr><td><svg><desc><select><td>", false},
      // An end tag of a table inside SVG may close an SVG element of that name.
      {"<table><tr><td><svg><table><foreignObject></table></td><svg><select><foreignObject>"
       "<select><td>",
       false},
      {"<table><tr><td><span>x</table><p><svg><circle/></svg>", true},
      // A select among SVG or MathML elements: the parser fails its assertions on some such
      // texts with no table in them (a select closed among foreign "td" and "tr" elements).
      {"<math><td><select><mtext></td>" + Icon, false},
  };
  for (const auto& [Html, Within] : Cases) {
    EXPECT_EQ(platform::IsWithinHtmlParseBounds(Html), Within) << Html.substr(0, 80);
    ExpectNotBelowTheTree(Html.substr(0, 40), Html);
  }
}

}  // namespace
