// The main() of every test program that runs Qt WebEngine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>

#include "lib/ui/IEFrameRendering.h"
#include "lib/ui/IEFrameUnit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();  // discovery needs no display
  // Chromium's sandbox refuses to run as root; the tests run as root in containers.
  if (geteuid() == 0)
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Our URL scheme and the attributes Qt WebEngine needs come before the application exists.
  TIEFrame::RegisterFrameScheme();
  QApplication app(argc, argv);
  ChooseBrowserRendering();
  return RUN_ALL_TESTS();
}

// Chromium inside Qt WebEngine deletes some objects through a base of another size; not ours.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
