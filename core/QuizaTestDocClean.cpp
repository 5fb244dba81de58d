#include "core/QuizaTestDocClean.h"

#include <string>

#include "platform/html/HtmlCleaner.h"
#include "platform/xml/XmlNode.h"

void CleanTestDocument(platform::XmlDocument& Doc) {
  const platform::XmlNode Root = Doc.DocumentElement();
  if (Root.IsNull()) {
    return;
  }
  for (const platform::XmlNode& List : Root.SelectNodes("//SWebXMLParamList")) {
    Doc.RemoveNode(List);  // an inner list went with its outer one: refused, nothing lost
  }
  // The stylesheets and the scoring take a text as HTML when the mark is exactly "HTML".
  for (platform::XmlNode& Text : Root.SelectNodes("//*[@TextFormat = 'HTML']")) {
    const std::string Author = Text.Text();
    const std::string Cleaned = platform::CleanHtmlFragment(Author);
    const platform::XmlNode First = Text.FirstChild();
    if (Cleaned == Author && (First.IsNull() || (First.Type() == platform::XmlNodeType::Text &&
                                                 First.NextSibling().IsNull()))) {
      continue;
    }
    while (const platform::XmlNode Child = Text.FirstChild()) {
      Doc.RemoveNode(Child);
    }
    Text.AppendText(Cleaned);
  }
}
