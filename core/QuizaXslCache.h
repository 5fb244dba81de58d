#pragma once

#include <memory>
#include <string>

#include "platform/xml/XslStylesheet.h"

// Compiled stylesheets kept between transforms: parsing and compiling a stylesheet costs more
// than most transforms it serves. An entry is used while its file keeps the identity, size and
// times it had when it was compiled; a changed file is compiled again on its next use, and a
// stylesheet that imports or includes others is never kept (their changes could not be seen).
// At most 64 are kept, the least recently used going first. Safe from any thread; one compiled
// stylesheet serves several transforms at once.

// The compiled stylesheet of a file (relative paths resolve against the current folder); null
// when the file cannot be read or is no valid stylesheet.
std::shared_ptr<const platform::XslStylesheet> GetCompiledStylesheet(const std::string& Path);

// Forgets every kept stylesheet (a reload of the settings, a test).
void ClearCompiledStylesheets();
