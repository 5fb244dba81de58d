#pragma once

#include <string>

#include "platform/xml/XmlDocument.h"

// The documents of the signed-in test pages, kept ready for the transform: each is a private
// copy of the kept parse of its test file (core/QuizaTestDocCache) with the employee's
// parameters already in it, and a page only sets their values. Copying and freeing the whole
// test for every page cost more than the page's database work. A copy follows its file: when
// the kept parse is another one (the file changed, or a reload forgot it), the copy is made
// again. Only the pages use them, one at a time (on the page thread, under
// QuizaWebServProcLock); the transform leaves a document as it found it for the next page.

// The test file's document with "SWebXMLParamList" holding the employee's PersonId and
// PersonAuthCode, as AddXslParam adds them to a fresh copy; null when the file cannot be read or
// is not well-formed XML. Valid until the next call or ClearTestPageDocuments.
platform::XmlDocument* GetTestPageDocument(const std::string& Path, const std::string& PersonId,
                                           const std::string& PersonAuthCode);

// Forgets every kept page document (a reload of the settings, a test).
void ClearTestPageDocuments();
