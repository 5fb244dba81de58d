#pragma once

// Helpers of the web checks: pages made from documents with the stylesheets of the ready working
// folder, and the employee's parameter list added the way the web server adds it.

#include <string>

#include "platform/xml/XmlDocument.h"

// The whole file as bytes; empty when it cannot be read.
std::string ReadWebTestFile(const std::string& Path);

// Adds SWebXMLParamList with PersonId and PersonAuthCode under the document's root element,
// with the same formatting text nodes as the web server's parameter list.
void AddEmployeeXslParams(platform::XmlDocument& Doc, const std::string& PersonId,
                          const std::string& PersonAuthCode);

// Loads the document file as the server loads test files (white space not kept, no validation).
// Throws std::runtime_error when it cannot be loaded.
platform::XmlDocument LoadWebTestDocument(const std::string& Path);

// The transform output of the document by the stylesheet file. Throws std::runtime_error when
// the transform fails.
std::string TransformWebTestDocument(const platform::XmlDocument& Doc, const std::string& XslPath);

// True when every character of the UTF-8 text can be written in windows-1251, the code page of
// the pages the programs send; otherwise false with the first character that cannot in *Bad.
bool FitsWindows1251(const std::string& Utf8Text, std::string* Bad = nullptr);
