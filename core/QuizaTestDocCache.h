#pragma once

#include <memory>
#include <string>

#include "platform/xml/XmlDocument.h"

// Parsed test documents kept between pages: a page that shows or scores a test needs the test's
// whole document, and parsing it again for every page costs more than the page's other work.
// A document is parsed as LoadXMLDocumentFromFile parses a test file (white space not kept),
// made safe to show (CleanTestDocument: the author's HTML cleaned, no parameter list of the
// file's own), and used while its file keeps the identity, size and times it had when it was
// read; a changed or replaced file is read again on its next use. At most a few hundred documents
// are kept; the least recently used one goes first. Safe from any thread.
//
// A kept document is shared: never change it (a transform changes its input too); work on a
// copy (platform::XmlDocument::Copy).

// The parsed document of a test file (a relative path resolves against the current folder); null
// when the file cannot be read or is not well-formed XML.
std::shared_ptr<const platform::XmlDocument> GetParsedTestDocument(const std::string& Path);

// A private copy of the file's kept document, for a page to add to and transform; false (Doc
// empty) when the file cannot be read or is not well-formed XML.
bool LoadTestDocumentCopy(platform::XmlDocument& Doc, const std::string& Path);

// Forgets every kept document (a reload of the settings, a test).
void ClearParsedTestDocuments();
