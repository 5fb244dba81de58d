#pragma once

#include <memory>
#include <string>

// The anonymous test pages ("/Test"), as they are sent: made once for each version of the test
// file and of the stylesheet, and kept, as the stylesheets and the parsed tests are. Such a page
// needs no employee, so every client gets the same bytes; transforming a large test again for
// each request held the pages' turn for all of it. A page is made again when its file or the
// stylesheet changed (the kept parse or the compiled stylesheet is another one). At most a few
// dozen pages and 64 MB are kept, the least recently used going first; a page larger than a
// quarter of that is made for each request and not kept. Safe from any thread.

enum class QuizaPublicTestPageFault { None, NotLoaded, TransformFailed };

// The page of the test file, or null with the fault.
std::shared_ptr<const std::string> GetPublicTestPage(const std::string& Path,
                                                     QuizaPublicTestPageFault& Fault);

// Forgets every kept page (a reload of the settings, a test).
void ClearPublicTestPages();
