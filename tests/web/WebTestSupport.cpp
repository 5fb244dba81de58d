/*
 * Reads files, loads and transforms XML, and checks text for the web tests. The loaders and the
 * transform throw std::runtime_error instead of returning a status, so a test stops at the first
 * file that is missing or fails to transform. AddEmployeeXslParams appends the sign-in parameter
 * list that the stylesheets read, and it must run before the transform for the sign-in to appear
 * in the page. FitsWindows1251 checks that UTF-8 text converts to windows-1251.
 */
#include "WebTestSupport.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/QuizaXMLFunctions.h"

// Binary mode keeps the bytes unchanged; a file that cannot be opened yields an empty string, not
// an error.
std::string ReadWebTestFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void AddEmployeeXslParams(platform::XmlDocument& Doc, const std::string& PersonId,
                          const std::string& PersonAuthCode) {
  platform::XmlNode root = Doc.DocumentElement();
  // The text nodes only add line breaks and indentation around the new list at the end of the
  // root. Each parameter becomes an element named SWebXMLParam_ plus its name, with the value as
  // its text.
  root.AppendText("\n ");
  platform::XmlNode list = Doc.CreateElement("SWebXMLParamList");
  root.AppendChild(list);
  root.AppendText("\n");
  list.AppendText("\n ");
  for (const auto& [name, value] : {std::pair{std::string("PersonId"), PersonId},
                                    std::pair{std::string("PersonAuthCode"), PersonAuthCode}}) {
    platform::XmlNode param = Doc.CreateElement("SWebXMLParam_" + name);
    param.AppendText(value);
    list.AppendText(" ");
    list.AppendChild(param);
    list.AppendText("\n ");
  }
}

platform::XmlDocument LoadWebTestDocument(const std::string& Path) {
  platform::XmlDocument doc;
  if (!LoadXMLDocumentFromFile(doc, Path, false, false))
    throw std::runtime_error("cannot load " + Path);
  return doc;
}

std::string TransformWebTestDocument(const platform::XmlDocument& Doc, const std::string& XslPath) {
  TransformResult result;
  if (!TransformXMLDocumentByXSL(Doc, XslPath, result) || !result)
    throw std::runtime_error("transform by " + XslPath + " failed");
  return *result;
}

bool FitsWindows1251(const std::string& Utf8Text, std::string* Bad) {
  iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no windows-1251 converter");
  std::string in = Utf8Text;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  // One output byte per input byte is enough for windows-1251, which uses one byte per character.
  // On E2BIG the buffer is reused and the conversion resumes where it stopped.
  std::string out(in.size() + 1, '\0');
  bool fits = true;
  while (inLeft > 0) {
    char* outPtr = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG)
        continue;
      // Any other error stops at the input that failed; Bad gets at most four bytes from there,
      // enough for one UTF-8 character.
      fits = false;
      if (Bad != nullptr)
        *Bad = std::string(inPtr, std::min<size_t>(inLeft, 4));
      break;
    }
  }
  iconv_close(cd);
  return fits;
}
