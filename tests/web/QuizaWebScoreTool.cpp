// Scores a posted run as the back office does and writes the result page made with
// qzact2html.xsl, so that the browser check can show the employee the real result page.
//
// Usage: quiza_web_score <ready working folder> <test file> <body file> <output>
#include <exception>
#include <fstream>
#include <iostream>

#include "WebRunScoring.h"
#include "WebTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: quiza_web_score <working folder> <test file> <body file> <output>\n";
    return 2;
  }
  try {
    platform::XmlDocument act;
    std::string why;
    if (!ScoreWebRun(ReadWebTestFile(argv[3]), argv[2], act, why)) {
      std::cerr << why << "\n";
      return 1;
    }
    const std::string page =
        TransformWebTestDocument(act, std::string(argv[1]) + "/qzact2html.xsl");
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << page;
    if (!out.flush()) {
      std::cerr << "cannot write " << argv[4] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
