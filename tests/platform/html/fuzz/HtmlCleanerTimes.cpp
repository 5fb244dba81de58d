// The HTML cleaners' time per KB over a table of shapes, each at 100 KB and 1 MB, beside plain
// text of the same size: every shape has to stay within a fixed multiple of plain text (a shape
// whose time grows faster than its size shows as a multiple that grows with the size). Run by
// the fuzz stage; exits non-zero when a shape is past the multiple.
//
//   html_times              the whole table, checked
//   html_times SHAPE KB     one shape's times (one run each), unchecked

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "platform/html/HtmlCleaner.h"
#include "platform/html/HtmlPageCleaner.h"

namespace {

// Far above what any shape takes when it grows with its size, far below what one that grows
// with its square takes at 1 MB.
constexpr double MaxMultiple = 30;
// Plain text of 1 MB takes the page cleaner a few milliseconds: below this much per MB, times
// are noise.
constexpr double FloorSecondsPerMb = 0.01;

std::string Filled(std::string_view Unit, std::size_t Size) {
  std::string Text;
  Text.reserve(Size + Unit.size());
  while (Text.size() < Size) {
    Text += Unit;
  }
  return Text;
}

std::string Attributes(int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) {
    Text += " a" + std::to_string(I) + "=1";
  }
  return Text;
}

struct Shape {
  const char* Name;
  std::function<std::string(std::size_t)> Make;
};

const Shape Shapes[] = {
    {"plain text", [](std::size_t Size) { return Filled("Lorem ipsum dolor sit amet. ", Size); }},
    {"formatted text",
     [](std::size_t Size) {
       return Filled(
           "<p class=\"q\">Text <b>bold</b>, <a href=\"a.html\">link</a><br><ul><li>one<li>two"
           "</ul><table border=1><tr><td>1<td>2</table></p>\n",
           Size);
     }},
    {"report rows",
     [](std::size_t Size) {
       return Filled(
           "<tr><td>2026-03-01 09:00</td><td>1000</td><td>Сотрудник</td><td "
           "class=\"qz-num\">70%</td></tr>\n",
           Size);
     }},
    {"deep nesting", [](std::size_t Size) { return Filled("<div>", Size); }},
    {"nesting, then text",
     [](std::size_t Size) { return Filled("<div>", 250 * 5) + "<b>" + Filled("text ", Size); }},
    {"closing tags under nesting",
     [](std::size_t Size) { return Filled("<div>", 250 * 5) + Filled("</p>", Size); }},
    {"many attributes per tag",
     [](std::size_t Size) { return Filled("<b" + Attributes(64) + ">x</b>", Size); }},
    {"distinct attributes on one tag",
     [](std::size_t Size) {
       std::string Text = "<b";
       for (int I = 0; Text.size() < Size; ++I) {
         Text += " a" + std::to_string(I) + "=1";
       }
       return Text + ">x</b>";
     }},
    {"differing formatting tags",
     [](std::size_t Size) {
       std::string Text;
       const std::string Common = Attributes(29);
       for (int I = 0; Text.size() < Size; ++I) {
         Text += "<b" + Common + " x=" + std::to_string(I) + ">";
       }
       return Text;
     }},
    {"open formatting, then more",
     [](std::size_t Size) {
       std::string Text = Filled("<font" + Attributes(7) + " x=1>", 32 * 50);
       for (int I = 0; Text.size() < Size; ++I) {
         Text += "<b class=c" + std::to_string(I) + ">x</b>";
       }
       return Text;
     }},
    {"formatting reopened",
     [](std::size_t Size) {
       std::string Text;
       for (int I = 0; Text.size() < Size; ++I) {
         Text += "<p><b x=" + std::to_string(I) + "><i>";
       }
       return Text;
     }},
    {"misnested tables", [](std::size_t Size) { return Filled("<table><td><b>x</table>", Size); }},
    {"word paragraphs, formatting misnested",
     [](std::size_t Size) { return Filled("<p class=MsoNormal><b><i>x</b></i></p>\r\n", Size); }},
    {"word cells, formatting misnested",
     [](std::size_t Size) {
       return "<table>" +
              Filled("<tr><td><p><b><i>x</b></i></p></td><td><u><s>y</u>z</td></tr>", Size) +
              "</table>";
     }},
    {"misnested formatting, differing attributes",
     [](std::size_t Size) {
       std::string Text;
       for (int I = 0; Text.size() < Size; ++I) {
         Text += "<p><b><i class=c" + std::to_string(I) + ">x</b>y</p>";
       }
       return Text;
     }},
    {"misnested formatting, tables between",
     [](std::size_t Size) {
       std::string Text;
       for (int I = 0; Text.size() < Size; ++I) {
         const std::string N = std::to_string(I);
         Text += "<table><tr><td><b><i title=" + N +
                 ">x</b></td></tr></table><p><b><u><s><em lang=" + N + ">y</b>z</p>";
       }
       return Text;
     }},
    {"unclosed tables", [](std::size_t Size) { return Filled("<table><td>", Size); }},
    {"entities",
     [](std::size_t Size) { return Filled("&amp;&lt;&#1234;&notin;&nbsp &#x;", Size); }},
    {"long comment",
     [](std::size_t Size) { return "<!--" + Filled("- -- <b a=1> x ", Size) + "-->"; }},
    {"unclosed comment", [](std::size_t Size) { return "a<!--" + Filled("<b>x</b>", Size); }},
    {"script text", [](std::size_t Size) { return "<script>" + Filled("<!--<script>x", Size); }},
};

