#pragma once

#include "platform/xml/XmlDocument.h"

// A test file comes from anywhere (files travel between companies), and its pages carry the
// employee's access code. Before a test document serves any page it is made safe to show:
// - every text marked TextFormat="HTML" holds the author's markup cleaned to its formatting
//   (platform/html/HtmlCleaner): it goes into the pages as markup;
// - no "SWebXMLParamList" arrives inside the file: the only parameters a page sees are the ones
//   the web server adds for the signed-in employee.
// The scoring reads ids and values only, so a cleaned test scores as the file does.
void CleanTestDocument(platform::XmlDocument& Doc);
