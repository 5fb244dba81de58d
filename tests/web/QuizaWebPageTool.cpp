// Makes one page the way the web server does: loads the document (white space not kept), adds
// the employee's parameter list when PersonId and PersonAuthCode are given, transforms it with
// the stylesheet and writes the UTF-8 output. The browser check serves what this writes.
//
// Usage: quiza_web_page <stylesheet> <document> <output> [PersonId PersonAuthCode]
#include <exception>
#include <fstream>
#include <iostream>

#include "WebTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::cerr
        << "usage: quiza_web_page <stylesheet> <document> <output> [PersonId PersonAuthCode]\n";
    return 2;
  }
  try {
    platform::XmlDocument doc = LoadWebTestDocument(argv[2]);
    if (argc == 6)
      AddEmployeeXslParams(doc, argv[4], argv[5]);
    const std::string page = TransformWebTestDocument(doc, argv[1]);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << page;
    if (!out.flush()) {
      std::cerr << "cannot write " << argv[3] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