using Cleaner = std::function<void(std::string_view)>;

// The best of a few runs: the others had the machine shared.
double Seconds(const Cleaner& Clean, const std::string& Text, int Runs = 3) {
  double Best = 1e9;
  for (int Run = 0; Run < Runs; ++Run) {
    const auto Start = std::chrono::steady_clock::now();
    Clean(Text);
    Best = std::min(
        Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  return Best;
}

const std::pair<const char*, Cleaner> Cleaners[] = {
    {"fragment", [](std::string_view Html) { platform::CleanHtmlFragment(Html); }},
    {"page", [](std::string_view Html) { platform::CleanHtmlPage(Html); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    for (const Shape& S : Shapes) {
      if (S.Name != std::string_view(argv[1])) {
        continue;
      }
      const std::string Text = S.Make(static_cast<std::size_t>(std::atoi(argv[2])) * 1024);
      for (const auto& [Kind, Clean] : Cleaners) {
        std::printf("%s, %s, %zu KB: %.3f s\n", S.Name, Kind, Text.size() >> 10,
                    Seconds(Clean, Text, 1));
        std::fflush(stdout);
      }
      return 0;
    }
    std::fprintf(stderr, "no shape \"%s\"\n", argv[1]);
    return 2;
  }
  int Failed = 0;
  for (const std::size_t Size : {std::size_t{100} << 10, std::size_t{1} << 20}) {
    const std::string Plain = Shapes[0].Make(Size);
    for (const auto& [Kind, Clean] : Cleaners) {
      const double Floor = FloorSecondsPerMb * static_cast<double>(Size) / (1 << 20);
      const double Base = std::max(Seconds(Clean, Plain), Floor);
      for (const Shape& S : Shapes) {
        const std::string Text = S.Make(Size);
        const double Taken = Seconds(Clean, Text);
        const double Multiple = Taken / Base;
        const bool Within = Multiple <= MaxMultiple;
        Failed += Within ? 0 : 1;
        std::printf("%-8s %-32s %5zu KB %8.4f ms/KB %6.1fx plain%s\n", Kind, S.Name,
                    Text.size() >> 10, Taken * 1000 / static_cast<double>(Text.size() >> 10),
                    Multiple, Within ? "" : "  TOO SLOW");
      }
    }
  }
  std::printf("%s\n", Failed == 0 ? "html times: every shape within the multiple of plain text"
                                  : "html times: shapes past the multiple of plain text");
  return Failed == 0 ? 0 : 1;
}
